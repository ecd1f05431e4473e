// The followed topics against the sandbox: the list page by page (pictured), where a row leads
// by its kind and template, the logged-out and empty states with their buttons, a failed first
// page, and the quiet reload on coming back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/feedback/RQEmptyView.h"
#include "session/PXMUserAccount.h"
#include "session/PXMUserAccountViewModel.h"
#include "catalogue/RQHandPickViewController.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Label.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/TableView.h"
#include "records/RQTopicBrandModel.h"
#include "tests/topics/TopicPagesTestSupport.h"
#include "topics/RQAttentionViewCell.h"
#include "topics/RQBrandTemplateTwoViewController.h"
#include "topics/RQMyAttentionViewController.h"
#include "topics/RQTopicCustomViewController.h"

namespace {

using namespace topic_test;
using AttentionPage = RQMyAttentionViewController;

// Fixture for the followed topics. Whether the test logs in before openPage() decides what comes
// up: the list, or the invitation to log in.
class MyAttentionTest : public TopicPagesTest {
 protected:
  AttentionPage& openPage() {
    // The page is made from its name, so the test also covers that the name leads to this class.
    // The EXPECT only records a failure, as ASSERT cannot be used in a function that returns a
    // value.
    page_ = madeAs<AttentionPage>("RQMyAttentionViewController");
    EXPECT_NE(page_, nullptr);
    open(page_);
    waitForLoad(*page_);
    return *page_;
  }
  // Gives null when the table has no cell for the row or it is of another class, so tests check it
  // before use and scroll to rows further down.
  RQAttentionViewCell* row(int index) {
    return dynamic_cast<RQAttentionViewCell*>(
        page_->tableView()->cellForRow(kit::IndexPath::forRow(index, 0)).get());
  }
  // All three have to hold: the empty view is visible, the table is hidden, and the view shows the
  // wanted kind. Checking the kind alone would pass for an empty view that is set up but hidden.
  bool emptyShown(int64_t type) {
    return !page_->emptyView()->isHidden() && page_->tableView()->isHidden() &&
           page_->emptyView()->emptyType() == type;
  }

  std::shared_ptr<AttentionPage> page_;
};

TEST_F(MyAttentionTest, TheFollowedTopicsPageByPageAndWhereEachRowLeads) {
  // The login has to come before the page opens; otherwise it shows its logged-out state and sends
  // no request.
  logIn();
  AttentionPage& page = openPage();
  ASSERT_FALSE(noNetworkShown(page));
  EXPECT_EQ(page.title(), "我的关注");
  ASSERT_EQ(page.tableView()->numberOfRows(0), 2);
  ASSERT_NE(row(0), nullptr);
  EXPECT_EQ(row(0)->titleLabel()->text(), "星际VR");
  EXPECT_EQ(row(0)->videoCountLabel()->text(), "36部");
  EXPECT_EQ(row(0)->descriptlabel()->text(), "专注轻量化头显，陪你看遍世界。");
  EXPECT_NEAR(row(0)->frame().height(), 105, 1e-9);
  EXPECT_NEAR(row(0)->line()->frame().height(), 0.5, 1e-9);
  kit::testing::writeScreenSnapshot(*window_, "followed_topics");

  pullFooter(*page.tableView());
  // Two rows from each of the first two pages; the next pull asks for page 3, gets nothing and
  // ends the list.
  ASSERT_EQ(page.tableView()->numberOfRows(0), 4);
  // An empty topic_name shows the brand's name.
  EXPECT_EQ(row(2)->titleLabel()->text(), "极光影像");
  pullFooter(*page.tableView());
  EXPECT_EQ(page.tableView()->refreshFooter()->state(), kit::RefreshState::NoMoreData);
  auto pages = paramsOf("member/followed_topics");
  ASSERT_GE(pages.size(), 3u);
  EXPECT_EQ(pages[1]["page"], 2);
  EXPECT_EQ(pages[2]["page"], 3);

  // All four kinds on one page for the taps (coming back reloads the first page).
  json all = json::array();
  // The replies are rebuilt from the records just loaded, with an absent field written as an empty
  // string. All four rows then fit on page 1, so they are still there after each return to the
  // list.
  for (const auto& row : page.attentArray()) {
    all.push_back({{"topic_id", row->topic_id().value_or("")},
                   {"topic_name", row->topic_name().value_or("")},
                   {"brand_name", row->brand_name().value_or("")},
                   {"template_type", row->template_type().value_or("")},
                   {"type", row->type()}});
  }
  // Unlike a scripted reply, which serves one request, this one stays in force for the reload
  // below and for the one after each row.
  sandbox()->setReply("member/followed_topics", sandbox::Reply::envelope(1, all));
  page.loadData();
  settleLoads(0.5);
  ASSERT_EQ(page.tableView()->numberOfRows(0), 4);
  // A first page with rows pages on after the end was reached.
  EXPECT_EQ(page.tableView()->refreshFooter()->state(), kit::RefreshState::Idle);

  // Template "1" opens template one, "2" and "" template two, a custom topic its page.
  struct Case {
    int row;
    const char* opens;
    int64_t brandType;
  };
  // The brand type is compared only for rows that open a custom page; the 0 in the "two" rows is a
  // filler. For those rows the topic id is compared instead.
  const Case cases[] = {{0, "one", 1}, {1, "custom", 5}, {2, "two", 0}, {3, "two", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    page.tableView()->scrollToRow(kit::IndexPath::forRow(c.row, 0),
                                  kit::TableViewScrollPosition::Middle, false);
    settleLoads(0.5);
    ASSERT_NE(row(c.row), nullptr);
    // A real tap on the row, so the table's selection is covered too; the row has to be on screen
    // for it, hence the scroll.
    ASSERT_TRUE(driver().tap(row(c.row)));
    // Waits a little longer than the push animation, so that the new page is on top when it is
    // looked up.
    driver().advance(kit::NavigationController::kTransitionDuration + 0.1);
    // The text is wrapped in a std::string so that characters are compared and not pointers.
    if (std::string(c.opens) == "two") {
      auto* two = top<RQBrandTemplateTwoViewController>();
      ASSERT_NE(two, nullptr);
      EXPECT_EQ(two->brandModel()->topic_id(), page.attentArray()[size_t(c.row)]->topic_id());
    } else {
      auto* custom = top<RQTopicCustomViewController>();
      ASSERT_NE(custom, nullptr);
      EXPECT_EQ(custom->brandType(), c.brandType);
    }
    settleLoads(0.5);
    // Coming back reloads the first page without the shade.
    const size_t before = paramsOf("member/followed_topics").size();
    popTo(page_.get());
    // Checked before the reload has settled, while a shade would still be up if the page had shown
    // one.
    EXPECT_FALSE(shadeShown(page));
    settleLoads(0.5);
    EXPECT_EQ(paramsOf("member/followed_topics").size(), before + 1);
    EXPECT_EQ(paramsOf("member/followed_topics").back()["page"], 1);
  }
}

// The title is topic_name; the brand's name stands in for an empty or absent one.
TEST_F(MyAttentionTest, ARowWithoutATopicNameShowsItsBrandName) {
  struct Case {
    json record;
    const char* title;
  };
  const Case cases[] = {
      {{{"topic_name", "跟着VR去旅行"}, {"brand_name", "星际VR"}}, "跟着VR去旅行"},
      {{{"topic_name", ""}, {"brand_name", "极光影像"}}, "极光影像"},
      {{{"brand_name", "海底两万里"}}, "海底两万里"},
      {json::object(), ""},
  };
  // One cell serves all the cases, as it would when the table reuses it. The last record has
  // neither name, so its title must be cleared and not keep the one before it.
  auto cell = RQAttentionViewCell::loadFromNib(RQAttentionViewCell::identifier());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.dump());
    cell->setTopicModel(RQTopicBrandModel::fromJson(c.record));
    EXPECT_EQ(cell->titleLabel()->text(), c.title);
  }
}

TEST_F(MyAttentionTest, LoggedOutTheLoginButtonLogsInAndLoadsWithoutARequestBefore) {
  // No login beforehand: the page must settle in its logged-out state and send nothing.
  AttentionPage& page = openPage();
  EXPECT_TRUE(emptyShown(RQEmptyView::kTypeNotLogin));
  EXPECT_TRUE(driver().containsText("登录后查看你的关注"));
  EXPECT_TRUE(requestsOf("member/followed_topics").empty());
  kit::testing::writeScreenSnapshot(*window_, "followed_topics_logged_out");

  ASSERT_TRUE(driver().tap(page.emptyView()->skipButton()));
  driver().advance(1);
  finishLogin(true);
  // The list comes in after the login without the page being opened again, and the table replaces
  // the empty view.
  EXPECT_TRUE(page.emptyView()->isHidden());
  EXPECT_EQ(page.tableView()->numberOfRows(0), 2);
}

TEST_F(MyAttentionTest, AnEmptyListInvitesToTheHandPickedTabAndAFailedOneOffersARetry) {
  // The moderator follows nothing.
  PXMUserAccountViewModel::shareUserAccount().setAccount(PXMUserAccount::userAccountModelWithDict(
      {{"user_id", "20002"},
       {"password_encrypt", "c3a5d5e3db1f84500ea96e43e1d80fe1"},
       {"token", "5d1f3b7c9e2a4c6e8a0c2e4a6c8e0a2c"},
       {"role", "2"}}));
  // The user centre's stack in a tab bar whose first tab is the hand-picked home.
  auto handPick = std::make_shared<RQHandPickViewController>();
  auto pickNav = std::make_shared<PXMBaseNavigationController>(handPick);
  // The fixture's first_ and navigation_ are replaced, so that openPage() pushes onto the stack
  // inside the second tab.
  first_ = std::make_shared<PXMBaseViewController>();
  navigation_ = std::make_shared<PXMBaseNavigationController>(first_);
  auto tabs = std::make_shared<kit::TabBarController>();
  tabs->setViewControllers({pickNav, navigation_});
  // The second tab is selected at first, so the move to index 0 below must come from the button.
  tabs->setSelectedIndex(1);
  show(tabs);
  AttentionPage& page = openPage();
  EXPECT_TRUE(emptyShown(RQEmptyView::kTypeNoRecord));
  EXPECT_TRUE(driver().containsText("你还没有关注任何专题"));
  kit::testing::writeScreenSnapshot(*window_, "followed_topics_empty");
  ASSERT_TRUE(driver().tap(page.emptyView()->skipButton()));
  // A single pump without advancing the clock: the tab change and the pop must not wait for an
  // animation.
  driver().pump();
  EXPECT_EQ(tabs->selectedIndex(), 0);
  // Only the root is left on the second tab's stack, so going back to that tab later does not show
  // the empty page again.
  EXPECT_EQ(navigation_->viewControllers().size(), 1u) << "popped to the root at once";

  // A failed first page: the no-network view; its retry loads.
  logIn();
  sandbox()->script("member/followed_topics", {sandbox::Reply::drop()});
  // The button left the hand-picked tab selected, so the second tab has to come forward again
  // before the page is opened on its stack.
  tabs->setSelectedIndex(1);
  AttentionPage& failed = openPage();
  EXPECT_TRUE(noNetworkShown(failed));
  // The scripted drop was used up by the first request, so the retry brings the two rows of page
  // 1.
  retry(failed);
  EXPECT_FALSE(noNetworkShown(failed));
  EXPECT_EQ(failed.tableView()->numberOfRows(0), 2);
}

}  // namespace
