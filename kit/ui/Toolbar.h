#pragma once

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kit/render/Color.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/View.h"

namespace kit {

class Image;

// Where a bar sits; a background image set for Any serves every position without its own.
enum class BarPosition { Any, Bottom, Top };

// A bar of bar button items (the platform's UIToolbar), usually along the bottom of a
// screen. Items run from the left margin with 8 points between them; fixed spaces take their
// width and flexible spaces share what is left. Buttons are painted in the bar's tint colour
// (an item's own tint wins). Process-wide defaults come through View::addAppearance<Toolbar>.
class Toolbar : public View {
 public:
  Toolbar();
  explicit Toolbar(const Rect& frame);
  ~Toolbar() override;

  const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);

  // --- Appearance ---
  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle style);
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool translucent);
  // The background colour (nullopt: the platform's translucent white).
  const std::optional<Color>& barTintColor() const { return barTint_; }
  void setBarTintColor(std::optional<Color> color);
  // Drawn over the whole background, stretched (or tiled when small and plain); it wins over
  // the bar tint. Looked up for the bar's position, then for Any.
  std::shared_ptr<const Image> backgroundImage(BarPosition position = BarPosition::Any,
                                               BarMetrics metrics = BarMetrics::Default) const;
  void setBackgroundImage(std::shared_ptr<const Image> image,
                          BarPosition position = BarPosition::Any,
                          BarMetrics metrics = BarMetrics::Default);
  // Bottom unless set (a toolbar under a navigation bar says Top).
  BarPosition barPosition() const { return position_; }
  void setBarPosition(BarPosition position);

  // The view showing an item; null for spaces and items the bar does not hold.
  View* viewForItem(const BarButtonItem* item) const;

  static constexpr double kHeight = 44;
  static constexpr double kItemSpacing = 8;
  // Side margins: 16 points, 20 on screens 414 points wide or more.
  double itemMargin() const { return bounds().width() >= 414 ? 20 : 16; }
  static constexpr double kTranslucentAlpha = 0.94;

  void layoutSubviews() override;
  void draw(GraphicsContext& context, const Rect& rect) override;
  Size sizeThatFits(Size size) const override;
  void tintColorDidChange() override;
  void didMoveToWindow() override;

 private:
  struct Entry {
    std::shared_ptr<BarButtonItem> item;
    std::shared_ptr<View> view;  // null for spaces
  };
  void rebuild();
  std::shared_ptr<const Image> effectiveBackgroundImage() const;

  std::vector<std::shared_ptr<BarButtonItem>> items_;
  std::vector<Entry> entries_;
  BarStyle barStyle_ = BarStyle::Default;
  bool translucent_ = true;
  std::optional<Color> barTint_;
  std::map<std::pair<BarPosition, BarMetrics>, std::shared_ptr<const Image>> backgrounds_;
  BarPosition position_ = BarPosition::Bottom;
};

}  // namespace kit
