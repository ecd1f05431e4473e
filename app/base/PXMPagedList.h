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
// A page says how it asks for page N and what it does with the records (PXMPagedList<Record>);
// the options keep the ways the pages show the end of their list, which users see and tests
// check. The first page stays the page's own (shades, empty views, banners asked for at the same
// time): it calls restart() when it asks for page 1 again and firstPageArrived() once page 1 is
// in, or uses loadFirstPage() where nothing else is asked for with it.
class PXMPaging : public kit::Object {
 public:
  // The server's status of a list page past the end ("内容不存在或无限访问").
  static constexpr int64_t kStatusNoMoreData = 31;

  // How the list shows that it has ended.
  enum class End {
    // The paging footer itself says "啊,没啦!" and pulling it starts nothing.
    InPlace,
    // A footer that only says "啊,没啦!" takes the paging footer's place.
    StandIn,
    // A footer that pages nothing takes the paging footer's place: it rests idle and says
    // "啊,没啦!" once pulled.
    IdleStandIn,
  };

  // What a first page with records does to a footer that ended the list before.
  enum class Reopen {
    IfEnded,    // a footer showing "啊,没啦!" goes back to idle; one at work is left alone
    Always,     // the footer goes back to idle whatever it was doing
    Reinstall,  // only a stand-in is replaced by a paging footer again
  };

  // What a next page's answer was.
  enum class Outcome {
    Records,  // records to add: the page after it is asked for next
    Ended,    // an empty page (or status 31 where it counts): the list has ended
    Failed,   // any other failure: the same page is asked for on the next pull
    Stale,    // page 1 was asked for again since: the answer is dropped
  };

  struct Options {
    // Status 31 of a next page ends the list as an empty page does.
    bool statusEndsList = false;
    End end = End::InPlace;
    Reopen reopen = Reopen::IfEnded;
    // Every answer of a next page first ends the footer's refreshing, whatever it brings.
    bool endsRefreshingFirst = false;
    // A next page answered after restart() is dropped; without this it is taken as any other
    // answer.
    bool dropsStalePages = false;
    // A next page answered while a stand-in is in the paging footer's place is dropped.
    bool dropsPagesUnderStandIn = false;
    // A dropped next page still ends the footer's refreshing (never a stand-in's).
    bool staleEndsRefreshing = true;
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
  // Puts a paging footer under `list`: pulling it asks for the next page.
  void installFooter(kit::ScrollView& list);
  // The footer under the list (a stand-in after the list ended that way); null before
  // installFooter, and once another footer took its place under the list.
  PXMRefreshFooter* footer() const;
  // Whether the footer under the list pages (false while a stand-in is there).
  bool footerPages() const { return footerPages_; }

  // Page 1 is asked for again: the next page is 1, and startLoad().
  void restart();
  // A first page is asked for: with dropsStalePages, an answer of a next page on its way is
  // dropped from now on.
  void startLoad() { ++generation_; }
  // Page 1 is in. With records the next page is 2 and the footer pages again (see Reopen);
  // without, nothing changes here (a page ends the list with endList where it wants).
  void firstPageArrived(bool hadRecords);
  // Shows that the list has ended, the way the options say (or as `how` says).
  void endList();
  void endList(End how);
  // The footer pages again after the list ended (see Reopen).
  void reopen();

  // How often startLoad() was called: a page that asks for page 1 itself drops an answer when
  // this has moved on since it asked.
  uint64_t loadGeneration() const { return generation_; }

  // Asks for the page at pageIndex() (the footer's pull).
  virtual void loadNextPage() = 0;

 protected:
  // Follows a next page's answer: `generation` is the restart count it was asked at;
  // `append` adds its records (run only for Outcome::Records, before the index moves on).
  Outcome nextPageAnswered(uint64_t generation, const std::optional<kit::Error>& error, bool empty,
                           const std::function<void()>& append);

 private:
  void replaceFooter(bool ended);

  Options options_;
  int64_t pageIndex_ = 1;
  uint64_t generation_ = 0;
  bool footerPages_ = false;
  kit::Weak<kit::ScrollView> list_;
  // The footer this put under the list last (the paging footer or a stand-in).
  std::weak_ptr<PXMRefreshFooter> footer_;
};

// A PXMPaging whose page supplies its request and its records of type Record:
//
//   paging_.request = [weak](int64_t page, auto reply) {
//     PXMDBToNetManager::getUserFollowList({{"page", page}}, [reply](PXMContent c, auto error) {
//       reply(records(c), error);
//     });
//   };
//   paging_.append = [weak](auto rows) { ... add them ... };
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
    const uint64_t asked = loadGeneration();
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

  // restart(), then asks for page 1; once answered (and, with dropsStalePages, not overtaken by
  // a later restart): firstPageArrived, endList for an empty page when `emptyEnds`, then
  // `shown` with the answer.
  void loadFirstPage(std::function<void(Records records, std::optional<kit::Error> error)> shown,
                     bool emptyEnds = false) {
    restart();
    if (!request) return;
    kit::Weak<PXMPagedList> weak(this);
    const uint64_t asked = loadGeneration();
    request(1, [weak, asked, emptyEnds, shown = std::move(shown)](Records records,
                                                                  std::optional<kit::Error> error) {
      PXMPagedList* self = weak.get();
      if (!self || (self->options().dropsStalePages && asked != self->loadGeneration())) return;
      self->firstPageArrived(!error && !records.empty());
      if (!error && records.empty() && emptyEnds) self->endList();
      if (shown) shown(std::move(records), std::move(error));
    });
  }
};
