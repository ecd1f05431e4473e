#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/core/Object.h"
#include "kit/render/Color.h"
#include "kit/render/Font.h"

namespace kit {

class Image;
class View;

// One row of a pop-up menu: a title, an optional image, and the action sent to its target
// when the row is tapped.
class PopupMenuItem : public Object {
 public:
  using Action = std::function<void(PopupMenuItem*)>;

  // A non-null `target` is held weakly: the action stops once it is destroyed.
  static std::shared_ptr<PopupMenuItem> menuItem(std::string title,
                                                 std::shared_ptr<const Image> image,
                                                 const Object* target, Action action);
  template <std::derived_from<Object> T>
  static std::shared_ptr<PopupMenuItem> menuItem(std::string title,
                                                 std::shared_ptr<const Image> image, T* target,
                                                 void (T::*action)(PopupMenuItem*)) {
    Weak<T> weak(target);
    return menuItem(std::move(title), std::move(image), target,
                    [weak, action](PopupMenuItem* item) {
                      if (T* t = weak.get()) (t->*action)(item);
                    });
  }

  const std::string& title() const { return title_; }
  const std::shared_ptr<const Image>& image() const { return image_; }
  // Sends the action (nothing when the target is gone).
  void performAction();

  PopupMenuItem(std::string title, std::shared_ptr<const Image> image, const Object* target,
                Action action);

 private:
  std::string title_;
  std::shared_ptr<const Image> image_;
  std::weak_ptr<void> targetLife_;
  bool hasTarget_ = false;
  Action action_;
};

// How an open menu looks.
struct PopupMenuOptions {
  double arrowSize = 9;          // height of the arrow that points at the anchor
  double horizontalMargin = 12;  // between a row's sides and its content
  double verticalMargin = 10;    // above and below a row's content
  double itemSpacing = 25;       // between a row's image and its title
  double cornerRadius = 3;
  bool dimBackground = true;  // the layer under the menu darkens what it covers
  bool menuShadow = false;
  bool separatorLines = true;    // lines between the rows
  bool separatorInsets = false;  // the lines keep the horizontal margin from the sides
  Color textColor = Color::black();
  Color menuBackgroundColor = Color::whiteColor();
};

// A menu of rows in a bubble whose arrow points at a rectangle of a view, over a layer that
// covers the view: a tap on a row closes the menu and sends the row's action once; a tap on
// the layer closes it and sends nothing. The bubble opens below the rectangle, or above it
// when there is more room there, and keeps inside the view. One menu is open at a time.
// Main thread only.
class PopupMenu {
 public:
  static constexpr double kEdgeMargin = 5;  // between the bubble and the view's sides
  static Color separatorColor() { return Color::rgb(221, 221, 221); }
  static Color dimColor() { return Color::black().withAlpha(0.2); }
  static Color highlightColor() { return Color::rgb(217, 217, 217); }

  // The titles' font, for every menu opened afterwards.
  static void setTitleFont(const Font& font);
  static Font titleFont();

  // Opens a menu in `view` (its top-most subview, over its bounds) pointing at `fromRect` in
  // the view's coordinates; an open menu closes first. Nothing opens without items.
  static void showMenuInView(View* view, const Rect& fromRect,
                             std::vector<std::shared_ptr<PopupMenuItem>> items,
                             const PopupMenuOptions& options = {});
  static void dismissMenu();
  static bool isShown();
  // The open menu's bubble (its rows are subviews, labelled with their titles), else null.
  static View* menuView();
};

}  // namespace kit
