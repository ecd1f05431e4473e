#include "kit/services/ImageViewLoading.h"

#include <any>
#include <utility>

#include "kit/core/Dispatch.h"
#include "kit/core/Object.h"
#include "kit/render/Image.h"
#include "kit/ui/ImageView.h"

namespace kit {

namespace {

const char kLoadKey = 0;

// The view's load in flight, held as an associated value: replacing or dropping it (a new
// load, or the view's end) cancels the load.
struct ViewLoad {
  explicit ViewLoad(RemoteImageLoader::LoadId i) : id(i) {}
  ~ViewLoad() { RemoteImageLoader::shared().cancel(id); }
  ViewLoad(const ViewLoad&) = delete;
  ViewLoad& operator=(const ViewLoad&) = delete;
  RemoteImageLoader::LoadId id;
};

}  // namespace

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
  if (auto image = loader.imageFromMemory(url)) {
    if (!refresh) {
      cancelImageLoad(view);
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
  auto id = loader.loadImage(
      url, options,
      [weak, refresh, placeholder = delayPlaceholder ? std::move(placeholder) : nullptr,
       completion = std::move(completion)](std::shared_ptr<const Image> image,
                                           std::optional<Error> error, ImageCacheType type,
                                           const std::string& loaded) {
        ImageView* target = weak.get();
        if (!target) return;
        // A cached copy of a refreshing load may be followed by the server's image; any other
        // result is the last.
        if (!(refresh && image && type != ImageCacheType::None))
          target->setAssociatedObject(&kLoadKey, std::any());  // finished: nothing to cancel
        if (image)
          target->setImage(image);
        else if (placeholder)
          target->setImage(placeholder);
        if (completion) completion(std::move(image), std::move(error), type, loaded);
      });
  // Replacing the earlier load cancels it. The new one is started first, so that a row bound
  // again to the URL it is loading keeps that download.
  view.setAssociatedObject(&kLoadKey, std::make_shared<ViewLoad>(id));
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

}  // namespace kit
