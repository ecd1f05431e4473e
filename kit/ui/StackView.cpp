#include "kit/ui/StackView.h"

#include <algorithm>

namespace kit {

namespace {

// Lengths along the stack's axis are "main", lengths across it "cross".
double mainOf(Size s, bool horizontal) {
  return horizontal ? s.width : s.height;
}
double crossOf(Size s, bool horizontal) {
  return horizontal ? s.height : s.width;
}

struct Natural {
  double main = 0;
  double cross = 0;
  bool intrinsicMain = false;  // the view names its own length along the axis
};

// A view's size when nothing presses on it: its intrinsic size, and where it has none its
// sizeThatFits answer (the frame size of a plain view).
Natural naturalSize(const View& view, bool horizontal) {
  Size intrinsic = view.intrinsicContentSize();
  Size fit;
  if (intrinsic.width < 0 || intrinsic.height < 0) fit = view.sizeThatFits(view.bounds().size);
  Size size{intrinsic.width >= 0 ? intrinsic.width : fit.width,
            intrinsic.height >= 0 ? intrinsic.height : fit.height};
  return {std::max(0.0, mainOf(size, horizontal)), std::max(0.0, crossOf(size, horizontal)),
          mainOf(intrinsic, horizontal) >= 0};
}

// Adds `slack` (negative when short) to the view at `flexible`; what it cannot give up comes
// from the views before and after it, the last first.
void absorb(std::vector<double>& lengths, double slack, size_t flexible) {
  lengths[flexible] += slack;
  if (lengths[flexible] >= 0) return;
  double missing = -lengths[flexible];
  lengths[flexible] = 0;
  for (size_t i = lengths.size(); i-- > 0 && missing > 0;) {
    double take = std::min(lengths[i], missing);
    lengths[i] -= take;
    missing -= take;
  }
}

}  // namespace

StackView::StackView() : StackView(Rect{}) {}

StackView::StackView(const Rect& frame) : View(frame) {}

StackView::StackView(const std::vector<std::shared_ptr<View>>& arrangedSubviews)
    : StackView(Rect{}) {
  for (const auto& view : arrangedSubviews) addArrangedSubview(view);
}

void StackView::addArrangedSubview(const std::shared_ptr<View>& view) {
  insertArrangedSubview(view, arranged_.size());
}

void StackView::insertArrangedSubview(const std::shared_ptr<View>& view, size_t index) {
  if (!view) return;
  if (view->superview() != this) {
    addSubview(view);
    if (view->superview() != this) return;  // refused (e.g. an ancestor of the stack)
  }
  if (auto it = std::find(arranged_.begin(), arranged_.end(), view); it != arranged_.end()) {
    size_t old = size_t(it - arranged_.begin());
    arranged_.erase(it);
    if (index > old) --index;
  }
  arranged_.insert(arranged_.begin() + std::min(index, arranged_.size()), view);
  arrangementDidChange();
}

void StackView::removeArrangedSubview(const View* view) {
  auto it =
      std::find_if(arranged_.begin(), arranged_.end(), [&](auto& v) { return v.get() == view; });
  if (it == arranged_.end()) return;
  arranged_.erase(it);
  arrangementDidChange();
}

void StackView::willRemoveSubview(View* subview) {
  View::willRemoveSubview(subview);
  removeArrangedSubview(subview);
}

void StackView::subviewHiddenDidChange(View* subview) {
  View::subviewHiddenDidChange(subview);
  if (std::any_of(arranged_.begin(), arranged_.end(), [&](auto& v) { return v.get() == subview; }))
    arrangementDidChange();
}

void StackView::setAxis(LayoutConstraintAxis axis) {
  if (axis == axis_) return;
  axis_ = axis;
  arrangementDidChange();
}

void StackView::setSpacing(double spacing) {
  if (spacing == spacing_) return;
  spacing_ = spacing;
  arrangementDidChange();
}

void StackView::setAlignment(StackViewAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  arrangementDidChange();
}

void StackView::setDistribution(StackViewDistribution distribution) {
  if (distribution == distribution_) return;
  distribution_ = distribution;
  arrangementDidChange();
}

void StackView::setLayoutMargins(const EdgeInsets& margins) {
  if (margins == margins_) return;
  margins_ = margins;
  if (marginsRelative_) arrangementDidChange();
}

void StackView::setLayoutMarginsRelativeArrangement(bool relative) {
  if (relative == marginsRelative_) return;
  marginsRelative_ = relative;
  arrangementDidChange();
}

void StackView::arrangementDidChange() {
  setNeedsLayout();
  // The stack's natural size may have changed: whatever places it lays out again, up through
  // the stacks it is nested in.
  for (View* s = superview(); s; s = s->superview()) {
    s->setNeedsLayout();
    if (!dynamic_cast<StackView*>(s)) break;
  }
}

EdgeInsets StackView::effectiveMargins() const {
  return marginsRelative_ ? margins_ : EdgeInsets{};
}

Size StackView::intrinsicContentSize() const {
  const bool horizontal = axis_ == LayoutConstraintAxis::Horizontal;
  double main = 0, longest = 0, cross = 0;
  size_t count = 0;
  for (const auto& view : arranged_) {
    if (view->isHidden()) continue;
    Natural n = naturalSize(*view, horizontal);
    main += n.main;
    longest = std::max(longest, n.main);
    cross = std::max(cross, n.cross);
    ++count;
  }
  // Equal lengths that all fit: each as long as the longest.
  if (distribution_ == StackViewDistribution::FillEqually) main = longest * double(count);
  if (count > 1) main += spacing_ * double(count - 1);
  EdgeInsets m = effectiveMargins();
  Size margins{m.left + m.right, m.top + m.bottom};
  main += mainOf(margins, horizontal);
  cross += crossOf(margins, horizontal);
  return horizontal ? Size{main, cross} : Size{cross, main};
}

Size StackView::sizeThatFits(Size) const {
  return intrinsicContentSize();
}

void StackView::layoutSubviews() {
  View::layoutSubviews();  // subviews that are not arranged may be placed by constraints
  std::vector<View*> views;
  for (const auto& view : arranged_)
    if (!view->isHidden()) views.push_back(view.get());
  if (views.empty()) return;

  const bool horizontal = axis_ == LayoutConstraintAxis::Horizontal;
  const Rect area = bounds().inset(effectiveMargins());
  const double areaMain = std::max(0.0, mainOf(area.size, horizontal));
  const double areaCross = std::max(0.0, crossOf(area.size, horizontal));
  const double mainStart = horizontal ? area.x() : area.y();
  const double crossStart = horizontal ? area.y() : area.x();
  const size_t count = views.size();
  auto place = [horizontal](View* view, double main, double cross, double mainLength,
                            double crossLength) {
    view->setFrame(horizontal ? Rect{main, cross, mainLength, crossLength}
                              : Rect{cross, main, crossLength, mainLength});
  };

  // Across the axis first, so that a length that depends on the other dimension (a wrapping
  // label's height on its width) is read at the width the view gets.
  std::vector<double> crossLength(count), crossOffset(count);
  for (size_t i = 0; i < count; ++i) {
    double length = areaCross;
    if (alignment_ != StackViewAlignment::Fill)
      length = std::min(naturalSize(*views[i], horizontal).cross, areaCross);
    crossLength[i] = length;
    switch (alignment_) {
      case StackViewAlignment::Fill:
      case StackViewAlignment::Leading:
        crossOffset[i] = 0;
        break;
      case StackViewAlignment::Center:
        crossOffset[i] = (areaCross - length) / 2;
        break;
      case StackViewAlignment::Trailing:
        crossOffset[i] = areaCross - length;
        break;
    }
    Rect f = views[i]->frame();
    place(views[i], horizontal ? f.x() : f.y(), crossStart + crossOffset[i],
          mainOf(f.size, horizontal), length);
  }

  // Along the axis.
  const double gaps = spacing_ * double(count - 1);
  const double free = areaMain - gaps;
  std::vector<double> mainLength(count);
  double gap = spacing_;
  if (distribution_ == StackViewDistribution::FillEqually) {
    std::fill(mainLength.begin(), mainLength.end(), std::max(0.0, free / double(count)));
  } else {
    double total = 0;
    size_t flexible = count - 1;  // the last view without an intrinsic length, else the last
    for (size_t i = 0; i < count; ++i) {
      Natural n = naturalSize(*views[i], horizontal);
      mainLength[i] = n.main;
      total += n.main;
      if (!n.intrinsicMain) flexible = i;
    }
    double slack = free - total;
    if (distribution_ == StackViewDistribution::EqualSpacing && slack >= 0) {
      if (count > 1) gap += slack / double(count - 1);
    } else if (slack != 0) {
      absorb(mainLength, slack, flexible);
    }
  }

  double cursor = mainStart;
  for (size_t i = 0; i < count; ++i) {
    place(views[i], cursor, crossStart + crossOffset[i], mainLength[i], crossLength[i]);
    cursor += mainLength[i] + gap;
  }
}

}  // namespace kit
