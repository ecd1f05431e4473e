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
  std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualToAnchor(const LayoutDimension& anchor,
                                                                      double constant = 0) const {
    return to(LayoutRelation::LessThanOrEqual, &anchor, 1, constant);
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
