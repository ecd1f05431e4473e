// The hot-article list against the sandbox: its rows, the article page a row opens, paging with
// the footer until the server has no more, the top edge it cannot be pulled past, and a first
// page that fails or comes back empty.

#include "community/PXMHotspotController.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

#include "api/transport/PXMSecurityTools.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "community/PXMChoseDeviceDetailController.h"
#include "community/PXMHotspotCell.h"
#include "kit/render/Image.h"
#include "kit/render/Text.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "records/PXMChoseDeviceModel.h"
#include "tests/community/CommunityScreenSupport.h"
#include "tools/api-sandbox/ApiSandbox.h"

namespace {

using community_test::CommunityScreenTest;
using List = PXMHotspotController;

class HotListTest : public CommunityScreenTest {
 protected:
  std::shared_ptr<List> open() {
    list_ = std::make_shared<List>();
    push(list_);
    EXPECT_TRUE(waitForRequests("reviews/list", ++requests_));
    settleTransition();
    return list_;
  }
  std::vector<PXMHotspotCell*> rows() {
    std::vector<PXMHotspotCell*> cells;
    for (auto& cell : list_->tableView()->visibleCells())
      if (auto* row = dynamic_cast<PXMHotspotCell*>(cell.get())) cells.push_back(row);
    return cells;
  }

  void expectNoNetworkViewAndRetry(sandbox::Reply firstReply);

  std::shared_ptr<List> list_;
  size_t requests_ = 0;
};

// Ten rows with picture, coloured tag, update time and "人评论"; the next page is 2.
TEST_F(HotListTest, ShowsTheFirstPageOfArticles) {
  open();
  const nlohmann::json keys = requestsOf("reviews/list")[0].params.value_or(nlohmann::json());
  EXPECT_EQ(keys["cate_id"], "5");
  EXPECT_EQ(keys["page"], 1);
  EXPECT_EQ(list_->nomarlArticalModels().size(), 10u);
  EXPECT_EQ(list_->pageIndex(), 2);
  EXPECT_EQ(list_->tableView()->contentInset().top, List::kTopInset);
  EXPECT_EQ(list_->tableView()->contentInset().bottom, List::kBottomInset);
  EXPECT_EQ(list_->tableView()->contentOffset().y, -List::kTopInset);
  EXPECT_FALSE(noNetworkShown(*list_));
  EXPECT_TRUE(driver().containsText("VR眼镜怎么选？五款热门头显横评"));
  EXPECT_TRUE(driver().containsText("1.2万人评论"));
  EXPECT_TRUE(driver().containsText("评测"));
  auto placeholder = kit::Image::named(PXMHotspotCell::kPlaceholderImageName);
  ASSERT_TRUE(driver().runUntil(
      [&] {
        auto cells = rows();
        if (cells.size() < 4) return false;
        for (auto* cell : cells)
          if (!cell->iconImage()->image() || cell->iconImage()->image() == placeholder)
            return false;
        return true;
      },
      10));
  driver().advance(0.5);
  kit::testing::writeScreenSnapshot(*window_, "hot-list");
}

// A 100 kB headline without a break opportunity: the list settles with it in its two lines,
// laying out what they can show rather than the whole text at every pass.
TEST_F(HotListTest, AHundredKilobyteHeadlineSettlesInItsTwoLines) {
  std::string title;
  while (title.size() < 100'000) title += "VR0mH1lxQ2";
  nlohmann::json page = sandbox()->envelopeFor("reviews/list", {{"cate_id", "5"}, {"page", 1}});
  ASSERT_TRUE(page["content"].is_array() && !page["content"].empty());
  page["content"][0]["title"] = title;
  sandbox()->script("reviews/list",
                    {sandbox::Reply::envelope(1, page["content"], page.value("status_desc", ""))});
  const uint64_t before = kit::shapedCharacterCount();
  open();
  ASSERT_FALSE(rows().empty());
  kit::Label* headline = rows()[0]->detailContain();
  EXPECT_EQ(headline->text(), title);
  EXPECT_EQ(headline->numberOfLines(), 2);
  driver().advance(0.5);
  // The whole screen, every pass, shapes less than the headline alone.
  EXPECT_LT(kit::shapedCharacterCount() - before, title.size());
  EXPECT_TRUE(driver().containsText("晕动症自救指南：第一次戴VR不再头晕"));
}

// A server that cuts an emoji in half at the end of one title and writes one count beyond any
// number still gives a page of rows: the broken character shows as U+FFFD and the count reads
// as missing, and nothing else of the reply is lost.
TEST_F(HotListTest, AReplyWithATitleCutInAnEmojiStillShowsEveryRow) {
  nlohmann::json page = sandbox()->envelopeFor("reviews/list", {{"cate_id", "5"}, {"page", 1}});
  ASSERT_TRUE(page["content"].is_array() && page["content"].size() == 10u);
  page["content"][0]["title"] = "@title@";
  page["content"][1]["comment_count"] = "@count@";
  std::string text = page.dump();
  for (auto [marker, written] : {std::pair{"\"@title@\"", R"("VR眼镜怎么选\ud83d")"},
                                 std::pair{"\"@count@\"", "1E400"}}) {
    const size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen(marker), written);
  }
  sandbox()->script("reviews/list", {sandbox::Reply::raw(PXMSecurityTools::encryptWithText(text))});
  open();
  EXPECT_FALSE(noNetworkShown(*list_));
  ASSERT_EQ(list_->nomarlArticalModels().size(), 10u);
  EXPECT_EQ(list_->nomarlArticalModels()[0]->title(), "VR眼镜怎么选\xEF\xBF\xBD");
  EXPECT_EQ(list_->nomarlArticalModels()[1]->comment_count(),
            PXMChoseDeviceModel::fromJson(nlohmann::json::object())->comment_count());
  EXPECT_TRUE(driver().containsText("VR眼镜怎么选\xEF\xBF\xBD"));
  EXPECT_TRUE(driver().containsText("晕动症自救指南：第一次戴VR不再头晕"));
}

// A row opens the article page for its own record.
TEST_F(HotListTest, RowPushesTheArticlePageForItsRecord) {
  open();
  ASSERT_GE(rows().size(), 2u);
  ASSERT_TRUE(driver().tap(rows()[1]));
  settleTransition();
  auto* page = topAs<PXMChoseDeviceDetailController>(*first_->navigationController());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->model(), list_->nomarlArticalModels()[1]);
  EXPECT_EQ(page->comment_count(), "25");
  EXPECT_TRUE(page->hidesBottomBarWhenPushed());
}

// The footer loads page 2 and appends it; page 3 answers status 31 and the footer then says
// "啊,没啦!" for good.
TEST_F(HotListTest, FooterLoadsTheNextPagesUntilTheServerHasNoMore) {
  open();
  pullFooter(*list_->tableView());
  ASSERT_TRUE(waitForRequests("reviews/list", 2));
  driver().advance(0.5);
  EXPECT_EQ(requestsOf("reviews/list")[1].params->value("page", 0), 2);
  EXPECT_EQ(list_->nomarlArticalModels().size(), 20u);
  EXPECT_EQ(list_->pageIndex(), 3);

  pullFooter(*list_->tableView());
  ASSERT_TRUE(waitForRequests("reviews/list", 3));
  driver().advance(0.5);
  EXPECT_EQ(requestsOf("reviews/list")[2].params->value("page", 0), 3);
  EXPECT_EQ(list_->nomarlArticalModels().size(), 20u);
  auto* footer = dynamic_cast<PXMRefreshFooter*>(list_->tableView()->refreshFooter().get());
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(footer->state(), kit::RefreshState::NoMoreData);
  EXPECT_EQ(footer->textTipLabel()->text(), PXMRefreshFooter::kNoMoreDataText);
  EXPECT_TRUE(driver().containsText("啊,没啦!"));
  pullFooter(*list_->tableView());
  driver().advance(0.5);
  EXPECT_TRUE(kit::testing::httpBarrier());
  EXPECT_EQ(requestsOf("reviews/list").size(), 3u) << "nothing more is asked for";
}

// Dragging the list down holds it at its top edge (-104) while the finger moves.
TEST_F(HotListTest, PullingDownHoldsAtTheTopEdge) {
  open();
  kit::TableView* table = list_->tableView();
  double lowest = 0;
  driver().touch(1, kit::TouchPhase::Began, {187, 200});
  for (int step = 1; step <= 12; ++step) {
    driver().touch(1, kit::TouchPhase::Moved, {187, 200.0 + step * 25});
    driver().advance(0.02);
    lowest = std::min(lowest, table->contentOffset().y);
  }
  driver().touch(1, kit::TouchPhase::Ended, {187, 500});
  driver().advance(1);
  EXPECT_GE(lowest, -List::kTopInset);
  EXPECT_EQ(table->contentOffset().y, -List::kTopInset);
}

// A dropped or empty first page shows the no-network view; its retry loads page 1 again. (One
// test each: the first page that the retry loads stays in the response cache.)
void HotListTest::expectNoNetworkViewAndRetry(sandbox::Reply firstReply) {
  sandbox()->script("reviews/list", {std::move(firstReply)});
  open();
  EXPECT_TRUE(noNetworkShown(*list_));
  EXPECT_TRUE(list_->nomarlArticalModels().empty());
  EXPECT_EQ(list_->pageIndex(), 1);
  kit::testing::writeScreenSnapshot(*window_, "hot-list-no-network");
  ASSERT_TRUE(tapRetry(*list_));
  ASSERT_TRUE(waitForRequests("reviews/list", ++requests_));
  settleTransition();
  EXPECT_EQ(requestsOf("reviews/list").back().params->value("page", 0), 1);
  EXPECT_EQ(list_->nomarlArticalModels().size(), 10u);
  EXPECT_EQ(list_->pageIndex(), 2);
  EXPECT_FALSE(noNetworkShown(*list_));
}

TEST_F(HotListTest, DroppedFirstPageShowsTheNoNetworkView) {
  expectNoNetworkViewAndRetry(sandbox::Reply::drop());
}

TEST_F(HotListTest, EmptyFirstPageShowsTheNoNetworkView) {
  expectNoNetworkViewAndRetry(sandbox::Reply::envelope(31));
}

}  // namespace
