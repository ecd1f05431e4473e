#include "kit/ui/LayoutConstraint.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>

#include "kit/core/Log.h"
#include "kit/ui/View.h"

namespace kit {

// --- The constraint object ---

std::shared_ptr<LayoutConstraint> LayoutConstraint::make(View* item1, LayoutAttribute attribute1,
                                                         LayoutRelation relation, View* item2,
                                                         LayoutAttribute attribute2,
                                                         double multiplier, double constant) {
  auto c = std::make_shared<LayoutConstraint>();
  c->item1_.reset(item1);
  c->item2_.reset(item2);
  c->attribute1_ = attribute1;
  c->attribute2_ = item2 ? attribute2 : LayoutAttribute::NotAnAttribute;
  c->relation_ = relation;
  c->multiplier_ = multiplier;
  c->constant_ = constant;
  return c;
}

void LayoutConstraint::invalidateLayout() {
  // Whichever item is placed by the constraint, its superview lays it out.
  for (View* v : {item1_.get(), item2_.get()}) {
    if (!v) continue;
    v->setNeedsLayout();
    if (v->superview()) v->superview()->setNeedsLayout();
  }
}

void LayoutConstraint::setConstant(double constant) {
  if (constant == constant_) return;
  constant_ = constant;
  invalidateLayout();
}

void LayoutConstraint::setPriority(float priority) {
  if (priority == priority_) return;
  priority_ = priority;
  invalidateLayout();
}

void LayoutConstraint::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  invalidateLayout();
}

void LayoutConstraint::activateConstraints(
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (const auto& c : constraints) {
    if (!c) continue;
    View* a = c->firstItem();
    View* b = c->secondItem();
    // The nearest common ancestor holds it (the item itself for a constant size).
    View* holder = nullptr;
    for (View* v = a; v && !holder; v = v->superview())
      if (!b || b->isDescendantOf(v)) holder = v;
    if (!holder) {
      log(LogLevel::Warn,
          "LayoutConstraint: cannot activate a constraint whose items share no ancestor");
      continue;
    }
    const auto& held = holder->constraints();
    if (std::find(held.begin(), held.end(), c) == held.end()) holder->addConstraint(c);
    c->setActive(true);
  }
}

void LayoutConstraint::deactivateConstraints(
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (const auto& c : constraints)
    if (c) c->setActive(false);
}

// --- The solver ---
//
// Every constrained subview has four unknowns: x and width, y and height (in the superview's
// bounds coordinates). An equality is a linear equation in them; anything else it mentions (the
// superview, views placed by frames) is a constant. Equations join the system by falling
// priority: one that contradicts those before it loses, one that follows from them changes
// nothing. Unknowns that no constraint fixes then take the intrinsic content size, then the
// current frame. Inequalities are checked on the result: a violated one is held at its limit
// (as an equality of its priority) and the system solved again.

namespace {

enum Axis { kH = 0, kV = 1 };
enum Kind { kMin, kMax, kCenter, kSize };

struct Attr {
  Axis axis;
  Kind kind;
};

std::optional<Attr> decompose(LayoutAttribute a) {
  switch (a) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Leading:
      return Attr{kH, kMin};
    case LayoutAttribute::Right:
    case LayoutAttribute::Trailing:
      return Attr{kH, kMax};
    case LayoutAttribute::CenterX:
      return Attr{kH, kCenter};
    case LayoutAttribute::Width:
      return Attr{kH, kSize};
    case LayoutAttribute::Top:
      return Attr{kV, kMin};
    case LayoutAttribute::Bottom:
      return Attr{kV, kMax};
    case LayoutAttribute::CenterY:
      return Attr{kV, kCenter};
    case LayoutAttribute::Height:
      return Attr{kV, kSize};
    case LayoutAttribute::NotAnAttribute:
      return std::nullopt;
  }
  return std::nullopt;
}

double attrOf(const Rect& r, Attr a) {
  bool h = a.axis == kH;
  switch (a.kind) {
    case kMin:
      return h ? r.minX() : r.minY();
    case kMax:
      return h ? r.maxX() : r.maxY();
    case kCenter:
      return h ? r.midX() : r.midY();
    case kSize:
      return h ? r.width() : r.height();
  }
  return 0;
}

constexpr double kEpsilon = 1e-9;

// A linear equation: coefficients · unknowns = rhs.
struct Linear {
  std::vector<double> coef;
  double rhs = 0;
};

// Equations kept in reduced row echelon form, added one at a time.
class LinearSystem {
 public:
  explicit LinearSystem(size_t unknowns) : n_(unknowns) {}

  enum class Result { Added, Redundant, Conflict };

  Result add(Linear e) {
    reduce(e);
    size_t pivot = n_;
    double best = 0;
    for (size_t k = 0; k < n_; ++k)
      if (std::abs(e.coef[k]) > best) best = std::abs(e.coef[k]), pivot = k;
    if (best < kEpsilon) return std::abs(e.rhs) < 1e-6 ? Result::Redundant : Result::Conflict;
    double f = e.coef[pivot];
    for (double& c : e.coef) c /= f;
    e.rhs /= f;
    e.coef[pivot] = 1;
    for (Row& row : rows_) {
      double g = row.eq.coef[pivot];
      if (g == 0) continue;
      for (size_t k = 0; k < n_; ++k) row.eq.coef[k] -= g * e.coef[k];
      row.eq.rhs -= g * e.rhs;
      row.eq.coef[pivot] = 0;
    }
    rows_.push_back({pivot, std::move(e)});
    return Result::Added;
  }

  // The value of an unknown when the equations fix it.
  std::optional<double> value(size_t k) const {
    Linear e{std::vector<double>(n_, 0), 0};
    e.coef[k] = 1;
    reduce(e);
    for (double c : e.coef)
      if (std::abs(c) > kEpsilon) return std::nullopt;
    return -e.rhs;
  }

 private:
  struct Row {
    size_t pivot;
    Linear eq;
  };
  void reduce(Linear& e) const {
    for (const Row& row : rows_) {
      double f = e.coef[row.pivot];
      if (f == 0) continue;
      for (size_t k = 0; k < n_; ++k) e.coef[k] -= f * row.eq.coef[k];
      e.rhs -= f * row.eq.rhs;
      e.coef[row.pivot] = 0;
    }
  }
  size_t n_;
  std::vector<Row> rows_;
};

// first.attr (relation) m × second.attr + c, as given.
struct Equation {
  View* a;
  Attr aa;
  View* b;  // null: a constant
  Attr bb;
  double m, c;
  LayoutRelation relation;
  float priority;
  size_t order;
};

class Solver {
 public:
  Solver(View& root, std::vector<View*> vars) : root_(root), vars_(std::move(vars)) {
    for (size_t i = 0; i < vars_.size(); ++i) index_[vars_[i]] = i;
  }

  void add(const LayoutConstraint& c, size_t order) {
    auto a1 = decompose(c.firstAttribute());
    View* i1 = c.firstItem();
    View* i2 = c.secondItem();
    if (!a1 || !i1) return;
    std::optional<Attr> a2 = i2 ? decompose(c.secondAttribute()) : std::nullopt;
    if (i2 && !a2) return;
    // A view inside a constrained subview is placed after it, from it: it is no fixed point.
    for (View* item : {i1, i2})
      if (item && !isVar(item) && item != &root_)
        for (View* v : vars_)
          if (item->isDescendantOf(v)) return;
    Equation e{i1,
               *a1,
               i2,
               a2.value_or(Attr{a1->axis, kSize}),
               c.multiplier(),
               c.constant(),
               c.relation(),
               c.priority(),
               order};
    if (e.relation == LayoutRelation::Equal)
      equalities_.push_back(e);
    else
      inequalities_.push_back(e);
  }

  void solve() {
    auto byPriority = [](const Equation& x, const Equation& y) {
      return x.priority != y.priority ? x.priority > y.priority : x.order < y.order;
    };
    std::stable_sort(equalities_.begin(), equalities_.end(), byPriority);
    std::stable_sort(inequalities_.begin(), inequalities_.end(), byPriority);
    std::vector<Equation> held;  // inequalities that have to be held at their limit
    std::vector<bool> isHeld(inequalities_.size(), false);
    for (size_t round = 0; round <= inequalities_.size(); ++round) {
      std::vector<Equation> system = equalities_;
      system.insert(system.end(), held.begin(), held.end());
      std::stable_sort(system.begin(), system.end(), byPriority);
      pass(system);
      bool changed = false;
      for (size_t i = 0; i < inequalities_.size() && !changed; ++i) {
        if (isHeld[i]) continue;
        const Equation& e = inequalities_[i];
        double a = valueOf(e.a, e.aa);
        double target = e.b ? e.m * valueOf(e.b, e.bb) + e.c : e.c;
        bool violated = e.relation == LayoutRelation::GreaterThanOrEqual ? a < target - 1e-6
                                                                         : a > target + 1e-6;
        if (!violated) continue;
        isHeld[i] = true;
        held.push_back(e);
        changed = true;
      }
      if (!changed) break;
    }
    apply();
  }

 private:
  bool isVar(View* v) const { return index_.count(v) > 0; }
  size_t unknowns() const { return vars_.size() * 4; }
  // x, width, y, height of var i.
  static size_t slot(size_t var, Axis axis, bool size) {
    return var * 4 + (axis == kV ? 2 : 0) + (size ? 1 : 0);
  }

  Rect knownRect(View* v) const {
    if (v == &root_) return Rect{0, 0, root_.bounds().width(), root_.bounds().height()};
    if (v->superview() == &root_) return v->frame();
    return v->convertRectTo(v->bounds(), &root_);
  }

  // Adds `scale` × (view.attr) to the equation: coefficients for unknowns, else a constant
  // moved to the right-hand side.
  void term(Linear& e, View* v, Attr a, double scale) const {
    if (!isVar(v)) {
      e.rhs -= scale * attrOf(knownRect(v), a);
      return;
    }
    size_t i = index_.at(v);
    size_t x = slot(i, a.axis, false), w = slot(i, a.axis, true);
    switch (a.kind) {
      case kMin:
        e.coef[x] += scale;
        break;
      case kMax:
        e.coef[x] += scale, e.coef[w] += scale;
        break;
      case kCenter:
        e.coef[x] += scale, e.coef[w] += scale / 2;
        break;
      case kSize:
        e.coef[w] += scale;
        break;
    }
  }

  Linear linear(const Equation& eq) const {
    Linear e{std::vector<double>(unknowns(), 0), eq.c};
    term(e, eq.a, eq.aa, 1);
    if (eq.b) term(e, eq.b, eq.bb, -eq.m);
    return e;
  }

  Linear fix(size_t k, double value) const {
    Linear e{std::vector<double>(unknowns(), 0), value};
    e.coef[k] = 1;
    return e;
  }

  void pass(const std::vector<Equation>& system) {
    LinearSystem s(unknowns());
    for (const Equation& eq : system) s.add(linear(eq));
    // What the constraints leave open: sizes from the intrinsic content size, then from the
    // current frame, then positions from the current frame.
    for (size_t i = 0; i < vars_.size(); ++i) {
      Size natural = vars_[i]->intrinsicContentSize();
      for (Axis axis : {kH, kV}) {
        double n = axis == kH ? natural.width : natural.height;
        if (n >= 0 && !s.value(slot(i, axis, true))) s.add(fix(slot(i, axis, true), n));
      }
    }
    for (size_t i = 0; i < vars_.size(); ++i) {
      Rect current = vars_[i]->frame();
      for (Axis axis : {kH, kV})
        if (!s.value(slot(i, axis, true)))
          s.add(fix(slot(i, axis, true), attrOf(current, {axis, kSize})));
    }
    for (size_t i = 0; i < vars_.size(); ++i) {
      Rect current = vars_[i]->frame();
      for (Axis axis : {kH, kV})
        if (!s.value(slot(i, axis, false)))
          s.add(fix(slot(i, axis, false), attrOf(current, {axis, kMin})));
    }
    values_.assign(unknowns(), 0);
    for (size_t k = 0; k < unknowns(); ++k) values_[k] = s.value(k).value_or(0);
  }

  double valueOf(View* v, Attr a) const {
    if (!isVar(v)) return attrOf(knownRect(v), a);
    size_t i = index_.at(v);
    double x = values_[slot(i, a.axis, false)], w = values_[slot(i, a.axis, true)];
    switch (a.kind) {
      case kMin:
        return x;
      case kMax:
        return x + w;
      case kCenter:
        return x + w / 2;
      case kSize:
        return w;
    }
    return 0;
  }

  void apply() {
    // Exact binary fractions survive elimination with rounding noise; snap it away.
    auto clean = [](double v) {
      double r = std::round(v * 1024) / 1024;
      return std::abs(r - v) < 1e-6 ? r : v;
    };
    for (size_t i = 0; i < vars_.size(); ++i) {
      View* v = vars_[i];
      double x = clean(values_[slot(i, kH, false)]),
             w = std::max(0.0, clean(values_[slot(i, kH, true)]));
      double y = clean(values_[slot(i, kV, false)]),
             h = std::max(0.0, clean(values_[slot(i, kV, true)]));
      // Bounds and centre (not the frame), so that a transformed view keeps its transform.
      Rect b = v->bounds();
      if (b.size != Size{w, h}) v->setBounds(Rect{b.origin, Size{w, h}});
      v->setCenter({x + w / 2, y + h / 2});
    }
  }

  View& root_;
  std::vector<View*> vars_;
  std::map<View*, size_t> index_;
  std::vector<Equation> equalities_;
  std::vector<Equation> inequalities_;
  std::vector<double> values_;
};

}  // namespace

void solveConstraints(View& view) {
  std::vector<View*> vars;
  for (const auto& sub : view.subviews())
    if (!sub->translatesAutoresizingMaskIntoConstraints()) vars.push_back(sub.get());
  if (vars.empty()) return;
  std::set<View*> varSet(vars.begin(), vars.end());
  auto involves = [&](const LayoutConstraint& c) {
    return varSet.count(c.firstItem()) > 0 || (c.secondItem() && varSet.count(c.secondItem()) > 0);
  };

  // Constraints held by the view, its ancestors and its subviews that place these subviews.
  Solver solver(view, vars);
  std::set<const LayoutConstraint*> seen;
  size_t order = 0;
  auto gather = [&](const View& holder) {
    for (const auto& c : holder.constraints()) {
      if (!c || !c->isActive() || !involves(*c) || !seen.insert(c.get()).second) continue;
      solver.add(*c, order++);
    }
  };
  for (const View* v = &view; v; v = v->superview()) gather(*v);
  for (const auto& sub : view.subviews()) gather(*sub);
  solver.solve();
}

// --- The visual format language ---

namespace {

struct Predicate {
  LayoutRelation relation = LayoutRelation::Equal;
  double constant = 0;
  View* view = nullptr;  // set for "(==other)" in a view's size
  float priority = 1000;
};

// A connection between two elements: flush (no predicates, zero), the default spacing, or a
// list of predicates.
struct Connection {
  bool isDefault = false;
  std::vector<Predicate> predicates;
};

struct ViewElement {
  View* view;
  std::vector<Predicate> size;
};

class FormatParser {
 public:
  FormatParser(const std::string& format, const std::map<std::string, double>& metrics,
               const std::map<std::string, View*>& views)
      : s_(format), metrics_(metrics), views_(views) {}

  std::vector<std::shared_ptr<LayoutConstraint>> parse() {
    bool vertical = false;
    if (s_.compare(0, 2, "H:") == 0) {
      pos_ = 2;
    } else if (s_.compare(0, 2, "V:") == 0) {
      vertical = true;
      pos_ = 2;
    }
    const LayoutAttribute leading = vertical ? LayoutAttribute::Top : LayoutAttribute::Leading;
    const LayoutAttribute trailing = vertical ? LayoutAttribute::Bottom : LayoutAttribute::Trailing;
    const LayoutAttribute size = vertical ? LayoutAttribute::Height : LayoutAttribute::Width;

    bool leadingSuperview = false, trailingSuperview = false;
    Connection first, last;
    std::vector<ViewElement> elements;
    std::vector<Connection> between;  // between[i] joins elements[i] and elements[i + 1]

    skipSpaces();
    if (accept('|')) {
      leadingSuperview = true;
      first = connection();
    }
    elements.push_back(viewElement());
    for (;;) {
      skipSpaces();
      if (atEnd()) break;
      Connection c = connection();
      skipSpaces();
      if (accept('|')) {
        trailingSuperview = true;
        last = c;
        break;
      }
      between.push_back(c);
      elements.push_back(viewElement());
    }
    skipSpaces();
    if (!atEnd()) fail("unexpected text after the format");

    View* superview = elements.front().view->superview();
    if ((leadingSuperview || trailingSuperview) && !superview)
      fail("'|' refers to the superview, but the views have none");

    std::vector<std::shared_ptr<LayoutConstraint>> out;
    auto emit = [&](View* a, LayoutAttribute aa, const Predicate& p, View* b, LayoutAttribute ba) {
      auto c = LayoutConstraint::make(a, aa, p.relation, b, ba, 1, p.constant);
      c->setPriority(p.priority);
      out.push_back(c);
    };
    auto spacing = [&](const Connection& c, double byDefault) {
      if (c.isDefault)
        return std::vector<Predicate>{Predicate{LayoutRelation::Equal, byDefault, nullptr, 1000}};
      if (c.predicates.empty()) return std::vector<Predicate>{Predicate{}};
      return c.predicates;
    };
    if (leadingSuperview)
      for (const Predicate& p : spacing(first, kSuperviewSpacing))
        emit(elements.front().view, leading, p, superview, leading);
    for (size_t i = 0; i < elements.size(); ++i) {
      for (const Predicate& p : elements[i].size) {
        if (p.view) {
          Predicate q = p;
          q.constant = 0;
          emit(elements[i].view, size, q, p.view, size);
        } else {
          emit(elements[i].view, size, p, nullptr, LayoutAttribute::NotAnAttribute);
        }
      }
      if (i + 1 < elements.size())
        for (const Predicate& p : spacing(between[i], kSiblingSpacing))
          emit(elements[i + 1].view, leading, p, elements[i].view, trailing);
    }
    if (trailingSuperview)
      for (const Predicate& p : spacing(last, kSuperviewSpacing))
        emit(superview, trailing, p, elements.back().view, trailing);
    return out;
  }

  struct Error {
    std::string message;
    size_t position;
  };

  static constexpr double kSiblingSpacing = 8;
  static constexpr double kSuperviewSpacing = 20;

 private:
  [[noreturn]] void fail(const std::string& message) { throw Error{message, pos_}; }
  bool atEnd() const { return pos_ >= s_.size(); }
  char peek() const { return atEnd() ? '\0' : s_[pos_]; }
  void skipSpaces() {
    while (!atEnd() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  bool accept(char c) {
    skipSpaces();
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  void expect(char c) {
    if (!accept(c)) fail(std::string("expected '") + c + "'");
  }

  std::string identifier() {
    skipSpaces();
    size_t start = pos_;
    if (!atEnd() && (std::isalpha(static_cast<unsigned char>(peek())) || peek() == '_')) {
      while (!atEnd() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_'))
        ++pos_;
    }
    return s_.substr(start, pos_ - start);
  }

  std::optional<double> number(bool allowSign) {
    skipSpaces();
    size_t start = pos_;
    if (allowSign && (peek() == '-' || peek() == '+')) ++pos_;
    bool digits = false;
    while (!atEnd() && (std::isdigit(static_cast<unsigned char>(peek())) || peek() == '.')) {
      digits = true;
      ++pos_;
    }
    if (!digits) {
      pos_ = start;
      return std::nullopt;
    }
    return std::strtod(s_.substr(start, pos_ - start).c_str(), nullptr);
  }

  // A number, or a metric's value.
  std::optional<double> constant(bool allowSign, std::string* name = nullptr) {
    if (auto n = number(allowSign)) return n;
    size_t start = pos_;
    std::string id = identifier();
    if (id.empty()) return std::nullopt;
    if (auto it = metrics_.find(id); it != metrics_.end()) return it->second;
    if (name) {
      *name = id;
      return std::nullopt;
    }
    pos_ = start;
    fail("unknown metric '" + id + "'");
  }

  Predicate predicate(bool allowViews) {
    Predicate p;
    skipSpaces();
    if (s_.compare(pos_, 2, "==") == 0)
      pos_ += 2;
    else if (s_.compare(pos_, 2, ">=") == 0)
      p.relation = LayoutRelation::GreaterThanOrEqual, pos_ += 2;
    else if (s_.compare(pos_, 2, "<=") == 0)
      p.relation = LayoutRelation::LessThanOrEqual, pos_ += 2;
    std::string name;
    size_t start = pos_;
    auto value = constant(true, &name);
    if (value) {
      p.constant = *value;
    } else if (!name.empty()) {
      auto it = views_.find(name);
      if (!allowViews || it == views_.end() || !it->second) {
        pos_ = start;
        fail("unknown metric or view '" + name + "'");
      }
      p.view = it->second;
    } else {
      fail("expected a number, a metric or a view");
    }
    if (accept('@')) {
      auto priority = constant(false);
      if (!priority) fail("expected a priority");
      p.priority = static_cast<float>(*priority);
    }
    return p;
  }

  std::vector<Predicate> predicateList(bool allowViews) {
    std::vector<Predicate> out;
    if (accept('(')) {
      do out.push_back(predicate(allowViews));
      while (accept(','));
      expect(')');
    } else {
      // The short form: a plain number or metric.
      auto value = constant(false);
      if (!value) fail("expected a number or a metric");
      out.push_back(Predicate{LayoutRelation::Equal, *value, nullptr, 1000});
    }
    return out;
  }

  Connection connection() {
    Connection c;
    skipSpaces();
    if (peek() != '-') return c;  // flush
    ++pos_;
    skipSpaces();
    if (peek() == '[' || peek() == '|') {
      c.isDefault = true;
      return c;
    }
    c.predicates = predicateList(false);
    expect('-');
    return c;
  }

  ViewElement viewElement() {
    expect('[');
    size_t start = pos_;
    std::string name = identifier();
    if (name.empty()) fail("expected a view name");
    auto it = views_.find(name);
    if (it == views_.end() || !it->second) {
      pos_ = start;
      fail("unknown view '" + name + "'");
    }
    ViewElement e{it->second, {}};
    skipSpaces();
    if (peek() == '(') e.size = predicateList(true);
    expect(']');
    return e;
  }

  const std::string& s_;
  const std::map<std::string, double>& metrics_;
  const std::map<std::string, View*>& views_;
  size_t pos_ = 0;
};

}  // namespace

std::vector<std::shared_ptr<LayoutConstraint>> LayoutConstraint::visualFormat(
    const std::string& format, const std::map<std::string, double>& metrics,
    const std::map<std::string, View*>& views) {
  FormatParser parser(format, metrics, views);
  try {
    return parser.parse();
  } catch (const FormatParser::Error& e) {
    log(LogLevel::Warn, "Unable to parse constraint format \"%s\" at %zu: %s", format.c_str(),
        e.position, e.message.c_str());
    return {};
  }
}

}  // namespace kit
