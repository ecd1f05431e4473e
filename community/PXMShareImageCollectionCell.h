#pragma once

#include <memory>
#include <optional>

#include "community/PXMSharePhotoList.h"
#include "kit/ui/CollectionViewCell.h"

namespace kit {
class Image;
class ImageView;
}  // namespace kit

// One photo of the post editor's strip: an existing photo from its address, or a picked photo
// as the top of its full-screen image cut at 4:3 (a strip item's proportions). Main thread only.
class PXMShareImageCollectionCell : public kit::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "cell";

  PXMShareImageCollectionCell();
  ~PXMShareImageCollectionCell() override;

  const std::optional<PXMSharePhoto>& dataSource() const { return dataSource_; }
  // Nothing when `photo` is the one shown already.
  void setDataSource(const PXMSharePhoto& photo);
  kit::ImageView* imageView();

  // The rectangle of `image` (pixels) the strip shows: from the top left corner, the whole
  // width and three quarters of it high, limited to the image.
  static std::shared_ptr<kit::Image> topOfImage(const std::shared_ptr<kit::Image>& image);

  void layoutSubviews() override;

 private:
  std::optional<PXMSharePhoto> dataSource_;
  std::shared_ptr<kit::ImageView> imageView_;
};
