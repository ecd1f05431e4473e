#include "kit/ui/Toolbar.h"

#include <algorithm>
#include <cmath>

#include "kit/core/NotificationCenter.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/ui/Screen.h"

namespace kit {

namespace {
// Buttons made before they joined the bar took the default tint; tell them the inherited one.
void refreshTint(View* view) {
  view->tintColorDidChange();
  view->setNeedsDisplay();
  for (auto& sub : view->subviews()) refreshTint(sub.get());
}
}  // namespace

Toolbar::Toolbar() : Toolbar(Rect{0, 0, Screen::main().bounds().width(), kHeight}) {}

Toolbar::Toolbar(const Rect& frame) : View(frame) {
  Weak<Toolbar> weak(this);
  NotificationCenter::defaultCenter().addObserver(
      this, kBarItemDidChangeNotification, nullptr, [weak](const Notification& note) {
        Toolbar* bar = weak.get();
        if (!bar) return;
        // A shown item that changes is shown anew at once.
        for (auto& item : bar->items_)
          if (static_cast<const void*>(static_cast<BarItem*>(item.get())) == note.object) {
            bar->rebuild();
            return;
          }
      });
}

Toolbar::~Toolbar() {
  NotificationCenter::defaultCenter().removeObserver(this);
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated) {
  (void)animated;  // the new items show at once
  items_ = std::move(items);
  rebuild();
}

void Toolbar::rebuild() {
  for (auto& e : entries_)
    if (e.view && e.view->superview() == this) e.view->removeFromSuperview();
  entries_.clear();
  for (auto& item : items_) {
    auto v = makeBarButtonView(item);
    entries_.push_back({item, v});
    if (v) {
      addSubview(v);
      refreshTint(v.get());
    }
  }
  setNeedsLayout();
}

View* Toolbar::viewForItem(const BarButtonItem* item) const {
  for (auto& e : entries_)
    if (e.item.get() == item) return e.view.get();
  return nullptr;
}

void Toolbar::layoutSubviews() {
  View::layoutSubviews();
  Rect b = bounds();
  double margin = itemMargin();
  // What the items and the gaps between them take; flexible spaces share the rest.
  std::vector<Size> sizes;
  double used = 0;
  int flexible = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    Size s{};
    if (e.view) {
      s = barButtonViewSize(*e.item, *e.view, kHeight);
    } else if (e.item->systemKind() == BarButtonSystemItem::FlexibleSpace) {
      ++flexible;
    } else {
      s.width = e.item->width();
    }
    sizes.push_back(s);
    used += s.width;
    if (i > 0) used += kItemSpacing;
  }
  double room = std::max(0.0, b.width() - 2 * margin - used);
  double share = flexible > 0 ? room / flexible : 0;
  double x = margin;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    double w = e.item->systemKind() == BarButtonSystemItem::FlexibleSpace ? share : sizes[i].width;
    if (e.view)
      e.view->setFrame(
          {std::round(x), std::round((b.height() - sizes[i].height) / 2), w, sizes[i].height});
    x += w + kItemSpacing;
  }
}

// --- Appearance ---

void Toolbar::setBarStyle(BarStyle style) {
  barStyle_ = style;
  setNeedsDisplay();
}

void Toolbar::setTranslucent(bool translucent) {
  translucent_ = translucent;
  setNeedsDisplay();
}

void Toolbar::setBarTintColor(std::optional<Color> color) {
  barTint_ = std::move(color);
  setNeedsDisplay();
}

std::shared_ptr<const Image> Toolbar::backgroundImage(BarPosition position,
                                                      BarMetrics metrics) const {
  auto it = backgrounds_.find({position, metrics});
  return it == backgrounds_.end() ? nullptr : it->second;
}

void Toolbar::setBackgroundImage(std::shared_ptr<const Image> image, BarPosition position,
                                 BarMetrics metrics) {
  if (image)
    backgrounds_[{position, metrics}] = std::move(image);
  else
    backgrounds_.erase({position, metrics});
  setNeedsDisplay();
}

void Toolbar::setBarPosition(BarPosition position) {
  position_ = position;
  setNeedsDisplay();
}

std::shared_ptr<const Image> Toolbar::effectiveBackgroundImage() const {
  if (auto image = backgroundImage(position_)) return image;
  return backgroundImage(BarPosition::Any);
}

Size Toolbar::sizeThatFits(Size size) const {
  return {size.width > 0 ? size.width : bounds().width(), kHeight};
}

void Toolbar::tintColorDidChange() {
  for (auto& e : entries_)
    if (e.view) refreshTint(e.view.get());
  setNeedsDisplay();
}

void Toolbar::didMoveToWindow() {
  View::didMoveToWindow();
  for (auto& e : entries_)
    if (e.view) refreshTint(e.view.get());
}

void Toolbar::draw(GraphicsContext& ctx, const Rect&) {
  Rect b = bounds();
  if (auto image = effectiveBackgroundImage()) {
    // A small plain image (a colour swatch) is tiled, so its edges do not blur when stretched.
    if (image->capInsets().isZero() && image->resizingMode() == ImageResizingMode::Tile &&
        image->size().width < b.width() / 2)
      ctx.fillRect(b, Color::patternImage(image));
    else
      ctx.drawImage(*image, b);
  } else if (barTint_) {
    ctx.fillRect(b, translucent_ ? *barTint_ : barTint_->withAlpha(1));
  } else if (barStyle_ == BarStyle::Black) {
    ctx.fillRect(b, Color::white(0.11, translucent_ ? kTranslucentAlpha : 1));
  } else {
    ctx.fillRect(b, Color::white(248 / 255.0, translucent_ ? kTranslucentAlpha : 1));
  }
  // The hairline along the edge that faces the content.
  double y = position_ == BarPosition::Top ? b.maxY() - 0.5 : b.y();
  ctx.fillRect({b.x(), y, b.width(), 0.5}, Color::black().withAlpha(0.3));
}

}  // namespace kit
