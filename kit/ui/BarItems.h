#pragma once

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/core/Object.h"
#include "kit/render/Color.h"
#include "kit/render/Font.h"

namespace kit {

class Image;
class View;

// Posted (object = the item) when an item's content changes, so that bars showing it update.
inline constexpr const char* kBarItemDidChangeNotification = "kit.BarItemDidChange";

// Text attributes of bar titles (the platform's title text attributes dictionaries).
struct BarTextAttributes {
  std::optional<Font> font;
  std::optional<Color> foregroundColor;
  bool operator==(const BarTextAttributes&) const = default;
};

class BarItem : public Object, public std::enable_shared_from_this<BarItem> {
 public:
  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  const std::shared_ptr<const Image>& image() const { return image_; }
  void setImage(std::shared_ptr<const Image> image);
  const EdgeInsets& imageInsets() const { return imageInsets_; }
  void setImageInsets(const EdgeInsets& insets);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // Per control state (ControlState bits).
  void setTitleTextAttributes(const BarTextAttributes& attributes, unsigned state);
  std::optional<BarTextAttributes> titleTextAttributes(unsigned state) const;

 protected:
  void changed();

 private:
  std::string title_;
  std::shared_ptr<const Image> image_;
  EdgeInsets imageInsets_;
  bool enabled_ = true;
  int tag_ = 0;
  std::map<unsigned, BarTextAttributes> attributes_;
};

enum class BarButtonItemStyle { Plain, Bordered, Done };
enum class BarButtonSystemItem { None, FixedSpace, FlexibleSpace, Done, Cancel, Add, Search };

// A button in a navigation bar or toolbar: a title, an image, a custom view or a space.
class BarButtonItem : public BarItem {
 public:
  using Action = std::function<void(BarButtonItem*)>;
  static std::shared_ptr<BarButtonItem> withTitle(const std::string& title, BarButtonItemStyle style = BarButtonItemStyle::Plain);
  static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<const Image> image,
                                                  BarButtonItemStyle style = BarButtonItemStyle::Plain);
  static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
  static std::shared_ptr<BarButtonItem> systemItem(BarButtonSystemItem item);
  static std::shared_ptr<BarButtonItem> fixedSpace(double width);

  BarButtonItemStyle style() const { return style_; }
  BarButtonSystemItem systemKind() const { return system_; }
  const std::shared_ptr<View>& customView() const { return customView_; }
  void setCustomView(std::shared_ptr<View> view);
  double width() const { return width_; }  // fixed spaces (negative pulls items outwards)
  void setWidth(double width);
  const std::optional<Color>& tintColor() const { return tint_; }
  void setTintColor(std::optional<Color> color);

  // A non-null target is held weakly.
  void setAction(Action action, const Object* target = nullptr);
  template <std::derived_from<Object> T>
  void setTarget(T* target, void (T::*method)()) {
    Weak<T> weak(target);
    setAction([weak, method](BarButtonItem*) {
      if (T* t = weak.get()) (t->*method)();
    }, target);
  }
  // What a tap on the item's button does.
  void trigger();
  bool hasAction() const { return action_ != nullptr; }

 private:
  BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
  BarButtonSystemItem system_ = BarButtonSystemItem::None;
  std::shared_ptr<View> customView_;
  double width_ = 0;
  std::optional<Color> tint_;
  Action action_;
  std::weak_ptr<void> targetLife_;
  bool hasTarget_ = false;
};

// --- Shared by the bars that show bar button items (navigation bar, toolbar) ---
inline constexpr double kBarButtonFontSize = 17;
// The view a bar shows for `item`: its custom view, or a system button with its image or its
// title (bold for Done) whose tap triggers the item; null for spaces.
std::shared_ptr<View> makeBarButtonView(const std::shared_ptr<BarButtonItem>& item);
// The size that view takes in a bar `barHeight` points high.
Size barButtonViewSize(const BarButtonItem& item, View& view, double barHeight);
// The smallest side of the area where a bar item's view takes a touch.
inline constexpr double kBarButtonMinimumTouchSide = 44;
// Where a touch reaches a bar item's view, in its own coordinates: its bounds and what it
// draws (its subviews: a button's image and title, which insets may move outside the bounds),
// grown about their middle to kBarButtonMinimumTouchSide on each side.
Rect barButtonTouchArea(const View& view);

// What a controller shows in a navigation bar when it is on top of the stack.
class NavigationItem : public Object {
 public:
  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  // Shown centred on the bar instead of the title: at its own size, or the size that fits its
  // content when it has none, never taller than the bar.
  const std::shared_ptr<View>& titleView() const { return titleView_; }
  void setTitleView(std::shared_ptr<View> view);
  std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item);
  const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return left_; }
  void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items);
  std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item);
  const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return right_; }
  void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items);
  // The item the next controller shows to come back here (default: a "back"-style button
  // with this item's title).
  const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return back_; }
  void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
  bool hidesBackButton() const { return hidesBack_; }
  void setHidesBackButton(bool hides);
  bool leftItemsSupplementBackButton() const { return supplement_; }
  void setLeftItemsSupplementBackButton(bool v);

 private:
  void changed();
  std::string title_;
  std::shared_ptr<View> titleView_;
  std::vector<std::shared_ptr<BarButtonItem>> left_;
  std::vector<std::shared_ptr<BarButtonItem>> right_;
  std::shared_ptr<BarButtonItem> back_;
  bool hidesBack_ = false;
  bool supplement_ = false;
};

// What a controller shows in a tab bar.
class TabBarItem : public BarItem {
 public:
  struct Offset {
    double horizontal = 0, vertical = 0;
    bool operator==(const Offset&) const = default;
  };
  const std::shared_ptr<const Image>& selectedImage() const { return selectedImage_; }
  void setSelectedImage(std::shared_ptr<const Image> image);
  const std::optional<std::string>& badgeValue() const { return badge_; }
  void setBadgeValue(std::optional<std::string> value);
  const Offset& titlePositionAdjustment() const { return titleOffset_; }
  void setTitlePositionAdjustment(Offset offset);

 private:
  std::shared_ptr<const Image> selectedImage_;
  std::optional<std::string> badge_;
  Offset titleOffset_;
};

}  // namespace kit
