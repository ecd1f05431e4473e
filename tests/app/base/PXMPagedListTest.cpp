#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/base/PXMPagedList.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "kit/core/Error.h"
#include "kit/core/Object.h"
#include "kit/ui/Label.h"
#include "kit/widgets/RefreshFooter.h"
#include "kit/ui/TableView.h"
#include "tests/app/base/PagedReplies.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using kit::RefreshState;
using Options = PXMPaging::Options;

using Reply = paged_test::PageReply;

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

  // Answers a request on its way (the oldest by default).
  void answer(Reply reply, size_t at = 0) {
    ASSERT_LT(at, pending_.size());
    auto next = std::move(pending_[at]);
    pending_.erase(pending_.begin() + std::ptrdiff_t(at));
    paged_test::answerPage(next, reply, int(rows_.rows.size()) + 1);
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

Options oncePulled() {
  Options o;
  o.end = PXMPaging::End::IdleUntilPulled;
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
    {"AnEndIdleUntilPulledLooksAsIfMoreCouldCome",
     oncePulled(),
     false,
     {{kFirst, Reply::Records, 1, 3, RefreshState::Idle},
      {kNext, Reply::Status31, 2, 3, RefreshState::Idle},
      {kNext, Reply::Empty, 2, 3, RefreshState::Idle}}},
    {"AnEndIdleUntilPulledReopensFromPageTwo",
     oncePulled(),
     true,
     {{kFirst, Reply::Empty, 1, 0, RefreshState::Idle},
      {kFirst, Reply::Records, 1, 3, RefreshState::Idle},
      {kNext, Reply::Records, 2, 6, RefreshState::Idle}}},
};

void PrintTo(const Session& session, std::ostream* os) {
  *os << session.name;
}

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
  // An ended list asks for nothing more, however often it is pulled, and then says so.
  EXPECT_EQ(list_->ended(), !list_->footerPages());
  if (list_->ended()) {
    const size_t asked = asked_.size();
    dragPastEnd();
    dragPastEnd();
    EXPECT_EQ(asked_.size(), asked);
    EXPECT_EQ(footerState(), RefreshState::NoMoreData);
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, PXMPagedListSessionTest, ::testing::ValuesIn(kSessions),
                         [](const auto& info) { return std::string(info.param.name); });

// The three ways the end shows, as a user sees them after the pull that ended the list and at
// rest at the end of it: "啊,没啦!" out of sight until pulled, or kept in sight under the last
// row, or a footer that looks as if more could come. None asks for anything, and a first page
// with records brings a paging footer at rest back, which asks for page 2.
TEST_F(PXMPagedListTest, TheEndShowsAsTheOptionsSay) {
  struct Case {
    const char* name;
    PXMPaging::End end;
    bool sameFooter;
    RefreshState state;
    const char* text;
    bool inSightAtRest;
  };
  const Case cases[] = {
      {"no more when pulled", PXMPaging::End::NoMoreWhenPulled, true, RefreshState::NoMoreData,
       PXMRefreshFooter::kNoMoreDataText, false},
      {"no more in sight", PXMPaging::End::NoMoreInSight, false, RefreshState::NoMoreData,
       PXMRefreshFooter::kNoMoreDataText, true},
      {"idle until pulled", PXMPaging::End::IdleUntilPulled, false, RefreshState::Idle,
       PXMRefreshFooter::kIdleText, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.end = c.end;
    rows_.rows.clear();
    asked_.clear();
    makeList(options);
    loadFirst();
    answer(Reply::Records);
    PXMRefreshFooter* paging = list_->footer();
    ASSERT_NE(paging, nullptr);
    EXPECT_EQ(paging, table_->refreshFooter().get());
    pull();
    answer(Reply::Empty);
    driver().advance(1);
    PXMRefreshFooter* shown = list_->footer();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown, table_->refreshFooter().get());
    EXPECT_EQ(shown == paging, c.sameFooter);
    EXPECT_TRUE(list_->ended());
    EXPECT_FALSE(list_->footerPages());
    EXPECT_EQ(footerState(), c.state);
    EXPECT_EQ(shown->textTipLabel()->text(), c.text);
    table_->setContentOffset({0, std::max(0.0, table_->maximumContentOffset().y)});
    driver().pump();
    EXPECT_EQ(driver().containsText(PXMRefreshFooter::kNoMoreDataText), c.inSightAtRest);

    const size_t asked = asked_.size();
    shown->beginRefreshing();
    driver().advance(1);
    dragPastEnd();
    EXPECT_EQ(asked_.size(), asked);
    EXPECT_EQ(footerState(), RefreshState::NoMoreData);
    EXPECT_EQ(shown->textTipLabel()->text(), PXMRefreshFooter::kNoMoreDataText);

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

// Races between a next page on its way and what the page does meanwhile, one script each: what
// happens, then what the list shows after it.
struct Event {
  enum Kind { AskFirst, Pull, Answer, EndList } kind;
  // Answer: the reply, and which request on its way gets it (oldest first).
  Reply reply = Reply::Records;
  size_t request = 0;
  size_t rows = 0;
  RefreshState footer = RefreshState::Idle;
  int64_t pageIndex = 1;
};

struct Race {
  const char* name;
  std::vector<Event> events;
  // The next pages' outcomes that reached the page.
  std::vector<PXMPaging::Outcome> outcomes;
};

Event askFirst(size_t rows, RefreshState footer, int64_t page) {
  return {Event::AskFirst, Reply::Records, 0, rows, footer, page};
}
Event pullFooter(size_t rows, int64_t page) {
  return {Event::Pull, Reply::Records, 0, rows, RefreshState::Refreshing, page};
}
Event answered(size_t request, size_t rows, RefreshState footer, int64_t page) {
  return {Event::Answer, Reply::Records, request, rows, footer, page};
}
Event endList(size_t rows, int64_t page) {
  return {Event::EndList, Reply::Records, 0, rows, RefreshState::NoMoreData, page};
}

const Race kRaces[] = {
    // Page 2 answered after page 1 was asked again belongs to the list that was replaced: it is
    // dropped, and as the last pull it stops the footer's refreshing.
    {"ANextPageOvertakenByPageOneIsDropped",
     {askFirst(0, RefreshState::Idle, 1), answered(0, 3, RefreshState::Idle, 2), pullFooter(3, 2),
      askFirst(3, RefreshState::Refreshing, 1), answered(0, 3, RefreshState::Idle, 1),
      answered(0, 3, RefreshState::Idle, 2)},
     {}},
    // Page 1 with records sets a footer at work idle; the overtaken page then leaves the
    // refreshing of a later pull alone.
    {"AnOvertakenPageLeavesALaterPullRefreshing",
     {askFirst(0, RefreshState::Idle, 1), answered(0, 3, RefreshState::Idle, 2), pullFooter(3, 2),
      askFirst(3, RefreshState::Refreshing, 1), answered(1, 3, RefreshState::Idle, 2),
      pullFooter(3, 2), answered(0, 3, RefreshState::Refreshing, 2),
      answered(0, 6, RefreshState::Idle, 3)},
     {PXMPaging::Outcome::Records}},
    // A page that ends the list while a next page is on its way: the page is dropped.
    {"ANextPageAnsweredAfterTheListEndedIsDropped",
     {askFirst(0, RefreshState::Idle, 1), answered(0, 3, RefreshState::Idle, 2), pullFooter(3, 2),
      endList(3, 2), answered(0, 3, RefreshState::NoMoreData, 2)},
     {}},
};

void PrintTo(const Race& race, std::ostream* os) {
  *os << race.name;
}

class PXMPagedListRaceTest : public PXMPagedListTest, public ::testing::WithParamInterface<Race> {};

TEST_P(PXMPagedListRaceTest, OneBehaviourForEveryList) {
  const Race& race = GetParam();
  makeList({});
  for (size_t i = 0; i < race.events.size(); ++i) {
    const Event& event = race.events[i];
    SCOPED_TRACE("event " + std::to_string(i + 1));
    switch (event.kind) {
      case Event::AskFirst:
        loadFirst();
        break;
      case Event::Pull:
        pull();
        break;
      case Event::Answer:
        answer(event.reply, event.request);
        break;
      case Event::EndList:
        list_->endList();
        driver().pump();
        break;
    }
    EXPECT_EQ(rows_.rows.size(), event.rows);
    EXPECT_EQ(footerState(), event.footer);
    EXPECT_EQ(list_->pageIndex(), event.pageIndex);
  }
  EXPECT_TRUE(pending_.empty());
  EXPECT_EQ(outcomes_, race.outcomes);
}

INSTANTIATE_TEST_SUITE_P(Races, PXMPagedListRaceTest, ::testing::ValuesIn(kRaces),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
