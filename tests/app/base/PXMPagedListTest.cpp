#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/PXMPagedList.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "kit/core/Error.h"
#include "kit/core/Object.h"
#include "kit/ui/Label.h"
#include "kit/widgets/RefreshFooter.h"
#include "kit/ui/TableView.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using kit::RefreshState;
using Options = PXMPaging::Options;

// What the server answers for one page.
enum class Reply { Records, Empty, Status31, Failed };

// A table of numbered rows paged by a PXMPagedList<int> whose requests the test answers.
class PXMPagedListTest : public test_support::FeatureScreenTest {
 protected:
  struct Rows : kit::Object, kit::TableViewDataSource {
    std::vector<int> rows;
    int numberOfRows(kit::TableView*, int) override { return int(rows.size()); }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                   kit::IndexPath ip) override {
      return table->dequeueReusableCell("row", ip);
    }
  };

  void SetUp() override {
    FeatureScreenTest::SetUp();
    table_ = kit::make<kit::TableView>(kit::Rect{0, 0, 375, 667});
    table_->registerClass(
        [](const std::string& id) {
          return kit::make<kit::TableViewCell>(kit::TableViewCellStyle::Default, id);
        },
        "row");
    table_->setDataSource(&rows_);
    window_->addSubview(table_);
  }

  void makeList(Options options) {
    list_ = std::make_unique<PXMPagedList<int>>(options);
    list_->request = [this](int64_t page, PXMPagedList<int>::Reply reply) {
      asked_.push_back(page);
      pending_.push_back(std::move(reply));
    };
    list_->append = [this](std::vector<int> rows, int64_t) {
      rows_.rows.insert(rows_.rows.end(), rows.begin(), rows.end());
    };
    list_->afterNextPage = [this](PXMPaging::Outcome outcome) {
      outcomes_.push_back(outcome);
      table_->reloadData();
    };
    list_->installFooter(*table_);
    driver().pump();
  }

  // Answers the oldest request on its way.
  void answer(Reply reply) {
    ASSERT_FALSE(pending_.empty());
    auto next = std::move(pending_.front());
    pending_.erase(pending_.begin());
    const int first = int(rows_.rows.size()) + 1;
    switch (reply) {
      case Reply::Records:
        next({first, first + 1, first + 2}, std::nullopt);
        break;
      case Reply::Empty:
        next({}, std::nullopt);
        break;
      case Reply::Status31:
        next({}, kit::Error{"PXMNet", PXMPaging::kStatusNoMoreData, "内容不存在或无限访问", {}});
        break;
      case Reply::Failed:
        next({}, kit::Error{"PXMNet", -1001, "timed out", {}});
        break;
    }
    driver().pump();
  }

  // Page 1 as a load, a retry or a pull-down asks for it: records replace the rows.
  void loadFirst(bool emptyEnds = false) {
    list_->loadFirstPage(
        [this](std::vector<int> rows, std::optional<kit::Error> error) {
          if (!error) rows_.rows = std::move(rows);
          table_->reloadData();
        },
        emptyEnds);
  }

  // The user pulls the footer at the end of the list: it refreshes and asks for the next page.
  void pull() {
    kit::RefreshFooter* footer = table_->refreshFooter().get();
    ASSERT_NE(footer, nullptr);
    const size_t before = asked_.size();
    footer->beginRefreshing();
    EXPECT_TRUE(driver().runUntil(
        [&] {
          driver().advance(1.0 / 60);
          return asked_.size() > before || footer->state() != RefreshState::Refreshing;
        },
        5));
  }

  RefreshState footerState() const { return table_->refreshFooter()->state(); }

  // The user drags the end of the list up, past the footer; answers whatever it asked for.
  void dragPastEnd() {
    table_->setContentOffset({0, std::max(0.0, table_->maximumContentOffset().y)});
    driver().pump();
    driver().drag({187, 560}, {187, 160});
    driver().advance(1);
    driver().pump();
  }

  Rows rows_;
  std::shared_ptr<kit::TableView> table_;
  std::unique_ptr<PXMPagedList<int>> list_;
  std::vector<int64_t> asked_;
  std::vector<PXMPagedList<int>::Reply> pending_;
  std::vector<PXMPaging::Outcome> outcomes_;
};

// One step of a user's session: page 1 asked for (a load, a retry, a pull-down) or the footer
// pulled, then the server's answer; what the server was asked and what the list shows after.
struct Step {
  bool first;
  Reply reply;
  int64_t askedPage;
  size_t rows;
  RefreshState footer;
};
constexpr bool kFirst = true;
constexpr bool kNext = false;

struct Session {
  const char* name;
  Options options;
  bool emptyEnds;
  std::vector<Step> steps;
};

Options with31() {
  Options o;
  o.statusEndsList = true;
  return o;
}

const Session kSessions[] = {
    {"PagesOnUntilAnEmptyPage",
     {},
     false,
     {{kFirst, Reply::Records, 1, 3, RefreshState::Idle},
      {kNext, Reply::Records, 2, 6, RefreshState::Idle},
      {kNext, Reply::Records, 3, 9, RefreshState::Idle},
      {kNext, Reply::Empty, 4, 9, RefreshState::NoMoreData}}},
    {"Status31EndsTheListWhereItCounts",
     with31(),
     false,
     {{kFirst, Reply::Records, 1, 3, RefreshState::Idle},
      {kNext, Reply::Status31, 2, 3, RefreshState::NoMoreData}}},
    {"Status31IsAFailureElsewhereAndTheSamePageIsAskedAgain",
     {},
     false,
     {{kFirst, Reply::Records, 1, 3, RefreshState::Idle},
      {kNext, Reply::Status31, 2, 3, RefreshState::Idle},
      {kNext, Reply::Records, 2, 6, RefreshState::Idle}}},
    {"AFailedNextPageIsAskedAgainOnTheNextPull",
     with31(),
     false,
     {{kFirst, Reply::Records, 1, 3, RefreshState::Idle},
      {kNext, Reply::Failed, 2, 3, RefreshState::Idle},
      {kNext, Reply::Failed, 2, 3, RefreshState::Idle},
      {kNext, Reply::Records, 2, 6, RefreshState::Idle},
      {kNext, Reply::Empty, 3, 6, RefreshState::NoMoreData}}},
    {"AFailedFirstPageLeavesTheFooterAskingForPageOne",
     {},
     false,
     {{kFirst, Reply::Failed, 1, 0, RefreshState::Idle},
      {kNext, Reply::Records, 1, 3, RefreshState::Idle},
      {kNext, Reply::Records, 2, 6, RefreshState::Idle}}},
    {"ARetryAfterAFailedFirstPageStartsAgain",
     {},
     false,
     {{kFirst, Reply::Failed, 1, 0, RefreshState::Idle},
      {kFirst, Reply::Records, 1, 3, RefreshState::Idle},
      {kNext, Reply::Records, 2, 6, RefreshState::Idle}}},
    {"AnEmptyFirstPageEndsTheListWhereThePageSaysSo",
     {},
     true,
     {{kFirst, Reply::Empty, 1, 0, RefreshState::NoMoreData},
      {kFirst, Reply::Records, 1, 3, RefreshState::Idle},
      {kNext, Reply::Records, 2, 6, RefreshState::Idle}}},
    {"AnEmptyFirstPageLeavesTheFooterElsewhere",
     {},
     false,
     {{kFirst, Reply::Empty, 1, 0, RefreshState::Idle},
      {kNext, Reply::Records, 1, 3, RefreshState::Idle}}},
    {"ARefreshAfterTheEndReopensTheListFromPageTwo",
     {},
     false,
     {{kFirst, Reply::Records, 1, 3, RefreshState::Idle},
      {kNext, Reply::Empty, 2, 3, RefreshState::NoMoreData},
      {kFirst, Reply::Records, 1, 3, RefreshState::Idle},
      {kNext, Reply::Records, 2, 6, RefreshState::Idle}}},
    {"ARefreshThatFailsLeavesTheEndedList",
     {},
     false,
     {{kFirst, Reply::Records, 1, 3, RefreshState::Idle},
      {kNext, Reply::Empty, 2, 3, RefreshState::NoMoreData},
      {kFirst, Reply::Failed, 1, 3, RefreshState::NoMoreData},
      {kFirst, Reply::Empty, 1, 0, RefreshState::NoMoreData}}},
};

class PXMPagedListSessionTest : public PXMPagedListTest,
                                public ::testing::WithParamInterface<Session> {};

TEST_P(PXMPagedListSessionTest, AsksAndShows) {
  const Session& session = GetParam();
  makeList(session.options);
  for (size_t i = 0; i < session.steps.size(); ++i) {
    const Step& step = session.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1));
    if (step.first)
      loadFirst(session.emptyEnds);
    else
      pull();
    ASSERT_FALSE(asked_.empty());
    EXPECT_EQ(asked_.back(), step.askedPage);
    answer(step.reply);
    EXPECT_EQ(rows_.rows.size(), step.rows);
    EXPECT_EQ(table_->numberOfRows(0), int(step.rows));
    EXPECT_EQ(footerState(), step.footer);
  }
  // An ended list asks for nothing more, however often it is pulled.
  if (footerState() == RefreshState::NoMoreData) {
    const size_t asked = asked_.size();
    dragPastEnd();
    dragPastEnd();
    EXPECT_EQ(asked_.size(), asked);
    EXPECT_EQ(footerState(), RefreshState::NoMoreData);
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, PXMPagedListSessionTest, ::testing::ValuesIn(kSessions),
                         [](const auto& info) { return std::string(info.param.name); });

// The two ways a stand-in shows the end: it says "啊,没啦!" at once, or rests idle and says so
// once pulled; neither asks for anything, and a first page with records brings a paging footer
// back.
TEST_F(PXMPagedListTest, AStandInTakesTheEndedFootersPlaceUntilAFirstPageWithRecords) {
  for (auto end : {PXMPaging::End::StandIn, PXMPaging::End::IdleStandIn}) {
    SCOPED_TRACE(end == PXMPaging::End::StandIn ? "stand-in" : "idle stand-in");
    Options options;
    options.end = end;
    options.endsRefreshingFirst = true;
    options.reopen = PXMPaging::Reopen::Reinstall;
    rows_.rows.clear();
    asked_.clear();
    makeList(options);
    loadFirst();
    answer(Reply::Records);
    kit::RefreshFooter* paging = table_->refreshFooter().get();
    EXPECT_EQ(list_->footer(), paging);
    pull();
    answer(Reply::Empty);
    ASSERT_NE(table_->refreshFooter().get(), paging);
    EXPECT_FALSE(list_->footerPages());
    // The paging answers the stand-in as its footer, typed.
    PXMRefreshFooter* standIn = list_->footer();
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn, table_->refreshFooter().get());
    EXPECT_EQ(footerState(),
              end == PXMPaging::End::StandIn ? RefreshState::NoMoreData : RefreshState::Idle);
    EXPECT_EQ(standIn->textTipLabel()->text(), end == PXMPaging::End::StandIn
                                                   ? PXMRefreshFooter::kNoMoreDataText
                                                   : PXMRefreshFooter::kIdleText);
    const size_t asked = asked_.size();
    dragPastEnd();
    EXPECT_EQ(asked_.size(), asked);
    EXPECT_EQ(footerState(), RefreshState::NoMoreData);

    loadFirst();
    answer(Reply::Records);
    EXPECT_TRUE(list_->footerPages());
    EXPECT_EQ(list_->footer(), table_->refreshFooter().get());
    EXPECT_EQ(footerState(), RefreshState::Idle);
    pull();
    EXPECT_EQ(asked_.back(), 2);
    answer(Reply::Records);
    EXPECT_EQ(rows_.rows.size(), 6u);
  }
}

// The paging's footer is the one it put under the list, only while it is there: a footer that
// something else put in its place is not the paging's, and the paging leaves it alone.
TEST_F(PXMPagedListTest, TheFooterIsTheOneThePagingPutUnderTheList) {
  makeList({});
  EXPECT_EQ(list_->footer(), table_->refreshFooter().get());
  ASSERT_NE(list_->footer(), nullptr);
  auto other = PXMRefreshFooter::footerWithRefreshingBlock({});
  table_->setRefreshFooter(other);
  EXPECT_EQ(list_->footer(), nullptr);
  list_->endList();
  EXPECT_EQ(other->state(), RefreshState::Idle) << "another footer is not ended by the paging";

  PXMPagedList<int> unattached;
  EXPECT_EQ(unattached.footer(), nullptr);
}

// A next page still on its way when page 1 is asked for again belongs to the list that was
// replaced: where the page drops such answers it adds nothing and the index stays at page 2.
TEST_F(PXMPagedListTest, ANextPageOvertakenByPageOneIsDroppedWhereThePageSaysSo) {
  for (bool drops : {true, false}) {
    SCOPED_TRACE(drops ? "dropped" : "taken");
    Options options;
    options.dropsStalePages = drops;
    rows_.rows.clear();
    asked_.clear();
    outcomes_.clear();
    makeList(options);
    loadFirst();
    answer(Reply::Records);
    pull();  // page 2 on its way
    loadFirst();
    answer(Reply::Records);  // page 2 answered after the restart
    answer(Reply::Records);  // page 1
    EXPECT_EQ(footerState(), RefreshState::Idle);
    if (drops) {
      EXPECT_TRUE(outcomes_.empty());
      EXPECT_EQ(rows_.rows.size(), 3u);
      EXPECT_EQ(list_->pageIndex(), 2);
    } else {
      EXPECT_EQ(outcomes_, std::vector<PXMPaging::Outcome>{PXMPaging::Outcome::Records});
      EXPECT_EQ(list_->pageIndex(), 2) << "page 1 set the index back after page 2 moved it";
    }
  }
}

}  // namespace
