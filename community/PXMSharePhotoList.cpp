#include "community/PXMSharePhotoList.h"

#include "community/PXMImgsModel.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/services/PhotoLibrary.h"
#include "kit/ui/ImageView.h"

PXMSharePhotoList::PXMSharePhotoList()
    : picked_(std::make_shared<std::vector<kit::PickedPhoto>>()) {}

PXMSharePhoto PXMSharePhotoList::at(size_t index) const {
  if (index < existing_.size()) return {existing_[index], std::nullopt};
  index -= existing_.size();
  if (index < picked_->size()) return {nullptr, (*picked_)[index]};
  return {};
}

std::vector<PXMSharePhoto> PXMSharePhotoList::entries() const {
  std::vector<PXMSharePhoto> out;
  out.reserve(count());
  for (size_t i = 0; i < count(); ++i) out.push_back(at(i));
  return out;
}

size_t PXMSharePhotoList::pickerMaximum() const {
  return existing_.size() >= kMaxPhotos ? 0 : kMaxPhotos - existing_.size();
}

bool PXMSharePhotoList::removeAt(size_t index) {
  if (index < existing_.size()) {
    existing_.erase(existing_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
  }
  index -= existing_.size();
  if (index >= picked_->size()) return false;
  picked_->erase(picked_->begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

void showSharePhoto(kit::ImageView& view, const PXMSharePhoto& photo,
                    std::function<std::shared_ptr<kit::Image>(std::shared_ptr<kit::Image>)> adjust,
                    std::function<bool()> stillShown) {
  if (photo.existing) {
    kit::setImageWithURL(view, photo.existing->url().value_or(""),
                         kit::Image::named(kSharePhotoPlaceholderImage));
    return;
  }
  kit::cancelImageLoad(view);
  view.setImage(nullptr);
  if (!photo.picked) return;
  auto& library = kit::PhotoLibrary::shared();
  if (auto cached = library.cachedFullScreenImage(photo.picked->assetURL)) {
    view.setImage(adjust ? adjust(cached) : cached);
    return;
  }
  kit::Weak<kit::ImageView> weak(&view);
  library.loadFullScreenImage(photo.picked->albumURL, photo.picked->assetURL,
                              [weak, adjust, stillShown](std::shared_ptr<kit::Image> image) {
                                auto* target = weak.get();
                                if (!target || !image || (stillShown && !stillShown())) return;
                                target->setImage(adjust ? adjust(image) : image);
                              });
}
