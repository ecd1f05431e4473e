// The game detail page against the sandbox: what it asks for and shows (pictured), the ids of
// its four factories, the related games, the download hand-off with its statistics call and a
// comment from the bar. The favourite and the failed and deleted states are in
// DetailPagesSharedTest.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "account/PXMLogAndRegViewController.h"
#include "app/controls/BDWInfinityView.h"
#include "app/controls/PXMStarRateView.h"
#include "app/feedback/PXMNoNetworkView.h"
#include "records/PXMCollectionModel.h"
#include "records/PXMGameAppDetailModel.h"
#include "records/PXMGameAppModel.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMGameDetailViewCell.h"
#include "catalogue/PXMGameDetailViewHeader.h"
#include "catalogue/PXMLinkMoreTableViewCell.h"
#include "community/PXMAllCommentController.h"
#include "community/PXMInputTableViewCell.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "records/IntputWordsModel.h"
#include "records/PXMCollectionModel.h"
#include "records/PXMGameAppDetailModel.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMSlideShowListModel.h"
#include "tests/catalogue/GamePageTestSupport.h"

namespace {

using namespace game_test;
using detail_test::json;
using GamePage = PXMGameDetailController;

// Opens game pages on the navigation stack and returns once they have come to a first result, so
// that a test can look at the page at once.
class GameDetailTest : public GamePageTest {
 protected:
  // The record holds only the ids and a name made from the id. The category is "2" throughout,
  // which is the cate_id the tests expect in the requests.
  static std::shared_ptr<PXMGameAppModel> game(const std::string& id) {
    return PXMGameAppModel::fromJson({{"app_id", id}, {"cate_id", "2"}, {"name", "游戏" + id}});
  }
  // Waits for any of three ends: loading is over, the page reports its code 31 state, or the
  // no-network view is up. With the last two in the condition, a page that fails to load also ends
  // the wait.
  GamePage& open(std::shared_ptr<GamePage> page) {
    return push(std::move(page), [](GamePage& p) {
      return !p.isLoading() || p.isCode31Error() || noNetworkShown(p);
    });
  }
  GamePage& open(const std::string& id) {
    return open(GamePage::gameDetailControllerWithModel(game(id)));
  }
};

// Follows one page from its requests through the header and the three sections, scrolling down in
// step with the checks. The snapshots are written at the top, at the related games and at the
// comments.
TEST_F(GameDetailTest, ShowsGame101FromTopToBottomAndIsPictured) {
  GamePage& page = open("101");

  for (const char* path : {"game/detail-2", "game/related-list-2"}) {
    auto sent = paramsOf(path);
    // Exactly one request for each path: a second one would mean that the page loads twice on
    // opening.
    ASSERT_EQ(sent.size(), 1u) << path;
    EXPECT_EQ(sent[0], (json{{"cate_id", "2"}, {"app_id", "101"}})) << path;
  }
  auto lists = paramsOf("comment/list");
  ASSERT_EQ(lists.size(), 1u);
  // In the list request the type is the text "2", while the page is the number 1. The comparison
  // tells the two kinds apart, so keep them as they are.
  EXPECT_EQ(lists[0]["type"], "2");
  EXPECT_EQ(lists[0]["item_id"], "101");
  EXPECT_EQ(lists[0]["cate_id"], "2");
  EXPECT_EQ(lists[0]["page"], 1);

  // The header.
  EXPECT_EQ(page.gameNameLabel()->text(), "星际猎手VR");
  // The half star is dropped before dividing: 4 of 5 gives 0.8, where 4.5 of 5 would give 0.9.
  EXPECT_DOUBLE_EQ(page.starView()->scorePercent(), 0.8) << "4.5 counts as 4";
  EXPECT_FALSE(page.starView()->isUserInteractionEnabled());
  EXPECT_EQ(page.downLoadLabel()->text(), "12.7万人喜欢");
  EXPECT_EQ(page.gameAppSizeLabel()->text(), "356.2MB");
  EXPECT_NE(page.gameIconView()->image(), kit::Image::named("gameIconHolder")) << "icon arrived";
  EXPECT_TRUE(driver().containsText("下载"));
  EXPECT_TRUE(driver().containsText("详情"));
  EXPECT_TRUE(driver().isVisible(page.enshrineButton()));
  EXPECT_FALSE(page.enshrineButton()->isSelected());

  // The sections: introduction, four related games, the entry row and ten of fifteen comments.
  kit::TableView* table = page.tableView();
  ASSERT_EQ(table->numberOfSections(), 3);
  EXPECT_EQ(table->numberOfRows(0), 1);
  EXPECT_EQ(table->numberOfRows(1), 1);
  // One entry row plus ten comments. The page still holds all fifteen received, as the next check
  // shows; the limit is on the rows, not on the data.
  EXPECT_EQ(table->numberOfRows(2), 11);
  EXPECT_EQ(page.commentArray().size(), 15u);
  auto* info = dynamic_cast<PXMGameDetailViewCell*>(table->cellForRow({0, 0}).get());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->gameLandImageIconView()->dataSource().size(), 3u);
  EXPECT_EQ(info->gameDetailLabel()->text(),
            "类型: 射击 / 太空\n安装: 需要400MB存储空间\n设备: 安卓4.4以上，3G内存\n"
            "操作: 头部瞄准，支持蓝牙手柄\n特色: 二十个关卡，Boss战与无尽模式\n"
            "攻略: 能量护盾冷却时躲到陨石后面。");
  EXPECT_TRUE(driver().containsText("简介"));
  kit::testing::writeScreenSnapshot(*window_, "game_detail_top");

  // Rows further down have to be scrolled into view, and their pictures loaded, before their texts
  // can be looked for on the screen.
  table->scrollToRow(kit::IndexPath::forRow(0, 2), kit::TableViewScrollPosition::Middle, false);
  settleLoads();
  EXPECT_TRUE(driver().containsText("相关"));
  EXPECT_TRUE(driver().containsText("深海迷城"));
  EXPECT_TRUE(driver().containsText("3.5万人也喜欢"));
  EXPECT_TRUE(driver().containsText("2310条评论"));
  kit::testing::writeScreenSnapshot(*window_, "game_detail_related");

  // Row 10 is the last of the eleven rows, thus the tenth comment.
  table->scrollToRow(kit::IndexPath::forRow(10, 2), kit::TableViewScrollPosition::Bottom, false);
  settleLoads();
  EXPECT_TRUE(driver().containsText("和朋友轮流玩，一晚上。"));
  EXPECT_FALSE(driver().containsText("蓝牙手柄连上就能用，省心。")) << "ten comments at most";
  kit::testing::writeScreenSnapshot(*window_, "game_detail_comments");
}

// The empty comment reply has to be set before the page opens, because opening is what sends the
// request.
TEST_F(GameDetailTest, AGameWithoutRatingFactsOrScreenshotsAndWithoutComments) {
  sandbox()->setReply("comment/list", sandbox::Reply::envelope(1));
  GamePage& page = open("103");
  EXPECT_EQ(page.gameNameLabel()->text(), "极速狂飙VR");
  // A missing rating is not read as zero: it gives 1.0, the same as five of five.
  EXPECT_DOUBLE_EQ(page.starView()->scorePercent(), 1.0) << "no rating shows full stars";
  auto* info = dynamic_cast<PXMGameDetailViewCell*>(page.tableView()->cellForRow({0, 0}).get());
  ASSERT_NE(info, nullptr);
  // The six headings stay even when no fact was sent; each simply ends after its colon and space.
  EXPECT_EQ(info->gameDetailLabel()->text(), "类型: \n安装: \n设备: \n操作: \n特色: \n攻略: ");
  EXPECT_TRUE(info->gameLandImageIconView()->dataSource().empty());
  EXPECT_EQ(page.tableView()->numberOfRows(2), 2) << "the entry row and the empty row";
  const double w = kit::Screen::main().bounds().width();
  kit::TableView* table = page.tableView();
  // Heights are meant for a screen 375 points wide and grow with the width: 45 at 375, and 414 *
  // 45 / 375 = 49.68 at 414.
  EXPECT_NEAR(page.detailTableViewHeightForHeaderInSection(table, 0), w * 45 / 375, 1e-9);
  EXPECT_NEAR(page.detailTableViewHeightForHeaderInSection(table, 2), w * 35 / 375, 1e-9);
  EXPECT_DOUBLE_EQ(page.detailTableViewHeightForFooterInSection(table, 2), 0.01);
}

// The related section is made flat, not removed. The table keeps three sections, so the comments
// stay at section 2 and the index paths used elsewhere hold.
TEST_F(GameDetailTest, NoRelatedGamesCollapseTheirSectionButKeepTheGap) {
  sandbox()->setReply("game/related-list-2", sandbox::Reply::envelope(1));
  GamePage& page = open("101");
  kit::TableView* table = page.tableView();
  ASSERT_EQ(table->numberOfSections(), 3);
  const double w = kit::Screen::main().bounds().width();
  EXPECT_DOUBLE_EQ(page.detailTableViewHeightForHeaderInSection(table, 1), 0.01);
  EXPECT_DOUBLE_EQ(page.detailTableViewHeightForRowAtIndexPath(table, kit::IndexPath::forRow(0, 1)),
                   0.01);
  // The introduction's footer shrinks as well, so only the footer of section 1 leaves a gap, 10
  // points at a width of 375, before the comments.
  EXPECT_DOUBLE_EQ(page.detailTableViewHeightForFooterInSection(table, 0), 0.01);
  EXPECT_NEAR(page.detailTableViewHeightForFooterInSection(table, 1), w * 10 / 375, 1e-9);
  EXPECT_FALSE(driver().containsText("相关"));
}

TEST_F(GameDetailTest, ARelatedGameOpensItsOwnPage) {
  GamePage& page = open("101");
  page.tableView()->scrollToRow(kit::IndexPath::forRow(0, 1), kit::TableViewScrollPosition::Middle,
                                false);
  settleLoads();
  // The cast gives null both for a row that has no cell now and for a cell of another class, hence
  // the scroll before it and the assertion after it.
  auto* strip = dynamic_cast<PXMLinkMoreTableViewCell*>(
      page.tableView()->cellForRow(kit::IndexPath::forRow(0, 1)).get());
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->type(), PXMLinkMoreTableViewCell::kTypeGames);
  auto item = strip->collectionView()->cellForItem(kit::IndexPath::forRow(0, 0));
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(driver().tap(item.get()));
  driver().advance(1);
  auto* next = dynamic_cast<GamePage*>(top());
  ASSERT_NE(next, nullptr);
  // Both pages are of the same class, so the cast alone would also succeed if the tap had opened
  // nothing and the first page were still on top.
  ASSERT_NE(next, &page);
  ASSERT_NE(next->gameAppModel(), nullptr);
  EXPECT_EQ(next->gameAppModel()->app_id(), "102");
  EXPECT_TRUE(next->hidesBottomBarWhenPushed());
  settleLoads();
  // The first page has already asked for 101, so the new page's request is the last one in the
  // list.
  EXPECT_EQ(paramsOf("game/detail-2").back()["app_id"], "102");
}

// Opening the address and counting the tap are two separate effects. The first tap shows both
// together, the loop then shows the count going out alone.
TEST_F(GameDetailTest, DownloadHandsTheWebAddressToTheSystemAndAlwaysCountsTheTap) {
  GamePage& page = open("101");
  ASSERT_TRUE(driver().tap(page.header()->downLoadButton()));
  settleLoads();
  ASSERT_EQ(opener_->opened.size(), 1u);
  EXPECT_EQ(opener_->opened[0], sandbox()->baseURL() + "static/download.html");
  auto stats = paramsOf("game/download/stats-2");
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0], (json{{"app_id", "101"}, {"cate_id", "2"}}));

  // Without an address, or with one that is not a web address, only the count goes out.
  for (std::optional<std::string> url :
       {std::optional<std::string>(), std::optional<std::string>("itms-apps://itunes/id1"),
        std::optional<std::string>("http://bad host/x")}) {
    SCOPED_TRACE(url.value_or("none"));
    // Read anew in each round, because the earlier taps have already added to the count.
    const size_t before = paramsOf("game/download/stats-2").size();
    // The record is changed while the page is showing, so this relies on the page reading the
    // address at the tap and not keeping the one it loaded.
    page.detailModel()->setDownload_url(url);
    ASSERT_TRUE(driver().tap(page.header()->downLoadButton()));
    settleLoads();
    // The one opening is that of the first tap; none of these three may add to it.
    EXPECT_EQ(opener_->opened.size(), 1u);
    EXPECT_EQ(paramsOf("game/download/stats-2").size(), before + 1);
  }
}

// Takes a comment the way a user would: tap the entry row, type into the bar, send. The new count
// is then checked in the record and on the screen.
TEST_F(GameDetailTest, ACommentFromTheBarCountsOneMore) {
  logIn();
  GamePage& page = open("101");
  ASSERT_EQ(page.detailModel()->comment_count(), "2310");
  auto* entry = dynamic_cast<PXMInputTableViewCell*>(
      page.tableView()->cellForRow(kit::IndexPath::forRow(0, 2)).get());
  // On a tall screen the entry row may already have a cell. Otherwise the cast gives null, and the
  // row is scrolled into view and fetched again.
  if (!entry) {
    page.tableView()->scrollToRow(kit::IndexPath::forRow(0, 2),
                                  kit::TableViewScrollPosition::Middle, false);
    settleLoads();
    entry = dynamic_cast<PXMInputTableViewCell*>(
        page.tableView()->cellForRow(kit::IndexPath::forRow(0, 2)).get());
  }
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(driver().tap(entry));
  driver().advance(0.5);
  // The tap on the row must have moved the focus to the bar's text field, since the text is put in
  // there next.
  ASSERT_TRUE(page.inputTextFiled()->isFirstResponder());
  page.inputTextFiled()->insertText("Boss战太燃了");
  ASSERT_TRUE(driver().tap(page.sendButton()));
  settleLoads();
  driver().advance(0.5);
  auto sent = paramsOf("comment/add");
  ASSERT_EQ(sent.size(), 1u);
  // Here the type goes out as the number 2, unlike the text "2" of the list request.
  EXPECT_EQ(sent[0]["type"], 2);
  EXPECT_EQ(sent[0]["item_id"], "101");
  // The count is kept as text, so adding one means turning "2310" into a number and back into
  // "2311".
  EXPECT_EQ(page.detailModel()->comment_count(), "2311");
  // The record alone would not show that the row was drawn again, so the row is brought into view
  // and its text is read too.
  page.tableView()->scrollToRow(kit::IndexPath::forRow(0, 2), kit::TableViewScrollPosition::Middle,
                                false);
  settleLoads();
  EXPECT_TRUE(driver().containsText("2311条评论"));
}

TEST_F(GameDetailTest, TheCountOpensEveryCommentOfTheGame) {
  GamePage& page = open("101");
  page.tableView()->scrollToRow(kit::IndexPath::forRow(0, 2), kit::TableViewScrollPosition::Middle,
                                false);
  settleLoads();
  ASSERT_TRUE(driver().tapText("2310条评论"));
  driver().advance(1);
  auto* all = dynamic_cast<PXMAllCommentController*>(top());
  ASSERT_NE(all, nullptr);
  // The count is handed over by the detail page as it stands in its record.
  EXPECT_EQ(all->commentCount(), "2310");
  EXPECT_TRUE(all->hidesBottomBarWhenPushed());
  settleLoads();
  EXPECT_EQ(paramsOf("comment/list").back()["item_id"], "101");
}

TEST_F(GameDetailTest, EveryFactoryTakesItsRecordsIds) {
  // A game of its own for each, so that no answer comes from the response cache.
  auto slide =
      PXMSlideShowListModel::fromJson({{"cate_id", "2"}, {"item_id", "102"}, {"title", "横幅"}});
  auto favourite =
      PXMCollectionModel::fromJson({{"cate_id", "2"}, {"item_id", "104"}, {"name", "收藏"}});
  auto word = IntputWordsModel::fromJson({{"cate_id", "2"}, {"item_id", "105"}, {"title", "搜索"}});
  struct Case {
    std::shared_ptr<GamePage> page;
    const char* id;
  };
  // A game record carries its id in app_id, the other three in item_id. Whichever factory is used,
  // that id must go out as app_id for the game and its related list, and as item_id for the
  // comments.
  const Case cases[] = {{GamePage::gameDetailControllerWithModel(game("103")), "103"},
                        {GamePage::gameDetailControllerWithSlideModel(slide), "102"},
                        {GamePage::gameDetailControllerWithCollectionModel(favourite), "104"},
                        {GamePage::gameDetailControllerWithInputWordModel(word), "105"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    open(c.page);
    for (const char* path : {"game/detail-2", "game/related-list-2"}) {
      auto sent = paramsOf(path);
      ASSERT_FALSE(sent.empty());
      // Requests pile up over the four rounds, so the last one belongs to the page just opened.
      EXPECT_EQ(sent.back()["app_id"], c.id) << path;
      EXPECT_EQ(sent.back()["cate_id"], "2") << path;
    }
    auto lists = paramsOf("comment/list");
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(lists.back()["item_id"], c.id);
    EXPECT_EQ(lists.back()["type"], "2");
    // Takes the page off again, so that each round starts from the same stack.
    navigation_->popViewControllerAnimated(false);
    driver().pump();
  }
}

// A screenshot text that is no web address is looked up as a bundle picture, and a server can
// send anything there: a zero byte once took the lookup to the images folder itself and ended
// the app. Such texts show no picture; the page shows the rest.
TEST_F(GameDetailTest, ScreenshotTextsThatNameNoPictureShowNoneAndThePageTheRest) {
  // The lengths are given because a plain literal would end at the zero byte: "\0" would become an
  // empty text and "ok\0" just "ok".
  const json screenshots = json::array(
      {std::string("\0", 1), std::string("ok\0", 3), "/", "..", "../x", "", "/etc/hostname"});
  sandbox()->setReply("game/detail-2",
                      sandbox::Reply::envelope(1, json::array({{{"app_id", "101"},
                                                                {"cate_id", "2"},
                                                                {"name", "星际猎手VR"},
                                                                {"img_urls", screenshots}}})));
  GamePage& page = open("101");
  EXPECT_EQ(page.gameNameLabel()->text(), "星际猎手VR");
  auto* info = dynamic_cast<PXMGameDetailViewCell*>(page.tableView()->cellForRow({0, 0}).get());
  ASSERT_NE(info, nullptr);
  BDWInfinityView& carousel = *info->gameLandImageIconView();
  // Texts without a picture are not filtered out: all seven keep their page in the carousel.
  ASSERT_EQ(carousel.dataSource().size(), screenshots.size());
  // Every page of the carousel comes round: none has a picture.
  for (size_t i = 0; i < screenshots.size(); ++i) {
    // The carousel shows its pages through three image views, left, current and right. Looking at
    // all three in each round also covers the neighbours waiting beside the visible page.
    SCOPED_TRACE(i);
    for (kit::ImageView* view :
         {carousel.leftImageView(), carousel.currentImageView(), carousel.rightImageView()})
      EXPECT_EQ(view->image(), nullptr);
    // Gives the carousel time to turn and the lookup of the next pictures time to finish before
    // the following look.
    driver().advance(10);
    settleLoads();
  }
  EXPECT_TRUE(driver().containsText("星际猎手VR"));
}

}  // namespace
