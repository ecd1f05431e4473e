#include "kit/ui/layout/Engine.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <typeinfo>

#include "kit/core/Log.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

namespace kit::layout {

namespace {

uint64_t gEpoch = 1;

// Below every priority a constraint can have: what keeps a view where it was when its
// constraints leave it free.
constexpr double kStayPriority = 0.01;

// At equal priority a view keeps its content size rather than a constraint between views giving
// way: a deterministic answer where the weights alone would leave a tie.
constexpr double kContentSizeWeight = 1.5;

// A view placed by frames, the root, a view outside the root, or a view placed here.
enum class Role { Root, Constrained, Framed, Outside };

std::string className(const View& v) {
  const char* raw = typeid(v).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : raw;
  std::free(demangled);
  if (name.rfind("kit::", 0) == 0) name.erase(0, 5);
  return name;
}

std::string attributeName(LayoutAttribute a) {
  switch (a) {
    case LayoutAttribute::Left: return "left";
    case LayoutAttribute::Right: return "right";
    case LayoutAttribute::Top: return "top";
    case LayoutAttribute::Bottom: return "bottom";
    case LayoutAttribute::Leading: return "leading";
    case LayoutAttribute::Trailing: return "trailing";
    case LayoutAttribute::Width: return "width";
    case LayoutAttribute::Height: return "height";
    case LayoutAttribute::CenterX: return "centerX";
    case LayoutAttribute::CenterY: return "centerY";
    case LayoutAttribute::LeftMargin: return "leftMargin";
    case LayoutAttribute::RightMargin: return "rightMargin";
    case LayoutAttribute::TopMargin: return "topMargin";
    case LayoutAttribute::BottomMargin: return "bottomMargin";
    case LayoutAttribute::LeadingMargin: return "leadingMargin";
    case LayoutAttribute::TrailingMargin: return "trailingMargin";
    case LayoutAttribute::TopLayoutGuideBottom: return "topLayoutGuide.bottom";
    case LayoutAttribute::BottomLayoutGuideTop: return "bottomLayoutGuide.top";
    case LayoutAttribute::NotAnAttribute: break;
  }
  return "?";
}

// Exact binary fractions come out of the simplex with rounding noise; snap it away.
double clean(double v) {
  double r = std::round(v * 1024) / 1024;
  return std::abs(r - v) < 1e-6 ? r : v;
}

}  // namespace

uint64_t epoch() { return gEpoch; }
void touch() { ++gEpoch; }

namespace {

std::string describeView(const View* v) {
  if (!v) return "nil";
  std::string out = className(*v);
  std::string label = v->accessibilityLabel();
  std::string inner;
  if (!label.empty()) inner = "\"" + label + "\"";
  if (v->tag() != 0) inner += (inner.empty() ? "" : ", ") + std::string("tag ") + std::to_string(v->tag());
  return out + "(" + inner + ")";
}

std::string describeConstraint(const LayoutConstraint& c) {
  std::string out = describeView(c.firstItem()) + "." + attributeName(c.firstAttribute());
  out += c.relation() == LayoutRelation::Equal ? " == "
         : c.relation() == LayoutRelation::LessThanOrEqual ? " <= "
                                                            : " >= ";
  char num[64];
  if (c.secondItem()) {
    out += describeView(c.secondItem()) + "." + attributeName(c.secondAttribute());
    if (c.multiplier() != 1) std::snprintf(num, sizeof num, " * %g", c.multiplier()), out += num;
    if (c.constant() != 0) std::snprintf(num, sizeof num, " %+g", c.constant()), out += num;
  } else {
    std::snprintf(num, sizeof num, "%g", c.constant());
    out += num;
  }
  std::snprintf(num, sizeof num, " @%g", double(c.priority()));
  return out + num;
}

}  // namespace

struct Engine::Node {
  View* view = nullptr;
  View* parent = nullptr;  // the superview when the node was set up
  Role role = Role::Constrained;
  bool seen = false;
  Variable l, t, w, h;
  ConstraintId fixed[4] = {0, 0, 0, 0};  // root origin, or the frame of a framed/outside view
  Rect input;
  ConstraintId hug[2] = {0, 0}, resist[2] = {0, 0};
  bool stays = false;
  double usedWidth = -1;  // the width a width-dependent intrinsic height was measured at
  // A scroll view whose content size follows its constraints: the width and height of its
  // content area (made when a constraint first reaches that area).
  bool scroll = false;
  Variable cw, ch;
};

struct Engine::Installed {
  std::weak_ptr<LayoutConstraint> constraint;
  ConstraintId id = 0;
  float priority = 0;
  bool broken = false;
  bool seen = false;
};

Engine::Engine(View& root) : root_(root) {}
Engine::~Engine() = default;

Engine::Node& Engine::node(View* v) {
  auto it = nodes_.find(v);
  if (it != nodes_.end()) {
    it->second->seen = true;
    return *it->second;
  }
  auto n = std::make_unique<Node>();
  n->view = v;
  n->seen = true;
  n->role = Role::Outside;  // set up by syncNode
  n->l = solver_.newVariable();
  n->t = solver_.newVariable();
  n->w = solver_.newVariable();
  n->h = solver_.newVariable();
  // Tables and collections size their content from their rows and items themselves.
  n->scroll = dynamic_cast<ScrollView*>(v) && !dynamic_cast<TableView*>(v) &&
              !dynamic_cast<CollectionView*>(v);
  Node& ref = *n;
  nodes_[v] = std::move(n);
  structureChanged_ = true;
  return ref;
}

void Engine::collect(std::vector<std::shared_ptr<LayoutConstraint>>& out) {
  auto inside = [&](const View* v) { return v && v->isDescendantOf(&root_); };
  // A constraint that names a view that has died places nothing (its other item would
  // otherwise be pinned to a constant): it is dropped from the view that holds it.
  auto pruned = [](View* v) -> const std::vector<std::shared_ptr<LayoutConstraint>>& {
    for (const auto& c : v->constraints())
      if (!c || c->hasDeadItem()) {
        v->dropDeadConstraints();
        break;
      }
    return v->constraints();
  };
  for (View* a = root_.superview(); a; a = a->superview())
    for (const auto& c : pruned(a))
      if (c->isActive() && inside(c->firstItem()) && (!c->secondItem() || inside(c->secondItem())))
        out.push_back(c);
  // A subview placed by frames is a root of its own unless a constraint above reaches into it.
  auto reachedInto = [&](const View* sub) {
    for (const auto& c : out)
      for (const View* item : {c->firstItem(), c->secondItem()})
        if (item && item != sub && item->isDescendantOf(sub)) return true;
    return false;
  };
  std::vector<View*> stack{&root_};
  while (!stack.empty()) {
    View* v = stack.back();
    stack.pop_back();
    for (const auto& c : pruned(v))
      if (c->isActive()) out.push_back(c);
    for (auto it = v->subviews().rbegin(); it != v->subviews().rend(); ++it) {
      View* sub = it->get();
      if (!sub->translatesAutoresizingMaskIntoConstraints()) {
        node(sub);
        stack.push_back(sub);
      } else if (reachedInto(sub)) {
        stack.push_back(sub);
      }
    }
  }
}

void Engine::dropNode(Node& n) {
  for (ConstraintId& id : n.fixed) solver_.removeConstraint(std::exchange(id, 0));
  for (int axis = 0; axis < 2; ++axis) {
    solver_.removeConstraint(std::exchange(n.hug[axis], 0));
    solver_.removeConstraint(std::exchange(n.resist[axis], 0));
  }
  if (n.stays)
    for (Variable v : {n.l, n.t, n.w, n.h}) solver_.removeEditVariable(v);
  n.stays = false;
  n.usedWidth = -1;
}

void Engine::syncNode(View* v, Node& n) {
  Role role = v == &root_                                     ? Role::Root
              : !v->isDescendantOf(&root_)                    ? Role::Outside
              : v->translatesAutoresizingMaskIntoConstraints() ? Role::Framed
                                                               : Role::Constrained;
  View* parent = role == Role::Root || role == Role::Outside ? nullptr : v->superview();
  if (role != n.role || parent != n.parent || (role == Role::Root && !n.fixed[0])) {
    dropNode(n);
    n.role = role;
    n.parent = parent;
    n.input = Rect{-1e9, -1e9, -1, -1};
    structureChanged_ = true;
  }
  switch (role) {
    case Role::Root:
      if (!n.fixed[0]) {
        n.fixed[0] = solver_.addConstraint({{{n.l, 1}}, 0}, Relation::Equal, kRequired).id;
        n.fixed[1] = solver_.addConstraint({{{n.t, 1}}, 0}, Relation::Equal, kRequired).id;
      }
      break;
    case Role::Framed:
    case Role::Outside: {
      v->setLayoutInputOf(&root_);
      Rect r = role == Role::Framed ? v->frame() : v->convertRectTo(v->bounds(), &root_);
      if (r == n.input) break;
      n.input = r;
      Variable pl, pt;
      if (role == Role::Framed) {
        Node& p = node(parent);
        pl = p.l, pt = p.t;
      }
      const double values[4] = {r.minX(), r.minY(), r.width(), r.height()};
      for (int k = 0; k < 4; ++k) {
        Expression e;
        e.terms.push_back({k == 0 ? n.l : k == 1 ? n.t : k == 2 ? n.w : n.h, 1});
        if (k == 0 && pl) e.terms.push_back({pl, -1});
        if (k == 1 && pt) e.terms.push_back({pt, -1});
        e.constant = -values[k];
        for (int attempt = 0; attempt < 8; ++attempt) {
          AddResult res = n.fixed[k] ? solver_.changeConstant(n.fixed[k], e.constant)
                                     : solver_.addConstraint(e, Relation::Equal, kRequired);
          if (res.ok()) {
            n.fixed[k] = res.id;
            break;
          }
          // A frame always holds: the newest constraint in its way gives way.
          ConstraintId newest = 0;
          for (ConstraintId id : res.conflicts)
            if (owners_.count(id)) newest = std::max(newest, id);
          if (!newest) break;
          breakConstraint(*owners_[newest], res.conflicts);
        }
      }
      break;
    }
    case Role::Constrained: {
      Node& p = node(parent);
      (void)p;
      if (!n.stays) {
        // Where the view is now, relative to the root, until constraints say otherwise.
        double x = 0, y = 0;
        for (View* a = v; a && a != &root_; a = a->superview()) {
          Rect f = a->frame();
          x += f.minX(), y += f.minY();
        }
        Rect f = v->frame();
        const double values[4] = {x, y, f.width(), f.height()};
        const Variable vars[4] = {n.l, n.t, n.w, n.h};
        for (int k = 0; k < 4; ++k) {
          solver_.addEditVariable(vars[k], kStayPriority);
          solver_.suggestValue(vars[k], values[k]);
        }
        n.stays = true;
      }
      syncIntrinsic(v, n, false);
      break;
    }
  }
}

void Engine::ensureContentArea(View* v, Node& n) {
  if (n.cw) return;
  n.cw = solver_.newVariable();
  n.ch = solver_.newVariable();
  Size s = static_cast<ScrollView*>(v)->contentSize();
  solver_.addEditVariable(n.cw, kStayPriority);
  solver_.addEditVariable(n.ch, kStayPriority);
  solver_.suggestValue(n.cw, s.width);
  solver_.suggestValue(n.ch, s.height);
  structureChanged_ = true;
}

void Engine::syncIntrinsic(View* v, Node& n, bool secondPass) {
  Size s;
  if (v->intrinsicHeightDependsOnWidth()) {
    if (n.usedWidth < 0) n.usedWidth = v->bounds().width();
    s = v->intrinsicContentSizeForWidth(n.usedWidth);
  } else {
    if (secondPass) return;
    s = v->intrinsicContentSize();
  }
  for (int axis = 0; axis < 2; ++axis) {
    auto ax = axis == 0 ? LayoutConstraintAxis::Horizontal : LayoutConstraintAxis::Vertical;
    double value = axis == 0 ? s.width : s.height;
    Variable dim = axis == 0 ? n.w : n.h;
    struct Side {
      ConstraintId& id;
      Relation relation;
      float priority;
    };
    for (Side side : {Side{n.hug[axis], Relation::LessOrEqual, v->contentHuggingPriority(ax)},
                      Side{n.resist[axis], Relation::GreaterOrEqual,
                           v->contentCompressionResistancePriority(ax)}}) {
      double priority = side.priority >= 1000 ? kRequired : std::max(1.0, double(side.priority));
      if (value < 0) {
        if (side.id) structureChanged_ = true;
        solver_.removeConstraint(std::exchange(side.id, 0));
        continue;
      }
      if (side.id && solver_.priorityOf(side.id) != priority)
        solver_.removeConstraint(std::exchange(side.id, 0));
      if (!side.id) {
        side.id = solver_.addConstraint({{{dim, 1}}, -value}, side.relation, priority,
                                        kContentSizeWeight)
                      .id;
        structureChanged_ = true;
      } else if (solver_.constantOf(side.id) != -value) {
        solver_.changeConstant(side.id, -value);
      }
    }
  }
}

void Engine::syncRootSize() {
  Node& n = node(&root_);
  // A content size set by hand holds where no constraint decides it.
  for (auto& [v, sn] : nodes_)
    if (sn->cw) {
      Size s = static_cast<const ScrollView*>(v)->contentSize();
      solver_.suggestValue(sn->cw, s.width);
      solver_.suggestValue(sn->ch, s.height);
    }
  for (int axis = 0; axis < 2; ++axis) {
    double priority = measuring_ && targetPriority_[axis] < 1000
                          ? std::max(1.0, double(targetPriority_[axis]))
                          : kRequired;
    double value = measuring_ ? (axis == 0 ? target_.width : target_.height)
                              : (axis == 0 ? root_.bounds().width() : root_.bounds().height());
    ConstraintId& id = rootSize_[axis];
    if (id && solver_.priorityOf(id) != priority) solver_.removeConstraint(std::exchange(id, 0));
    Expression e{{{axis == 0 ? n.w : n.h, 1}}, -value};
    for (int attempt = 0; attempt < 8; ++attempt) {
      AddResult res = id ? solver_.changeConstant(id, e.constant)
                         : solver_.addConstraint(e, Relation::Equal, priority);
      if (res.ok()) {
        id = res.id;
        break;
      }
      ConstraintId newest = 0;
      for (ConstraintId c : res.conflicts)
        if (owners_.count(c)) newest = std::max(newest, c);
      if (!newest) break;
      breakConstraint(*owners_[newest], res.conflicts);
    }
  }
}

// The attribute of a view as a linear expression of its node's variables.
bool Engine::expression(const LayoutConstraint& c, Expression& e) {
  auto add = [&](View* v, LayoutAttribute a, double scale, const View* other) {
    Node& n = node(v);
    EdgeInsets m = v->layoutMargins();
    // Between a scroll view and what it scrolls, the edges are those of its content area: its
    // origin is the scroll view's own, its far edges are where the content ends (the content
    // size). Centres, widths and heights stay those of the frame.
    if (n.scroll && other && other != v && other->isDescendantOf(v)) {
      bool right = a == LayoutAttribute::Right || a == LayoutAttribute::Trailing ||
                   a == LayoutAttribute::RightMargin || a == LayoutAttribute::TrailingMargin;
      bool bottom = a == LayoutAttribute::Bottom || a == LayoutAttribute::BottomMargin;
      if (right || bottom) {
        ensureContentArea(v, n);
        e.terms.push_back({right ? n.l : n.t, scale});
        e.terms.push_back({right ? n.cw : n.ch, scale});
        if (a == LayoutAttribute::RightMargin || a == LayoutAttribute::TrailingMargin)
          e.constant -= scale * m.right;
        if (a == LayoutAttribute::BottomMargin) e.constant -= scale * m.bottom;
        return true;
      }
    }
    switch (a) {
      case LayoutAttribute::Left:
      case LayoutAttribute::Leading:
        e.terms.push_back({n.l, scale});
        return true;
      case LayoutAttribute::LeftMargin:
      case LayoutAttribute::LeadingMargin:
        e.terms.push_back({n.l, scale});
        e.constant += scale * m.left;
        return true;
      case LayoutAttribute::Right:
      case LayoutAttribute::Trailing:
        e.terms.push_back({n.l, scale});
        e.terms.push_back({n.w, scale});
        return true;
      case LayoutAttribute::RightMargin:
      case LayoutAttribute::TrailingMargin:
        e.terms.push_back({n.l, scale});
        e.terms.push_back({n.w, scale});
        e.constant -= scale * m.right;
        return true;
      case LayoutAttribute::Top:
        e.terms.push_back({n.t, scale});
        return true;
      case LayoutAttribute::TopMargin:
        e.terms.push_back({n.t, scale});
        e.constant += scale * m.top;
        return true;
      case LayoutAttribute::Bottom:
        e.terms.push_back({n.t, scale});
        e.terms.push_back({n.h, scale});
        return true;
      case LayoutAttribute::BottomMargin:
        e.terms.push_back({n.t, scale});
        e.terms.push_back({n.h, scale});
        e.constant -= scale * m.bottom;
        return true;
      case LayoutAttribute::TopLayoutGuideBottom: {
        ViewController* vc = v->viewController();
        e.terms.push_back({n.t, scale});
        e.constant += scale * (vc ? vc->topLayoutGuideLength() : 0);
        return true;
      }
      case LayoutAttribute::BottomLayoutGuideTop: {
        ViewController* vc = v->viewController();
        e.terms.push_back({n.t, scale});
        e.terms.push_back({n.h, scale});
        e.constant -= scale * (vc ? vc->bottomLayoutGuideLength() : 0);
        return true;
      }
      case LayoutAttribute::CenterX:
        e.terms.push_back({n.l, scale});
        e.terms.push_back({n.w, scale / 2});
        return true;
      case LayoutAttribute::CenterY:
        e.terms.push_back({n.t, scale});
        e.terms.push_back({n.h, scale / 2});
        return true;
      case LayoutAttribute::Width:
        e.terms.push_back({n.w, scale});
        return true;
      case LayoutAttribute::Height:
        e.terms.push_back({n.h, scale});
        return true;
      case LayoutAttribute::NotAnAttribute:
        break;
    }
    return false;
  };
  e = Expression{};
  if (!c.firstItem() || !add(c.firstItem(), c.firstAttribute(), 1, c.secondItem())) return false;
  if (c.secondItem() && !add(c.secondItem(), c.secondAttribute(), -c.multiplier(), c.firstItem()))
    return false;
  e.constant -= c.constant();
  return true;
}

void Engine::install(const std::shared_ptr<LayoutConstraint>& c, Installed& in) {
  Expression e;
  if (!expression(*c, e)) return;
  Relation relation = c->relation() == LayoutRelation::Equal           ? Relation::Equal
                      : c->relation() == LayoutRelation::LessThanOrEqual ? Relation::LessOrEqual
                                                                         : Relation::GreaterOrEqual;
  double priority = c->priority() >= 1000 ? kRequired : std::max(1.0, double(c->priority()));
  in.priority = c->priority();
  if (in.id && solver_.priorityOf(in.id) != priority) {
    owners_.erase(in.id);
    solver_.removeConstraint(std::exchange(in.id, 0));
  }
  if (in.id) {
    if (solver_.constantOf(in.id) == e.constant) return;
    AddResult res = solver_.changeConstant(in.id, e.constant);
    if (res.ok()) return;
    owners_.erase(in.id);
    solver_.removeConstraint(std::exchange(in.id, 0));
    in.broken = true;
    breakConstraint(*c, res.conflicts);
    return;
  }
  AddResult res = solver_.addConstraint(e, relation, priority);
  structureChanged_ = true;
  if (res.ok()) {
    in.id = res.id;
    in.broken = false;
    owners_[res.id] = c.get();
    return;
  }
  in.broken = true;
  breakConstraint(*c, res.conflicts);
}

// Takes a required constraint that cannot hold out of the system and says so, once for each
// distinct conflict.
void Engine::breakConstraint(const LayoutConstraint& c, const std::vector<ConstraintId>& conflicts) {
  auto it = installed_.find(&c);
  if (it != installed_.end() && it->second->id) {
    owners_.erase(it->second->id);
    solver_.removeConstraint(std::exchange(it->second->id, 0));
    it->second->broken = true;
  }
  std::vector<std::string> others;
  for (ConstraintId id : conflicts) others.push_back(describe(id));
  std::sort(others.begin(), others.end());
  std::string list;
  for (const auto& o : others) list += "\n    " + o;
  std::string broken = describeConstraint(c);
  if (!reported_.insert(broken + list).second) return;
  log(LogLevel::Warn,
      "Unable to satisfy constraints in %s; breaking %s, which conflicts with:%s",
      describeView(&root_).c_str(), broken.c_str(), list.c_str());
}

std::string Engine::describe(ConstraintId id) const {
  auto it = owners_.find(id);
  if (it != owners_.end()) return describeConstraint(*it->second);
  return "the frame or size of a view placed by frames";
}

void Engine::reportAmbiguity() {
  // A value the tableau writes in terms of the view's stay is confirmed by moving the stay:
  // where more constraints meet at the solution than it needs (a row exactly as tall as its
  // labels, each held by its content size), the tableau can name a stay that holds nothing,
  // depending on the order the constraints came in.
  auto loose = [&](Variable v) { return solver_.dependsOnEdit(v, v) && solver_.followsEdit(v); };
  for (auto& [view, n] : nodes_) {
    if (n->role != Role::Constrained || !n->stays) continue;
    bool horizontal = loose(n->l) || loose(n->w);
    bool vertical = loose(n->t) || loose(n->h);
    if (!horizontal && !vertical) continue;
    std::string name = describeView(view);
    std::string axes = horizontal && vertical ? "horizontally and vertically"
                       : horizontal           ? "horizontally"
                                              : "vertically";
    if (!reported_.insert("ambiguous " + name + axes).second) continue;
    log(LogLevel::Warn, "Ambiguous layout in %s: %s is not fixed %s by its constraints; it keeps its frame",
        describeView(&root_).c_str(), name.c_str(), axes.c_str());
  }
}

void Engine::update() {
  if (seenEpoch_ == epoch()) return;
  seenEpoch_ = epoch();
  for (auto& [v, n] : nodes_) n->seen = false;
  for (auto& [c, in] : installed_) in->seen = false;
  node(&root_);
  std::vector<std::shared_ptr<LayoutConstraint>> list;
  collect(list);
  for (const auto& c : list) {
    node(c->firstItem());
    if (c->secondItem()) node(c->secondItem());
  }
  // Every node's chain of superviews up to the root takes part (frames are relative to them).
  std::vector<View*> views;
  for (auto& [v, n] : nodes_)
    if (n->seen) views.push_back(const_cast<View*>(v));
  for (View* v : views)
    if (v->isDescendantOf(&root_))
      for (View* a = v->superview(); a && a != &root_; a = a->superview()) node(a);

  // Gone: constraints first, then the views only they mentioned. Views that lose constraints
  // may be left free: their stays first take the values they have now.
  bool removing = false;
  for (auto& [c, in] : installed_)
    if (!in->seen) removing = true;
  for (auto& [v, n] : nodes_)
    if (!n->seen) removing = true;
  for (const auto& c : list) {
    auto it = installed_.find(c.get());
    if (it != installed_.end()) it->second->seen = true;
  }
  if (removing) {
    for (auto& [v, n] : nodes_) {
      if (n->role != Role::Constrained || !n->stays) continue;
      for (Variable var : {n->l, n->t, n->w, n->h}) solver_.suggestValue(var, solver_.value(var));
    }
  }
  for (auto it = installed_.begin(); it != installed_.end();) {
    if (it->second->seen) {
      ++it;
      continue;
    }
    if (it->second->id) {
      owners_.erase(it->second->id);
      solver_.removeConstraint(it->second->id);
    }
    structureChanged_ = true;
    it = installed_.erase(it);
  }
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (it->second->seen) {
      ++it;
      continue;
    }
    Node& n = *it->second;
    dropNode(n);
    for (Variable v : {n.l, n.t, n.w, n.h}) solver_.removeVariable(v);
    if (n.cw)
      for (Variable v : {n.cw, n.ch}) {
        solver_.removeEditVariable(v);
        solver_.removeVariable(v);
      }
    structureChanged_ = true;
    it = nodes_.erase(it);
  }

  // Inputs: the root's size, frames of views placed by frames, stays and intrinsic sizes.
  std::vector<std::pair<View*, Node*>> all;
  for (auto& [v, n] : nodes_) all.emplace_back(const_cast<View*>(v), n.get());
  for (auto [v, n] : all) syncNode(v, *n);
  syncRootSize();

  // Constraints: new ones added, changed ones edited, broken ones tried again when the system
  // changed around them.
  for (const auto& c : list) {
    auto& slot = installed_[c.get()];
    if (!slot) {
      slot = std::make_unique<Installed>();
      slot->constraint = c;
    }
    slot->seen = true;
    install(c, *slot);
  }
  solve();
}

void Engine::solve() {
  // Labels that wrap measure their height at the width they were given: a second pass (or a
  // third, when the width moved again) settles them.
  for (int pass = 0; pass < 3; ++pass) {
    bool again = false;
    for (auto& [v, n] : nodes_) {
      if (n->role != Role::Constrained || !v->intrinsicHeightDependsOnWidth()) continue;
      double width = clean(solver_.value(n->w));
      if (std::abs(width - n->usedWidth) < 0.25) continue;
      n->usedWidth = width;
      syncIntrinsic(const_cast<View*>(v), *n, true);
      again = true;
    }
    if (!again) break;
  }
  if (structureChanged_ && !measuring_) {
    structureChanged_ = false;
    reportAmbiguity();
  }
}

std::optional<Rect> Engine::frameOf(const View* view) const {
  auto it = nodes_.find(view);
  if (it == nodes_.end() || !view->superview()) return std::nullopt;
  auto p = nodes_.find(view->superview());
  if (p == nodes_.end()) return std::nullopt;
  const Node& n = *it->second;
  const Node& s = *p->second;
  double x = clean(solver_.value(n.l) - solver_.value(s.l));
  double y = clean(solver_.value(n.t) - solver_.value(s.t));
  double w = std::max(0.0, clean(solver_.value(n.w)));
  double h = std::max(0.0, clean(solver_.value(n.h)));
  return Rect{x, y, w, h};
}

std::optional<Size> Engine::contentSizeOf(const View* view) const {
  auto it = nodes_.find(view);
  if (it == nodes_.end() || !it->second->cw) return std::nullopt;
  return Size{std::max(0.0, clean(solver_.value(it->second->cw))),
              std::max(0.0, clean(solver_.value(it->second->ch)))};
}

Size Engine::fittingSize(Size target, float horizontalPriority, float verticalPriority) {
  measuring_ = true;
  target_ = target;
  targetPriority_[0] = horizontalPriority;
  targetPriority_[1] = verticalPriority;
  seenEpoch_ = ~uint64_t(0);
  update();
  Node& n = node(&root_);
  Size size{std::max(0.0, clean(solver_.value(n.w))), std::max(0.0, clean(solver_.value(n.h)))};
  measuring_ = false;
  seenEpoch_ = ~uint64_t(0);  // the next layout puts the root's own size back
  return size;
}

}  // namespace kit::layout
