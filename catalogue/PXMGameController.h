#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMBaseViewAndNavController.h"
#include "catalogue/PXMGameTableHeaderView.h"
#include "kit/ui/TableView.h"

class PXMGameAppListModel;
class PXMScreenRegistry;
class PXMSlideShowListModel;

// The games tab root ("游戏"): the featured row on top, then the game sections of the server,
// each under a header with its icon, its title and "更多" (which, like a tap anywhere on the
// header, opens the section's more-games page), one game row each. A row opens the game's
// detail page; the featured row opens a special landing page or a game's detail page. The
// two lists load together; the no-network view covers the tab while either is empty.
class PXMGameController : public PXMBaseViewAndNavController,
                          public kit::TableViewDataSource,
                          public kit::TableViewDelegate,
                          public PXMGameTableHeaderViewDelegate {
 public:
  static constexpr const char* kPageName = "玩游戏首页";
  static constexpr const char* kTitle = "游戏";
  static constexpr const char* kToolBarImageName = "playgame_unselected";
  static constexpr const char* kSelectedImageName = "tab_game_sel";
  static constexpr double kHeaderHeight = 37;
  static constexpr double kFooterHeight = 10;
  static constexpr double kNoHeaderHeight = 0.001;
  // The list type the featured row hands a special landing page.
  static constexpr int64_t kFeaturedListType = 1;

  static void registerScreens(PXMScreenRegistry& registry);

  using PXMBaseViewAndNavController::PXMBaseViewAndNavController;
  PXMGameController();
  ~PXMGameController() override;

  // --- Life cycle ---
  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void cleanCacheReloadData() override;
  void configTableView();

  // --- Loading ---
  void loadData() override;

  // --- Taps ---
  // The featured row's routing (the games tab's own rule).
  void choseAndPushComfortableViewControllerUserModel(
      const std::shared_ptr<PXMSlideShowListModel>& model, int64_t type);
  void selectedMoreButton(PXMGameTableHeaderView* header) override;

  // --- State ---
  kit::TableView* tableView();
  const std::vector<std::shared_ptr<PXMSlideShowListModel>>& specialListModels() const {
    return specialListModels_;
  }
  const std::vector<std::shared_ptr<PXMGameAppListModel>>& gameAppListModels() const {
    return gameAppListModels_;
  }

  // --- Table ---
  int numberOfSections(kit::TableView*) override;
  int numberOfRows(kit::TableView*, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView*,
                                                 kit::IndexPath indexPath) override;
  double heightForRow(kit::TableView*, kit::IndexPath indexPath) override;
  double heightForHeader(kit::TableView*, int section) override;
  double heightForFooter(kit::TableView*, int section) override;
  std::shared_ptr<kit::View> viewForHeader(kit::TableView*, int section) override;
  void didSelectRow(kit::TableView*, kit::IndexPath indexPath) override;

 private:
  void push(std::shared_ptr<kit::ViewController> page);

  std::shared_ptr<kit::TableView> tableView_;
  std::vector<std::shared_ptr<PXMSlideShowListModel>> specialListModels_;
  std::vector<std::shared_ptr<PXMGameAppListModel>> gameAppListModels_;
};
