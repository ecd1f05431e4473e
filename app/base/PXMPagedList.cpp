#include "app/base/PXMPagedList.h"

#include "app/feedback/PXMRefreshFooter.h"
#include "kit/ui/ScrollView.h"
#include "kit/widgets/RefreshFooter.h"

PXMPaging::PXMPaging() = default;

PXMPaging::PXMPaging(Options options) : options_(options) {}

PXMPaging::~PXMPaging() = default;

void PXMPaging::attach(kit::ScrollView& list) {
  list_.reset(&list);
}

void PXMPaging::installFooter(kit::ScrollView& list) {
  attach(list);
  kit::Weak<PXMPaging> weak(this);
  auto footer = PXMRefreshFooter::footerWithRefreshingBlock([weak] {
    if (PXMPaging* self = weak.get()) self->pulled();
  });
  footer_ = footer;
  standIn_ = false;
  ended_ = false;
  list.setRefreshFooter(std::move(footer));
}

PXMRefreshFooter* PXMPaging::footer() const {
  kit::ScrollView* list = list_.get();
  auto footer = footer_.lock();
  return list && footer && list->refreshFooter() == footer ? footer.get() : nullptr;
}

void PXMPaging::pulled() {
  if (!ended_) {
    loadNextPage();
    return;
  }
  if (PXMRefreshFooter* shown = footer()) shown->endRefreshingWithNoMoreData();
}

void PXMPaging::restart() {
  pageIndex_ = 1;
  ++generation_;
}

void PXMPaging::firstPageArrived(bool hadRecords) {
  if (!hadRecords) return;
  pageIndex_ = 2;
  reopen();
}

void PXMPaging::reopen() {
  kit::ScrollView* list = list_.get();
  if (standIn_ && list && footer()) {
    installFooter(*list);
    return;
  }
  ended_ = false;
  // A pull still on its way was asked before page 1 came again: its answer is stale, and the
  // footer rests for the next pull.
  if (PXMRefreshFooter* shown = footer()) shown->resetNoMoreData();
}

void PXMPaging::endList() {
  endList(options_.end);
}

void PXMPaging::endList(End how) {
  ended_ = true;
  PXMRefreshFooter* shown = footer();
  if (!shown) return;
  switch (how) {
    case End::NoMoreWhenPulled:
      shown->endRefreshingWithNoMoreData();
      break;
    case End::NoMoreInSight:
      // Ended while loading, the footer leaves its room to the one that takes its place.
      if (!standIn_) shown->endRefreshing();
      replaceFooter(true);
      break;
    case End::IdleUntilPulled:
      if (!standIn_) shown->endRefreshing();
      replaceFooter(false);
      break;
  }
}

void PXMPaging::replaceFooter(bool ended) {
  kit::ScrollView* list = list_.get();
  if (!list) return;
  // It asks for nothing: pulling it only says that the list has ended.
  auto standIn = PXMRefreshFooter::footerWithRefreshingBlock({});
  std::weak_ptr<PXMRefreshFooter> weakFooter = standIn;
  standIn->setRefreshingBlock([weakFooter] {
    if (auto footer = weakFooter.lock()) footer->endRefreshingWithNoMoreData();
  });
  footer_ = standIn;
  standIn_ = true;
  list->setRefreshFooter(standIn);
  if (ended) standIn->endRefreshingWithNoMoreData();
}

PXMPaging::Outcome PXMPaging::nextPageAnswered(Asked asked, const std::optional<kit::Error>& error,
                                               bool empty, const std::function<void()>& append) {
  PXMRefreshFooter* shown = footer();
  if (asked.generation != generation_ || ended_) {
    // The footer's refreshing belongs to this answer only while no later pull is on its way.
    if (!ended_ && asked.pull == pulls_ && shown && shown->isRefreshing()) shown->endRefreshing();
    return Outcome::Stale;
  }
  const bool ended = error ? options_.statusEndsList && error->code == kStatusNoMoreData : empty;
  if (ended) {
    endList();
    return Outcome::Ended;
  }
  if (shown) shown->endRefreshing();
  if (error) return Outcome::Failed;
  append();
  ++pageIndex_;
  return Outcome::Records;
}
