#pragma once

#include <memory>
#include <string>

#include "app/base/PXMBaseViewAndNavController.h"
#include "kit/ui/ScrollView.h"

class PXMHorScrollItem;
class PXMHotspotController;
class PXMScreenRegistry;
class PXMWelfareViewController;

namespace kit {
class BarButtonItem;
}

// The share tab "分享": a pager of two pages, the posts list "福利" and the hot articles "热点",
// under a two-title strip that follows the paging (the other title once the pager is half way
// over) and moves the pager, without animation, when a title is tapped. The bar's one right
// button "+我要分享" opens the post editor: a logged-out user logs in first (the editor follows
// the login without a second tap; a cancelled login ends it), and a user banned from posting
// gets the ban alert instead. The button stays disabled while one such flow runs. Main thread
// only.
class PXMBaseScrollViewController : public PXMBaseViewAndNavController,
                                    public kit::ScrollViewDelegate {
 public:
  static constexpr const char* kTitle = "分享";
  static constexpr const char* kWelfareTitle = "福利";
  static constexpr const char* kHotspotTitle = "热点";
  static constexpr const char* kShareItemTitle = "+我要分享";
  static constexpr double kStripTop = 64;
  static constexpr double kStripHeight = 40;

  // Registers the tab root under its class name (no arguments; made as the tab bar makes it).
  static void registerScreens(PXMScreenRegistry& registry);

  using PXMBaseViewAndNavController::PXMBaseViewAndNavController;
  ~PXMBaseScrollViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void loadChildVC();
  void setNavigationRightItem();
  void clickShareItem(kit::BarButtonItem* sender);
  void scrollViewDidScroll(kit::ScrollView* scrollView) override;

  kit::ScrollView* scrollView();
  PXMHorScrollItem* horItem();
  PXMWelfareViewController* welfareVC();
  PXMHotspotController* hotspotVC();
  kit::BarButtonItem* shareItem() const { return shareItem_.get(); }

 private:
  // After the login check: the ban alert or the editor.
  void continueShare(const std::shared_ptr<kit::BarButtonItem>& item);

  std::shared_ptr<kit::ScrollView> scrollView_;
  std::shared_ptr<PXMHorScrollItem> horItem_;
  std::shared_ptr<PXMWelfareViewController> welfareVC_;
  std::shared_ptr<PXMHotspotController> hotspotVC_;
  std::shared_ptr<kit::BarButtonItem> shareItem_;
};
