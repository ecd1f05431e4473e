#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/base/PXMListPageController.h"
#include "kit/ui/CollectionViewFlowLayout.h"

class PXMMovieHistoryModel;
class PXMScreenRegistry;
class RQEmptyView;
namespace kit {
class Button;
}  // namespace kit

// "观看历史": the logged-in user's watch history as the server keeps it, a paged grid of tiles
// (poster, name, when and how far the video was watched). A tile opens the video's detail page
// with the player's remembered position set to where the user stopped. "编辑" enters an edit
// mode in which tiles are selected ("全选" selects all) and "删除" deletes the selected entries
// on the server; the back button leaves edit mode first. Two empty states share one empty
// view: not logged in ("登录" presents the login screen, a login loads the list) and no record
// ("去看看" takes the user to the video tab). A first page that fails shows the no-network
// view, whose retry loads page 1 again; the footer loads the pages after it. Nothing of the
// history is stored on the phone. Main thread only.
class PXMMovieHistoryViewController
    : public PXMListPageController<std::shared_ptr<PXMMovieHistoryModel>>,
      public kit::CollectionViewDataSource,
      public kit::CollectionViewDelegateFlowLayout {
 public:
  static constexpr const char* kTitle = "观看历史";
  static constexpr const char* kEditTitle = "编辑";
  static constexpr const char* kAllSelTitle = "全选";
  static constexpr const char* kDelTitle = "删除";
  static constexpr int kAllSelTag = 10;
  static constexpr int kDelTag = 11;
  static constexpr int kEditTag = 12;
  static constexpr const char* kNavImageName = "white_nav_color";

  // A new page.
  static std::shared_ptr<PXMMovieHistoryViewController> historyViewController();
  // Registers the page under PXMScreenNames::kMovieHistory (no arguments) and its class test.
  static void registerScreens(PXMScreenRegistry& registry);

  PXMMovieHistoryViewController();
  ~PXMMovieHistoryViewController() override;

  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The three bar buttons, told apart by their tags.
  void handleRightItem(kit::Button* button);
  // In edit mode, leaves it (every selection cleared); otherwise goes back.
  void backButtonClick() override;
  // Stores the entry's position for the player and pushes its video's detail page.
  void pushVideoDetailViewControll(const std::shared_ptr<PXMMovieHistoryModel>& model);

  const std::vector<std::shared_ptr<PXMMovieHistoryModel>>& models() const { return records(); }
  bool isEditState() const { return isEditState_; }
  bool isCanConfigNav() const { return canConfigNav_; }

  // The empty view of both empty states (made on first use).
  RQEmptyView* emptyView();
  kit::Button* editButton();
  kit::Button* allSelButton();
  kit::Button* delButton();

  // The grid's item size on a screen of `width` points: (width − 34) / 2 wide, 143/171 of
  // that high.
  static kit::Size itemSizeForWidth(double width);

  // --- kit::CollectionViewDataSource / DelegateFlowLayout ---
  int numberOfItems(kit::CollectionView*, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView* collectionView,
                                                       kit::IndexPath indexPath) override;
  void didSelectItem(kit::CollectionView* collectionView, kit::IndexPath indexPath) override;

 protected:
  // Titles the page and shows the empty view until the first load decides (saying "not logged
  // in" to a user who is not).
  void setUpList() override;
  // Only a logged-in user has a history to load.
  bool loadsAtOnce() const override;
  // Page `page` of the history (page 1 also after a login, after the last entry was deleted and
  // with the no-network view's retry).
  void requestPage(int64_t page, Reply reply) override;
  std::shared_ptr<kit::View> makeEmptyView() override;
  // New entries join a selection in progress unselected.
  void showNextPage(Records records, int64_t page) override;
  // An empty history says "no record"; the bar buttons follow the list.
  void firstLoadEnded(Shows shows) override;

 private:
  // The right bar items for the current list and mode (only while the page is on screen).
  void updateNavigationItems();
  void endEditing();
  bool existDeleteItemView() const;
  bool allBtnIsSelected() const;
  void handleEmptyButton(int64_t type);
  void presentLogin();
  void goToVideoTab();
  std::shared_ptr<kit::Button> barButton(const char* title, int tag, bool selectable);

  bool isEditState_ = false;
  bool canConfigNav_ = false;
  std::shared_ptr<kit::Button> editButton_;
  std::shared_ptr<kit::Button> allSelButton_;
  std::shared_ptr<kit::Button> delButton_;
};
