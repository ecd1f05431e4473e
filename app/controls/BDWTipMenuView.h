#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "kit/core/Geometry.h"
#include "kit/ui/Control.h"
#include "kit/ui/TableView.h"

namespace kit {
class BarButtonItem;
class GraphicsContext;
class Path;
}  // namespace kit

class BDWTipMenuViewCellConfig;
class BDWTipMenuViewConfig;

// The pop-up tip menu: a list of rows in a rounded bubble whose pointer points at the view (or
// bar button item) that opened it, laid on the key window above an overlay that closes it on
// a tap. At most one menu exists at a time: opening while one is shown (or closing) closes it
// instead, so one control opens and closes its menu with the same tap. The menu grows from the
// pointer's side over 0.2 s and shrinks back towards it when it goes away. Main thread only.
class BDWTipMenuView : public kit::Control,
                       public kit::TableViewDataSource,
                       public kit::TableViewDelegate {
 public:
  using SelectedCallBack =
      std::function<void(int64_t index, const std::shared_ptr<BDWTipMenuViewCellConfig>& row)>;
  using HideCallBack = std::function<void()>;

  static constexpr double kAnimationDuration = 0.2;
  // Between a menu that would leave the window and the window's edge.
  static constexpr double kEdgeMargin = 10;
  static constexpr double kOpeningScale = 0.0001;
  static constexpr double kClosingScale = 0.01;
  // The overlay's dimming with a shadow: black at 30 %.
  static kit::Color shadowColor() { return kit::Color::white(0, 0.3); }

  BDWTipMenuView();
  explicit BDWTipMenuView(const kit::Rect& frame);
  ~BDWTipMenuView() override;

  // --- Opening and closing (class-level) ---
  // Opens a menu of `useConfig`'s rows pointing at `view` (its frame in key-window
  // coordinates), or closes the menu shown now and opens nothing. `shadow` dims the overlay;
  // `animation` is only kept with the menu (opening and closing always animate). A tap on a
  // row calls `selectedCallBack` with the row's index and configuration and closes the menu
  // without `hideCallBack`; a tap on the overlay closes it and calls `hideCallBack` after the
  // closing animation. Nothing opens without a key window.
  static void showFromView(kit::View* view, std::shared_ptr<BDWTipMenuViewConfig> useConfig,
                           bool shadow, bool animation, SelectedCallBack selectedCallBack,
                           HideCallBack hideCallBack);
  // The same with a bar button item: its custom view's frame, or a zero rectangle at the
  // window's origin when it has none.
  static void showFromView(kit::BarButtonItem* item,
                           std::shared_ptr<BDWTipMenuViewConfig> useConfig, bool shadow,
                           bool animation, SelectedCallBack selectedCallBack,
                           HideCallBack hideCallBack);
  // hidenMenuViewWithHiddenCallBack(true); also the overlay's tap.
  static void hidenMenuView();
  // Shrinks the menu and fades the overlay over 0.2 s; then calls the menu's hide block when
  // `hiddenCallBack` allows, removes both views and forgets the menu. Nothing when no menu is
  // shown.
  static void hidenMenuViewWithHiddenCallBack(bool hiddenCallBack);

  // --- Placement ---
  // The menu's frame in key-window coordinates for an anchor rectangle (in key-window
  // coordinates): sized by the width rules and the rows, above (direction 0) or below
  // (direction 2) the anchor, centred on it but kept 10 points inside the window's sides; at
  // the window's origin for other directions.
  static kit::Rect countMenuScreenRectUse(const kit::Rect& rect,
                                          const BDWTipMenuViewConfig& config);
  // The point of the menu it grows from and shrinks towards (unit coordinates): the pointer's
  // edge, at the side the menu was pushed to (or the middle).
  static kit::Point growthPointForFrame(const kit::Rect& menuFrame,
                                        const BDWTipMenuViewConfig& config);
  // The list's frame in the menu's bounds: inside the outline, off the pointer.
  static kit::Rect listFrameForBounds(const kit::Rect& bounds, const BDWTipMenuViewConfig& config);
  // The bubble's outline in the menu's bounds (empty for directions other than 0 and 2).
  kit::Path bubblePath() const;

  // --- Class-level state, kept from one opening to the next ---
  static const std::shared_ptr<BDWTipMenuViewConfig>& currentConfig();
  // While a menu is shown or closing; null once it has gone.
  static BDWTipMenuView* currentMenu();
  static kit::View* overlay();
  static kit::TableView* list();
  static double anchorX();
  static double anchorWidth();
  // Removes a shown menu without animation or blocks and forgets every class-level value.
  // Tests only.
  static void resetForTesting();

  // --- Properties of this menu ---
  bool isAnimation() const { return animation_; }
  void setAnimation(bool animation) { animation_ = animation; }
  const std::shared_ptr<BDWTipMenuViewConfig>& menuViewConfig() const { return menuViewConfig_; }
  void setMenuViewConfig(std::shared_ptr<BDWTipMenuViewConfig> config) {
    menuViewConfig_ = std::move(config);
  }
  const SelectedCallBack& SelectedCallBackBlock() const { return selectedCallBackBlock_; }
  void setSelectedCallBackBlock(SelectedCallBack block) {
    selectedCallBackBlock_ = std::move(block);
  }
  const HideCallBack& HideCallBackBlock() const { return hideCallBackBlock_; }
  void setHideCallBackBlock(HideCallBack block) { hideCallBackBlock_ = std::move(block); }

  void draw(kit::GraphicsContext& context, const kit::Rect& rect) override;

  // --- The list's rows ---
  int numberOfRows(kit::TableView* tableView, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* tableView,
                                                 kit::IndexPath indexPath) override;
  double heightForRow(kit::TableView* tableView, kit::IndexPath indexPath) override;
  void didSelectRow(kit::TableView* tableView, kit::IndexPath indexPath) override;

 private:
  void build();
  static void open(const kit::Rect& anchorRect, std::shared_ptr<BDWTipMenuViewConfig> config,
                   bool shadow, bool animation, SelectedCallBack selectedCallBack,
                   HideCallBack hideCallBack);

  bool animation_ = false;
  std::shared_ptr<BDWTipMenuViewConfig> menuViewConfig_;
  SelectedCallBack selectedCallBackBlock_;
  HideCallBack hideCallBackBlock_;
};
