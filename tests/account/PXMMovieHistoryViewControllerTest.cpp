// The watch-history page against the sandbox: its tiles and their texts, the detail page a
// tile opens with the remembered position, edit mode with selection and deletion, paging, the
// two empty states and their buttons, and a first page that fails.

#include "account/PXMMovieHistoryViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/PXMLogAndRegViewController.h"
#include "account/PXMMovieHistoryCell.h"
#include "account/PXMMovieHistoryViewModel.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "app/feedback/RQEmptyView.h"
#include "catalogue/PXMVideoDetailController.h"
#include "kit/core/Clock.h"
#include "kit/core/Text.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/TabBarController.h"
#include "player/PXM3DPlayerManager.h"
#include "records/PXMMovieHistoryModel.h"
#include "tests/account/LibraryScreenSupport.h"

namespace {

using account_test::LibraryScreenTest;
using History = PXMMovieHistoryViewController;
using sandbox::Reply;

class HistoryPageTest : public LibraryScreenTest {
 protected:
  // Pushes a new page; with a user logged in, waits for its first page.
  std::shared_ptr<History> open() {
    if (!first_) showStack();
    page_ = History::historyViewController();
    push(page_);
    if (isLoggedIn()) {
      EXPECT_TRUE(waitForRequests("video/history-list", ++requests_));
      settleTransition();
    }
    return page_;
  }
  std::vector<PXMMovieHistoryCell*> tiles() {
    std::vector<PXMMovieHistoryCell*> cells;
    for (auto& cell : page_->collectionView()->visibleCells())
      if (auto* tile = dynamic_cast<PXMMovieHistoryCell*>(cell.get())) cells.push_back(tile);
    std::sort(cells.begin(), cells.end(), [](auto* a, auto* b) {
      return a->frame().origin.y * 1000 + a->frame().origin.x <
             b->frame().origin.y * 1000 + b->frame().origin.x;
    });
    return cells;
  }
  PXMMovieHistoryCell* tile(size_t index) {
    auto cells = tiles();
    return index < cells.size() ? cells[index] : nullptr;
  }
  std::vector<std::string> rightTitles() {
    std::vector<std::string> titles;
    for (auto& item : page_->navigationItem().rightBarButtonItems())
      if (auto* button = dynamic_cast<kit::Button*>(item->customView().get()))
        titles.push_back(button->titleForState(kit::ControlState::Normal).value_or(""));
    return titles;
  }
  bool emptyViewShows(int64_t type) {
    RQEmptyView* empty = page_->emptyView();
    return !empty->isHidden() && empty->emptyType() == type && page_->collectionView()->isHidden();
  }
  void waitForTilePictures() {
    ASSERT_TRUE(waitForPictures(
        [&] {
          std::vector<kit::ImageView*> views;
          for (auto* cell : tiles()) views.push_back(cell->movieIconView());
          return views;
        },
        PXMMovieHistoryCell::kPlaceholderImageName));
  }

  std::shared_ptr<History> page_;
  size_t requests_ = 0;
};

// Tiles of the grid: (W − 34)/2 wide and 143/171 of that high, ten to a page with the poster,
// the name, the relative date and the position. Every picture loads.
TEST_F(HistoryPageTest, ShowsTheFirstPageAsTiles) {
  logInDemoUser();
  open();
  EXPECT_EQ(keysOf("video/history-list", 0)["page"], 1);
  EXPECT_EQ(keysOf("video/history-list", 0)["user_id"], "10086");
  ASSERT_EQ(page_->models().size(), 10u);
  EXPECT_EQ(page_->pageIndex(), 2);
  EXPECT_FALSE(page_->collectionView()->isHidden());
  EXPECT_TRUE(page_->emptyView()->isHidden());
  EXPECT_EQ(rightTitles(), std::vector<std::string>{"编辑"});
  EXPECT_EQ(page_->title(), "观看历史");

  ASSERT_NE(tile(0), nullptr);
  const kit::Size item = tile(0)->frame().size;
  EXPECT_DOUBLE_EQ(item.width, (375 - 34) / 2.0);
  EXPECT_DOUBLE_EQ(item.height, item.width * 143 / 171);
  EXPECT_EQ(tile(0)->frame().origin, (kit::Point{10, 10}));
  EXPECT_EQ(tile(0)->timeLengthLabel()->text(), "观看至:12分34秒");
  EXPECT_EQ(tile(0)->timeTipLabel()->text(), "刚刚");
  EXPECT_EQ(tile(1)->timeLengthLabel()->text(), "观看至:1时2分5秒");
  // Dated by the sandbox 90 s before its answer, a moment after this test's clock was set.
  EXPECT_TRUE(kit::hasPrefix(tile(1)->timeTipLabel()->text(), "1分"));
  EXPECT_TRUE(kit::hasSuffix(tile(1)->timeTipLabel()->text(), "秒前"));
  EXPECT_EQ(tile(4)->timeLengthLabel()->text(), "观看至:0秒");
  EXPECT_TRUE(tile(0)->backView()->isHidden());
  waitForTilePictures();
  kit::testing::writeScreenSnapshot(*window_, "history-tiles");
}

// The position shows whole beside the longest dates; the date shrinks rather than cover it.
TEST_F(HistoryPageTest, ATileShowsItsPositionWholeBesideALongDate) {
  const int64_t now = int64_t(kit::clock().wallTime());
  const double width = (375 - 34) / 2.0;
  struct Case {
    int64_t ago, duration;
    const char* played;
  };
  for (const Case& c : {Case{46740, 4012, "观看至:1时6分52秒"}, Case{3599, 35999, "观看至:9时59分59秒"},
                        Case{30, 4012, "观看至:1时6分52秒"}, Case{46740, 0, "观看至:0秒"}}) {
    SCOPED_TRACE(c.played);
    auto entry = PXMMovieHistoryModel::fromJson({{"name", "敦煌莫高窟：数字洞窟漫游"},
                                                 {"play_time", std::to_string(now - c.ago)},
                                                 {"play_duration", std::to_string(c.duration)}});
    auto cell = PXMMovieHistoryCell::loadFromNib();
    cell->setFrame({0, 0, width, width * 143 / 171});
    cell->setModel(PXMMovieHistoryViewModel::initWithHistoryModel(entry));
    cell->layoutIfNeeded();
    kit::Label* played = cell->timeLengthLabel();
    kit::Label* date = cell->timeTipLabel();
    EXPECT_EQ(played->text(), c.played);
    EXPECT_GE(played->frame().width(), played->sizeThatFits({0, 0}).width);
    EXPECT_LE(played->frame().maxX(), width);
    EXPECT_LE(date->frame().maxX(), played->frame().x());
    EXPECT_GE(date->frame().width(),
              date->sizeThatFits({0, 0}).width * date->minimumScaleFactor());
  }
}

// A tile opens the detail page made from its entry, after storing where the user stopped:
// position 754 of a total of 854 under the video's name.
TEST_F(HistoryPageTest, TilePushesTheDetailPageAndStoresThePosition) {
  logInDemoUser();
  open();
  ASSERT_NE(tile(0), nullptr);
  const auto entry = page_->models()[0];
  ASSERT_EQ(entry->play_duration(), "754");
  ASSERT_TRUE(driver().tap(tile(0)));
  settleTransition();
  auto* detail = topAs<PXMVideoDetailController>(*first_->navigationController());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->historyModel(), entry);
  EXPECT_EQ(detail->video_id(), entry->video_id());
  EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
  const auto stored = PXM3DPlayerManager::playTimeRecordForVideoNamed(*entry->name());
  EXPECT_EQ(stored.current, 754);
  EXPECT_EQ(stored.duration, 854);
}

// Edit mode: "删除" is selected while any tile is, "全选" while every tile is; deleting sends
// the selected ids joined with "," and removes their tiles; the back button first only leaves
// edit mode.
TEST_F(HistoryPageTest, EditModeSelectsAndDeletesEntries) {
  logInDemoUser();
  open();
  ASSERT_TRUE(driver().tapText("编辑"));
  EXPECT_TRUE(page_->isEditState());
  EXPECT_EQ(rightTitles(), (std::vector<std::string>{"删除", "全选"}));
  kit::Button* del = page_->delButton();
  kit::Button* all = page_->allSelButton();
  EXPECT_FALSE(del->isSelected());
  // "删除" with nothing selected sends nothing.
  ASSERT_TRUE(driver().tap(del));
  EXPECT_TRUE(kit::testing::httpBarrier());
  EXPECT_TRUE(requestsOf("video/delete-history").empty());

  ASSERT_TRUE(driver().tap(tile(1)));
  ASSERT_TRUE(driver().tap(tile(3)));
  EXPECT_TRUE(del->isSelected());
  EXPECT_FALSE(all->isSelected());
  EXPECT_FALSE(tile(1)->backView()->isHidden());
  EXPECT_FALSE(tile(1)->btnSel()->isHidden());
  EXPECT_TRUE(tile(2)->backView()->isHidden());
  waitForTilePictures();
  kit::testing::writeScreenSnapshot(*window_, "history-edit");

  // Selecting all one by one selects "全选"; one deselected unselects it, "删除" stays.
  for (size_t i = 0; i < page_->models().size(); ++i)
    if (!page_->models()[i]->isSelected())
      page_->didSelectItem(page_->collectionView(), {0, int(i)});
  EXPECT_TRUE(all->isSelected());
  ASSERT_TRUE(driver().tap(tile(0)));
  EXPECT_FALSE(all->isSelected());
  EXPECT_TRUE(del->isSelected());
  // "全选" twice: everything, then nothing.
  ASSERT_TRUE(driver().tap(all));
  EXPECT_TRUE(std::all_of(page_->models().begin(), page_->models().end(),
                          [](auto& m) { return m->isSelected(); }));
  ASSERT_TRUE(driver().tap(all));
  EXPECT_FALSE(del->isSelected());
  EXPECT_TRUE(std::none_of(page_->models().begin(), page_->models().end(),
                           [](auto& m) { return m->isSelected(); }));

  ASSERT_TRUE(driver().tap(tile(1)));
  ASSERT_TRUE(driver().tap(tile(3)));
  const std::string second = *page_->models()[1]->history_id();
  const std::string fourth = *page_->models()[3]->history_id();
  ASSERT_TRUE(driver().tap(del));
  ASSERT_TRUE(waitForRequests("video/delete-history"));
  EXPECT_EQ(keysOf("video/delete-history", 0)["history_ids"], second + "," + fourth);
  ASSERT_EQ(page_->models().size(), 8u);
  for (auto& m : page_->models()) EXPECT_NE(m->history_id(), second);
  EXPECT_FALSE(page_->isEditState());
  EXPECT_EQ(rightTitles(), std::vector<std::string>{"编辑"});

  // Back in edit mode leaves edit mode (selections cleared); a second tap goes back.
  ASSERT_TRUE(driver().tapText("编辑"));
  ASSERT_TRUE(driver().tap(tile(0)));
  ASSERT_TRUE(tapBack(*page_));
  settleTransition();
  EXPECT_FALSE(page_->isEditState());
  EXPECT_FALSE(page_->models()[0]->isSelected());
  EXPECT_EQ(first_->navigationController()->topViewController(), page_.get());
  ASSERT_TRUE(tapBack(*page_));
  settleTransition();
  EXPECT_EQ(first_->navigationController()->topViewController(), first_.get());
}

// A failed delete keeps the selection and edit mode and says why.
TEST_F(HistoryPageTest, FailedDeleteKeepsTheSelection) {
  logInDemoUser();
  open();
  sandbox()->script("video/delete-history", {Reply::envelope(2)});
  ASSERT_TRUE(driver().tapText("编辑"));
  ASSERT_TRUE(driver().tap(tile(0)));
  ASSERT_TRUE(driver().tap(page_->delButton()));
  ASSERT_TRUE(waitForRequests("video/delete-history"));
  EXPECT_EQ(toast(), "网络错误");
  EXPECT_EQ(page_->models().size(), 10u);
  EXPECT_TRUE(page_->isEditState());
  EXPECT_TRUE(page_->models()[0]->isSelected());
}

// Deleting every loaded entry loads page 1 again; an empty page shows the no-record view,
// without bar buttons, whose "去看看" selects the video tab and takes this tab to its root.
TEST_F(HistoryPageTest, DeletingEverythingReloadsAndAnEmptyListOffersTheVideoTab) {
  logInDemoUser();
  // A tab bar: this stack first, the video tab root second.
  first_ = std::make_shared<PXMBaseViewController>();
  auto stack = std::make_shared<PXMBaseNavigationController>(first_);
  auto videoRoot = PXMScreenRegistry::shared().make(PXMScreenNames::kVideoTabRoot);
  ASSERT_NE(videoRoot, nullptr);
  auto tabs = std::make_shared<kit::TabBarController>();
  tabs->setViewControllers({stack, std::make_shared<PXMBaseNavigationController>(videoRoot)});
  show(tabs);
  open();
  sandbox()->script("video/history-list", {Reply::envelope(31)});
  ASSERT_TRUE(driver().tap(page_->editButton()));
  ASSERT_TRUE(driver().tap(page_->allSelButton()));
  ASSERT_TRUE(driver().tap(page_->delButton()));
  ASSERT_TRUE(waitForRequests("video/delete-history"));
  ASSERT_TRUE(waitForRequests("video/history-list", ++requests_));
  settleTransition();
  EXPECT_EQ(keysOf("video/history-list", 1)["page"], 1);
  EXPECT_EQ(keysOf("video/delete-history", 0)["history_ids"], "71,72,73,74,75,76,77,78,79,80");
  EXPECT_TRUE(emptyViewShows(RQEmptyView::kTypeNoRecord));
  EXPECT_TRUE(rightTitles().empty());
  EXPECT_TRUE(driver().containsText("你还没有看过任何视频"));
  kit::testing::writeScreenSnapshot(*window_, "history-no-record");

  ASSERT_TRUE(driver().tapText("去看看"));
  settleTransition();
  EXPECT_EQ(tabs->selectedIndex(), 1);
  EXPECT_EQ(stack->viewControllers().size(), 1u);
}

// The footer asks for page 2, then page 3, whose status 31 ends the list; the page number
// moves only on a page with entries.
TEST_F(HistoryPageTest, FooterLoadsUntilTheServerHasNoMore) {
  logInDemoUser();
  open();
  pullFooter(*page_->collectionView());
  ASSERT_TRUE(waitForRequests("video/history-list", 2));
  driver().advance(0.5);
  EXPECT_EQ(keysOf("video/history-list", 1)["page"], 2);
  EXPECT_EQ(page_->models().size(), 20u);
  EXPECT_EQ(page_->pageIndex(), 3);
  pullFooter(*page_->collectionView());
  ASSERT_TRUE(waitForRequests("video/history-list", 3));
  driver().advance(0.5);
  EXPECT_EQ(keysOf("video/history-list", 2)["page"], 3);
  EXPECT_EQ(page_->models().size(), 20u);
  EXPECT_EQ(page_->pageIndex(), 3);
  EXPECT_EQ(page_->collectionView()->refreshFooter()->state(), kit::RefreshState::NoMoreData);
}

// Logged out: the not-logged-in view and no request. A cancelled login changes nothing; a
// login through its "登录" loads page 1.
TEST_F(HistoryPageTest, LoggedOutOffersTheLoginAndLoadsAfterIt) {
  open();
  EXPECT_TRUE(emptyViewShows(RQEmptyView::kTypeNotLogin));
  EXPECT_TRUE(driver().containsText("登陆后同步您的播放记录"));
  kit::testing::writeScreenSnapshot(*window_, "history-logged-out");
  EXPECT_TRUE(kit::testing::httpBarrier());
  EXPECT_TRUE(requestsOf("video/history-list").empty());

  auto openLogin = [&]() -> PXMLogAndRegViewController* {
    if (!driver().tapText("登录")) return nullptr;
    driver().advance(kit::ViewController::kPresentDuration + 0.3);
    return presentedTopAs<PXMLogAndRegViewController>(*page_);
  };
  auto* login = openLogin();
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(login->isDismiss());
  login->dismissBlock()(false);
  page_->dismissViewController(false);
  settleTransition();
  EXPECT_TRUE(emptyViewShows(RQEmptyView::kTypeNotLogin));
  EXPECT_TRUE(requestsOf("video/history-list").empty());

  login = openLogin();
  ASSERT_NE(login, nullptr);
  logInDemoUser();
  login->dismissBlock()(true);
  page_->dismissViewController(false);
  ASSERT_TRUE(waitForRequests("video/history-list", 1));
  settleTransition();
  EXPECT_EQ(keysOf("video/history-list", 0)["page"], 1);
  EXPECT_EQ(page_->models().size(), 10u);
  EXPECT_TRUE(page_->emptyView()->isHidden());
}

// A dropped first page shows the no-network view over the page; its retry loads page 1.
TEST_F(HistoryPageTest, DroppedFirstPageShowsTheNoNetworkViewWithRetry) {
  logInDemoUser();
  sandbox()->script("video/history-list", {Reply::drop()});
  open();
  EXPECT_TRUE(noNetworkShown(*page_));
  EXPECT_TRUE(page_->models().empty());
  ASSERT_TRUE(tapRetry(*page_));
  ASSERT_TRUE(waitForRequests("video/history-list", ++requests_));
  settleTransition();
  EXPECT_EQ(page_->models().size(), 10u);
  EXPECT_FALSE(noNetworkShown(*page_));
}

// The tile's texts: the position by whole units, the date relative to now.
TEST(HistoryTileTextTest, PositionAndDateTexts) {
  struct Case {
    std::optional<std::string> duration;
    std::string played;
  };
  const Case positions[] = {{"59", "观看至:59秒"},      {"60", "观看至:1分0秒"},
                            {"754", "观看至:12分34秒"}, {"3725", "观看至:1时2分5秒"},
                            {"0", "观看至:0秒"},        {std::nullopt, "观看至:0秒"}};
  for (const Case& c : positions) {
    SCOPED_TRACE(c.played);
    auto entry = std::make_shared<PXMMovieHistoryModel>();
    entry->setPlay_duration(c.duration);
    EXPECT_EQ(PXMMovieHistoryCell::playedText(PXMMovieHistoryViewModel(entry)), c.played);
  }
  auto clock = std::make_shared<kit::ManualClock>();
  kit::setClock(clock);
  const double now = clock->wallTime();
  const std::pair<double, std::string> dates[] = {
      {30, "刚刚"}, {90, "1分30秒前"}, {3 * 3600 + 600, "3小时10分前"}, {3 * 86400, "3天前"}};
  for (const auto& [ago, text] : dates) {
    auto entry = std::make_shared<PXMMovieHistoryModel>();
    entry->setPlay_time(std::to_string(int64_t(now - ago)));
    EXPECT_EQ(PXMMovieHistoryViewModel(entry).movieStamp(), text);
  }
  EXPECT_EQ(PXMMovieHistoryViewModel(std::make_shared<PXMMovieHistoryModel>()).movieStamp(),
            std::nullopt);
  kit::setClock(nullptr);
}

}  // namespace
