#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/ui/layout/Solver.h"

namespace kit {
class View;
class LayoutConstraint;
}  // namespace kit

namespace kit::layout {

// Bumped by anything that can change a constraint system: constraints added, removed or
// edited, views moved in the tree, intrinsic sizes, margins, frames of views placed by frames.
// An engine that has seen the current value has nothing to bring up to date. Main thread only.
uint64_t epoch();
void touch();

// The constraint system of one constraint root: every view placed by constraints under it, the
// views its constraints mention, and the solver holding them. Kept between layout passes and
// brought up to date incrementally: new and removed constraints are added and removed, changed
// constants and intrinsic sizes are edited in place.
class Engine {
 public:
  explicit Engine(View& root);
  ~Engine();

  // Brings the system up to date with the tree and solves it.
  void update();
  // The solved frame of a view placed by constraints, in its superview's coordinates.
  std::optional<Rect> frameOf(const View* view) const;
  // The content size of a scroll view whose content area constraints reach (see
  // LayoutConstraint), as solved; nothing for other views.
  std::optional<Size> contentSizeOf(const View* view) const;
  // Solves with the root's width and height held at `target` with the given priorities (a
  // priority of 1000 fixes it), and returns the root's size.
  Size fittingSize(Size target, float horizontalPriority, float verticalPriority);

 private:
  struct Node;
  struct Installed;
  Node& node(View* view);
  void collect(std::vector<std::shared_ptr<LayoutConstraint>>& out);
  void syncNode(View* view, Node& n);
  void syncRootSize();
  void syncIntrinsic(View* view, Node& n, bool secondPass);
  void ensureContentArea(View* view, Node& n);
  void install(const std::shared_ptr<LayoutConstraint>& c, Installed& in);
  bool expression(const LayoutConstraint& c, Expression& out);
  void dropNode(Node& n);
  void breakConstraint(const LayoutConstraint& c, const std::vector<ConstraintId>& conflicts);
  void reportAmbiguity();
  void solve();
  std::string describe(ConstraintId id) const;

  View& root_;
  Solver solver_;
  std::unordered_map<const View*, std::unique_ptr<Node>> nodes_;
  std::unordered_map<const LayoutConstraint*, std::unique_ptr<Installed>> installed_;
  std::unordered_map<ConstraintId, const LayoutConstraint*> owners_;
  uint64_t seenEpoch_ = ~uint64_t(0);
  bool structureChanged_ = true;
  bool measuring_ = false;
  Size target_;
  float targetPriority_[2] = {1000, 1000};
  ConstraintId rootSize_[2] = {0, 0};
  std::set<std::string> reported_;
};

}  // namespace kit::layout
