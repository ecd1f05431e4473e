#include "app/base/PXMPagedList.h"

#include "app/feedback/PXMRefreshFooter.h"
#include "kit/widgets/RefreshFooter.h"
#include "kit/ui/ScrollView.h"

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
    if (PXMPaging* self = weak.get()) self->loadNextPage();
  });
  footer_ = footer;
  list.setRefreshFooter(std::move(footer));
  footerPages_ = true;
}

PXMRefreshFooter* PXMPaging::footer() const {
  kit::ScrollView* list = list_.get();
  auto footer = footer_.lock();
  return list && footer && list->refreshFooter() == footer ? footer.get() : nullptr;
}

void PXMPaging::restart() {
  pageIndex_ = 1;
  startLoad();
}

void PXMPaging::firstPageArrived(bool hadRecords) {
  if (!hadRecords) return;
  pageIndex_ = 2;
  reopen();
}

void PXMPaging::reopen() {
  kit::ScrollView* list = list_.get();
  const bool reinstalled = !footerPages_ && list;
  if (reinstalled) installFooter(*list);
  kit::RefreshFooter* shown = footer();
  if (!shown) return;
  switch (options_.reopen) {
    case Reopen::Always:
      shown->resetNoMoreData();
      break;
    case Reopen::IfEnded:
      if (!reinstalled && shown->state() == kit::RefreshState::NoMoreData) shown->resetNoMoreData();
      break;
    case Reopen::Reinstall:
      break;
  }
}

void PXMPaging::endList() {
  endList(options_.end);
}

void PXMPaging::endList(End how) {
  if (how == End::InPlace) {
    if (kit::RefreshFooter* shown = footer()) shown->endRefreshingWithNoMoreData();
    return;
  }
  replaceFooter(how == End::StandIn);
}

void PXMPaging::replaceFooter(bool ended) {
  kit::ScrollView* list = list_.get();
  if (!list) return;
  if (kit::RefreshFooter* shown = footer()) shown->endRefreshing();
  // The stand-in asks for nothing: pulling it only says that the list has ended.
  auto standIn = PXMRefreshFooter::footerWithRefreshingBlock({});
  std::weak_ptr<PXMRefreshFooter> weakFooter = standIn;
  standIn->setRefreshingBlock([weakFooter] {
    if (auto footer = weakFooter.lock()) footer->endRefreshingWithNoMoreData();
  });
  footer_ = standIn;
  list->setRefreshFooter(standIn);
  if (ended) standIn->endRefreshingWithNoMoreData();
  footerPages_ = false;
}

PXMPaging::Outcome PXMPaging::nextPageAnswered(uint64_t generation,
                                               const std::optional<kit::Error>& error, bool empty,
                                               const std::function<void()>& append) {
  kit::RefreshFooter* shown = footer();
  const bool endedFirst = options_.endsRefreshingFirst;
  if (endedFirst && shown) shown->endRefreshing();
  const bool stale = (options_.dropsStalePages && generation != generation_) ||
                     (options_.dropsPagesUnderStandIn && !footerPages_);
  if (stale) {
    if (!endedFirst && options_.staleEndsRefreshing && footerPages_ && shown)
      shown->endRefreshing();
    return Outcome::Stale;
  }
  const bool ended = error ? options_.statusEndsList && error->code == kStatusNoMoreData : empty;
  if (ended) {
    // A stand-in takes the place of a footer that says so first.
    if (options_.end != End::InPlace && shown) shown->endRefreshingWithNoMoreData();
    endList();
    return Outcome::Ended;
  }
  if (!endedFirst && shown) shown->endRefreshing();
  if (error) return Outcome::Failed;
  append();
  ++pageIndex_;
  return Outcome::Records;
}
