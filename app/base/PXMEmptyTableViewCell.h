#pragma once

#include <memory>
#include <string>

#include "kit/core/Object.h"
#include "kit/ui/TableViewCell.h"

namespace kit {
class Label;
class LayoutConstraint;
}  // namespace kit

// The row a detail page shows in its comment section while the item has no comments: a
// separator line along its top and a line of text inviting the first comment.
class PXMEmptyTableViewCell : public kit::TableViewCell {
 public:
  static constexpr const char* kTipText = "还没有评论，快来抢沙发吧~";
  static constexpr double kLineHeight = 0.5;

  // A new row with its views built, awoken.
  static std::shared_ptr<PXMEmptyTableViewCell> loadFromNib(std::string reuseIdentifier);
  // The row's height on this screen: 0.48 of the main screen's width.
  static double rowHeight();

  explicit PXMEmptyTableViewCell(std::string reuseIdentifier);
  ~PXMEmptyTableViewCell() override;

  // A half-point separator line.
  virtual void awakeFromNib();

  // The height constraint of the separator line.
  kit::LayoutConstraint* lineHeight() const { return lineHeight_.get(); }
  void setLineHeight(kit::Weak<kit::LayoutConstraint> constraint) { lineHeight_ = constraint; }

  kit::View* lineView() const { return lineView_.get(); }
  kit::Label* tipLabel() const { return tipLabel_.get(); }

 private:
  kit::Weak<kit::LayoutConstraint> lineHeight_;
  std::shared_ptr<kit::View> lineView_;
  std::shared_ptr<kit::Label> tipLabel_;
};
