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
  auto& loader = RemoteImageLoader::shared();
  if (auto image = loader.imageFromMemory(url)) {
    cancelImageLoad(view);
    view.setImage(image);
    if (completion)
      dispatchMain([completion = std::move(completion), image, url] {
        completion(image, std::nullopt, ImageCacheType::Memory, url);
      });
    return;
  }
  view.setImage(std::move(placeholder));
  Weak<ImageView> weak(&view);
  auto id =
      loader.loadImage(url, [weak, completion = std::move(completion)](
                                std::shared_ptr<const Image> image, std::optional<Error> error,
                                ImageCacheType type, const std::string& loaded) {
        ImageView* target = weak.get();
        if (!target) return;
        target->setAssociatedObject(&kLoadKey, std::any());  // finished: nothing left to cancel
        if (image) target->setImage(image);
        if (completion) completion(std::move(image), std::move(error), type, loaded);
      });
  // Replacing the earlier load cancels it. The new one is started first, so that a row bound
  // again to the URL it is loading keeps that download.
  view.setAssociatedObject(&kLoadKey, std::make_shared<ViewLoad>(id));
}

void cancelImageLoad(ImageView& view) {
  view.setAssociatedObject(&kLoadKey, std::any());
}

}  // namespace kit
