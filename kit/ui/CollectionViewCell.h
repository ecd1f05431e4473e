#pragma once

#include <memory>

#include "kit/ui/CollectionReusableView.h"

namespace kit {

// An item of a collection view (the platform's UICollectionViewCell): a content view for the
// item's subviews over an optional background view, and an optional selected-background view
// shown while the item is selected or highlighted. Labels and image views in the content take
// the highlighted look with it.
class CollectionViewCell : public CollectionReusableView {
 public:
  CollectionViewCell();
  explicit CollectionViewCell(const Rect& frame);
  ~CollectionViewCell() override;

  View* contentView() const { return contentView_.get(); }
  View* backgroundView() const { return backgroundView_.get(); }
  void setBackgroundView(std::shared_ptr<View> view);
  View* selectedBackgroundView() const { return selectedBackgroundView_.get(); }
  void setSelectedBackgroundView(std::shared_ptr<View> view);

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);

  // The base clears the selection and highlight.
  void prepareForReuse() override;
  void layoutSubviews() override;
  // With content placed by constraints: the content view's natural size under them (what
  // a flow layout with an estimated item size asks for).
  Size sizeThatFits(Size size) const override;

 private:
  void updateAppearance();
  std::shared_ptr<View> contentView_;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> selectedBackgroundView_;
  bool selected_ = false;
  bool highlighted_ = false;
};

}  // namespace kit
