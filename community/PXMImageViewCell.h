#pragma once

#include <memory>
#include <optional>

#include "community/PXMSharePhotoList.h"
#include "kit/ui/CollectionViewCell.h"

namespace kit {
class ImageView;
}

// One page of the photo preview: the photo whole (aspect fit), inset 10 points on both sides so
// that a gap shows between photos while paging. Main thread only.
class PXMImageViewCell : public kit::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "PXMImageViewCell";

  PXMImageViewCell();
  ~PXMImageViewCell() override;

  const std::optional<PXMSharePhoto>& dataSource() const { return dataSource_; }
  // Nothing when `photo` is the one shown already.
  void setDataSource(const PXMSharePhoto& photo);
  kit::ImageView* imageView();

  void layoutSubviews() override;

 private:
  std::optional<PXMSharePhoto> dataSource_;
  std::shared_ptr<kit::ImageView> imageView_;
};
