#include "kit/services/ImageViewLoading.h"

#include <any>
#include <cmath>
#include <utility>

#include "kit/core/Dispatch.h"
#include "kit/core/Object.h"
#include "kit/render/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"

namespace kit {

namespace {

const char kLoadKey = 0;

// The view's binding to a URL, held as an associated value: replacing or dropping it (a new
// load, or the view's end) cancels the load in flight.
struct Binding {
  explicit Binding(std::string u) : url(std::move(u)) {}
  ~Binding() {
    if (id) RemoteImageLoader::shared().cancel(id);
  }
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  const std::string url;
  RemoteImageLoader::LoadId id = 0;  // the load in flight; 0 once it has ended
  // The picture of `url` it put on the view, at the size it was loaded for.
  std::weak_ptr<const Image> shown;
  // The view's size the load was last given (zero: none yet), and the count of the view's
  // sizes since, whose last is asked for once it has held still.
  Size sized;
  uint64_t resizes = 0;
};

std::shared_ptr<Binding> bindingOf(ImageView& view) {
  std::any* value = view.associatedObject(&kLoadKey);
  if (!value) return nullptr;
  auto* binding = std::any_cast<std::shared_ptr<Binding>>(value);
  return binding ? *binding : nullptr;
}

bool hasSize(const View& view) {
  const Size size = view.bounds().size;
  return size.width > 0 && size.height > 0;
}

void viewSizeChanged(ImageView& view);
void takeViewSize(ImageView& view, Binding& binding);

}  // namespace

ImageTargetSize imageTargetSize(const View& view) {
  DownscaleMode mode = DownscaleMode::AspectFill;
  switch (view.contentMode()) {
    case ContentMode::ScaleAspectFit:
      mode = DownscaleMode::AspectFit;
      break;
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
    case ContentMode::ScaleAspectFill:
      break;
    default:
      return {};  // drawn at its own size
  }
  const Screen& screen = Screen::main();
  Size points = view.bounds().size;
  if (!hasSize(view)) {
    // Not laid out yet: at most what fits the screen.
    points = screen.bounds().size;
    mode = DownscaleMode::AspectFit;
  }
  const double scale = screen.scale() > 0 ? screen.scale() : 1;
  return {{std::ceil(points.width * scale), std::ceil(points.height * scale)}, mode};
}

void setImageWithURL(ImageView& view, const std::string& url,
                     std::shared_ptr<const Image> placeholder, RemoteImageCompletion completion) {
  setImageWithURL(view, url, std::move(placeholder), ImageLoadOption::None, std::move(completion));
}

void setImageWithURL(ImageView& view, const std::string& url,
                     std::shared_ptr<const Image> placeholder, ImageLoadOptions options,
                     RemoteImageCompletion completion) {
  auto& loader = RemoteImageLoader::shared();
  const bool refresh = options.contains(ImageLoadOption::RefreshCached);
  const bool delayPlaceholder = options.contains(ImageLoadOption::DelayPlaceholder);
  const bool sized = hasSize(view);
  const ImageTargetSize target = imageTargetSize(view);
  auto binding = std::make_shared<Binding>(url);
  if (sized) binding->sized = view.bounds().size;
  view.setSizeChangeHandler([v = &view] { viewSizeChanged(*v); });
  // A view laid out takes the copy held that was decoded for its size (a copy reduced for
  // another view would be reduced again as it is drawn, and softer); one not laid out yet takes
  // any copy held, and is loaded again at its size once it has one, unless that copy is the one
  // decoded for it.
  if (auto image = sized ? loader.imageFromMemory(url, target) : loader.imageFromMemory(url)) {
    binding->shown = image;
    if (!refresh) {
      view.setAssociatedObject(&kLoadKey, binding);  // drops the earlier load
      view.setImage(image);
      if (completion)
        dispatchMain([completion = std::move(completion), image, url] {
          completion(image, std::nullopt, ImageCacheType::Memory, url);
        });
      return;
    }
    view.setImage(std::move(image));  // shown while the server is asked
  } else if (!delayPlaceholder) {
    view.setImage(placeholder);
  }
  Weak<ImageView> weak(&view);
  std::weak_ptr<Binding> weakBinding = binding;
  auto shown = [weak, weakBinding, refresh,
                placeholder = delayPlaceholder ? std::move(placeholder) : nullptr,
                completion = std::move(completion)](std::shared_ptr<const Image> image,
                                                    std::optional<Error> error, ImageCacheType type,
                                                    const std::string& loaded) {
    ImageView* target = weak.get();
    if (!target) return;
    // A cached copy of a refreshing load may be followed by the server's image; any other
    // result is the last.
    auto binding = weakBinding.lock();
    if (binding && !(refresh && image && type != ImageCacheType::None))
      binding->id = 0;  // nothing to cancel
    if (binding && image) binding->shown = image;
    if (image)
      target->setImage(image);
    else if (placeholder)
      target->setImage(placeholder);
    if (completion) completion(std::move(image), std::move(error), type, loaded);
  };
  binding->id = loader.loadImage(url, options, target, std::move(shown));
  // Replacing the earlier binding cancels its load. The new one is started first, so that a
  // row bound again to the URL it is loading keeps that download.
  view.setAssociatedObject(&kLoadKey, std::move(binding));
}

void cancelImageLoad(ImageView& view) {
  view.setAssociatedObject(&kLoadKey, std::any());
}

void setImageWithURLOrPlaceholder(ImageView& view, const std::optional<std::string>& url,
                                  std::shared_ptr<const Image> placeholder) {
  if (url && !url->empty()) {
    setImageWithURL(view, *url, std::move(placeholder));
    return;
  }
  cancelImageLoad(view);
  view.setImage(std::move(placeholder));
}

namespace {

// The view got its size (at once) or a new one (once it has held still for
// kImageViewSizeSettleSeconds: a view stretched frame after frame keeps what it shows, and its
// load in flight the size it had, until the stretch ends).
void viewSizeChanged(ImageView& view) {
  auto binding = bindingOf(view);
  if (!binding || !hasSize(view)) return;
  if (!(binding->sized.width > 0 && binding->sized.height > 0)) {
    takeViewSize(view, *binding);
    return;
  }
  const uint64_t mark = ++binding->resizes;
  Weak<ImageView> weak(&view);
  std::weak_ptr<Binding> weakBinding = binding;
  dispatchAfter(kImageViewSizeSettleSeconds, [weak, weakBinding, mark] {
    ImageView* view = weak.get();
    auto binding = weakBinding.lock();
    if (!view || !binding || binding->resizes != mark || bindingOf(*view) != binding) return;
    takeViewSize(*view, *binding);
  });
}

// The view's size is the one to load for: a load in flight is decoded for it; a picture not
// decoded for it (loaded for another size, or shown before the view had one) is loaded again at
// that size, from the copy held for it when there is one, and stays until that one arrives. The
// view is loaded again unless the copy the loader holds for that size is the one it shows.
void takeViewSize(ImageView& view, Binding& binding) {
  if (!hasSize(view)) return;
  binding.sized = view.bounds().size;
  auto& loader = RemoteImageLoader::shared();
  const ImageTargetSize target = imageTargetSize(view);
  if (binding.id) {
    loader.setTargetSize(binding.id, target);
    return;
  }
  const auto& shown = view.image();
  if (!shown || shown != binding.shown.lock()) return;  // not the loaded picture
  if (loader.imageFromMemory(binding.url, target) == shown) return;  // decoded for this size
  // Replaces the binding: `binding` is not used past this.
  setImageWithURL(view, binding.url, nullptr, ImageLoadOption::DelayPlaceholder);
}

}  // namespace

}  // namespace kit
