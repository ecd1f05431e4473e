#pragma once

#include <memory>

#include "kit/core/Value.h"
#include "kit/ui/CollectionViewCell.h"

namespace kit {
class ImageView;
class Label;
}  // namespace kit

// One icon of the user centre's module grid: the picture named by the item's `imageName`, its
// `title` centred below it.
class PXMCollectionCell : public kit::CollectionViewCell {
 public:
  static constexpr const char* kIdentifier = "userCenterIdentifier";

  PXMCollectionCell();
  explicit PXMCollectionCell(const std::string& reuseIdentifier);
  ~PXMCollectionCell() override;

  const kit::Value::Dictionary& dict() const { return dict_; }
  // Shows the item; the same item again changes nothing.
  void setDict(const kit::Value::Dictionary& dict);

  kit::ImageView* imgView() const { return imgView_.get(); }
  kit::Label* titleLabel() const { return titleLabel_.get(); }

 private:
  void build();

  kit::Value::Dictionary dict_;
  bool hasDict_ = false;
  std::shared_ptr<kit::ImageView> imgView_;
  std::shared_ptr<kit::Label> titleLabel_;
};
