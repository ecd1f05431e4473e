#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kit/ui/CollectionViewCell.h"

namespace kit {
class ImageView;
class Label;
}  // namespace kit

// One entry of the category bar (type 1: bold, underlined while highlighted) or of a tag row
// (any other type): its name in grey, or orange while highlighted. Type and state are set before
// the title, which applies them.
class PXMTopCollectionViewCell : public kit::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "collectionCellId";
  static constexpr int64_t kTypeCategory = 1;
  static constexpr double kLineWidth = 28;
  static constexpr double kLineHeight = 2;

  PXMTopCollectionViewCell();
  explicit PXMTopCollectionViewCell(const kit::Rect& frame);
  ~PXMTopCollectionViewCell() override;

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  // true = not highlighted.
  bool itemState() const { return itemState_; }
  void setItemState(bool state) { itemState_ = state; }
  int64_t itemType() const { return itemType_; }
  void setItemType(int64_t type) { itemType_ = type; }

  kit::Label* itemName() const { return itemName_.get(); }
  kit::ImageView* itemLine() const { return itemLine_.get(); }

  void layoutSubviews() override;

 private:
  void build();
  void awakeFromNib();

  std::string title_;
  bool itemState_ = true;
  int64_t itemType_ = 0;
  std::shared_ptr<kit::Label> itemName_;
  std::shared_ptr<kit::ImageView> itemLine_;
};
