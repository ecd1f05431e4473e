#pragma once

#include <memory>
#include <string>

#include "kit/ui/TableViewCell.h"

namespace kit {
class ImageView;
class Label;
class LayoutConstraint;
class View;
}  // namespace kit

// One row of the user centre's list ("userCenterCell"): an icon, a name and a 0.5-point line at
// the bottom; it keeps the class name of the screen that a tap on it opens.
class PXMUserCenterTableCell : public kit::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "userCenterCell";

  explicit PXMUserCenterTableCell(const std::string& reuseIdentifier = kIdentifier);
  ~PXMUserCenterTableCell() override;

  // 52 points on the iPhone 6 Plus class, 50 elsewhere.
  static double height();

  kit::ImageView* iconImageView() const { return iconImageView_.get(); }
  kit::Label* nameLabel() const { return nameLabel_.get(); }
  kit::LayoutConstraint* lineHeight() const { return lineHeight_.get(); }
  const std::string& className() const { return className_; }
  void setClassName(std::string name) { className_ = std::move(name); }

 private:
  std::shared_ptr<kit::ImageView> iconImageView_;
  std::shared_ptr<kit::Label> nameLabel_;
  std::shared_ptr<kit::View> line_;
  std::shared_ptr<kit::LayoutConstraint> lineHeight_;
  std::string className_;
};
