/*
 * Shows a list of items as rows in a bubble laid over a host view, and runs the chosen item's
 * action. Opening measures all the rows first, then picks the side and position from the room
 * around the anchor, and last nests rows in the bubble, the bubble in a covering layer and the
 * layer in the host. The host's view tree keeps the open menu alive; a shared weak pointer only
 * remembers which one it is. A tapped row closes the menu before its action runs, while a tap on
 * the layer just closes it.
 */
#include "kit/widgets/PopupMenu.h"

#include <algorithm>
#include <optional>

#include "kit/core/MainThread.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/render/Path.h"
#include "kit/ui/Control.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace kit {

// --- Items ---

PopupMenuItem::PopupMenuItem(std::string title, std::shared_ptr<const Image> image,
                             const Object* target, Action action)
    : title_(std::move(title)),
      image_(std::move(image)),
      hasTarget_(target != nullptr),
      action_(std::move(action)) {
  if (target) targetLife_ = target->lifeToken();
}

std::shared_ptr<PopupMenuItem> PopupMenuItem::menuItem(std::string title,
                                                       std::shared_ptr<const Image> image,
                                                       const Object* target, Action action) {
  return std::make_shared<PopupMenuItem>(std::move(title), std::move(image), target,
                                         std::move(action));
}

void PopupMenuItem::performAction() {
  // An empty weak pointer also reads as expired, so hasTarget_ tells an item made without a
  // target, which still acts, from one whose target has been destroyed.
  if (!action_ || (hasTarget_ && targetLife_.expired())) return;
  auto action = action_;  // the action may let this item go
  action(this);
}

// --- The menu ---

namespace {

std::optional<Font>& fontSetting() {
  static std::optional<Font> font;
  return font;
}

// One row: the image in a column as wide as the widest image, then the title.
class PopupMenuRow : public Control {
 public:
  PopupMenuRow(std::shared_ptr<PopupMenuItem> item, const PopupMenuOptions& options)
      : item_(std::move(item)) {
    // The parameter was moved from in the initialiser, so all that follows reads item_.
    setAccessibilityLabel(item_->title());
    image_ = make<ImageView>(item_->image());
    // Neither the image nor the title takes touches, so a touch on them counts for the row, which
    // is the control.
    image_->setUserInteractionEnabled(false);
    title_ = make<Label>();
    title_->setText(item_->title());
    // Read once as the row is built, and before any measuring: titleSize() depends on it.
    title_->setFont(PopupMenu::titleFont());
    title_->setTextColor(options.textColor);
    title_->setUserInteractionEnabled(false);
    addSubview(image_);
    addSubview(title_);
  }
  const std::shared_ptr<PopupMenuItem>& item() const { return item_; }
  // An item without an image counts as zero wide and so does not widen the shared column.
  Size imageSize() const { return item_->image() ? item_->image()->size() : Size{}; }
  Size titleSize() const { return title_->sizeThatFits({}); }

  // Places the content with the image column `imageWidth` wide and the title `titleX` in.
  void place(double margin, double imageWidth, double titleX) {
    // Needs the row's frame set first, as it reads the bounds. Images narrower than the column are
    // centred in it: with a margin of 12 and a column of 30, one 20 wide starts at 17.
    double h = bounds().height();
    Size i = imageSize(), t = titleSize();
    image_->setFrame({margin + (imageWidth - i.width) / 2, (h - i.height) / 2, i.width, i.height});
    title_->setFrame({titleX, (h - t.height) / 2, bounds().width() - titleX - margin, t.height});
  }

  void setHighlighted(bool highlighted) override {
    Control::setHighlighted(highlighted);
    // No colour, rather than the menu's own, lets the bubble's fill show through again.
    setBackgroundColor(highlighted ? std::optional<Color>(PopupMenu::highlightColor())
                                   : std::nullopt);
  }

 private:
  std::shared_ptr<PopupMenuItem> item_;
  std::shared_ptr<ImageView> image_;
  std::shared_ptr<Label> title_;
};

// The bubble: a rounded body with an arrow on its top (or bottom) edge, the rows on the body.
class PopupMenuBubble : public View {
 public:
  PopupMenuBubble(const PopupMenuOptions& options, bool arrowUp, double arrowX)
      : options_(options), arrowUp_(arrowUp), arrowX_(arrowX) {
    setBackgroundColor(std::nullopt);
    setOpaque(false);
  }

  // The frame includes the arrow, so the body is what is left: 89 high with an arrow of 9 gives a
  // body from 9 to 89 when the arrow is on top, from 0 to 80 when it is below.
  Rect body() const {
    Rect b = bounds();
    return {0, arrowUp_ ? options_.arrowSize : 0, b.width(), b.height() - options_.arrowSize};
  }

  void draw(GraphicsContext& ctx, const Rect&) override {
    Rect b = body();
    double a = options_.arrowSize;
    Path shape = Path::roundedRect(b, options_.cornerRadius);
    if (a > 0) {
      Path arrow;
      double edge = arrowUp_ ? b.y() : b.maxY();
      double tip = arrowUp_ ? 0 : bounds().height();
      // The arrow's base lies half a point inside the body, so the two shapes overlap instead of
      // merely meeting along an edge.
      arrow.moveTo({arrowX_ - a, edge + (arrowUp_ ? 0.5 : -0.5)});
      arrow.lineTo({arrowX_, tip});
      arrow.lineTo({arrowX_ + a, edge + (arrowUp_ ? 0.5 : -0.5)});
      arrow.close();
      shape.addPath(arrow);
    }
    // Drawn before the fill, which then covers the part of the shadow under the bubble.
    if (options_.menuShadow) ctx.drawShadow(shape, Color::black().withAlpha(0.3), {0, 2}, 6);
    ctx.fillPath(shape, options_.menuBackgroundColor);
    if (!options_.separatorLines) return;
    double inset = options_.separatorInsets ? options_.horizontalMargin : 0;
    // Starts at the second row, as a line belongs between two rows. This relies on the bubble's
    // subviews being the rows alone, in order from the top.
    for (size_t i = 1; i < subviews().size(); ++i) {
      double y = subviews()[i]->frame().y();
      ctx.fillRect({b.x() + inset, y - 0.25, b.width() - 2 * inset, 0.5},
                   PopupMenu::separatorColor());
    }
  }

  // Touches on the bubble between the rows stay with it: the layer's tap does not close it.
  bool gestureRecognizerShouldBegin(GestureRecognizer* recognizer) override {
    return recognizer->view() == this;
  }

 private:
  PopupMenuOptions options_;
  bool arrowUp_;
  double arrowX_;
};

// Covers the host view; a tap on it closes the menu.
class PopupMenuOverlay : public View {
 public:
  std::shared_ptr<PopupMenuBubble> bubble;
};

// Weak, so a host destroyed with its menu open leaves null here and not a dangling pointer.
Weak<PopupMenuOverlay>& openOverlay() {
  static Weak<PopupMenuOverlay> overlay;
  return overlay;
}

void selectRow(Control* control) {
  auto* row = static_cast<PopupMenuRow*>(control);
  // A copy, since closing the menu may destroy the row that holds the item. Closing comes before
  // the action so that an action may open another menu without having it closed here.
  auto item = row->item();
  PopupMenu::dismissMenu();
  item->performAction();
}

}  // namespace

void PopupMenu::setTitleFont(const Font& font) {
  fontSetting() = font;
}

Font PopupMenu::titleFont() {
  return fontSetting() ? *fontSetting() : Font::systemFont(16);
}

bool PopupMenu::isShown() {
  // A layer taken out of its view but still held elsewhere does not count as shown.
  return openOverlay().get() != nullptr && openOverlay().get()->superview() != nullptr;
}

View* PopupMenu::menuView() {
  return isShown() ? openOverlay().get()->bubble.get() : nullptr;
}

void PopupMenu::dismissMenu() {
  KIT_ASSERT_MAIN_THREAD();
  if (PopupMenuOverlay* overlay = openOverlay().get()) {
    // The superview may hold the last reference, so this one keeps the layer alive until its
    // removal is finished.
    auto keep = overlay->shared();
    overlay->removeFromSuperview();
  }
  openOverlay().reset();
}

void PopupMenu::showMenuInView(View* view, const Rect& fromRect,
                               std::vector<std::shared_ptr<PopupMenuItem>> items,
                               const PopupMenuOptions& options) {
  KIT_ASSERT_MAIN_THREAD();
  // Comes before the checks below, so a call without items still closes the open menu.
  dismissMenu();
  // The rows read their item without a null check.
  std::erase(items, nullptr);
  if (!view || items.empty()) return;

  std::vector<std::shared_ptr<PopupMenuRow>> rows;
  double imageWidth = 0, titleWidth = 0;
  for (auto& item : items) {
    auto row = std::make_shared<PopupMenuRow>(item, options);
    imageWidth = std::max(imageWidth, row->imageSize().width);
    titleWidth = std::max(titleWidth, row->titleSize().width);
    rows.push_back(row);
  }
  double m = options.horizontalMargin;
  // Space between the columns is needed only when both have something in them.
  double gap = imageWidth > 0 && titleWidth > 0 ? options.itemSpacing : 0;
  // Margins of 12, images 30 wide, a gap of 25 and titles 100 wide give 179; titles then start at
  // 67 in every row.
  double width = m + imageWidth + gap + titleWidth + m;
  std::vector<double> heights;
  double bodyHeight = 0;
  for (auto& row : rows) {
    double h =
        std::max(row->imageSize().height, row->titleSize().height) + 2 * options.verticalMargin;
    heights.push_back(h);
    bodyHeight += h;
  }

  // Below the anchor unless the room above is larger and the room below too small.
  Rect host = view->bounds();
  double height = bodyHeight + options.arrowSize;
  double below = host.maxY() - fromRect.maxY(), above = fromRect.y() - host.y();
  // A tie goes below. In a host 480 high, an anchor from 300 to 340 has 140 below and 300 above; a
  // menu 200 high fails both tests and opens above, at y 100.
  bool arrowUp = below >= height + kEdgeMargin || below >= above;
  double y = arrowUp ? fromRect.maxY() : fromRect.y() - height;
  double tipX = fromRect.midX();
  // Centred on the anchor, then pushed inside: in a host 320 wide, a menu of 179 aimed at 300
  // moves from 210.5 to 136. The inner max keeps the upper limit from falling under the lower one,
  // which std::clamp does not allow; a menu too wide for the host starts at the left margin.
  double x = std::clamp(tipX - width / 2, host.x() + kEdgeMargin,
                        std::max(host.x() + kEdgeMargin, host.maxX() - kEdgeMargin - width));
  double arrowReach = options.cornerRadius + options.arrowSize;
  // The tip in the bubble's coordinates, kept clear of the rounded corners: 300 - 136 = 164 lies
  // within 12 to 167 for a radius of 3 and an arrow of 9. In a bubble too narrow for that, half
  // the width bounds both limits and keeps them in order.
  double arrowX = std::clamp(tipX - x, std::min(arrowReach, width / 2),
                             std::max(width - arrowReach, width / 2));

  auto overlay = make<PopupMenuOverlay>();
  overlay->setFrame(host);
  overlay->setBackgroundColor(options.dimBackground ? dimColor() : Color::clear());
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->addTarget([](GestureRecognizer&) { PopupMenu::dismissMenu(); });
  overlay->addGestureRecognizer(tap);

  auto bubble = std::make_shared<PopupMenuBubble>(options, arrowUp, arrowX);
  bubble->setFrame({x, y, width, height});
  // Must agree with the bubble's body(), which starts below an upward arrow.
  double rowY = arrowUp ? options.arrowSize : 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    auto& row = rows[i];
    // The frame goes first, because place() works from the row's bounds.
    row->setFrame({0, rowY, width, heights[i]});
    row->place(m, imageWidth, m + imageWidth + gap);
    row->addTarget(nullptr, selectRow, ControlEvent::TouchUpInside);
    bubble->addSubview(row);
    rowY += heights[i];
  }
  overlay->bubble = bubble;
  overlay->addSubview(bubble);
  view->addSubview(overlay);
  // The host owns the layer by now, so the weak pointer stays valid after the local references go.
  openOverlay().reset(overlay.get());
}

}  // namespace kit
