// What the video detail page does when used, beyond what it shares with the other detail pages
// (DetailPagesSharedTest): a download the queue refuses, and the comment count after a comment.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "account/PXMLogAndRegViewController.h"
#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/RQCache.h"
#include "app/controls/ImageAndTitleButton.h"
#include "catalogue/PXMVideoDetailHeader.h"
#include "community/PXMAllCommentController.h"
#include "community/PXMInputTableViewCell.h"
#include "downloads/BDWDownloadOperation.h"
#include "records/PXMMovieDetailModel.h"
#include "records/RQDownloadModel.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/ui/Button.h"
#include "kit/ui/TextField.h"
#include "player/PXMVideoPlayViewController.h"
#include "records/PXMMovieDetailModel.h"
#include "records/RQDownloadModel.h"
#include "tests/catalogue/VideoDetailTestSupport.h"

namespace {

using namespace detail_test;
using Page = PXMVideoDetailController;

class VideoDetailActionsTest : public VideoDetailTest {
 protected:
  // Waits for what is on its way to the sandbox and for its answers.
  void settleRequests() {
    for (int i = 0; i < 3; ++i) {
      kit::testing::httpBarrier();
      driver().pump();
    }
  }
  static VAZOdurovurez& downloader() { return VAZOdurovurez::shareDownloader(); }
};

TEST_F(VideoDetailActionsTest, ADownloadTheQueueDoesNotTakeKeepsTheButton) {
  Page& page = open("12");
  kit::Button* button = page.downloadBtn();
  // A record without a name gives the queue nothing to name its task by.
  page.setDownloadModel(RQDownloadModel::downloadModelWithDownload_url(
      std::string("http://127.0.0.1/none.mp4"), std::nullopt, 0, std::nullopt, "12", "1", 6));
  page.startDownload(button);
  EXPECT_EQ(toast(page_ ? page_->view().get() : nullptr), "添加下载失败");
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(downloader().operationWithName(""), nullptr);
}

TEST_F(VideoDetailActionsTest, ACommentFromTheBarCountsOneMoreAndReloadsOnlyTheComments) {
  logIn();
  Page& page = open("12");
  ASSERT_EQ(page.detailModel()->comment_count(), "326");
  sandbox()->setReply("comment/list", sandbox::Reply::envelope(1, comments(4)));
  kit::TableViewCell* summary = page.tableView()->cellForRow(kit::IndexPath::forRow(0, 0)).get();
  ASSERT_NE(summary, nullptr);

  // A tap on the entry row's field (on screen at the top of the page) raises the keyboard and
  // the comment bar takes over.
  auto* entry = dynamic_cast<PXMInputTableViewCell*>(
      page.tableView()->cellForRow(kit::IndexPath::forRow(0, 2)).get());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->commentCount(), "326");
  ASSERT_TRUE(driver().tap(entry));
  driver().advance(0.5);
  ASSERT_TRUE(page.inputTextFiled()->isFirstResponder());
  page.inputTextFiled()->insertText("云海那段太震撼了");
  ASSERT_TRUE(driver().tap(page.sendButton()));
  settleRequests();
  driver().advance(0.5);
  auto sent = paramsOf("comment/add");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["type"], 1);
  EXPECT_EQ(sent[0]["item_id"], "12");
  EXPECT_EQ(page.detailModel()->comment_count(), "327");
  EXPECT_EQ(page.tableView()->numberOfRows(2), 5);
  EXPECT_EQ(page.tableView()->cellForRow(kit::IndexPath::forRow(0, 0)).get(), summary)
      << "the summary row was not reloaded";
  page.tableView()->scrollToRow(kit::IndexPath::forRow(0, 2), kit::TableViewScrollPosition::Top,
                                false);
  driver().pump();
  EXPECT_TRUE(driver().containsText("327条评论"));
}

TEST_F(VideoDetailActionsTest, TheCountOpensEveryCommentAndACommentThereReloadsThisPage) {
  Page& page = open("12");
  ASSERT_TRUE(driver().tapText("326条评论"));  // on screen at the top of the page
  driver().advance(1);
  auto* all = topAs<PXMAllCommentController>(*navigation_);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->movieDetailModel(), page.detailModel());
  EXPECT_EQ(all->commentCount(), "326");
  EXPECT_TRUE(all->hidesBottomBarWhenPushed());
  settleRequests();

  // A comment sent there: this page asks for its first page of comments again.
  const size_t before = requestsOf("comment/list").size();
  sandbox()->setReply("comment/list", sandbox::Reply::envelope(1, comments(2)));
  auto reload = all->commentBlock();
  ASSERT_TRUE(reload);
  reload();
  settleRequests();
  auto lists = paramsOf("comment/list");
  ASSERT_EQ(lists.size(), before + 1);
  EXPECT_EQ(lists.back()["item_id"], "12");
  EXPECT_EQ(lists.back()["page"], 1);
  EXPECT_EQ(page.commentModels().size(), 2u);
  EXPECT_EQ(page.tableView()->numberOfRows(2), 3);
  EXPECT_EQ(page.detailModel()->comment_count(), "326") << "not a comment of this page's bar";
}

TEST_F(VideoDetailActionsTest, ACountInTenThousandsStaysAfterAComment) {
  logIn();
  Page& page = open("16");
  ASSERT_EQ(page.detailModel()->comment_count(), "1.2万");
  page.setUpdateComment(true);
  page.reloadComments();
  settleRequests();
  EXPECT_EQ(page.detailModel()->comment_count(), "1.2万");
}

}  // namespace
