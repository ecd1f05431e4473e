#pragma once

#include <memory>

#include "app/base/PXMBaseViewController.h"
#include "kit/ui/CollectionViewFlowLayout.h"

class PXMCollectionModel;
class PXMScreenRegistry;
namespace kit {
class Button;
class CollectionView;
class View;
}  // namespace kit

// "我的收藏": the user's favourites in two pages under a two-button segment, "视频" (a grid of
// tiles) and "游戏" (rows with tags, size, likes and stars), side by side in a horizontal pager
// that follows the buttons and moves them when dragged. Each page loads from the server in
// pages, shows a login prompt while no user is logged in (its "登录" presents the login
// screen) and a two-line text when its list is empty; a tile or row pushes the item's detail
// page. Every appearance reloads the visible page, so a login or a favourite added elsewhere
// shows on return. The page removes nothing. Main thread only.
class PXMEnshrineViewController : public PXMBaseViewController,
                                  public kit::CollectionViewDataSource,
                                  public kit::CollectionViewDelegateFlowLayout {
 public:
  static constexpr const char* kTitle = "我的收藏";
  static constexpr const char* kVideoTitle = "视频";
  static constexpr const char* kGameTitle = "游戏";
  static constexpr const char* kButtonImageName = "translucent";
  static constexpr const char* kNavImageName = "white_nav_color";
  static constexpr double kSegmentTop = 64;
  static constexpr double kSegmentHeight = 40;
  static constexpr double kPagerInset = 9;

  // A new page.
  static std::shared_ptr<PXMEnshrineViewController> enshrineViewController();
  // Registers the page under PXMScreenNames::kEnshrine (no arguments) and its class test.
  static void registerScreens(PXMScreenRegistry& registry);

  PXMEnshrineViewController();
  ~PXMEnshrineViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // A segment button: nothing when it is selected already; otherwise both buttons flip and
  // the pager moves to the button's page.
  void topButtonClick(kit::Button* button);
  // Every page cell on screen reloads from page 1.
  void collectionViewVisibleCellReloadData();

  kit::View* segment();
  kit::CollectionView* collectionView();
  kit::CollectionViewFlowLayout* flowLayout();
  kit::Button* videoButton();
  kit::Button* gameButton();

  // --- kit::CollectionViewDataSource / DelegateFlowLayout ---
  int numberOfItems(kit::CollectionView*, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView* collectionView,
                                                       kit::IndexPath indexPath) override;
  // While the pager moves, the button of the page more than half in view is the selected one.
  void scrollViewDidScroll(kit::ScrollView* scrollView) override;

 private:
  std::shared_ptr<kit::Button> segmentButton(const char* title, int tag);
  void presentLogin();
  void pushVideo(const std::shared_ptr<PXMCollectionModel>& model);
  void pushGame(const std::shared_ptr<PXMCollectionModel>& model);
  void pushDetail(std::shared_ptr<kit::ViewController> detail);

  std::shared_ptr<kit::View> segment_;
  std::shared_ptr<kit::CollectionView> collectionView_;
  std::shared_ptr<kit::CollectionViewFlowLayout> flowLayout_;
  std::shared_ptr<kit::Button> videoButton_;
  std::shared_ptr<kit::Button> gameButton_;
};
