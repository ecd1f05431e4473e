// The comment section of the pages headed by a web view (PXMWebHeadedController): the entry row
// first, then up to ten comments or the empty row; the page's comment rows draw the entry and
// comment rows, and the entry row's editing is the comment bar's state. The rows here are plain
// stand-ins that keep what the base gave them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMBaseViewController.h"
#include "app/base/PXMEmptyTableViewCell.h"
#include "app/base/PXMWebHeadedController.h"
#include "app/controls/PXMDetailSectionHeaderView.h"
#include "kit/ui/NavigationController.h"
#include "kit/web/WebView.h"
#include "records/PXMCommentModel.h"
#include "tests/app/base/CommentRowsProbe.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using test_support::ProbeCommentRow;
using test_support::ProbeInputRow;

// A web-headed page with the comment section alone and a web view that loads nothing.
class ProbeWebPage : public PXMWebHeadedController {
 public:
  kit::TableView* tableView() override {
    if (!table_) {
      table_ = kit::make<kit::TableView>(kit::Rect{0, kTableTop, 375, 600},
                                         kit::TableViewStyle::Plain);
      table_->setDataSource(this);
      table_->setDelegate(this);
      view()->addSubview(table_);
    }
    return table_.get();
  }
  std::shared_ptr<kit::View> headView() override {
    if (!head_) {
      head_ = kit::make<kit::View>(kit::Rect{0, 0, 375, 10});
      head_->addSubview(web_);
    }
    return head_;
  }
  kit::WebView* headWebView() override { return web_.get(); }
  std::string commentCount() const override { return count; }
  void openAllComments() override { ++allCommentsOpened; }
  const PXMCommentRows& commentRows() const override { return rows; }

  int numberOfSections(kit::TableView*) override { return 1; }
  int numberOfRows(kit::TableView*, int) override { return commentRowCount(); }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                 kit::IndexPath indexPath) override {
    return commentCell(table, indexPath);
  }
  double heightForRow(kit::TableView*, kit::IndexPath indexPath) override {
    return commentRowHeight(indexPath);
  }

  void showComments(std::vector<std::shared_ptr<PXMCommentModel>> comments) {
    commentArrayM_ = std::move(comments);
    tableView()->reloadData();
  }

  test_support::ProbeCommentRows rows;
  std::string count = "326";
  int allCommentsOpened = 0;

 private:
  std::shared_ptr<kit::WebView> web_ = kit::make<kit::WebView>(kit::Rect{0, 0, 375, 10});
  std::shared_ptr<kit::View> head_;
  std::shared_ptr<kit::TableView> table_;
};

std::vector<std::shared_ptr<PXMCommentModel>> someComments(int n) {
  std::vector<std::shared_ptr<PXMCommentModel>> comments;
  for (int i = 0; i < n; ++i) comments.push_back(std::make_shared<PXMCommentModel>());
  return comments;
}

class PXMWebHeadedControllerTest : public test_support::FeatureScreenTest {
 protected:
  void TearDown() override {
    closeScreens();
    page_.reset();
    FeatureScreenTest::TearDown();
  }

  ProbeWebPage& open() {
    page_ = kit::make<ProbeWebPage>();
    auto navigation =
        std::make_shared<PXMBaseNavigationController>(std::make_shared<PXMBaseViewController>());
    show(navigation);
    navigation->pushViewController(page_, false);
    driver().pump();
    return *page_;
  }
  std::shared_ptr<kit::TableViewCell> row(int index) {
    return page_->tableView()->cellForRow(kit::IndexPath::forRow(index, 0));
  }

  std::shared_ptr<ProbeWebPage> page_;
};

TEST_F(PXMWebHeadedControllerTest, TheEntryRowThenTheFirstTenCommentsOrTheEmptyRow) {
  struct Case {
    int comments;
    int rows;
  };
  const Case cases[] = {{0, 2}, {1, 2}, {3, 4}, {10, 11}, {12, 11}};
  ProbeWebPage& page = open();
  kit::TableView& table = *page.tableView();
  table.setFrame({0, PXMWebHeadedController::kTableTop, 375, 5000});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comments);
    const auto comments = someComments(c.comments);
    page.showComments(comments);
    table.layoutIfNeeded();
    ASSERT_EQ(table.numberOfRows(0), c.rows);

    auto entry = std::dynamic_pointer_cast<ProbeInputRow>(row(0));
    ASSERT_NE(entry, nullptr) << "the page's entry row";
    EXPECT_EQ(entry->count, "326");
    EXPECT_EQ(page.commentRowHeight(kit::IndexPath::forRow(0, 0)),
              PXMWebHeadedController::kInputRowHeight);
    if (comments.empty()) {
      EXPECT_NE(std::dynamic_pointer_cast<PXMEmptyTableViewCell>(row(1)), nullptr);
      EXPECT_EQ(page.commentRowHeight(kit::IndexPath::forRow(1, 0)),
                PXMWebHeadedController::kEmptyRowHeight);
      continue;
    }
    for (int i = 1; i < c.rows; ++i) {
      auto comment = std::dynamic_pointer_cast<ProbeCommentRow>(row(i));
      ASSERT_NE(comment, nullptr) << "row " << i;
      EXPECT_EQ(comment->comment, comments[size_t(i - 1)]) << "row " << i;
    }
  }
}

TEST_F(PXMWebHeadedControllerTest, TheEntryRowsEditingIsTheCommentBarsState) {
  ProbeWebPage& page = open();
  page.showComments(someComments(2));
  page.tableView()->layoutIfNeeded();
  auto entry = std::dynamic_pointer_cast<ProbeInputRow>(row(0));
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->editing);
  EXPECT_FALSE(page.isCommentting());
  entry->editing(true);
  EXPECT_TRUE(page.isCommentting());
  entry->editing(false);
  EXPECT_FALSE(page.isCommentting());

  // A report after the page has gone changes nothing.
  PXMCommentRows::EditingChange editing = entry->editing;
  entry.reset();
  closeScreens();
  std::weak_ptr<ProbeWebPage> gone = page_;
  page_.reset();
  ASSERT_TRUE(gone.expired());
  editing(true);
}

TEST_F(PXMWebHeadedControllerTest, TheHeaderShowsTheCountAndOpensEveryComment) {
  ProbeWebPage& page = open();
  auto header =
      std::dynamic_pointer_cast<PXMDetailSectionHeaderView>(page.commentHeader(page.tableView()));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->commentCount(), std::optional<std::string>("326"));
  header->commentBtnClick();
  EXPECT_EQ(page.allCommentsOpened, 1);
}

}  // namespace

// How a load ended decides what the page shows: one its owner replaced (the next load asked,
// the back button) or stopped (leaving the screen) shows nothing of its end, the page shown
// staying while the next load goes on; any other ends the loading state and the bar, in the page
// (a finish, also one the page stopped itself, and a failure that left the page shown before as it
// was, its bar's buttons too: a tapped link's says in a toast that it cannot be opened) or in the
// no-network view (a failure with no page).
TEST_F(PXMWebHeadedControllerTest, HowALoadEndedDecidesBetweenThePageAndTheNoNetworkView) {
  using Cause = kit::WebLoadEnd::Cause;
  const kit::Error cancelled{"WebKitNetworkError", 302, "Load request cancelled", {}};
  const kit::Error refusedConnection{"GIOErrorQuark", 39, "Could not connect: Connection refused", {}};
  const auto kept = [](kit::WebLoadEnd end, bool byUser) {
    end.pageKept = true;
    end.byUser = byUser;
    return end;
  };
  struct Case {
    kit::WebLoadEnd end;
    bool loadingEnds;
    bool noNetwork;
    const char* toast = "";
  };
  const std::vector<Case> cases{
      {kit::WebLoadEnd::failed(Cause::NextAsk, cancelled), false, false},
      {kit::WebLoadEnd::failed(Cause::Stopped, cancelled), false, false},
      {kit::WebLoadEnd::inPage(Cause::Finished), true, false},
      {kit::WebLoadEnd::inPage(Cause::PageStopped), true, false},
      {kit::WebLoadEnd::inPage(Cause::TimedOut), true, false},
      {kit::WebLoadEnd::failed(
           Cause::PageStopped,
           {kit::WebView::kErrorDomain, kit::WebView::kErrorStoppedByPage, "stopped", {}}),
       true, true},
      {kit::WebLoadEnd::failed(
           Cause::TimedOut,
           {kit::WebView::kErrorDomain, kit::WebView::kErrorTimedOut, "timed out", {}}),
       true, true},
      {kit::WebLoadEnd::failed(
           Cause::Engine,
           {kit::WebView::kErrorDomain, kit::WebView::kErrorPageEnded, "page ended", {}}),
       true, true},
      {kit::WebLoadEnd::failed(Cause::Engine, {"WebKitNetworkError", 399, "failed", {}}), true,
       true},
      {kept(kit::WebLoadEnd::failed(Cause::Engine, refusedConnection), true), true, false,
       "无法打开此链接"},
      {kept(kit::WebLoadEnd::failed(Cause::Engine, refusedConnection), false), true, false},
      {kept(kit::WebLoadEnd::failed(
                Cause::TimedOut, {kit::WebView::kErrorDomain, kit::WebView::kErrorTimedOut, "timed out", {}}),
            true),
       true, false, "无法打开此链接"},
      {kept(kit::WebLoadEnd::failed(Cause::Engine, {kit::WebView::kErrorDomain,
                                                    kit::WebView::kErrorRedirectRefused, "refused", {}}),
            true),
       true, false},
      {kept(kit::WebLoadEnd::inPage(Cause::Finished), true), true, false},
      // A tapped link whose answer had nothing to show (an empty answer, a file): the page stays,
      // and the toast says so.
      {[&] {
         kit::WebLoadEnd end = kept(kit::WebLoadEnd::inPage(Cause::Finished), true);
         end.nothingToShow = true;
         return end;
       }(),
       true, false, "无法打开此链接"},
      {[&] {
         kit::WebLoadEnd end = kept(kit::WebLoadEnd::inPage(Cause::Finished), false);
         end.nothingToShow = true;
         return end;
       }(),
       true, false},
      // A tapped link of a scheme the app cannot open.
      {kept(kit::WebLoadEnd::failed(Cause::Engine, {kit::WebView::kErrorDomain,
                                                    kit::WebView::kErrorUnsupportedScheme, "foo:", {}}),
            true),
       true, false, "无法打开此链接"},
      // A first load whose answer was empty: the no-network view and its retry.
      {kit::WebLoadEnd::failed(Cause::Engine,
                               {kit::WebView::kErrorDomain, kit::WebView::kErrorEmptyAnswer, "empty", {}}),
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kit::toString(c.end.cause)) + (c.end.finished ? " finished" : " failed") +
                 (c.end.pageKept ? ", kept" : "") + (c.end.byUser ? ", by user" : "") + " " + c.end.error.message);
    ProbeWebPage& page = open();
    page.didStartLoad(page.headWebView());
    ASSERT_NE(page.progressTimer(), nullptr);
    page.didEndLoad(page.headWebView(), c.end);
    driver().pump();
    EXPECT_EQ(page.progressTimer() == nullptr, c.loadingEnds);
    EXPECT_EQ(noNetworkShown(page), c.noNetwork);
    EXPECT_EQ(page.canConfigNavItem(), !c.noNetwork) << "the bar's buttons stay with the page";
    EXPECT_EQ(toast(), c.toast);
    closeScreens();
    driver().advance(2);
  }
}

// A page that came of a load (a link loaded in place, back, the page's own move) is shown from its
// top, wherever the list was scrolled on the page before; a load that kept the page shown before
// (it failed, or brought nothing to show) or that the screen replaced leaves the list where it is.
TEST_F(PXMWebHeadedControllerTest, APageLoadedInPlaceStartsAtItsTop) {
  using Cause = kit::WebLoadEnd::Cause;
  const auto kept = [](kit::WebLoadEnd end) {
    end.pageKept = true;
    end.byUser = true;
    return end;
  };
  struct Case {
    const char* name;
    kit::WebLoadEnd end;
    bool atTop;
  };
  kit::WebLoadEnd nothing = kept(kit::WebLoadEnd::inPage(Cause::Finished));
  nothing.nothingToShow = true;
  const Case cases[] = {
      {"a new page", kit::WebLoadEnd::inPage(Cause::Finished), true},
      {"a new page the page stopped itself", kit::WebLoadEnd::inPage(Cause::PageStopped), true},
      {"nothing to show: the page stays", nothing, false},
      {"failed: the page stays", kept(kit::WebLoadEnd::failed(Cause::Engine, {"GIOErrorQuark", 39, "refused", {}})),
       false},
      {"replaced by the next", kit::WebLoadEnd::failed(Cause::NextAsk, {"WebKitNetworkError", 302, "cancelled", {}}),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeWebPage& page = open();
    page.setHeadHeight(3000);
    kit::TableView* table = page.tableView();
    table->setContentOffset({0, 400}, false);
    driver().pump();
    page.didStartLoad(page.headWebView());
    page.didEndLoad(page.headWebView(), c.end);
    driver().pump();
    EXPECT_EQ(table->contentOffset().y, c.atTop ? -table->contentInset().top : 400);
    closeScreens();
    driver().advance(2);
  }
}
