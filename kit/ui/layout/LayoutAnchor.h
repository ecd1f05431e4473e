#pragma once

#include <memory>

#include "kit/ui/LayoutConstraint.h"

namespace kit {

class View;

// One attribute of a view, for building constraints in code (the platform's layout anchors):
// `a->leadingAnchor().constraintEqualToAnchor(b->trailingAnchor(), 8)`. Horizontal anchors
// only meet horizontal ones, vertical ones vertical ones, dimensions dimensions. The
// constraints come back inactive: activate them with LayoutConstraint::activate.
class LayoutAnchor {
 public:
  LayoutAnchor(View* view, LayoutAttribute attribute) : view_(view), attribute_(attribute) {}
  View* item() const { return view_; }
  LayoutAttribute attribute() const { return attribute_; }

 protected:
  std::shared_ptr<LayoutConstraint> to(LayoutRelation relation, const LayoutAnchor* other,
                                       double multiplier, double constant) const;

 private:
  View* view_;
  LayoutAttribute attribute_;
};

// An edge or centre along one axis.
template <int Axis>
class LayoutAxisAnchor : public LayoutAnchor {
 public:
  using LayoutAnchor::LayoutAnchor;
  std::shared_ptr<LayoutConstraint> constraintEqualToAnchor(const LayoutAxisAnchor& anchor,
                                                            double constant = 0) const {
    return to(LayoutRelation::Equal, &anchor, 1, constant);
  }
  std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualToAnchor(
      const LayoutAxisAnchor& anchor, double constant = 0) const {
    return to(LayoutRelation::GreaterThanOrEqual, &anchor, 1, constant);
  }
  std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualToAnchor(const LayoutAxisAnchor& anchor,
                                                                      double constant = 0) const {
    return to(LayoutRelation::LessThanOrEqual, &anchor, 1, constant);
  }
};
using LayoutXAxisAnchor = LayoutAxisAnchor<0>;
using LayoutYAxisAnchor = LayoutAxisAnchor<1>;

// A width or a height: against another dimension (with a multiplier) or a constant.
class LayoutDimension : public LayoutAnchor {
 public:
  using LayoutAnchor::LayoutAnchor;
  std::shared_ptr<LayoutConstraint> constraintEqualToAnchor(const LayoutDimension& anchor,
                                                            double constant = 0) const {
    return to(LayoutRelation::Equal, &anchor, 1, constant);
  }
  std::shared_ptr<LayoutConstraint> constraintEqualToAnchor(const LayoutDimension& anchor,
                                                            double multiplier, double constant) const {
    return to(LayoutRelation::Equal, &anchor, multiplier, constant);
  }
  std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualToAnchor(const LayoutDimension& anchor,
                                                                         double constant = 0) const {
    return to(LayoutRelation::GreaterThanOrEqual, &anchor, 1, constant);
  }
  std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualToAnchor(const LayoutDimension& anchor,
                                                                         double multiplier,
                                                                         double constant) const {
    return to(LayoutRelation::GreaterThanOrEqual, &anchor, multiplier, constant);
  }
  std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualToAnchor(const LayoutDimension& anchor,
                                                                      double constant = 0) const {
    return to(LayoutRelation::LessThanOrEqual, &anchor, 1, constant);
  }
  std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualToAnchor(const LayoutDimension& anchor,
                                                                      double multiplier,
                                                                      double constant) const {
    return to(LayoutRelation::LessThanOrEqual, &anchor, multiplier, constant);
  }
  std::shared_ptr<LayoutConstraint> constraintEqualToConstant(double constant) const {
    return to(LayoutRelation::Equal, nullptr, 1, constant);
  }
  std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualToConstant(double constant) const {
    return to(LayoutRelation::GreaterThanOrEqual, nullptr, 1, constant);
  }
  std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualToConstant(double constant) const {
    return to(LayoutRelation::LessThanOrEqual, nullptr, 1, constant);
  }
};

// The part of a view controller's root view that the bars above it (top guide: from the
// view's top to the bottom of the status and navigation bars) or below it (bottom guide: from
// the top of the tab bar to the view's bottom) cover; the platform's topLayoutGuide and
// bottomLayoutGuide. Pin content "below the navigation bar" with
// `topLayoutGuide().bottomAnchor()` and "above the tab bar" with
// `bottomLayoutGuide().topAnchor()`. The lengths are the ones the navigation and tab
// containers report as they lay the view out (ViewController::topLayoutGuideLength()), so a
// view that does not reach under a bar gets a guide of 0 there.
class LayoutSupport {
 public:
  enum class Edge { Top, Bottom };
  LayoutSupport(View* view, Edge edge) : view_(view), edge_(edge) {}
  LayoutYAxisAnchor topAnchor() const {
    return {view_, edge_ == Edge::Top ? LayoutAttribute::Top : LayoutAttribute::BottomLayoutGuideTop};
  }
  LayoutYAxisAnchor bottomAnchor() const {
    return {view_, edge_ == Edge::Top ? LayoutAttribute::TopLayoutGuideBottom : LayoutAttribute::Bottom};
  }

 private:
  View* view_;
  Edge edge_;
};

// A view's bounds inset by its layout margins (the platform's layoutMarginsGuide).
class LayoutGuide {
 public:
  explicit LayoutGuide(View* view) : view_(view) {}
  LayoutXAxisAnchor leadingAnchor() const { return {view_, LayoutAttribute::LeadingMargin}; }
  LayoutXAxisAnchor trailingAnchor() const { return {view_, LayoutAttribute::TrailingMargin}; }
  LayoutXAxisAnchor leftAnchor() const { return {view_, LayoutAttribute::LeftMargin}; }
  LayoutXAxisAnchor rightAnchor() const { return {view_, LayoutAttribute::RightMargin}; }
  LayoutYAxisAnchor topAnchor() const { return {view_, LayoutAttribute::TopMargin}; }
  LayoutYAxisAnchor bottomAnchor() const { return {view_, LayoutAttribute::BottomMargin}; }

 private:
  View* view_;
};

}  // namespace kit
