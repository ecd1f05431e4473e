/*
 * Creates layout constraints, attaches them to views, and writes the solved frames back to
 * subviews. Constraints come from make directly, from anchors (inactive at first), or from a
 * format string that a small recursive-descent parser turns into a list. activateConstraints then
 * hands each one to a common ancestor, and changes to a constraint mark the views it names and
 * their superviews for layout. During layout, solveConstraints finds the root whose engine covers
 * the view, updates that engine and reads the subviews' frames from it.
 */
#include "kit/ui/LayoutConstraint.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>

#include "kit/core/Log.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"
#include "kit/ui/layout/Engine.h"
#include "kit/ui/layout/LayoutAnchor.h"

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
  // A null second item forces NotAnAttribute whatever the caller passed. hasDeadItem depends on
  // this: with a real attribute stored here, a constant-size constraint would look as if its
  // second view had died.
  c->attribute2_ = item2 ? attribute2 : LayoutAttribute::NotAnAttribute;
  c->relation_ = relation;
  c->multiplier_ = multiplier;
  c->constant_ = constant;
  return c;
}

// The superview is marked as well as the item because solveConstraints runs on a view to place its
// subviews, so marking the item alone would not ask for the item itself to be placed again. Items
// that have died come back null and are skipped.
void LayoutConstraint::invalidateLayout() {
  layout::touch();
  // Whichever item is placed by the constraint, its superview lays it out.
  for (View* v : {item1_.get(), item2_.get()}) {
    if (!v) continue;
    v->setNeedsLayout();
    if (v->superview()) v->superview()->setNeedsLayout();
  }
}

// An unchanged value returns early, so setting the same constant repeatedly requests no extra
// layout. setPriority and setActive follow the same pattern.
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

// This flips the flag and requests layout but does not add the constraint to a view;
// activateConstraints does that.
void LayoutConstraint::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  invalidateLayout();
}

std::vector<std::shared_ptr<LayoutConstraint>> LayoutConstraint::edgesEqual(View& view, View& to) {
  return {view.leftAnchor().constraintEqualToAnchor(to.leftAnchor()),
          view.rightAnchor().constraintEqualToAnchor(to.rightAnchor()),
          view.topAnchor().constraintEqualToAnchor(to.topAnchor()),
          view.bottomAnchor().constraintEqualToAnchor(to.bottomAnchor())};
}

void LayoutConstraint::activateConstraints(
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (const auto& c : constraints) {
    if (!c) continue;
    View* a = c->firstItem();
    View* b = c->secondItem();
    // The nearest common ancestor holds it (the item itself for a constant size).
    View* holder = nullptr;
    // Climbs from the first item until a view contains the second one. With no second item the
    // first step already matches, so the item holds its own constant size; for two siblings the
    // climb ends at their shared superview. A dead first item leaves holder null and the
    // constraint is skipped with a warning, while the rest of the list is still processed.
    for (View* v = a; v && !holder; v = v->superview())
      if (!b || b->isDescendantOf(v)) holder = v;
    if (!holder) {
      log(LogLevel::Warn,
          "LayoutConstraint: cannot activate a constraint whose items share no ancestor");
      continue;
    }
    const auto& held = holder->constraints();
    // Needed apart from setActive below: make leaves active_ true, so for a constraint straight
    // from make or visualFormat setActive(true) returns early and would not reach the touch in
    // invalidateLayout.
    layout::touch();
    // The search keeps a constraint that was deactivated and is now activated again from being
    // held twice, since deactivating leaves it with its holder.
    if (std::find(held.begin(), held.end(), c) == held.end()) holder->addConstraint(c);
    c->setActive(true);
  }
}

void LayoutConstraint::deactivateConstraints(
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (const auto& c : constraints)
    if (c) c->setActive(false);
}

// --- Layout ---

namespace {

// The view whose system places the subviews of `view`: up through views placed by
// constraints, and further up while an ancestor holds a constraint that reaches into it.
View* layoutRoot(View& view) {
  View* root = &view;
  // Stops at the first view that is placed by its frame, or at the top of the tree.
  auto climb = [&] {
    while (!root->translatesAutoresizingMaskIntoConstraints() && root->superview())
      root = root->superview();
  };
  climb();
  // Looks for an active constraint, held further up, that names a view strictly inside the current
  // root. One that names only the root itself does not count. On a match the holder becomes the
  // new root, and the search resumes above it.
  for (View* a = root->superview(); a; a = a->superview()) {
    for (const auto& c : a->constraints()) {
      if (!c || !c->isActive()) continue;
      bool reaches = false;
      for (View* item : {c->firstItem(), c->secondItem()})
        if (item && item != root && item->isDescendantOf(root)) reaches = true;
      if (!reaches) continue;
      root = a;
      climb();
      // The outer loop's step then moves on to the superview of the new root, so ancestors already
      // passed by climb are not examined again.
      a = root;
      break;
    }
  }
  return root;
}

}  // namespace

void solveConstraints(View& view) {
  bool any = false;
  for (const auto& sub : view.subviews())
    if (!sub->translatesAutoresizingMaskIntoConstraints()) any = true;
  // Returning here avoids the root search and the engine update for views whose subviews are all
  // placed by frames.
  if (!any) return;
  // Views under the same root share one engine, so they all read their frames from the same
  // solution.
  layout::Engine& engine = layoutRoot(view)->layoutEngine();
  engine.update();
  for (const auto& sub : view.subviews()) {
    if (sub->translatesAutoresizingMaskIntoConstraints()) continue;
    auto f = engine.frameOf(sub.get());
    // Without a solved frame the subview keeps its present geometry.
    if (!f) continue;
    // Bounds and centre (not the frame), so that a transformed view keeps its transform.
    Rect b = sub->bounds();
    // Only the size is replaced; the bounds origin is kept because it may carry a scroll position.
    if (b.size != f->size) sub->setBounds(Rect{b.origin, f->size});
    Point a = sub->anchorPoint();
    // The centre is where the anchor point falls within the solved frame: x 10, width 100 and
    // anchor 0.5 give 60.
    sub->setCenter(Point{f->x() + f->width() * a.x, f->y() + f->height() * a.y});
  }
  // A scroll view scrolls as far as the constraints of its content reach.
  if (auto content = engine.contentSizeOf(&view))
    if (auto* scroll = dynamic_cast<ScrollView*>(&view)) scroll->setContentSize(*content);
}

// --- The visual format language ---

namespace {

struct Predicate {
  // The order of these fields matters, because the parser fills them by position in braces. An
  // untouched Predicate means "equal to 0, required", which is what a flush connection uses.
  LayoutRelation relation = LayoutRelation::Equal;
  double constant = 0;
  View* view = nullptr;  // set for "(==other)" in a view's size
  float priority = 1000;
};

// A connection between two elements: flush (no predicates, zero), the default spacing, or a
// list of predicates.
struct Connection {
  // Tells a lone "-" apart from a flush join, since both leave the predicate list empty.
  bool isDefault = false;
  std::vector<Predicate> predicates;
};

// The view is never null, as viewElement rejects null entries; an empty size list adds no size
// constraint.
struct ViewElement {
  View* view;
  std::vector<Predicate> size;
};

// Holds references to the format and both maps, so it must not outlive them. pos_ moves through
// the text once and is not reset, so an instance serves for a single parse.
class FormatParser {
 public:
  FormatParser(const std::string& format, const std::map<std::string, double>& metrics,
               const std::map<std::string, View*>& views)
      : s_(format), metrics_(metrics), views_(views) {}

  // Reads the whole text before making any constraint, so a failure leaves nothing half built. For
  // "H:|-10-[a]-8-[b(50)]-8-|" the result is, in order: a.leading = superview.leading + 10,
  // b.leading = a.trailing + 8, b.width = 50, superview.trailing = b.trailing + 8.
  std::vector<std::shared_ptr<LayoutConstraint>> parse() {
    bool vertical = false;
    // The prefix is tested before any spaces are skipped, so it must be the very first text.
    // Without one the format is horizontal.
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
    // Each round reads a connection and then either the closing '|' or another view. A dangling
    // "-" after the last view fails inside connection, because a number or metric must follow it.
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
      // Pushed together with the next element, which keeps between one shorter than elements; the
      // indexing further down relies on that.
      between.push_back(c);
      elements.push_back(viewElement());
    }
    skipSpaces();
    if (!atEnd()) fail("unexpected text after the format");

    // Both '|' marks use the first view's superview, even when the last view has a different one.
    View* superview = elements.front().view->superview();
    if ((leadingSuperview || trailingSuperview) && !superview)
      fail("'|' refers to the superview, but the views have none");

    std::vector<std::shared_ptr<LayoutConstraint>> out;
    auto emit = [&](View* a, LayoutAttribute aa, const Predicate& p, View* b, LayoutAttribute ba) {
      auto c = LayoutConstraint::make(a, aa, p.relation, b, ba, 1, p.constant);
      c->setPriority(p.priority);
      out.push_back(c);
    };
    // Turns a connection into at least one predicate, so that flush and default joins go through
    // the same emit loops as explicit lists.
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
      // A list such as "(>=20,<=40)" yields one constraint per entry, both on the same view.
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
    // The superview comes first here so that relation and sign still describe the gap.
    // "[b]-(>=8)-|" becomes superview.trailing >= b.trailing + 8; in a superview 320 wide b then
    // ends at 312 or before. Swapping the items would reverse the meaning.
    if (trailingSuperview)
      for (const Predicate& p : spacing(last, kSuperviewSpacing))
        emit(superview, trailing, p, elements.back().view, trailing);
    return out;
  }

  // Thrown by fail and caught in visualFormat; position is a character offset into the format,
  // prefix included.
  struct Error {
    std::string message;
    size_t position;
  };

  static constexpr double kSiblingSpacing = 8;
  static constexpr double kSuperviewSpacing = 20;

 private:
  [[noreturn]] void fail(const std::string& message) { throw Error{message, pos_}; }
  bool atEnd() const { return pos_ >= s_.size(); }
  // Gives '\0' at the end of the text, so callers can compare characters without a bounds check.
  char peek() const { return atEnd() ? '\0' : s_[pos_]; }
  void skipSpaces() {
    while (!atEnd() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  // Spaces are consumed even when the character does not match.
  bool accept(char c) {
    skipSpaces();
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  void expect(char c) {
    if (!accept(c)) fail(std::string("expected '") + c + "'");
  }

  // Returns an empty string when the next character is neither a letter nor an underscore. Digits
  // are allowed after the first character, as in "row2".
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
      // Rewinds over a sign that had no digits after it, so the caller can try something else at
      // the same place.
      pos_ = start;
      return std::nullopt;
    }
    return std::strtod(s_.substr(start, pos_ - start).c_str(), nullptr);
  }

  // A number, or a metric's value.
  std::optional<double> constant(bool allowSign, std::string* name = nullptr) {
    // A literal number is tried first, then a metric. An unknown identifier is handed back through
    // name when the caller supplied one, which lets predicate try it as a view; otherwise it is an
    // error at the identifier's start.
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

  // Reads an optional relation, a value and an optional "@priority". No relation means equal, so
  // "(50)" and "(==50)" are the same.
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
    // Metrics are looked up before views, so a name present in both maps is taken as the metric.
    auto value = constant(true, &name);
    if (value) {
      p.constant = *value;
    } else if (!name.empty()) {
      auto it = views_.find(name);
      if (!allowViews || it == views_.end() || !it->second) {
        // Moves back so that the reported position points at the name and not past it.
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
    // Only the parenthesised form takes relations, signs, views and priorities. The short form
    // refuses a sign because '-' already delimits the connection, as in "-8-".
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

  // An explicit spacing must be closed by a second '-'. For the default spacing the '[' or '|' is
  // only looked at and left for the caller to consume.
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
    // Checked first because predicateList would otherwise attempt its short form and fail on the
    // ']' of a view without a size.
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

// Only the parser's own error is turned into an empty result. The constraints returned already
// count as active but have not been added to a view; activateConstraints does that.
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

namespace kit {

std::shared_ptr<LayoutConstraint> LayoutAnchor::to(LayoutRelation relation, const LayoutAnchor* other,
                                                   double multiplier, double constant) const {
  auto c = LayoutConstraint::make(view_, attribute_, relation, other ? other->view_ : nullptr,
                                  other ? other->attribute_ : LayoutAttribute::NotAnAttribute,
                                  multiplier, constant);
  // make leaves the flag on, so it is cleared here: a constraint made from an anchor has no part
  // in layout until it is activated. A null other gives a constraint against the constant alone.
  c->setActive(false);
  return c;
}

}  // namespace kit
