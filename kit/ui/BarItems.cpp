/*
 * Holds the models behind navigation bars, toolbars and tab bars, and builds the views for bar
 * button items. Setters store their value and then announce the change, so that a bar showing the
 * item can update. A tap travels from the button made by makeBarButtonView() to the item's
 * trigger(), which checks the item and its target before running the action. The size and touch
 * area of such a view are worked out by separate functions.
 */
#include "kit/ui/BarItems.h"

#include <algorithm>
#include <cmath>

#include "kit/core/NotificationCenter.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/UpdateCycle.h"
#include "kit/ui/View.h"

namespace kit {

// Setters call this after storing, so an observer that reads the item finds the new value. A
// setter that skipped it would leave bars showing the old content.
void BarItem::changed() {
  markLayoutDirty();
  markDisplayDirty();
  NotificationCenter::defaultCenter().post(kBarItemDidChangeNotification, this);
}

void BarItem::setTitle(const std::string& title) {
  title_ = title;
  changed();
}

void BarItem::setImage(std::shared_ptr<const Image> image) {
  image_ = std::move(image);
  changed();
}

void BarItem::setImageInsets(const EdgeInsets& insets) {
  imageInsets_ = insets;
  changed();
}

void BarItem::setEnabled(bool enabled) {
  enabled_ = enabled;
  changed();
}

void BarItem::setTitleTextAttributes(const BarTextAttributes& attributes, unsigned state) {
  attributes_[state] = attributes;
  changed();
}

std::optional<BarTextAttributes> BarItem::titleTextAttributes(unsigned state) const {
  // Looks up the exact state bits, with no fallback to the normal state; an empty result means
  // nothing was set for that state.
  auto it = attributes_.find(state);
  if (it == attributes_.end()) return std::nullopt;
  return it->second;
}

// --- BarButtonItem ---

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(const std::string& title, BarButtonItemStyle style) {
  auto item = std::make_shared<BarButtonItem>();
  item->style_ = style;
  item->setTitle(title);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<const Image> image, BarButtonItemStyle style) {
  auto item = std::make_shared<BarButtonItem>();
  item->style_ = style;
  item->setImage(std::move(image));
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
  auto item = std::make_shared<BarButtonItem>();
  item->customView_ = std::move(view);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::systemItem(BarButtonSystemItem kind) {
  auto item = std::make_shared<BarButtonItem>();
  item->system_ = kind;
  switch (kind) {
    case BarButtonSystemItem::Done: item->setTitle("完成"); item->style_ = BarButtonItemStyle::Done; break;
    case BarButtonSystemItem::Cancel: item->setTitle("取消"); break;
    default: break;
  }
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width) {
  auto item = systemItem(BarButtonSystemItem::FixedSpace);
  // Goes through systemItem() so that the kind is set, which is what makes makeBarButtonView()
  // return null for it.
  item->width_ = width;
  return item;
}

void BarButtonItem::setCustomView(std::shared_ptr<View> view) {
  customView_ = std::move(view);
  changed();
}

void BarButtonItem::setWidth(double width) {
  width_ = width;
  changed();
}

void BarButtonItem::setTintColor(std::optional<Color> color) {
  tint_ = std::move(color);
  changed();
}

void BarButtonItem::setAction(Action action, const Object* target) {
  action_ = std::move(action);
  // An expired life token alone cannot tell "no target was given" from "the target has died"; this
  // flag does, and trigger() needs the difference.
  hasTarget_ = target != nullptr;
  targetLife_ = target ? target->lifeToken() : std::weak_ptr<void>{};
}

void BarButtonItem::trigger() {
  if (!isEnabled() || !action_) return;
  // An action whose target has died is dropped, while one set without a target still runs.
  if (hasTarget_ && targetLife_.expired()) return;
  // The action may release the item or replace its action while running. These two copies keep
  // both alive until the call returns.
  auto self = std::static_pointer_cast<BarButtonItem>(shared_from_this());
  auto action = action_;
  action(this);
}

// --- Item views ---

std::shared_ptr<View> makeBarButtonView(const std::shared_ptr<BarButtonItem>& item) {
  // Spaces have no view, so callers must be ready for null.
  if (item->systemKind() == BarButtonSystemItem::FixedSpace ||
      item->systemKind() == BarButtonSystemItem::FlexibleSpace)
    return nullptr;
  // The item's own view is handed out, not a copy, and it gets no tap handler, tint or enabled
  // state here.
  if (item->customView()) return item->customView();
  auto button = std::make_shared<Button>(ButtonType::System);
  if (item->tintColor()) button->setTintColor(item->tintColor());
  // The button holds the item weakly, so a button that outlives its item does nothing when tapped.
  std::weak_ptr<BarItem> weakItem = item;
  button->addTarget(nullptr, [weakItem](Control*) {
    if (auto i = std::static_pointer_cast<BarButtonItem>(weakItem.lock())) i->trigger();
  }, ControlEvent::TouchUpInside);
  if (item->image()) {
    button->setImage(item->image());
    button->setImageEdgeInsets(item->imageInsets());
    // An image button draws no title, so the item's title serves as its accessibility label
    // instead.
    button->setAccessibilityLabel(item->title());
  } else {
    button->setTitle(item->title());
    bool done = item->style() == BarButtonItemStyle::Done;
    // The style picks the default font, and a font in the normal state's attributes replaces it.
    // The other two states contribute only a colour.
    Font font = done ? Font::boldSystemFont(kBarButtonFontSize) : Font::systemFont(kBarButtonFontSize);
    if (auto a = item->titleTextAttributes(ControlState::Normal)) {
      if (a->font) font = *a->font;
      if (a->foregroundColor) button->setTitleColor(a->foregroundColor, ControlState::Normal);
    }
    if (auto a = item->titleTextAttributes(ControlState::Highlighted); a && a->foregroundColor)
      button->setTitleColor(a->foregroundColor, ControlState::Highlighted);
    if (auto a = item->titleTextAttributes(ControlState::Disabled); a && a->foregroundColor)
      button->setTitleColor(a->foregroundColor, ControlState::Disabled);
    button->titleLabel()->setFont(font);
  }
  button->setEnabled(item->isEnabled());
  return button;
}

Size barButtonViewSize(const BarButtonItem& item, View& view, double barHeight) {
  // A custom view keeps its current size, whatever the bar's height. The other kinds fill the
  // height and round their width up to a whole point, so an image 22.3 wide takes 23.
  if (item.customView()) return view.bounds().size;
  if (item.image()) return {std::ceil(item.image()->size().width), barHeight};
  Size s = view.sizeThatFits({0, 0});
  return {std::ceil(s.width), barHeight};
}

Rect barButtonTouchArea(const View& view) {
  Rect area = view.bounds();
  for (const auto& sub : view.subviews()) {
    // Subviews that cannot be seen must not enlarge the touch area.
    if (sub->isHidden() || sub->alpha() <= 0.01 || sub->bounds().isEmpty()) continue;
    area = area.united(view.convertRectFrom(sub->bounds(), sub.get()));
  }
  // Half of what is missing goes on each side: an area 30 wide grows by 7 left and right to reach
  // 44. One already 60 wide grows by 0, since the maximum prevents shrinking.
  const double growX = std::max(0.0, kBarButtonMinimumTouchSide - area.width()) / 2;
  const double growY = std::max(0.0, kBarButtonMinimumTouchSide - area.height()) / 2;
  // Negative insets push the edges outwards.
  return area.insetBy(-growX, -growY);
}

// --- NavigationItem ---

void NavigationItem::changed() {
  // NavigationItem does not derive from BarItem, so it repeats the same steps and posts the same
  // notification, with itself as the object.
  markLayoutDirty();
  markDisplayDirty();
  NotificationCenter::defaultCenter().post(kBarItemDidChangeNotification, this);
}

void NavigationItem::setTitle(const std::string& title) {
  title_ = title;
  changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view) {
  titleView_ = std::move(view);
  changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
  left_.clear();
  // A null item leaves the side empty; the list never receives a null from here, which keeps its
  // front usable as the single item.
  if (item) left_.push_back(std::move(item));
  changed();
}

void NavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
  left_ = std::move(items);
  changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
  right_.clear();
  if (item) right_.push_back(std::move(item));
  changed();
}

void NavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
  right_ = std::move(items);
  changed();
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
  back_ = std::move(item);
  changed();
}

void NavigationItem::setHidesBackButton(bool hides) {
  hidesBack_ = hides;
  changed();
}

void NavigationItem::setLeftItemsSupplementBackButton(bool v) {
  supplement_ = v;
  changed();
}

// --- TabBarItem ---

void TabBarItem::setSelectedImage(std::shared_ptr<const Image> image) {
  selectedImage_ = std::move(image);
  changed();
}

void TabBarItem::setBadgeValue(std::optional<std::string> value) {
  // No value and an empty string remain distinct here.
  badge_ = std::move(value);
  changed();
}

void TabBarItem::setTitlePositionAdjustment(Offset offset) {
  titleOffset_ = offset;
  changed();
}

}  // namespace kit
