#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "kit/core/Object.h"
#include "kit/render/Color.h"
#include "kit/ui/BarBackdrop.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/View.h"

namespace kit {

class Image;
class TabBar;

enum class TabBarItemPositioning { Automatic, Fill, Centered };

class TabBarDelegate {
 public:
  virtual ~TabBarDelegate() = 0;  // a protocol stays abstract (see kit::Weak)
  // Asked before a tapped item becomes the selected one.
  virtual bool shouldSelectItem(TabBar* bar, TabBarItem* item) {
    (void)bar, (void)item;
    return true;
  }
  // A tap selected `item` (also when it was already selected).
  virtual void didSelectItem(TabBar* bar, TabBarItem* item) { (void)bar, (void)item; }
};
inline TabBarDelegate::~TabBarDelegate() = default;

// The bar of a tab bar controller (the platform's UITabBar): one equal-width slot per item,
// each with its image above its title. The selected item is painted in the tint colour, the
// others in the unselected colour (images as templates unless they keep their own colours).
class TabBar : public View {
 public:
  TabBar();
  explicit TabBar(const Rect& frame);
  ~TabBar() override;

  const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<TabBarItem>> items, bool animated = false);
  TabBarItem* selectedItem() const { return selected_.get(); }
  void setSelectedItem(TabBarItem* item);

  TabBarDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(Weak<TabBarDelegate> delegate) { delegate_ = std::move(delegate); }

  // The selected colour is the view's tint colour (the platform blue by default).
  const std::optional<Color>& unselectedItemTintColor() const { return unselectedTint_; }
  void setUnselectedItemTintColor(std::optional<Color> color);
  Color effectiveUnselectedColor() const { return unselectedTint_.value_or(defaultUnselectedColor()); }
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool translucent);
  const std::optional<Color>& barTintColor() const { return barTint_; }
  void setBarTintColor(std::optional<Color> color);
  const std::shared_ptr<const Image>& backgroundImage() const { return backgroundImage_; }
  void setBackgroundImage(std::shared_ptr<const Image> image);
  // Null: the default hairline along the top (0.5 point, black at 0.3 alpha); an empty
  // (0 x 0) image: none.
  const std::shared_ptr<const Image>& shadowImage() const { return shadowImage_; }
  void setShadowImage(std::shared_ptr<const Image> image);
  // Drawn behind the selected item's slot.
  const std::shared_ptr<const Image>& selectionIndicatorImage() const { return selectionIndicator_; }
  void setSelectionIndicatorImage(std::shared_ptr<const Image> image);
  TabBarItemPositioning itemPositioning() const { return positioning_; }
  void setItemPositioning(TabBarItemPositioning positioning);

  // Where an item's parts are, in the bar's coordinates (empty rectangles for a bad index or
  // a missing part). The title frame includes the item's title position adjustment.
  Rect slotFrameForItem(size_t index) const;
  Rect imageFrameForItem(size_t index) const;
  Rect titleFrameForItem(size_t index) const;
  Rect badgeFrameForItem(size_t index) const;
  // The control that shows an item (a tap on it selects the item); null for a bad index.
  View* viewForItem(size_t index) const;

  // A translucent bar blurs what lies under it and lays its colour over the blur at this
  // opacity, as the navigation bar does (see BarBackdrop).
  static constexpr double kTranslucentAlpha = BarBackdrop::kTranslucentAlpha;
  // Whether the bar frosts what lies under it: translucent, with no background image and a
  // colour that is neither clear nor opaque.
  bool blursBackdrop() const;
  static constexpr double kHeight = 49;
  static constexpr double kTitleFontSize = 10;
  static Color defaultUnselectedColor() { return Color::rgb(146, 146, 146); }
  static Color badgeColor() { return Color::rgb(255, 59, 48); }

  void layoutSubviews() override;
  void draw(GraphicsContext& context, const Rect& rect) override;
  Size sizeThatFits(Size size) const override;
  void tintColorDidChange() override;
  void didMoveToWindow() override;

 private:
  class ItemView;
  friend class ItemView;
  void rebuild();
  void refresh();
  void itemTapped(size_t index);
  Color backgroundFill() const;

  std::vector<std::shared_ptr<TabBarItem>> items_;
  std::vector<std::shared_ptr<ItemView>> itemViews_;
  std::shared_ptr<TabBarItem> selected_;
  Weak<TabBarDelegate> delegate_;
  std::optional<Color> unselectedTint_;
  bool translucent_ = true;
  std::optional<Color> barTint_;
  std::shared_ptr<const Image> backgroundImage_;
  std::shared_ptr<const Image> shadowImage_;
  std::shared_ptr<const Image> selectionIndicator_;
  TabBarItemPositioning positioning_ = TabBarItemPositioning::Fill;
  BarBackdrop backdrop_{*this, [this] { return blursBackdrop(); }, [this] { return bounds(); }};
};

}  // namespace kit
