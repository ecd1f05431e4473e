#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/Object.h"

namespace kit {

class View;

enum class LayoutAttribute {
  NotAnAttribute, Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY,
  // The edges inset by the view's layout margins.
  LeftMargin, RightMargin, TopMargin, BottomMargin, LeadingMargin, TrailingMargin,
  // On a view controller's root view: the bottom of the bars above it (its top layout guide)
  // and the top of the bars below it (its bottom layout guide); the view's own top and bottom
  // where it has no controller.
  TopLayoutGuideBottom, BottomLayoutGuideTop
};
enum class LayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

// item1.attribute1 (relation) item2.attribute2 × multiplier + constant, solved with the other
// constraints of its constraint root by the Cassowary solver in kit/ui/layout (priorities,
// intrinsic sizes with hugging and compression resistance, views placed by frames as fixed
// frames). Leading and trailing are left and right (left-to-right text). Items are held weakly.
// Between a scroll view (not a table or collection view) and a view inside it, the scroll
// view's edges are those of its content area (trailing and bottom are where the content ends)
// while its centres, width and height are its frame's, as on the platform: content pinned to
// all four edges, with its width equal to the scroll view's, makes the content size, which
// follows the solution.
class LayoutConstraint : public Object {
 public:
  static std::shared_ptr<LayoutConstraint> make(View* item1, LayoutAttribute attribute1, LayoutRelation relation,
                                                View* item2, LayoutAttribute attribute2, double multiplier,
                                                double constant);
  // "H:|-10-[a]-8-[b(50)]-8-|", "V:|-8-[a(30)]", "H:[a(>=20,<=40)]", "V:[a]-(>=8)-[b]", with
  // metric names from `metrics` and view names from `views`. "-" alone is the default spacing
  // (8 between views, 20 to the superview), adjacent elements are flush, "@750" gives a
  // priority, "[a(==b)]" matches another view's size. "|" is the superview of the first view.
  // Empty on a syntax error, an unknown name or a missing superview (logged).
  static std::vector<std::shared_ptr<LayoutConstraint>> visualFormat(const std::string& format,
                                                                     const std::map<std::string, double>& metrics,
                                                                     const std::map<std::string, View*>& views);

  View* firstItem() const { return item1_.get(); }
  View* secondItem() const { return item2_.get(); }
  // True once a view it names has died: such a constraint places nothing and is dropped.
  bool hasDeadItem() const {
    return !item1_.get() || (attribute2_ != LayoutAttribute::NotAnAttribute && !item2_.get());
  }
  LayoutAttribute firstAttribute() const { return attribute1_; }
  LayoutAttribute secondAttribute() const { return attribute2_; }
  LayoutRelation relation() const { return relation_; }
  double multiplier() const { return multiplier_; }
  double constant() const { return constant_; }
  // Changing the constant asks the affected views to lay out again.
  void setConstant(double constant);
  // 1000 is required; lower priorities yield to higher ones when they cannot all hold.
  float priority() const { return priority_; }
  void setPriority(float priority);
  // An inactive constraint stays with its view but takes no part in layout.
  bool isActive() const { return active_; }
  void setActive(bool active);
  // Adds each constraint to the nearest common ancestor of its items (the item itself for a
  // constant size) unless it is held there already, and activates it; deactivating keeps it.
  static void activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
  static void activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    activateConstraints(constraints);
  }
  static void deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
  // The four constraints that hold `view`'s left, right, top and bottom on `to`'s (not yet
  // active): a view that fills another, e.g. a list filling its screen.
  static std::vector<std::shared_ptr<LayoutConstraint>> edgesEqual(View& view, View& to);

 private:
  void invalidateLayout();
  Weak<View> item1_;
  Weak<View> item2_;
  LayoutAttribute attribute1_ = LayoutAttribute::NotAnAttribute;
  LayoutAttribute attribute2_ = LayoutAttribute::NotAnAttribute;
  LayoutRelation relation_ = LayoutRelation::Equal;
  double multiplier_ = 1;
  double constant_ = 0;
  float priority_ = 1000;
  bool active_ = true;
};

// Places the subviews of `view` that do not translate their autoresizing mask from the solved
// system of their constraint root: the topmost view above them whose constraints reach into
// the tree (views placed by frames start a system of their own unless a constraint above
// reaches into them). Called by View::layoutSubviews.
void solveConstraints(View& view);

}  // namespace kit
