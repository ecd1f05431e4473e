#include "kit/ui/TabBar.h"

#include <algorithm>
#include <cmath>

#include "kit/core/NotificationCenter.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/render/Path.h"
#include "kit/render/Text.h"
#include "kit/ui/Control.h"
#include "kit/ui/Label.h"

namespace kit {

namespace {
// Automatic images in bars are templates: their shape in the bar's colour.
std::shared_ptr<const Image> asTemplate(const std::shared_ptr<const Image>& image) {
  if (!image || image->renderingMode() != ImageRenderingMode::Automatic) return image;
  return image->withRenderingMode(ImageRenderingMode::AlwaysTemplate);
}

Font badgeFont() { return Font::systemFont(13); }
}  // namespace

// One slot of the bar: the item's image (drawn here), its title (a label) and its badge.
class TabBar::ItemView : public Control {
 public:
  ItemView(TabBar* bar, size_t index) : bar_(bar), index_(index) {
    setBackgroundColor(std::nullopt);
    title_ = std::make_shared<Label>();
    title_->setTextAlignment(TextAlignment::Center);
    addSubview(title_);
    addTarget(nullptr, [this](Control*) { bar_->itemTapped(index_); }, ControlEvent::TouchUpInside);
  }

  TabBarItem* item() const { return index_ < bar_->items_.size() ? bar_->items_[index_].get() : nullptr; }
  bool selectedInBar() const { return item() && item() == bar_->selected_.get(); }
  Label& title() { return *title_; }

  std::shared_ptr<const Image> shownImage() const {
    TabBarItem* it = item();
    if (!it) return nullptr;
    if (selectedInBar() && it->selectedImage()) return it->selectedImage();
    return it->image();
  }
  Color partColor() const { return selectedInBar() ? bar_->tintColor() : bar_->effectiveUnselectedColor(); }

  // The title's frame without the position adjustment.
  Rect baseTitleFrame() const {
    Size s = title_->sizeThatFits({bounds().width(), 0});
    s.width = std::min(s.width, bounds().width());
    return {std::round((bounds().width() - s.width) / 2), kHeight - 2 - s.height, s.width, s.height};
  }
  Rect imageFrame() const {
    auto image = shownImage();
    if (!image) return {};
    Size s = image->size();
    Rect title = title_->text().empty() ? Rect{0, kHeight, 0, 0} : baseTitleFrame();
    double x = (bounds().width() - s.width) / 2;
    double y = std::max(0.0, (title.y() - s.height) / 2 + 1);
    const EdgeInsets& in = item()->imageInsets();
    x += (in.left - in.right) / 2;
    y += (in.top - in.bottom) / 2;
    return {x, y, s.width, s.height};
  }
  Rect badgeFrame() const {
    TabBarItem* it = item();
    if (!it || !it->badgeValue()) return {};
    const std::string& text = *it->badgeValue();
    Size ts = measureText(text, badgeFont());
    double h = 18;
    double w = text.empty() ? 10 : std::max(h, std::ceil(ts.width) + 10);
    if (text.empty()) h = 10;  // an empty value is a dot
    Rect image = imageFrame();
    Point anchor = image.isEmpty() ? Point{bounds().width() / 2 + 6, 4} : Point{image.maxX(), image.minY()};
    return {anchor.x - 8, anchor.y - 2, w, h};
  }

  void configure() {
    TabBarItem* it = item();
    if (!it) return;
    bool sel = selectedInBar();
    title_->setText(it->title());
    auto attrs = it->titleTextAttributes(sel ? ControlState::Selected : ControlState::Normal);
    if (!attrs && sel) attrs = it->titleTextAttributes(ControlState::Normal);
    Font font = Font::systemFont(kTitleFontSize);
    Color color = partColor();
    if (attrs && attrs->font) font = *attrs->font;
    // A colour given for the state wins; a colour given only for Normal does not colour the
    // selected title (that keeps the tint colour, as on the platform).
    if (auto own = it->titleTextAttributes(sel ? ControlState::Selected : ControlState::Normal); own && own->foregroundColor)
      color = *own->foregroundColor;
    title_->setFont(font);
    title_->setTextColor(color);
    setAccessibilityLabel(it->title());
    setSelected(sel);
    setEnabled(it->isEnabled());
    setNeedsLayout();
    setNeedsDisplay();
  }

  void layoutSubviews() override {
    Control::layoutSubviews();
    Rect f = baseTitleFrame();
    if (TabBarItem* it = item()) {
      auto off = it->titlePositionAdjustment();
      f = f.offsetBy(off.horizontal, off.vertical);
    }
    title_->setFrame(f);
  }

  void draw(GraphicsContext& ctx, const Rect&) override {
    TabBarItem* it = item();
    if (!it) return;
    if (selectedInBar() && bar_->selectionIndicator_) ctx.drawImage(*bar_->selectionIndicator_, bounds());
    if (auto image = asTemplate(shownImage())) {
      Color tint = partColor();
      ctx.drawImage(*image, imageFrame(), isEnabled() ? 1 : 0.5, &tint);
    }
    if (it->badgeValue()) {
      Rect b = badgeFrame();
      ctx.fillPath(Path::roundedRect(b, b.height() / 2), badgeColor());
      if (!it->badgeValue()->empty()) {
        TextLayoutOptions o;
        o.font = badgeFont();
        o.color = Color::whiteColor();
        TextLayout layout(*it->badgeValue(), o);
        Size s = layout.size();
        layout.draw(ctx, {b.x() + (b.width() - s.width) / 2, b.y() + (b.height() - s.height) / 2});
      }
    }
  }

  std::string accessibilityLabel() const override { return item() ? item()->title() : std::string(); }

 private:
  TabBar* bar_;
  size_t index_;
  std::shared_ptr<Label> title_;
};

TabBar::TabBar() : TabBar(Rect{0, 0, 320, kHeight}) {}

TabBar::TabBar(const Rect& frame) : View(frame) {
  Weak<TabBar> weak(this);
  NotificationCenter::defaultCenter().addObserver(this, kBarItemDidChangeNotification, nullptr,
                                                  [weak](const Notification& note) {
                                                    TabBar* bar = weak.get();
                                                    if (!bar) return;
                                                    for (auto& item : bar->items_)
                                                      if (static_cast<const void*>(static_cast<BarItem*>(item.get())) ==
                                                          note.object) {
                                                        bar->refresh();
                                                        return;
                                                      }
                                                  });
}

TabBar::~TabBar() { NotificationCenter::defaultCenter().removeObserver(this); }

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items, bool) {
  items_ = std::move(items);
  if (selected_ && std::find(items_.begin(), items_.end(), selected_) == items_.end()) selected_.reset();
  rebuild();
}

void TabBar::setSelectedItem(TabBarItem* item) {
  std::shared_ptr<TabBarItem> found;
  for (auto& i : items_)
    if (i.get() == item) found = i;
  if (found == selected_) return;
  selected_ = found;
  refresh();
}

void TabBar::setUnselectedItemTintColor(std::optional<Color> color) {
  unselectedTint_ = std::move(color);
  refresh();
}

void TabBar::setTranslucent(bool translucent) {
  translucent_ = translucent;
  setNeedsDisplay();
}

void TabBar::setBarTintColor(std::optional<Color> color) {
  barTint_ = std::move(color);
  setNeedsDisplay();
}

void TabBar::setBackgroundImage(std::shared_ptr<const Image> image) {
  backgroundImage_ = std::move(image);
  setNeedsDisplay();
}

void TabBar::setShadowImage(std::shared_ptr<const Image> image) {
  shadowImage_ = std::move(image);
  setNeedsDisplay();
}

void TabBar::setSelectionIndicatorImage(std::shared_ptr<const Image> image) {
  selectionIndicator_ = std::move(image);
  refresh();
}

void TabBar::setItemPositioning(TabBarItemPositioning positioning) {
  positioning_ = positioning;
  setNeedsLayout();
}

void TabBar::tintColorDidChange() { refresh(); }

// The selected colour is inherited: a bar that joins a window takes the window's tint.
void TabBar::didMoveToWindow() {
  View::didMoveToWindow();
  refresh();
}

void TabBar::rebuild() {
  for (auto& v : itemViews_) v->removeFromSuperview();
  itemViews_.clear();
  for (size_t i = 0; i < items_.size(); ++i) {
    auto v = std::make_shared<ItemView>(this, i);
    itemViews_.push_back(v);
    addSubview(v);
  }
  refresh();
}

void TabBar::refresh() {
  for (auto& v : itemViews_) v->configure();
  setNeedsLayout();
  setNeedsDisplay();
}

void TabBar::itemTapped(size_t index) {
  if (index >= items_.size()) return;
  auto item = items_[index];
  auto self = shared_from_this();
  if (auto* d = delegate_.get(); d && !d->shouldSelectItem(this, item.get())) return;
  setSelectedItem(item.get());
  if (auto* d = delegate_.get()) d->didSelectItem(this, item.get());
}

Rect TabBar::slotFrameForItem(size_t index) const {
  size_t n = items_.size();
  if (index >= n) return {};
  double w = bounds().width();
  double slot = w / double(n);
  double x0 = 0;
  if (positioning_ == TabBarItemPositioning::Centered) {
    // Slots of at most 110 points, centred as a group.
    slot = std::min(slot, 110.0);
    x0 = (w - slot * double(n)) / 2;
  }
  double x = std::round(x0 + slot * double(index));
  double next = std::round(x0 + slot * double(index + 1));
  return {x, 0, next - x, bounds().height()};
}

void TabBar::layoutSubviews() {
  View::layoutSubviews();
  for (size_t i = 0; i < itemViews_.size(); ++i) {
    itemViews_[i]->setFrame(slotFrameForItem(i));
    itemViews_[i]->setNeedsLayout();
  }
}

Rect TabBar::imageFrameForItem(size_t index) const {
  if (index >= itemViews_.size()) return {};
  auto& v = itemViews_[index];
  Rect r = v->imageFrame();
  return r.isEmpty() ? Rect{} : r.offsetBy(v->frame().x(), v->frame().y());
}

Rect TabBar::titleFrameForItem(size_t index) const {
  if (index >= itemViews_.size()) return {};
  auto& v = itemViews_[index];
  if (v->title().text().empty()) return {};
  Rect f = v->baseTitleFrame();
  if (TabBarItem* it = v->item()) f = f.offsetBy(it->titlePositionAdjustment().horizontal, it->titlePositionAdjustment().vertical);
  return f.offsetBy(v->frame().x(), v->frame().y());
}

Rect TabBar::badgeFrameForItem(size_t index) const {
  if (index >= itemViews_.size()) return {};
  auto& v = itemViews_[index];
  Rect r = v->badgeFrame();
  return r.isEmpty() ? Rect{} : r.offsetBy(v->frame().x(), v->frame().y());
}

View* TabBar::viewForItem(size_t index) const { return index < itemViews_.size() ? itemViews_[index].get() : nullptr; }

Size TabBar::sizeThatFits(Size size) const { return {size.width > 0 ? size.width : bounds().width(), kHeight}; }

Color TabBar::backgroundFill() const {
  if (barTint_) return translucent_ ? *barTint_ : barTint_->withAlpha(1);
  return Color::white(248 / 255.0, translucent_ ? kTranslucentAlpha : 1);
}

bool TabBar::blursBackdrop() const {
  return BarBackdrop::frosts(translucent_, backgroundImage_ != nullptr, backgroundFill());
}

void TabBar::draw(GraphicsContext& ctx, const Rect&) {
  Rect b = bounds();
  if (backgroundImage_) {
    ctx.drawImage(*backgroundImage_, b);
  } else {
    BarBackdrop::draw(ctx, b, backgroundFill(), blursBackdrop());
  }
  if (!shadowImage_) {
    ctx.fillRect({b.x(), b.y() - 0.5, b.width(), 0.5}, Color::black().withAlpha(0.3));
  } else if (!shadowImage_->size().isZero()) {
    double h = shadowImage_->size().height;
    ctx.fillRect({b.x(), b.y() - h, b.width(), h}, Color::patternImage(shadowImage_));
  }
}

}  // namespace kit
