#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kit/services/PhotoPicker.h"

class PXMImgsModel;

namespace kit {
class Image;
class ImageView;
}  // namespace kit

// One photo of a post in the editor: a photo the post already has (on the server), or one the
// user picked from the photo library in this editor.
struct PXMSharePhoto {
  std::shared_ptr<PXMImgsModel> existing;
  std::optional<kit::PickedPhoto> picked;

  bool isExisting() const { return existing != nullptr; }
  bool operator==(const PXMSharePhoto& other) const {
    return existing == other.existing && picked == other.picked;
  }
};

// The editor's photo list in display order: the post's existing photos first, then the photos
// picked on the phone. The picked ones are a list of their own that the photo picker edits in
// place, so the picker sees (and counts) only what it picked. Main thread only.
class PXMSharePhotoList {
 public:
  // A post has at most this many photos, existing and picked together.
  static constexpr size_t kMaxPhotos = 3;

  PXMSharePhotoList();

  size_t count() const { return existing_.size() + picked_->size(); }
  bool empty() const { return count() == 0; }
  PXMSharePhoto at(size_t index) const;
  std::vector<PXMSharePhoto> entries() const;

  const std::vector<std::shared_ptr<PXMImgsModel>>& existing() const { return existing_; }
  // Replaces the existing photos (setting a post's model again shows them once).
  void setExisting(std::vector<std::shared_ptr<PXMImgsModel>> photos) {
    existing_ = std::move(photos);
  }
  // The picked photos, shared with the photo picker.
  const std::shared_ptr<std::vector<kit::PickedPhoto>>& picked() const { return picked_; }
  // How many more the picker may add: kMaxPhotos less the existing photos.
  size_t pickerMaximum() const;

  // Removes entry `index`; false when there is none.
  bool removeAt(size_t index);

 private:
  std::vector<std::shared_ptr<PXMImgsModel>> existing_;
  std::shared_ptr<std::vector<kit::PickedPhoto>> picked_;
};

// Shows `photo` in `view`: an existing photo through the remote-image loader with
// "landHolder16_9" until it arrives; a picked photo as its full-screen image from the photo
// library, passed through `adjust` (when given) first, shown when it arrives unless `stillShown`
// says the view moved on to another photo by then. A picked photo already decoded shows at once.
void showSharePhoto(kit::ImageView& view, const PXMSharePhoto& photo,
                    std::function<std::shared_ptr<kit::Image>(std::shared_ptr<kit::Image>)> adjust,
                    std::function<bool()> stillShown);
inline constexpr const char* kSharePhotoPlaceholderImage = "landHolder16_9";
