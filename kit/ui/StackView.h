#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "kit/ui/View.h"

namespace kit {

// How arranged views share the length of the stack's axis.
enum class StackViewDistribution {
  Fill,          // natural lengths; the slack (or the shortfall) goes to one view
  FillEqually,   // every view the same length
  EqualSpacing,  // natural lengths, the free length split evenly between them
};

// Where arranged views sit across the stack's axis.
enum class StackViewAlignment {
  Fill,  // as wide (or as tall) as the stack
  Leading,
  Top = Leading,
  Center,
  Trailing,
  Bottom = Trailing,
};

// A row or column of views (the platform's UIStackView). The stack places its arranged
// subviews itself, by setting their frames in layoutSubviews, so a bar or a form row needs no
// constraints. Each view's natural size is its intrinsic content size, in a dimension without
// one its sizeThatFits answer (a plain view's frame size). Hidden arranged views take no
// space. The stack reports the size its arranged views need as its own intrinsic content size,
// so it can sit inside constraint layouts and inside another stack.
//
// With the fill distribution the length left over (or missing) goes to the last visible view
// without an intrinsic length along the axis, else to the last visible view; a shortfall
// larger than that view takes from the views before it.
class StackView : public View {
 public:
  StackView();
  explicit StackView(const Rect& frame);
  explicit StackView(const std::vector<std::shared_ptr<View>>& arrangedSubviews);

  // Always a subset of subviews(): adding an arranged view adds it as a subview (at the end
  // of the subviews) when it is not one already.
  const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return arranged_; }
  void addArrangedSubview(const std::shared_ptr<View>& view);
  // Moves the view to `index` (clamped) when it is arranged already.
  void insertArrangedSubview(const std::shared_ptr<View>& view, size_t index);
  // The view stops being arranged but stays a subview; removeFromSuperview does both.
  void removeArrangedSubview(const View* view);

  LayoutConstraintAxis axis() const { return axis_; }
  void setAxis(LayoutConstraintAxis axis);
  // Between adjacent visible views; the least gap with equal spacing.
  double spacing() const { return spacing_; }
  void setSpacing(double spacing);
  StackViewAlignment alignment() const { return alignment_; }
  void setAlignment(StackViewAlignment alignment);
  StackViewDistribution distribution() const { return distribution_; }
  void setDistribution(StackViewDistribution distribution);
  // The arrangement keeps inside the margins only while it is margin-relative (off by default).
  const EdgeInsets& layoutMargins() const { return margins_; }
  void setLayoutMargins(const EdgeInsets& margins);
  bool isLayoutMarginsRelativeArrangement() const { return marginsRelative_; }
  void setLayoutMarginsRelativeArrangement(bool relative);

  void layoutSubviews() override;
  Size intrinsicContentSize() const override;
  // The stack's natural size, as intrinsicContentSize (the arranged views size themselves).
  Size sizeThatFits(Size size) const override;
  void willRemoveSubview(View* subview) override;
  void subviewHiddenDidChange(View* subview) override;

 private:
  // The arrangement changed what the stack needs: lay out again, and so does the superview,
  // whose layout may depend on the stack's intrinsic size.
  void arrangementDidChange();
  EdgeInsets effectiveMargins() const;

  std::vector<std::shared_ptr<View>> arranged_;
  LayoutConstraintAxis axis_ = LayoutConstraintAxis::Horizontal;
  double spacing_ = 0;
  StackViewAlignment alignment_ = StackViewAlignment::Fill;
  StackViewDistribution distribution_ = StackViewDistribution::Fill;
  EdgeInsets margins_;
  bool marginsRelative_ = false;
};

}  // namespace kit
