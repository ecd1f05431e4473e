// The detail pages' shared load (PXMDetailController::loadDetail): the detail and the rest are
// asked for together and nothing is decided before every reply is in; then the deleted state
// for status 31 of the detail, the no-network view (whose retry loads again) for any other
// failure of it, else the table, with only the comment section reloaded while a comment is
// being sent. The requests here are held by the test and answered in the order it chooses.
// The page's comment rows are registered under the identifiers the pages' comment sections
// dequeue.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMBaseViewController.h"
#include "app/base/PXMDetailController.h"
#include "app/base/PXMEmptyTableViewCell.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/controls/PXMDetailSectionHeaderView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableViewCell.h"
#include "tests/app/base/CommentRowsProbe.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using nlohmann::json;
using LoadReply = PXMDetailController::DetailReply;

constexpr const char* kProbeRowID = "probeRow";

// A detail page whose detail and comment requests wait for the test.
class ProbePage : public PXMDetailController {
 public:
  void viewDidLoad() override {
    PXMDetailController::viewDidLoad();
    // Runs after the base's own setup, so showing the page starts load number one.
    loadData();
  }
  void loadData() override {
    ++loads;
    DetailLoad load;
    // Each request is a pair: the first function starts it and is handed the reply to call, the
    // second takes the content or the error. Storing the reply instead of calling it leaves the
    // moment of the answer to the test.
    load.detail = {[this](LoadReply reply) { detailReplies.push_back(std::move(reply)); },
                   [this](std::shared_ptr<const json> content, std::optional<kit::Error> error) {
                     // A failure clears the record of an earlier load, which brings the page down
                     // to no sections.
                     record = !error && content ? std::make_optional(*content) : std::nullopt;
                   }};
    load.others.push_back(
        {[this](LoadReply reply) { commentReplies.push_back(std::move(reply)); },
         [this](std::shared_ptr<const json> content, std::optional<kit::Error> error) {
           // An error, null content or anything but an array counts as no comments; the record is
           // left alone.
           comments = !error && content && content->is_array() ? int(content->size()) : 0;
         }});
    // Must match the section that detailTableViewNumberOfRowsInSection fills with comments, since
    // this is the one reloaded alone while a comment is sent.
    load.commentSection = 1;
    loadDetail(std::move(load));
  }
  bool hasDetailRecord() const override { return record.has_value(); }
  const PXMCommentRows& commentRows() const override { return rows; }
  void registerCellForTableView() override {
    PXMDetailController::registerCellForTableView();
    tableView()->registerClass<kit::TableViewCell>(kProbeRowID);
  }
  // No record means no sections, so the table's section count tells the tests whether a good
  // detail has reached it.
  int detailNumberOfSectionsInTableView(kit::TableView*) override { return record ? 2 : 0; }
  int detailTableViewNumberOfRowsInSection(kit::TableView*, int section) override {
    return section == 1 ? comments : 1;
  }
  std::shared_ptr<kit::TableViewCell> detailTableViewCellForRowAtIndexPath(
      kit::TableView* table, kit::IndexPath indexPath) override {
    return table->dequeueReusableCell(kProbeRowID, indexPath);
  }
  double detailTableViewHeightForRowAtIndexPath(kit::TableView*, kit::IndexPath) override {
    return 44;
  }

  test_support::ProbeCommentRows rows;
  int loads = 0;
  // Replies pile up in the order of the loads, so back() belongs to the latest one. They are
  // members of the page and go with it.
  std::vector<LoadReply> detailReplies;
  std::vector<LoadReply> commentReplies;
  std::optional<json> record;
  int comments = 0;
};

// What one request answers.
struct LoadAnswer {
  std::optional<json> content;
  std::optional<int> errorCode;

  // Unset content is passed as null and an unset code as no error. The constants below set exactly
  // one of the two.
  void to(const LoadReply& reply) const {
    reply(content ? std::make_shared<const json>(*content) : nullptr,
          errorCode ? std::make_optional(kit::Error{"PXMServer", *errorCode, "加载失败", {}})
                    : std::nullopt);
  }
};

const LoadAnswer kLoadDetail{json::array({{{"name", "云海"}}}), std::nullopt};
const LoadAnswer kLoadThreeComments{json::array({1, 2, 3}), std::nullopt};
const LoadAnswer kLoadDropped{std::nullopt, -1001};
const LoadAnswer kLoadStatus31{std::nullopt, 31};
const LoadAnswer kLoadStatus2{std::nullopt, 2};

class DetailLoadTest : public test_support::FeatureScreenTest {
 protected:
  void TearDown() override {
    // The screens let go of the page first and page_ after them, so the page is gone before the
    // base fixture is taken down.
    closeScreens();
    page_.reset();
    FeatureScreenTest::TearDown();
  }

  // On return the page has made its first load: the push loads its view, viewDidLoad asks for the
  // detail and the comments, and one reply waits in each list.
  ProbePage& open() {
    page_ = kit::make<ProbePage>();
    auto first = std::make_shared<PXMBaseViewController>();
    auto navigation = std::make_shared<PXMBaseNavigationController>(first);
    show(navigation);
    navigation->pushViewController(page_, false);
    driver().pump();
    return *page_;
  }
  // Answers the latest requests, the comments first when `commentsFirst`, and lets the
  // decision run.
  void answer(const LoadAnswer& detail, const LoadAnswer& comments, bool commentsFirst = false) {
    // A fatal assertion leaves only this helper, not the test that called it, so the test goes on
    // with its own checks.
    ASSERT_FALSE(page_->detailReplies.empty());
    ASSERT_FALSE(page_->commentReplies.empty());
    if (commentsFirst) comments.to(page_->commentReplies.back());
    detail.to(page_->detailReplies.back());
    if (!commentsFirst) comments.to(page_->commentReplies.back());
    driver().pump();
    // Gives the fades of the shade and the no-network view time to end, so callers check a settled
    // page.
    driver().advance(1);
  }
  bool shadeShown() {
    auto shade = UIViewController_PXMAnimation::animation_shadeView(*page_);
    // The slot can still hold a shade that has left the screen, so a non-null pointer alone does
    // not mean it is shown.
    return shade && shade->superview() == page_->view().get();
  }
  // The status flag, the visible tip and the hidden table have to agree; one of them alone is not
  // the deleted state.
  bool deletedShown() {
    return page_->isCode31Error() && !page_->errorTipLabel()->isHidden() &&
           page_->tableView()->isHidden();
  }

  std::shared_ptr<ProbePage> page_;
};

TEST_F(DetailLoadTest, TheDecisionOnceEveryReplyIsIn) {
  struct Case {
    const char* name;
    LoadAnswer detail;
    LoadAnswer comments;
    bool commentsFirst;
    // What the page shows then.
    bool loading;
    bool noNetwork;
    bool deleted;
    int sections;
    int commentRows;
  };
  // The detail's answer picks the state and the comments' answer never does: "comments failed"
  // still shows two sections, with 0 comment rows, while "detail failed" shows none although three
  // comments came. isLoading stays true after each failure of the detail, status 31 included.
  const Case cases[] = {
      {"both ok", kLoadDetail, kLoadThreeComments, false, false, false, false, 2, 3},
      {"both ok, comments first", kLoadDetail, kLoadThreeComments, true, false, false, false, 2, 3},
      {"detail failed", kLoadDropped, kLoadThreeComments, false, true, true, false, 0, 0},
      {"detail refused", kLoadStatus2, kLoadThreeComments, true, true, true, false, 0, 0},
      {"comments failed", kLoadDetail, kLoadDropped, false, false, false, false, 2, 0},
      {"status 31", kLoadStatus31, kLoadThreeComments, false, true, false, true, 0, 0},
      {"status 31, comments failed", kLoadStatus31, kLoadDropped, true, true, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbePage& page = open();
    ASSERT_EQ(page.loads, 1);
    ASSERT_EQ(page.detailReplies.size(), 1u) << "asked for together";
    ASSERT_EQ(page.commentReplies.size(), 1u) << "asked for together";
    EXPECT_TRUE(page.isLoading());
    EXPECT_TRUE(shadeShown());

    // One reply in: nothing decided yet.
    if (c.commentsFirst)
      c.comments.to(page.commentReplies.back());
    else
      c.detail.to(page.detailReplies.back());
    // Gives a decision made too early the chance to show itself before the checks below.
    driver().pump();
    EXPECT_TRUE(page.isLoading());
    EXPECT_TRUE(shadeShown());
    EXPECT_FALSE(noNetworkShown(*page_));
    // Zero even where the first reply was a good detail: nothing of it reaches the table until the
    // other reply is in.
    EXPECT_EQ(page.tableView()->numberOfSections(), 0);

    if (c.commentsFirst)
      c.detail.to(page.detailReplies.back());
    else
      c.comments.to(page.commentReplies.back());
    driver().pump();
    driver().advance(1);
    EXPECT_EQ(page.isLoading(), c.loading);
    EXPECT_FALSE(shadeShown());
    EXPECT_EQ(noNetworkShown(*page_), c.noNetwork);
    EXPECT_EQ(deletedShown(), c.deleted);
    EXPECT_EQ(page.tableView()->numberOfSections(), c.sections);
    // Without a record there is no section 1 to ask about.
    if (c.sections > 0) {
      EXPECT_EQ(page.tableView()->numberOfRows(1), c.commentRows);
    }
    EXPECT_EQ(page.loads, 1) << "no load of its own";
    // Each case opens its own page, so the load count and the reply lists start afresh.
    closeScreens();
    page_.reset();
  }
}

TEST_F(DetailLoadTest, TheRetryAfterAFailureLoadsBothAgainAndShowsThePage) {
  ProbePage& page = open();
  answer(kLoadDropped, kLoadThreeComments);
  ASSERT_TRUE(noNetworkShown(*page_));
  ASSERT_TRUE(tapRetry(page));
  driver().pump();
  EXPECT_EQ(page.loads, 2);
  // The first load's replies are still in the lists, so size 2 means one new request each, and
  // answer() takes the new ones through back().
  ASSERT_EQ(page.detailReplies.size(), 2u);
  ASSERT_EQ(page.commentReplies.size(), 2u);
  EXPECT_TRUE(shadeShown());

  answer(kLoadDetail, kLoadThreeComments);
  EXPECT_FALSE(page.isLoading());
  EXPECT_FALSE(noNetworkShown(*page_));
  EXPECT_FALSE(page.isCode31Error());
  EXPECT_EQ(page.tableView()->numberOfSections(), 2);
  EXPECT_EQ(page.tableView()->numberOfRows(1), 3);
}

TEST_F(DetailLoadTest, AReplyAfterThePageHasGoneIsDropped) {
  ProbePage& page = open();
  // Copied out because the lists die with the page. From the release of page_ on, the reference
  // page must not be used.
  LoadReply detail = page.detailReplies.back();
  LoadReply comments = page.commentReplies.back();
  closeScreens();
  std::weak_ptr<ProbePage> gone = page_;
  page_.reset();
  // Neither the copied replies nor the closed screens may keep the page alive, or the calls below
  // would prove nothing.
  ASSERT_TRUE(gone.expired());
  // No expectation follows: the probe's handlers hold a plain this, so the test relies on the base
  // not running them once the page has gone.
  kLoadDetail.to(detail);
  kLoadThreeComments.to(comments);
  driver().pump();
  driver().advance(1);
}

TEST_F(DetailLoadTest, WhileACommentIsSentOnlyTheCommentSectionReloadsWithoutTheShade) {
  ProbePage& page = open();
  answer(kLoadDetail, kLoadThreeComments);
  ASSERT_EQ(page.tableView()->numberOfSections(), 2);
  // Kept only to compare addresses later: the same cell object in section 0 means that section was
  // left alone.
  kit::TableViewCell* top = page.tableView()->cellForRow(kit::IndexPath::forRow(0, 0)).get();
  ASSERT_NE(top, nullptr);

  // Set before the load so that it holds for all of it: no shade at the start and a partial reload
  // at the end.
  page.setUpdateComment(true);
  page.loadData();
  driver().pump();
  EXPECT_TRUE(page.isLoading());
  EXPECT_FALSE(shadeShown()) << "no shade while a comment is sent";
  // Five comments instead of three, so the row count shows that section 1 did reload while the
  // first cell stayed.
  answer(kLoadDetail, LoadAnswer{json::array({1, 2, 3, 4, 5}), std::nullopt});
  EXPECT_FALSE(page.isLoading());
  EXPECT_EQ(page.tableView()->numberOfRows(1), 5);
  EXPECT_EQ(page.tableView()->cellForRow(kit::IndexPath::forRow(0, 0)).get(), top)
      << "the other sections were not reloaded";
}

TEST_F(DetailLoadTest, TheSharedRowsAreRegisteredUnderTheSharedIdentifiers) {
  ProbePage& page = open();
  kit::TableView& table = *page.tableView();
  struct Row {
    const char* id;
    bool (*isIt)(const kit::TableViewCell&);
  };
  // The first two identifiers get their classes from the page's ProbeCommentRows; the empty row is
  // a class of the app itself. Checking the class as well as non-null catches two identifiers that
  // were swapped.
  const Row rows[] = {
      {PXMDetailController::kCommentInputCellReuseID,
       [](const kit::TableViewCell& c) {
         return dynamic_cast<const test_support::ProbeInputRow*>(&c) != nullptr;
       }},
      {PXMDetailController::kCommentCellReuseID,
       [](const kit::TableViewCell& c) {
         return dynamic_cast<const test_support::ProbeCommentRow*>(&c) != nullptr;
       }},
      {PXMDetailController::kEmptyCommentCellReuseID,
       [](const kit::TableViewCell& c) {
         return dynamic_cast<const PXMEmptyTableViewCell*>(&c) != nullptr;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    auto cell = table.dequeueReusableCell(row.id);
    ASSERT_NE(cell, nullptr) << "not registered";
    EXPECT_TRUE(row.isIt(*cell));
  }
  // The cast gives null both for an unregistered identifier and for a view of another class, so
  // one check covers both.
  EXPECT_NE(std::dynamic_pointer_cast<PXMDetailSectionHeaderView>(
                table.dequeueReusableHeaderFooterView(PXMDetailController::kSectionHeaderReuseID)),
            nullptr);
}

}  // namespace
