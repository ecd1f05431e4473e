#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kit/core/Error.h"
#include "kit/core/Object.h"

namespace kit {
class ScrollView;
}  // namespace kit
class PXMRefreshFooter;

// The paging of a list screen, which every list page had typed out again: the index of the page
// to ask for next, the load-more footer under its table or grid and the footer's states (loading
// while a page is on its way, idle, "啊,没啦!" once the server has nothing more), what a next
// page's answer means for them, and reopening the list after a first page with records.
//
// A page says how it asks for page N and what it does with the records (PXMPagedList<Record>).
// Its options are only what a user can tell apart: how the end of the list shows, whether the
// server's status 31 for a next page ends the list or is a failure retried on the next pull, and
// whether an empty first page ends the list.
// The rest is one behaviour for every list:
//   - page 1 asked again (restart) makes every next page still on its way stale: its answer is
//     dropped, and it ends the footer's refreshing only when no later pull is on its way;
//   - a next page answered after the list ended is dropped;
//   - every other answer ends the footer's refreshing: records are added and the index moves
//     on, an empty page (or status 31 where it ends the list) ends the list, a failure leaves the
//     index for the next pull;
//   - a first page with records makes the list page on from page 2 with a paging footer at
//     rest, whatever the footer was doing;
//   - an ended list asks for nothing, however its footer is pulled.
//
// A list page on PXMListPageController has its first page loaded by the base; a page of its own
// calls restart() when it asks for page 1 again and firstPageArrived() once page 1 is in, or
// uses loadFirstPage().
class PXMPaging : public kit::Object {
 public:
  // The server's status of a list page past the end ("内容不存在或无限访问").
  static constexpr int64_t kStatusNoMoreData = 31;

  // How the list shows that it has ended. Pulling the footer of an ended list asks for nothing.
  enum class End {
    // The footer says "啊,没啦!": out of sight under the last row at rest, shown by pulling.
    NoMoreWhenPulled,
    // The footer says "啊,没啦!", and where a pull ended the list it stays in sight under the
    // last row: a footer that says only that takes the place of the one that was loading and
    // keeps the room the loading made.
    NoMoreInSight,
    // A footer that looks as if more could come ("上拉显示更多...") takes the paging footer's
    // place and says "啊,没啦!" once pulled.
    IdleUntilPulled,
  };

  // What a next page's answer was.
  enum class Outcome {
    Records,  // records to add: the page after it is asked for next
    Ended,    // an empty page (or status 31 where it counts): the list has ended
    Failed,   // any other failure: the same page is asked for on the next pull
    Stale,    // page 1 was asked for again since, or the list ended: the answer is dropped
  };

  struct Options {
    // Status 31 of a next page ends the list as an empty page does; otherwise it is a failure
    // and the same page is asked for on the next pull.
    bool statusEndsList = false;
    End end = End::NoMoreWhenPulled;
    // On a list page (PXMListPageController): an empty page 1 ends the list; otherwise the list
    // pages on from page 2 as after a page 1 with records, and the next pull asks for page 2.
    bool emptyFirstPageEnds = true;
  };

  PXMPaging();
  explicit PXMPaging(Options options);
  ~PXMPaging() override;
  PXMPaging(const PXMPaging&) = delete;
  PXMPaging& operator=(const PXMPaging&) = delete;

  const Options& options() const { return options_; }
  void setOptions(Options options) { options_ = options; }

  // The page asked for next (1 before the first page is in).
  int64_t pageIndex() const { return pageIndex_; }
  void setPageIndex(int64_t page) { pageIndex_ = page; }
  // Moves on to the page after the current one.
  void advance() { ++pageIndex_; }

  // The table or grid whose footer this pages (installFooter names it too).
  void attach(kit::ScrollView& list);
  // Puts a paging footer under `list`: pulling it asks for the next page. The list pages from
  // then on, also when it had ended.
  void installFooter(kit::ScrollView& list);
  // The footer this put under the list (the paging footer, or the footer that took its place
  // when the list ended); null before installFooter, and once another footer took its place.
  PXMRefreshFooter* footer() const;
  // Whether pulling the footer asks for a page (false before installFooter and once the list
  // has ended).
  bool footerPages() const { return footer() && !ended_; }
  // Whether the list has ended (until a first page with records reopens it).
  bool ended() const { return ended_; }

  // Page 1 is asked for again: the next page is 1, and every next page on its way is stale.
  void restart();
  // Page 1 is in. With records the next page is 2 and the list pages again (see reopen);
  // without, nothing changes here (a page ends the list with endList where it wants).
  void firstPageArrived(bool hadRecords);
  // Shows that the list has ended, the way the options say (or as `how` says); a next page on
  // its way is dropped when it comes.
  void endList();
  void endList(End how);
  // The list pages again: a paging footer (put back where another took its place) rests idle,
  // whatever it was doing.
  void reopen();

  // How often page 1 was asked for (restart): a page that asks for page 1 itself drops an
  // answer when this has moved on since it asked.
  uint64_t loadGeneration() const { return generation_; }

  // Asks for the page at pageIndex() (the footer's pull).
  virtual void loadNextPage() = 0;

 protected:
  // What a next page was asked at: the restart count and the pull's number.
  struct Asked {
    uint64_t generation = 0;
    uint64_t pull = 0;
  };
  // A next page is asked for now.
  Asked nextPageAsked() { return {generation_, ++pulls_}; }
  // Follows a next page's answer: `append` adds its records (run only for Outcome::Records,
  // before the index moves on).
  Outcome nextPageAnswered(Asked asked, const std::optional<kit::Error>& error, bool empty,
                           const std::function<void()>& append);

 private:
  // The paging footer was pulled: the next page, or only "啊,没啦!" once the list has ended.
  void pulled();
  // Puts a footer in the paging footer's place that asks for nothing and says "啊,没啦!" once
  // pulled, at once when `ended`.
  void replaceFooter(bool ended);

  Options options_;
  int64_t pageIndex_ = 1;
  uint64_t generation_ = 0;
  uint64_t pulls_ = 0;
  bool ended_ = false;
  // Whether footer_ is one that took the paging footer's place.
  bool standIn_ = false;
  kit::Weak<kit::ScrollView> list_;
  // The footer this put under the list last.
  std::weak_ptr<PXMRefreshFooter> footer_;
};

// A PXMPaging whose page supplies its request and its records of type Record:
//
//   paging_.request = [weak](int64_t page, auto reply) {
//     PXMDBToNetManager::getUserFollowList({{"page", page}}, [reply](PXMContent c, auto error) {
//       reply(records(c), error);
//     });
//   };
//   paging_.append = [weak](auto rows, int64_t) { ... add them ... };
//   paging_.installFooter(*tableView());
template <class Record>
class PXMPagedList : public PXMPaging {
 public:
  using Records = std::vector<Record>;
  // The answer of one page: its records (none on failure) and the failure.
  using Reply = std::function<void(Records records, std::optional<kit::Error> error)>;

  using PXMPaging::PXMPaging;

  // Asks the server for `page` and answers `reply` on the main thread. It may also answer
  // nothing (a page that cannot ask ends the footer's refreshing itself).
  std::function<void(int64_t page, Reply reply)> request;
  // Adds the records of next page `page` to the list (and reloads its view where the page
  // does so only for records).
  std::function<void(Records records, int64_t page)> append;
  // Runs after every next page's answer that was not dropped (a reload, a button's state).
  std::function<void(Outcome outcome)> afterNextPage;

  void loadNextPage() override {
    if (!request) return;
    kit::Weak<PXMPagedList> weak(this);
    const Asked asked = nextPageAsked();
    const int64_t page = pageIndex();
    request(page, [weak, asked, page](Records records, std::optional<kit::Error> error) {
      PXMPagedList* self = weak.get();
      if (!self) return;
      const Outcome outcome =
          self->nextPageAnswered(asked, error, records.empty(), [self, &records, page] {
            if (self->append) self->append(std::move(records), page);
          });
      if (outcome != Outcome::Stale && self->afterNextPage) self->afterNextPage(outcome);
    });
  }

  // restart(), then asks for page 1 and hands its answer to `answered`, unless page 1 was
  // asked for again since. The paging does not follow the answer: the caller calls
  // firstPageArrived (and endList) when it shows it.
  void askFirstPage(
      std::function<void(Records records, std::optional<kit::Error> error)> answered) {
    restart();
    if (!request) return;
    kit::Weak<PXMPagedList> weak(this);
    const uint64_t asked = loadGeneration();
    request(1, [weak, asked, answered = std::move(answered)](Records records,
                                                             std::optional<kit::Error> error) {
      PXMPagedList* self = weak.get();
      if (!self || asked != self->loadGeneration()) return;
      if (answered) answered(std::move(records), std::move(error));
    });
  }

  // askFirstPage, and once answered: firstPageArrived, endList for an empty page when
  // `emptyEnds`, then `shown` with the answer.
  void loadFirstPage(std::function<void(Records records, std::optional<kit::Error> error)> shown,
                     bool emptyEnds = false) {
    kit::Weak<PXMPagedList> weak(this);
    askFirstPage([weak, emptyEnds, shown = std::move(shown)](Records records,
                                                             std::optional<kit::Error> error) {
      PXMPagedList* self = weak.get();
      if (!self) return;
      self->firstPageArrived(!error && !records.empty());
      if (!error && records.empty() && emptyEnds) self->endList();
      if (shown) shown(std::move(records), std::move(error));
    });
  }
};
