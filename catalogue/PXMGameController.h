#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMBaseViewAndNavController.h"
#include "app/base/PXMListPageController.h"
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
class PXMGameController : public PXMOneAnswerListPage<std::shared_ptr<PXMGameAppListModel>,
                                                       PXMBaseViewAndNavController>,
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

  // The tab's own title and pictures, or those given.
  PXMGameController();
  PXMGameController(const std::string& title, const std::string& toolBarImageName,
                    const std::string& selectedImageName);
  ~PXMGameController() override;

  // --- Life cycle ---
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void cleanCacheReloadData() override;

  // --- Taps ---
  // The featured row's routing (the games tab's own rule).
  void choseAndPushComfortableViewControllerUserModel(
      const std::shared_ptr<PXMSlideShowListModel>& model, int64_t type);
  void selectedMoreButton(PXMGameTableHeaderView* header) override;

  // --- State ---
  const std::vector<std::shared_ptr<PXMSlideShowListModel>>& specialListModels() const {
    return specialListModels_;
  }
  const std::vector<std::shared_ptr<PXMGameAppListModel>>& gameAppListModels() const {
    return records();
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

 protected:
  // Registers the rows and names the page for the statistics.
  void setUpList() override;
  // Both lists come in one answer each, asked together: no pages.
  // The featured row's list and the game sections.
  std::vector<Along> alongFirstPage() override;
  // The no-network view while either list is empty.
  Shows firstLoadShows(const FirstPage& page) const override;

 private:
  void push(std::shared_ptr<kit::ViewController> page);

  std::vector<std::shared_ptr<PXMSlideShowListModel>> specialListModels_;
};
