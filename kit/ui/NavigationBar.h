#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Object.h"
#include "kit/render/Color.h"
#include "kit/ui/BarBackdrop.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/View.h"

namespace kit {

class Image;
class Label;
class NavigationBar;

enum class BarStyle { Default, Black };
enum class BarMetrics { Default, Compact };

class NavigationBarDelegate {
 public:
  virtual ~NavigationBarDelegate() = 0;  // a protocol stays abstract (see kit::Weak)
  // The back button was tapped with `item` on top. Returning false keeps the item (a
  // navigation controller pops its stack instead, which then updates the bar).
  virtual bool shouldPopItem(NavigationBar* bar, NavigationItem* item) {
    (void)bar, (void)item;
    return true;
  }
};
inline NavigationBarDelegate::~NavigationBarDelegate() = default;

// The bar at the top of a navigation stack (the platform's UINavigationBar). It shows the
// top item of its item stack: a title (or the item's title view) centred on the bar, the
// item's left bar button items, or a back button (chevron and the previous item's back
// title), and its right items. Its background reaches 20 points above its bounds, behind the
// status bar. Views the application inserts at index 0 (its own background views) are drawn
// over the bar's background and under the items.
class NavigationBar : public View {
 public:
  NavigationBar();
  explicit NavigationBar(const Rect& frame);
  ~NavigationBar() override;

  // --- Items (held weakly: their controllers own them) ---
  std::vector<NavigationItem*> items() const;
  NavigationItem* topItem() const;
  NavigationItem* backItem() const;  // the item below the top one
  void pushItem(NavigationItem* item, bool animated);
  NavigationItem* popItem(bool animated);
  void setItems(const std::vector<NavigationItem*>& items, bool animated);

  NavigationBarDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(Weak<NavigationBarDelegate> delegate) { delegate_ = std::move(delegate); }

  // --- Appearance ---
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool translucent);
  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle style);
  // The bar's background colour (nullopt: the platform's translucent white).
  const std::optional<Color>& barTintColor() const { return barTint_; }
  void setBarTintColor(std::optional<Color> color);
  // Drawn over the whole background, stretched (or in nine parts when it has cap insets);
  // a fully clear image shows nothing.
  std::shared_ptr<const Image> backgroundImage(BarMetrics metrics = BarMetrics::Default) const;
  void setBackgroundImage(std::shared_ptr<const Image> image, BarMetrics metrics = BarMetrics::Default);
  // Null: the default hairline under the bar (0.5 point, black at 0.3 alpha); an empty
  // (0 x 0) image: no line; other images are tiled along the lower edge.
  const std::shared_ptr<const Image>& shadowImage() const { return shadowImage_; }
  void setShadowImage(std::shared_ptr<const Image> image);
  // The title's font (default semibold 17) and colour (default black, white on Black bars).
  const BarTextAttributes& titleTextAttributes() const { return titleAttributes_; }
  void setTitleTextAttributes(const BarTextAttributes& attributes);
  Font titleFont() const;
  Color titleColor() const;

  // --- What is shown (for tests and the application's bar painting) ---
  // The label (or the item's title view) showing the top item's title; null when none.
  View* titleView() const;
  // The back button when one shows (a control whose accessibility label is its title).
  View* backButton() const;
  const std::string& backButtonTitle() const { return backTitle_; }
  // The views of the top item's left and right bar button items, in the items' order
  // (spaces have none).
  std::vector<View*> leftItemViews() const;
  std::vector<View*> rightItemViews() const;
  // The view showing a given bar button item; null when it is not shown.
  View* viewForItem(const BarButtonItem* item) const;

  // Hooks run before each layout pass of any bar and before it moves to a new superview
  // (the application adds its background views there). Returns an id for removal.
  using Hook = std::function<void(NavigationBar&)>;
  static int addLayoutHook(Hook hook);
  static void removeLayoutHook(int id);

  // Side margins of the items: 16 points, 20 on screens 414 points wide or more.
  double itemMargin() const;
  static constexpr double kItemSpacing = 8;
  // A translucent bar blurs what lies under it and lays its colour over the blur at this
  // opacity (see BarBackdrop).
  static constexpr double kTranslucentAlpha = BarBackdrop::kTranslucentAlpha;
  // Whether the bar frosts what lies under it: translucent, with no background image and a
  // colour that is neither clear nor opaque.
  bool blursBackdrop() const;
  // What the bar's background covers, in its own coordinates: its bounds and the status bar's
  // height above them.
  Rect backgroundArea() const;
  static constexpr double kHeight = 44;
  static constexpr double kStatusBarExtension = 20;
  // The back title gives way to the generic text when it is wider than this.
  static constexpr double kMaxBackTitleWidth = 100;
  static constexpr const char* kDefaultBackTitle = "返回";

  void layoutSubviews() override;
  void draw(GraphicsContext& context, const Rect& rect) override;
  // The background behind the status bar and the line under the bar are drawn outside the
  // bounds.
  Rect drawingExtent(const Rect& bounds) const override;
  Size sizeThatFits(Size size) const override;
  void willMoveToSuperview(View* superview) override;
  void didMoveToWindow() override;
  void tintColorDidChange() override;

 private:
  class Content;
  std::vector<NavigationItem*> liveItems() const;
  // direction: 1 push, -1 pop, 0 neither.
  void itemsChanged(bool animated, int direction);
  void rebuildContent(bool animated, int direction);
  void layoutContent();
  void backTapped();
  bool shows(const void* object) const;
  Color backgroundFill() const;

  std::vector<Weak<NavigationItem>> items_;
  Weak<NavigationBarDelegate> delegate_;
  bool translucent_ = true;
  BarStyle barStyle_ = BarStyle::Default;
  std::optional<Color> barTint_;
  std::shared_ptr<const Image> backgroundImage_;
  std::shared_ptr<const Image> compactBackgroundImage_;
  std::shared_ptr<const Image> shadowImage_;
  BarTextAttributes titleAttributes_;
  std::shared_ptr<Content> content_;
  std::string backTitle_;
  bool contentDirty_ = true;
  BarBackdrop backdrop_{*this, [this] { return blursBackdrop(); }, [this] { return backgroundArea(); }};
};

}  // namespace kit
