/*
 * Shows the top item of a navigation stack as one child view holding a back button, side items and
 * a title, and paints the bar behind it. Changes to the stack, or to an item on show, rebuild that
 * child at once through rebuildContent(), which reads the top item and the one below it and then
 * places the views with layoutContent(). Style setters that affect the title just mark the child
 * stale, and the next layoutSubviews() rebuilds it. Background setters ask for a repaint, and
 * draw() paints beyond the bounds, so drawingExtent() has to agree with it. Layout hooks, shared
 * by all bars, run before each layout and before a bar joins a superview.
 */
#include "kit/ui/NavigationBar.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "kit/core/NotificationCenter.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/render/Path.h"
#include "kit/render/Text.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace kit {

namespace {

constexpr double kFadeDuration = 0.35;
// Points a title travels during a push or pop, over the same time as the fade.
constexpr double kTitleSlide = 80;
// The back chevron: 13 x 21 points, 8 points from the bar's left edge, the title 6 points
// after it.
constexpr double kBackButtonX = 8;
constexpr double kBackTitleGap = 6;

// One registry serves every bar. It is built on first use, so a hook can be added even while other
// static objects are being initialised.
std::map<int, NavigationBar::Hook>& hooks() {
  static std::map<int, NavigationBar::Hook> list;
  return list;
}
// Ids grow and are not handed out again, so the ordered map runs the hooks in the order they were
// added, and erasing an old id cannot remove a newer hook.
int gNextHook = 1;

// Since the loop walks a copy, a hook removed by an earlier one still runs this time, and a hook
// added meanwhile waits for the next run.
void runHooks(NavigationBar& bar) {
  auto list = hooks();  // a hook may remove itself
  for (auto& [id, fn] : list) fn(bar);
}

// The back chevron as a template image (painted in the bar's tint colour).
std::shared_ptr<const Image> backChevron() {
  static std::shared_ptr<const Image> image = [] {
    auto ctx = GraphicsContext::bitmap({13, 21}, 3);
    Path p;
    // Half of the 3 point stroke is 1.5, so with round ends and joins the lines cover 0.75 to 12.5
    // across and 0.25 to 20.75 down, which just fits the 13 x 21 image. A thicker stroke or moved
    // points would be cut at the edges.
    p.moveTo({11, 1.75});
    p.lineTo({2.25, 10.5});
    p.lineTo({11, 19.25});
    StrokeStyle s;
    s.width = 3;
    s.cap = LineCap::Round;
    s.join = LineJoin::Round;
    ctx->strokePath(p, Color::black(), s);
    std::shared_ptr<const Image> made = ctx->makeImage()->withRenderingMode(ImageRenderingMode::AlwaysTemplate);
    return made;
  }();
  return image;
}

// Views made before they joined the bar took the default tint; tell them the inherited one.
void refreshTint(View* view) {
  view->tintColorDidChange();
  view->setNeedsDisplay();
  for (auto& sub : view->subviews()) refreshTint(sub.get());
}

bool isClearImage(const Image& image) {
  // A bar background image with no visible pixel shows nothing (the usual way to make a bar
  // transparent). Checks a coarse grid of pixels.
  int w = image.pixelWidth(), h = image.pixelHeight();
  if (w == 0 || h == 0) return true;
  // At least 1, or the loops would not advance on a small image. An image 160 pixels wide is read
  // at every tenth column, one 10 pixels wide at each column.
  int stepX = std::max(1, w / 16), stepY = std::max(1, h / 16);
  for (int y = 0; y < h; y += stepY)
    for (int x = 0; x < w; x += stepX)
      if (image.pixel(x, y).a > 0) return false;
  return true;
}

}  // namespace

// The views that show one navigation item; replaced (cross-faded when animated) when the
// top item changes.
class NavigationBar::Content : public View {
 public:
  explicit Content(const Rect& frame) : View(frame) { setBackgroundColor(std::nullopt); }

  // Keeps the item beside its view because a space has no view, yet layoutContent() still needs
  // its width.
  struct Entry {
    std::shared_ptr<BarButtonItem> item;
    std::shared_ptr<View> view;  // null for spaces
  };
  NavigationItem* item = nullptr;
  std::shared_ptr<Button> back;
  // Both lists run from the bar's edge inwards: left[0] is the leftmost item and right[0] the
  // rightmost.
  std::vector<Entry> left, right;
  std::shared_ptr<View> title;
  // True when the title view came from the item rather than being a label made here;
  // layoutContent() then starts from the view's own size.
  bool ownTitleView = false;

  // A touch that misses every item's frame goes to the item whose touch area holds it (what
  // it draws, 44 points at least, and for the outermost item of each side the bar's margin out
  // to its edge; the nearest one's where areas overlap), else to the bar.
  View* hitTest(Point point, const Event* event) override {
    View* hit = View::hitTest(point, event);
    // Either a subview took the touch, or the point lies outside and the result is null. The
    // search below is for touches that landed on the bare content view.
    if (hit != this) return hit;
    // A view that fails this test also does not count as outermost, so when the first left item is
    // hidden the next one gets the margin.
    auto takesTouches = [](const View* v) {
      return v && !v->isHidden() && v->alpha() > 0.01 && v->isUserInteractionEnabled();
    };
    // The outermost item of each side: the back button or the first left item, and the first
    // right item.
    View* leftmost = takesTouches(back.get()) ? back.get() : nullptr;
    for (auto& e : left)
      if (!leftmost && takesTouches(e.view.get())) leftmost = e.view.get();
    View* rightmost = nullptr;
    for (auto& e : right)
      if (!rightmost && takesTouches(e.view.get())) rightmost = e.view.get();
    View* nearest = nullptr;
    Point at;
    double distance = 0;
    auto consider = [&](View* v) {
      if (!takesTouches(v)) return;
      Point local = v->convertPointFrom(point, this);
      Rect area = barButtonTouchArea(*v);
      if (v == leftmost || v == rightmost) {
        // The bar's edge in the view's own coordinates: for a first left item at x 16 it is -16,
        // so the area grows to start there. Taking the min and max means the area can grow but not
        // shrink.
        const Rect b = bounds();
        const double edge = v->convertPointFrom({v == leftmost ? b.minX() : b.maxX(), 0}, this).x;
        const double minX = std::min(area.minX(), edge), maxX = std::max(area.maxX(), edge);
        area = {minX, area.minY(), maxX - minX, area.height()};
      }
      if (!area.contains(local)) return;
      // Distance runs from the real touch to the middle of the view. On a tie the view considered
      // first stays: the back button, then left items, then right items.
      Rect b = v->bounds();
      double d = std::hypot(local.x - b.midX(), local.y - b.midY());
      if (nearest && d >= distance) return;
      nearest = v;
      distance = d;
      // Handed on as a touch at the nearest point of the item's bounds.
      at = {std::clamp(local.x, b.minX(), std::nextafter(b.maxX(), b.minX())),
            std::clamp(local.y, b.minY(), std::nextafter(b.maxY(), b.minY()))};
    };
    consider(back.get());
    for (auto* list : {&left, &right})
      for (auto& e : *list) consider(e.view.get());
    // Null rather than this view, so that the bar's own hit test can carry on with what lies
    // behind the content.
    return nearest ? nearest->hitTest(at, event) : nullptr;
  }
};

NavigationBar::NavigationBar() : NavigationBar(Rect{0, 0, Screen::main().bounds().width(), kHeight}) {}

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
  titleAttributes_.font = Font::systemFont(17, FontWeight::Semibold);
  // The observer hears changes of every bar item and leaves it to shows() to pick those on this
  // bar. The weak handle avoids using a destroyed bar.
  Weak<NavigationBar> weak(this);
  NotificationCenter::defaultCenter().addObserver(this, kBarItemDidChangeNotification, nullptr,
                                                  [weak](const Notification& note) {
                                                    NavigationBar* bar = weak.get();
                                                    // Shown items update at once, as on the platform.
                                                    if (bar && bar->shows(note.object)) bar->rebuildContent(false, 0);
                                                  });
}

NavigationBar::~NavigationBar() {
  NotificationCenter::defaultCenter().removeObserver(this);
}

// --- Items ---

std::vector<NavigationItem*> NavigationBar::liveItems() const {
  std::vector<NavigationItem*> out;
  for (auto& w : items_)
    if (NavigationItem* i = w.get()) out.push_back(i);
  return out;
}

std::vector<NavigationItem*> NavigationBar::items() const { return liveItems(); }

NavigationItem* NavigationBar::topItem() const {
  auto list = liveItems();
  return list.empty() ? nullptr : list.back();
}

NavigationItem* NavigationBar::backItem() const {
  auto list = liveItems();
  return list.size() < 2 ? nullptr : list[list.size() - 2];
}

void NavigationBar::pushItem(NavigationItem* item, bool animated) {
  if (!item) return;
  items_.emplace_back(item);
  itemsChanged(animated, 1);
}

// Writes the stack back from the live items, which also drops dead entries. Popping the last item
// leaves an empty bar.
NavigationItem* NavigationBar::popItem(bool animated) {
  auto list = liveItems();
  if (list.empty()) return nullptr;
  NavigationItem* top = list.back();
  list.pop_back();
  items_.clear();
  for (auto* i : list) items_.emplace_back(i);
  itemsChanged(animated, -1);
  return top;
}

void NavigationBar::setItems(const std::vector<NavigationItem*>& items, bool animated) {
  NavigationItem* oldTop = topItem();
  NavigationItem* oldBack = backItem();
  items_.clear();
  for (auto* i : items)
    if (i) items_.emplace_back(i);
  // What is shown depends on just the top two items, so a change deeper in the stack is stored
  // without a rebuild.
  if (topItem() == oldTop && backItem() == oldBack && content_ && !contentDirty_) return;
  // A push when the old top stays on the stack, a pop when it left.
  int direction = 0;
  // From A, B to A, B, C the old top B is still listed, giving 1; from A, B to A it is not, giving
  // -1. If just the back item changed, 0 makes the content fade without a slide.
  if (oldTop && topItem() != oldTop)
    direction = std::find(items.begin(), items.end(), oldTop) != items.end() ? 1 : -1;
  itemsChanged(animated, direction);
}

void NavigationBar::itemsChanged(bool animated, int direction) {
  rebuildContent(animated && window() != nullptr, direction);
  setNeedsDisplay();
}

// Decides whether a change to `object` can alter what is on the bar. The back item counts because
// its title, or that of its back button item, labels the back button.
bool NavigationBar::shows(const void* object) const {
  if (!object) return false;
  NavigationItem* top = topItem();
  NavigationItem* back = backItem();
  if (object == top || object == back) return true;
  // The addresses are compared as untyped pointers, and a base part may lie at another address
  // than the whole object, hence the cast to BarItem first.
  if (back && back->backBarButtonItem() && object == static_cast<const BarItem*>(back->backBarButtonItem().get()))
    return true;
  if (!top) return false;
  for (auto* list : {&top->leftBarButtonItems(), &top->rightBarButtonItems()})
    for (auto& i : *list)
      if (object == static_cast<const BarItem*>(i.get())) return true;
  return false;
}

void NavigationBar::backTapped() {
  NavigationItem* top = topItem();
  if (!top) return;
  // Holds the bar until the end of the tap, as the delegate may release the last other reference
  // to it. The bar must therefore be owned by a shared_ptr.
  auto self = shared_from_this();
  if (auto* d = delegate_.get(); d && !d->shouldPopItem(this, top)) return;
  popItem(true);
}

// --- Appearance ---

void NavigationBar::setTranslucent(bool translucent) {
  translucent_ = translucent;
  setNeedsDisplay();
}

void NavigationBar::setBarStyle(BarStyle style) {
  barStyle_ = style;
  // The default title colour depends on the style, so the label has to be made again. Waiting for
  // layout lets several setters share one rebuild.
  contentDirty_ = true;
  setNeedsLayout();
  setNeedsDisplay();
}

void NavigationBar::setBarTintColor(std::optional<Color> color) {
  barTint_ = std::move(color);
  setNeedsDisplay();
}

std::shared_ptr<const Image> NavigationBar::backgroundImage(BarMetrics metrics) const {
  return metrics == BarMetrics::Default ? backgroundImage_ : compactBackgroundImage_;
}

void NavigationBar::setBackgroundImage(std::shared_ptr<const Image> image, BarMetrics metrics) {
  (metrics == BarMetrics::Default ? backgroundImage_ : compactBackgroundImage_) = std::move(image);
  setNeedsDisplay();
}

void NavigationBar::setShadowImage(std::shared_ptr<const Image> image) {
  shadowImage_ = std::move(image);
  setNeedsDisplay();
}

void NavigationBar::setTitleTextAttributes(const BarTextAttributes& attributes) {
  titleAttributes_ = attributes;
  contentDirty_ = true;
  setNeedsLayout();
  setNeedsDisplay();
}

Font NavigationBar::titleFont() const {
  // setTitleTextAttributes() replaces the whole set, including the font given by the constructor,
  // so the fallback is needed here too.
  return titleAttributes_.font.value_or(Font::systemFont(17, FontWeight::Semibold));
}

Color NavigationBar::titleColor() const {
  if (titleAttributes_.foregroundColor) return *titleAttributes_.foregroundColor;
  return barStyle_ == BarStyle::Black ? Color::whiteColor() : Color::black();
}

// The item buttons follow the inherited tint themselves.
void NavigationBar::tintColorDidChange() { setNeedsDisplay(); }

double NavigationBar::itemMargin() const { return bounds().width() >= 414 ? 20 : 16; }

Size NavigationBar::sizeThatFits(Size size) const {
  // The offered height is ignored; without an offered width the bar keeps its current one.
  return {size.width > 0 ? size.width : bounds().width(), kHeight};
}

// --- What is shown ---

View* NavigationBar::titleView() const { return content_ ? content_->title.get() : nullptr; }

View* NavigationBar::backButton() const { return content_ ? content_->back.get() : nullptr; }

std::vector<View*> NavigationBar::leftItemViews() const {
  std::vector<View*> out;
  if (content_)
    for (auto& e : content_->left)
      if (e.view) out.push_back(e.view.get());
  return out;
}

std::vector<View*> NavigationBar::rightItemViews() const {
  std::vector<View*> out;
  if (content_)
    for (auto& e : content_->right)
      if (e.view) out.push_back(e.view.get());
  return out;
}

// Null also for a space, which is listed but has no view.
View* NavigationBar::viewForItem(const BarButtonItem* item) const {
  if (!content_ || !item) return nullptr;
  for (auto* list : {&content_->left, &content_->right})
    for (auto& e : *list)
      if (e.item.get() == item) return e.view.get();
  return nullptr;
}

int NavigationBar::addLayoutHook(Hook hook) {
  int id = gNextHook++;
  hooks()[id] = std::move(hook);
  return id;
}

void NavigationBar::removeLayoutHook(int id) { hooks().erase(id); }

void NavigationBar::didMoveToWindow() {
  View::didMoveToWindow();
  if (content_) refreshTint(content_.get());
}

void NavigationBar::willMoveToSuperview(View* superview) {
  View::willMoveToSuperview(superview);
  // Runs before the bar is attached, and not when it is taken out, where `superview` is null.
  if (superview) runHooks(*this);
}

// Replaces the content view as a whole. `direction` is 1 for a push, -1 for a pop and 0 for
// neither. Even without items an empty content is made, so that layoutSubviews() does not build
// one again on each pass.
void NavigationBar::rebuildContent(bool animated, int direction) {
  contentDirty_ = false;
  auto old = content_;
  auto content = std::make_shared<Content>(bounds());
  content->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  NavigationItem* top = topItem();
  NavigationItem* below = backItem();
  content->item = top;
  backTitle_.clear();
  if (top) {
    auto& leftItems = top->leftBarButtonItems();
    // Left items take the place of the back button unless the top item says they supplement it.
    bool showsBack = below && !top->hidesBackButton() && (leftItems.empty() || top->leftItemsSupplementBackButton());
    if (showsBack) {
      std::string title = below->backBarButtonItem() ? below->backBarButtonItem()->title() : below->title();
      Font font = Font::systemFont(kBarButtonFontSize);
      // An empty title, or one wider than the limit, gives way to the default text instead of
      // being cut.
      if (title.empty() || measureText(title, font).width > kMaxBackTitleWidth) title = kDefaultBackTitle;
      backTitle_ = title;
      auto back = std::make_shared<Button>(ButtonType::System);
      if (below->backBarButtonItem() && below->backBarButtonItem()->tintColor())
        back->setTintColor(below->backBarButtonItem()->tintColor());
      back->setImage(backChevron());
      back->setTitle(title);
      back->titleLabel()->setFont(font);
      back->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
      // Insets of 6 and -6 move the title away from the chevron without changing its width. The
      // content inset below widens the button by the same 6 points, so the moved title still fits.
      back->setTitleEdgeInsets({0, kBackTitleGap, 0, -kBackTitleGap});
      back->setContentEdgeInsets({0, 0, 0, kBackTitleGap});
      back->setAccessibilityLabel(title);
      // The bar owns the content and the content owns this button, so a strong reference here
      // would form a cycle.
      Weak<NavigationBar> weak(this);
      back->addTarget(nullptr, [weak](Control*) {
        if (auto* bar = weak.get()) bar->backTapped();
      }, ControlEvent::TouchUpInside);
      content->back = back;
      content->addSubview(back);
    }
    if (!showsBack || top->leftItemsSupplementBackButton()) {
      for (auto& item : leftItems) {
        auto v = makeBarButtonView(item);
        // Spaces are recorded too, with a null view, to keep their place in the order.
        content->left.push_back({item, v});
        if (v) content->addSubview(v);
      }
    }
    for (auto& item : top->rightBarButtonItems()) {
      auto v = makeBarButtonView(item);
      content->right.push_back({item, v});
      if (v) content->addSubview(v);
    }
    if (top->titleView()) {
      content->title = top->titleView();
      content->ownTitleView = true;
      content->addSubview(top->titleView());
    } else if (!top->title().empty()) {
      auto label = std::make_shared<Label>();
      label->setText(top->title());
      label->setFont(titleFont());
      label->setTextColor(titleColor());
      label->setTextAlignment(TextAlignment::Center);
      content->title = label;
      content->addSubview(label);
    }
  }
  content_ = content;
  addSubview(content);
  // The buttons were made outside the bar: let them pick up its tint colour.
  refreshTint(content.get());
  // Works on content_, so it has to follow the assignment above. It also sets the frames before
  // any transform is put on the new title.
  layoutContent();
  if (animated && old) {
    // Cross-fade; the titles also slide: in from the right on a push, out to the right on a
    // pop.
    double shift = kTitleSlide * direction;
    View* newTitle = content->title.get();
    View* oldTitle = old->title.get();
    // The starting state must be in place before the animation begins. On a push the new title
    // starts at 80 and moves to 0 while the old one moves to -80; on a pop the signs swap.
    View::performWithoutAnimation([&] {
      content->setAlpha(0);
      if (newTitle) newTitle->setTransform(AffineTransform::translation(shift, 0));
    });
    // Copies of both content pointers are captured, which keeps the views behind the raw title
    // pointers alive for this block.
    View::animate(kFadeDuration, 0, AnimationOption::CurveEaseInOut, [=] {
      old->setAlpha(0);
      content->setAlpha(1);
      if (newTitle) newTitle->setTransform({});
      if (oldTitle) oldTitle->setTransform(AffineTransform::translation(-shift, 0));
    }, [weak = std::weak_ptr<Content>(old)](bool) {
      // The old title may be a view owned by an item and shown again later, so its slide must not
      // stay on it.
      if (auto o = weak.lock()) {
        o->removeFromSuperview();
        if (o->title) o->title->setTransform({});
      }
    });
  } else if (old) {
    // Replacing content that is still fading in: the new one continues the fade.
    double alpha = old->isAnimating() ? old->presentationAlpha() : 1;
    // The alpha on screen has to be read before this drops the running animation. If it was 0.4,
    // the new content starts at 0.4 and takes the remaining 0.6 of the duration, 0.21 seconds.
    Animator::forget(old.get());
    old->removeFromSuperview();
    if (alpha < 1) {
      View::performWithoutAnimation([&] { content->setAlpha(alpha); });
      View::animate(kFadeDuration * (1 - alpha), [content] { content->setAlpha(1); });
    }
  }
}

void NavigationBar::layoutContent() {
  Content* c = content_.get();
  if (!c) return;
  Rect b = bounds();
  c->setFrame(b);
  double margin = itemMargin();
  // These starting values mean that a side has no views; the title then keeps to the margin there.
  double leftEdge = 0, rightEdge = b.width();
  // Left: the back button, then the left items, from the left margin inwards.
  double x = margin;
  if (c->back) {
    Size s = c->back->sizeThatFits({0, 0});
    c->back->setFrame({kBackButtonX, 0, std::ceil(s.width), kHeight});
    x = kBackButtonX + std::ceil(s.width) + kItemSpacing;
    leftEdge = c->back->frame().maxX();
  }
  for (auto& e : c->left) {
    if (!e.view) {
      // A space moves the next item by its own width, without item spacing and without moving
      // leftEdge, so a space at the end does not push the title.
      x += e.item->width();
      continue;
    }
    Size s = barButtonViewSize(*e.item, *e.view, kHeight);
    e.view->setFrame({x, std::round((kHeight - s.height) / 2), s.width, s.height});
    leftEdge = std::max(leftEdge, x + s.width);
    x += s.width + kItemSpacing;
  }
  // Right: the first item outermost.
  x = b.width() - margin;
  for (auto& e : c->right) {
    if (!e.view) {
      x -= e.item->width();
      continue;
    }
    Size s = barButtonViewSize(*e.item, *e.view, kHeight);
    // Here x is the right end of the free room, so the width comes off before the frame is set and
    // the spacing after it.
    x -= s.width;
    e.view->setFrame({x, std::round((kHeight - s.height) / 2), s.width, s.height});
    rightEdge = std::min(rightEdge, x);
    x -= kItemSpacing;
  }
  // The title: centred on the bar, pushed aside by the items, cut when there is no room.
  if (View* title = c->title.get()) {
    // A title view keeps its own size; one given without a size (a label, say) takes the size
    // that fits its content.
    Size s = c->ownTitleView ? title->bounds().size : Size{};
    if (s.width <= 0 || s.height <= 0) s = title->sizeThatFits({0, 0});
    double lo = leftEdge > 0 ? leftEdge + kItemSpacing : margin;
    double hi = rightEdge < b.width() ? rightEdge - kItemSpacing : b.width() - margin;
    // In a bar 375 wide with lo 110 and hi 359, a title of 200 would be centred at 88 and is moved
    // to 110. One of 300 is cut to 249 and fills the room exactly. When hi is below lo, the width
    // becomes 0 and the title sits at lo.
    double w = std::min(std::ceil(s.width), std::max(0.0, hi - lo));
    double tx = std::round((b.width() - w) / 2);
    if (tx < lo) tx = lo;
    if (tx + w > hi) tx = std::max(lo, hi - w);
    double h = std::min(c->ownTitleView ? s.height : std::ceil(s.height), kHeight);
    title->setFrame({tx, std::round((kHeight - h) / 2), w, h});
  }
}

void NavigationBar::layoutSubviews() {
  // Hooks come first so that a style they change is picked up by the rebuild test below in the
  // same pass.
  runHooks(*this);
  View::layoutSubviews();
  if (contentDirty_ || !content_) rebuildContent(false, 0);
  else layoutContent();
  // The items stay above the application's own views.
  if (content_ && content_->superview() == this) bringSubviewToFront(content_.get());
}

// --- Drawing ---

Color NavigationBar::backgroundFill() const {
  // A tint on a translucent bar keeps its own alpha, and kTranslucentAlpha is not applied to it;
  // an opaque bar forces the tint's alpha to 1.
  if (barTint_) return translucent_ ? *barTint_ : barTint_->withAlpha(1);
  double alpha = translucent_ ? kTranslucentAlpha : 1;
  return barStyle_ == BarStyle::Black ? Color::white(0.11, alpha) : Color::white(248 / 255.0, alpha);
}

bool NavigationBar::blursBackdrop() const {
  return BarBackdrop::frosts(translucent_, backgroundImage_ != nullptr, backgroundFill());
}

Rect NavigationBar::drawingExtent(const Rect& b) const {
  double below = 0.5;
  if (shadowImage_) below = shadowImage_->size().height;
  return {b.x(), b.y() - kStatusBarExtension, b.width(), b.height() + kStatusBarExtension + below};
}

Rect NavigationBar::backgroundArea() const {
  // The background reaches behind the status bar.
  const Rect b = bounds();
  return {b.x(), b.y() - kStatusBarExtension, b.width(), b.height() + kStatusBarExtension};
}

void NavigationBar::draw(GraphicsContext& ctx, const Rect&) {
  Rect b = bounds();
  Rect bg = backgroundArea();
  if (backgroundImage_) {
    // A clear image leaves out the backdrop as well, so the bar has no background at all.
    if (!isClearImage(*backgroundImage_)) {
      if (backgroundImage_->capInsets().isZero() && backgroundImage_->resizingMode() == ImageResizingMode::Tile &&
          backgroundImage_->size().width < bg.width() / 2)
        ctx.fillRect(bg, Color::patternImage(backgroundImage_));
      else
        ctx.drawImage(*backgroundImage_, bg);
    }
  } else {
    BarBackdrop::draw(ctx, bg, backgroundFill(), blursBackdrop());
  }
  // No shadow image gives the thin default line, an image of zero size gives no line, and any
  // other is repeated along the bar just below its bounds.
  if (!shadowImage_) {
    ctx.fillRect({b.x(), b.maxY(), b.width(), 0.5}, Color::black().withAlpha(0.3));
  } else if (!shadowImage_->size().isZero()) {
    ctx.fillRect({b.x(), b.maxY(), b.width(), shadowImage_->size().height}, Color::patternImage(shadowImage_));
  }
}

}  // namespace kit
