#pragma once

#include <memory>

#include "kit/core/Object.h"
#include "kit/ui/CollectionViewCell.h"

namespace kit {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace kit

// One title of PXMHorScrollItem: the title centred, a hairline separator along the left edge
// and a small prompt image at the top right. Grey, orange while selected.
class PXMHorCollectionViewCell : public kit::CollectionViewCell {
 public:
  static constexpr const char* kPromptImageName = "hor_item_prompt";
  static constexpr double kLineWidth = 0.5;

  // A new cell with its views built, awoken (the builder the strip registers).
  static std::shared_ptr<PXMHorCollectionViewCell> loadFromNib();

  // The cell's views, not yet awoken.
  PXMHorCollectionViewCell();
  explicit PXMHorCollectionViewCell(const kit::Rect& frame);
  ~PXMHorCollectionViewCell() override;

  // The title's font by role, the separator shown, the prompt image hidden, both lengths of
  // the separator half a point.
  virtual void awakeFromNib();
  // The title turns orange while selected and grey otherwise.
  void setSelected(bool selected) override;

  bool showPromptImg() const { return showPromptImg_; }
  void setShowPromptImg(bool show);

  // The views buildFromNib makes.
  kit::Label* title() const { return title_.get(); }
  kit::View* lineView() const { return lineView_.get(); }
  kit::ImageView* promptImg() const { return promptImg_.get(); }
  // The separator's width.
  kit::LayoutConstraint* lineConstraint() const { return lineConstraint_.get(); }
  // The separator's gap above the cell's bottom edge.
  kit::LayoutConstraint* bottomLineConstraint() const { return bottomLineConstraint_.get(); }

 private:
  void buildFromNib();

  kit::Weak<kit::Label> title_;
  kit::Weak<kit::View> lineView_;
  kit::Weak<kit::ImageView> promptImg_;
  kit::Weak<kit::LayoutConstraint> lineConstraint_;
  kit::Weak<kit::LayoutConstraint> bottomLineConstraint_;
  bool showPromptImg_ = false;
};
