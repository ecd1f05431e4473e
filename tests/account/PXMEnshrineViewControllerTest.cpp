// The favourites page against the sandbox: the video grid and the game rows with their tags,
// likes and stars, the requests of each page, the detail pages a tap opens, the login prompt
// and the login, the segment and the pager in step, and a first page that fails.

#include "account/PXMEnshrineViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "account/PXMGameCollectionCell.h"
#include "account/PXMGameCollectionTableCell.h"
#include "account/PXMLogAndRegViewController.h"
#include "account/PXMVideoColelctionCell.h"
#include "account/PXMVideoDetailCollectionViewCell.h"
#include "app/controls/PXMStarRateView.h"
#include "app/feedback/LoadingClass.h"
#include "app/feedback/PXMNoNetworkView.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMVideoDetailController.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/TableView.h"
#include "records/PXMCollectionModel.h"
#include "records/PXMGameTagsAppModel.h"
#include "tests/account/LibraryScreenSupport.h"

namespace {

using account_test::LibraryScreenTest;
using Enshrine = PXMEnshrineViewController;
using sandbox::Reply;

class FavouritesPageTest : public LibraryScreenTest {
 protected:
  std::shared_ptr<Enshrine> open() {
    if (!first_) showStack();
    page_ = Enshrine::enshrineViewController();
    push(page_);
    // The video page asks when its cell is made and again on the page's appearance (the
    // second answer may come from the response cache).
    EXPECT_TRUE(waitForRequests("member/collection-list", 1));
    settleTransition();
    EXPECT_TRUE(kit::testing::httpBarrier());
    driver().pump();
    return page_;
  }
  PXMVideoColelctionCell* videoPage() {
    for (auto& cell : page_->collectionView()->visibleCells())
      if (auto* p = dynamic_cast<PXMVideoColelctionCell*>(cell.get())) return p;
    return nullptr;
  }
  PXMGameCollectionCell* gamePage() {
    for (auto& cell : page_->collectionView()->visibleCells())
      if (auto* p = dynamic_cast<PXMGameCollectionCell*>(cell.get())) return p;
    return nullptr;
  }
  std::vector<PXMVideoDetailCollectionViewCell*> videoTiles() {
    std::vector<PXMVideoDetailCollectionViewCell*> tiles;
    for (auto& cell : videoPage()->collectionView()->visibleCells())
      if (auto* t = dynamic_cast<PXMVideoDetailCollectionViewCell*>(cell.get())) tiles.push_back(t);
    std::sort(tiles.begin(), tiles.end(), [](auto* a, auto* b) {
      return a->frame().origin.y * 1000 + a->frame().origin.x <
             b->frame().origin.y * 1000 + b->frame().origin.x;
    });
    return tiles;
  }
  PXMGameCollectionTableCell* gameRow(int row) {
    return dynamic_cast<PXMGameCollectionTableCell*>(
        gamePage()->tableView()->cellForRow(kit::IndexPath::forRow(row, 0)).get());
  }
  // Shows the game page as a tap on "游戏" does, and waits for its first page.
  void showGames(size_t requestsBefore) {
    ASSERT_TRUE(driver().tap(page_->gameButton()));
    settleTransition();
    ASSERT_TRUE(waitForRequests("member/collection-list", requestsBefore + 1));
    settleTransition();
    ASSERT_NE(gamePage(), nullptr);
  }
  std::vector<nlohmann::json> typesSent() {
    std::vector<nlohmann::json> types;
    for (auto& r : requestsOf("member/collection-list"))
      types.push_back(r.params.value_or(nlohmann::json()).value("type", nlohmann::json()));
    return types;
  }

  std::shared_ptr<Enshrine> page_;
};

// The video grid: tiles (W − 33)/2 wide, 6/7 of that high, pictures loaded; the first requests
// send the type as the number 1, the footer's as the text "1"; games always "2".
TEST_F(FavouritesPageTest, VideoGridAndGameRowsWithTheirRequests) {
  logInDemoUser();
  open();
  ASSERT_NE(videoPage(), nullptr);
  EXPECT_FALSE(videoPage()->collectionView()->isHidden());
  ASSERT_EQ(videoPage()->models().size(), 10u);
  EXPECT_EQ(videoPage()->videoCellPageNum(), 2);
  for (const auto& type : typesSent()) EXPECT_EQ(type, 1);
  EXPECT_EQ(keysOf("member/collection-list", 0)["page"], 1);
  const size_t firstRequests = requestsOf("member/collection-list").size();
  auto tiles = videoTiles();
  ASSERT_GE(tiles.size(), 4u);
  EXPECT_DOUBLE_EQ(tiles[0]->frame().size.width, (375 - 33) / 2.0);
  EXPECT_DOUBLE_EQ(tiles[0]->frame().size.height, (375 - 33) / 2.0 * 6 / 7);
  EXPECT_DOUBLE_EQ(tiles[1]->frame().minX() - tiles[0]->frame().maxX(), 15);
  EXPECT_EQ(tiles[0]->videoNameLabel()->text(), "航拍张家界：云海奇峰360°全景");
  EXPECT_EQ(tiles[0]->videoSummaryLabel()->text(), "跟随无人机穿越天子山云海。");
  ASSERT_TRUE(waitForPictures(
      [&] {
        std::vector<kit::ImageView*> views;
        for (auto* t : videoTiles()) views.push_back(t->imageIconView());
        return views;
      },
      PXMVideoDetailCollectionViewCell::kPlaceholderImageName));
  kit::testing::writeScreenSnapshot(*window_, "favourites-videos");

  pullFooter(*videoPage()->collectionView());
  ASSERT_TRUE(waitForRequests("member/collection-list", firstRequests + 1));
  driver().advance(0.5);
  EXPECT_EQ(typesSent().back(), "1");
  EXPECT_EQ(keysOf("member/collection-list", firstRequests)["page"], 2);
  EXPECT_EQ(videoPage()->models().size(), 20u);

  showGames(firstRequests + 1);
  EXPECT_EQ(typesSent().back(), "2");
  ASSERT_EQ(gamePage()->models().size(), 5u);
  ASSERT_NE(gameRow(0), nullptr);
  EXPECT_EQ(gameRow(0)->gameNameLabel()->text(), "星际猎手VR");
  EXPECT_EQ(gameRow(0)->appSizeLabel()->text(), "356.2M");
  EXPECT_EQ(gameRow(0)->downLoadCountLabel()->text(), "126543人喜欢");
  EXPECT_DOUBLE_EQ(gameRow(0)->starView()->scorePercent(), 0.8);
  EXPECT_EQ(gameRow(0)->typeLabel()->text(), " 射击 ");
  EXPECT_EQ(gameRow(0)->typeLabel()->layer().borderWidth, 1);
  EXPECT_EQ(gameRow(3)->downLoadCountLabel()->text(), "0人喜欢");
  ASSERT_TRUE(waitForPictures(
      [&] {
        std::vector<kit::ImageView*> views;
        for (int i = 0; i < 5; ++i)
          if (auto* row = gameRow(i)) views.push_back(row->imageIconView());
        return views;
      },
      PXMGameCollectionTableCell::kPlaceholderImageName));
  kit::testing::writeScreenSnapshot(*window_, "favourites-games");
}

// Tag labels: one to three tags show in order, none or four show none.
TEST(GameCollectionRowTest, TagLabelsStarsAndLikes) {
  auto tag = [](const char* name) {
    auto t = std::make_shared<PXMGameTagsAppModel>();
    t->setName(name);
    t->setColor("ff7e00");
    return t;
  };
  struct Case {
    size_t tags;
    std::vector<std::string> shown;
  };
  const Case cases[] = {{0, {}}, {1, {" A "}}, {3, {" A ", " B ", " C "}}, {4, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags);
    auto row = PXMGameCollectionTableCell::loadFromNib();
    std::vector<std::shared_ptr<PXMGameTagsAppModel>> tags;
    const char* names[] = {"A", "B", "C", "D"};
    for (size_t i = 0; i < c.tags; ++i) tags.push_back(tag(names[i]));
    auto model = std::make_shared<PXMCollectionModel>();
    model->setTags(tags);
    model->setStar("4");
    row->setModel(model);
    std::vector<std::string> shown;
    for (kit::Label* label : {row->typeLabel(), row->typeLabel2(), row->typeLabel3()})
      if (!label->isHidden()) shown.push_back(label->text());
    EXPECT_EQ(shown, c.shown);
    EXPECT_DOUBLE_EQ(row->starView()->scorePercent(), 0.8);
    EXPECT_EQ(row->downLoadCountLabel()->text(), "0人喜欢");
  }
  EXPECT_EQ(PXMGameCollectionTableCell::appSizeText("128"), "128.0M");
  EXPECT_EQ(PXMGameCollectionTableCell::appSizeText(std::nullopt), "0.0M");
  EXPECT_DOUBLE_EQ(PXMGameCollectionTableCell::starFraction("3.5"), 0.7);
}

// A tile and a row push the detail pages made from their favourites.
TEST_F(FavouritesPageTest, TilesAndRowsPushTheirDetailPages) {
  logInDemoUser();
  open();
  auto tiles = videoTiles();
  ASSERT_GE(tiles.size(), 2u);
  const auto video = videoPage()->models()[1];
  ASSERT_TRUE(driver().tap(tiles[1]));
  settleTransition();
  auto* nav = first_->navigationController();
  auto* videoDetail = topAs<PXMVideoDetailController>(*nav);
  ASSERT_NE(videoDetail, nullptr);
  EXPECT_EQ(videoDetail->enshrineModel(), video);
  EXPECT_EQ(videoDetail->video_id(), video->item_id());
  nav->popViewControllerAnimated(false);
  settleTransition();
  // (The return reloads the video page from the response cache.)
  showGames(requestsOf("member/collection-list").size());
  const auto game = gamePage()->models()[2];
  ASSERT_TRUE(driver().tap(gameRow(2)));
  settleTransition();
  auto* gameDetail = topAs<PXMGameDetailController>(*nav);
  ASSERT_NE(gameDetail, nullptr);
  EXPECT_EQ(gameDetail->collectModel(), game);
  EXPECT_TRUE(gameDetail->hidesBottomBarWhenPushed());
}

// Logged out: both pages show the login prompt (their requests are still made); "登录"
// presents the login screen, and after a login the page shows its list on return.
TEST_F(FavouritesPageTest, LoggedOutShowsThePromptAndTheListAfterALogin) {
  open();
  ASSERT_NE(videoPage(), nullptr);
  EXPECT_TRUE(videoPage()->collectionView()->isHidden());
  EXPECT_TRUE(driver().containsText("登录后查看你的收藏内容"));
  EXPECT_EQ(keysOf("member/collection-list", 0).count("user_id"), 0u);
  kit::testing::writeScreenSnapshot(*window_, "favourites-logged-out");
  showGames(requestsOf("member/collection-list").size());
  EXPECT_TRUE(gamePage()->tableView()->isHidden());
  const size_t beforeLogin = requestsOf("member/collection-list").size();

  ASSERT_TRUE(driver().tap(gamePage()->loginButton()));
  driver().advance(kit::ViewController::kPresentDuration + 0.3);
  auto* login = presentedTopAs<PXMLogAndRegViewController>(*page_);
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(login->isDismiss());
  logInDemoUser();
  page_->dismissViewController(false);
  ASSERT_TRUE(waitForRequests("member/collection-list", beforeLogin + 1));
  settleTransition();
  EXPECT_FALSE(gamePage()->tableView()->isHidden());
  EXPECT_EQ(gamePage()->models().size(), 5u);
  EXPECT_EQ(keysOf("member/collection-list", beforeLogin)["user_id"], "10086");
}

// Taps on the segment and drags of the pager keep the two buttons in step with the page.
TEST_F(FavouritesPageTest, SegmentAndPagerStayInStep) {
  logInDemoUser();
  open();
  kit::Button* videos = page_->videoButton();
  kit::Button* games = page_->gameButton();
  EXPECT_TRUE(videos->isSelected());
  EXPECT_FALSE(games->isSelected());
  ASSERT_TRUE(driver().tap(games));
  settleTransition();
  EXPECT_TRUE(games->isSelected());
  EXPECT_FALSE(videos->isSelected());
  const double width = page_->collectionView()->bounds().width();
  EXPECT_DOUBLE_EQ(page_->collectionView()->contentOffset().x, width);
  // A tap on the selected button does nothing.
  ASSERT_TRUE(driver().tap(games));
  settleTransition();
  EXPECT_TRUE(games->isSelected());

  // Dragging back past half a page moves the selection before the finger lifts.
  const kit::Rect pager = page_->collectionView()->frame();
  driver().touch(1, kit::TouchPhase::Began, {pager.minX() + 40, pager.midY()});
  bool switchedWhileDragging = false;
  for (int step = 1; step <= 12; ++step) {
    driver().touch(1, kit::TouchPhase::Moved, {pager.minX() + 40 + step * 25.0, pager.midY()});
    driver().advance(0.02);
    if (videos->isSelected() && !games->isSelected()) switchedWhileDragging = true;
  }
  EXPECT_TRUE(switchedWhileDragging);
  driver().touch(1, kit::TouchPhase::Ended, {pager.minX() + 340, pager.midY()});
  settleTransition();
  EXPECT_TRUE(videos->isSelected());
  EXPECT_FALSE(games->isSelected());
  EXPECT_DOUBLE_EQ(page_->collectionView()->contentOffset().x, 0);
}

// A failed first page shows the empty look and replaces the video page's footer, whose pull
// then asks for nothing; a later first page with entries pages again.
TEST_F(FavouritesPageTest, FailedFirstPageShowsTheEmptyLookUntilAListComes) {
  logInDemoUser();
  sandbox()->script("member/collection-list", {Reply::drop(), Reply::drop()});
  open();
  // A failure is not cached. The appearance asks again: that request joins the first while it
  // is on its way (one request, one failure for both), or reaches the server itself.
  ASSERT_TRUE(waitForRequests("member/collection-list", 1));
  settleTransition();
  EXPECT_TRUE(kit::testing::httpBarrier());
  settleTransition();
  const size_t asked = requestsOf("member/collection-list").size();
  ASSERT_TRUE(asked == 1 || asked == 2) << asked;
  sandbox()->clearScripts();  // a drop left over when the two requests were one
  ASSERT_NE(videoPage(), nullptr);
  EXPECT_TRUE(videoPage()->models().empty());
  EXPECT_FALSE(videoPage()->footerPages());
  EXPECT_TRUE(driver().containsText("还没有收藏记录"));
  EXPECT_TRUE(driver().containsText("视频可以收藏在这里"));
  EXPECT_FALSE(driver().containsText(PXMNoNetworkView::kMessage)) << "no no-network view";
  kit::testing::writeScreenSnapshot(*window_, "favourites-empty");
  videoPage()->collectionView()->refreshFooter()->beginRefreshing();
  driver().advance(0.5);
  EXPECT_TRUE(kit::testing::httpBarrier());
  EXPECT_EQ(requestsOf("member/collection-list").size(), asked) << "the replaced footer asks nothing";
  EXPECT_EQ(videoPage()->collectionView()->refreshFooter()->state(), kit::RefreshState::NoMoreData);

  // The next appearance brings the list and a paging footer, and leaves the app's loading
  // overlay (a toast of the page before) alone.
  LoadingClass::shared().showWaitingCircle();
  page_->collectionViewVisibleCellReloadData();
  ASSERT_TRUE(waitForRequests("member/collection-list", asked + 1));
  settleTransition();
  EXPECT_NE(LoadingClass::shared().HUD(), nullptr);
  LoadingClass::shared().hideLoading();
  EXPECT_EQ(videoPage()->models().size(), 10u);
  EXPECT_TRUE(videoPage()->footerPages());
  pullFooter(*videoPage()->collectionView());
  ASSERT_TRUE(waitForRequests("member/collection-list", asked + 2));
  EXPECT_EQ(keysOf("member/collection-list", asked + 1)["page"], 2);
}

}  // namespace
