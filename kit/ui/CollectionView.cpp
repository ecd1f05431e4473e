#include "kit/ui/CollectionView.h"

#include <algorithm>
#include <cmath>

#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"
#include "kit/core/MainThread.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/ListSupport.h"
#include "kit/ui/Touch.h"

namespace kit {

struct CollectionView::Update : list_detail::BatchChanges {};

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame), EmptyDataSetHost(this) {
  // The platform's collection views are black until the screen says otherwise.
  setBackgroundColor(Color::black());
  if (!layout) {
    log(LogLevel::Error, "CollectionView: made without a layout; using a flow layout");
    layout = std::make_shared<CollectionViewFlowLayout>();
  }
  layout_ = std::move(layout);
  layout_->collectionView_.reset(this);
}

CollectionView::~CollectionView() = default;

bool CollectionView::readPendingData() {
  if (!needsReload_) return false;
  ensureData();  // reads the data, and with it the empty state
  return true;
}

long CollectionView::emptyDataSetRowCount() const {
  long items = 0;
  for (int n : counts_) items += n;
  return items;
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout, bool animated) {
  if (!layout || layout == layout_) return;
  if (layout_ && layout_->collectionView() == this) layout_->collectionView_.reset();
  layout_ = std::move(layout);
  layout_->collectionView_.reset(this);
  needsPrepare_ = true;
  std::map<CollectionViewCell*, Rect> before;
  for (auto& [ip, cell] : visible_) before[cell.get()] = cell->frame();
  tile();
  if (!animated || !window()) return;
  for (auto& [ip, cell] : visible_) {
    if (auto it = before.find(cell.get()); it != before.end())
      list_detail::slideFrom(cell.get(), it->second, kUpdateAnimationDuration);
  }
}

void CollectionView::setDataSource(Weak<CollectionViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  reloadData();
}

void CollectionView::setDelegate(Weak<CollectionViewDelegate> delegate) {
  collectionDelegate_ = std::move(delegate);
  ScrollView::setDelegate(collectionDelegate_.get());
  needsPrepare_ = true;
  setNeedsLayout();
}

void CollectionView::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    insertSubview(backgroundView_, 0);
  }
}

void CollectionView::layoutDidInvalidate() {
  needsPrepare_ = true;
  setNeedsLayout();
}

// --- Reuse ---

void CollectionView::registerClass(CellFactory factory, const std::string& identifier) {
  cellFactories_[identifier] = std::move(factory);
}

void CollectionView::registerSupplementaryClass(SupplementaryFactory factory, const std::string& kind,
                                                const std::string& identifier) {
  supplementaryFactories_[{kind, identifier}] = std::move(factory);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier, IndexPath ip) {
  if (auto cell = list_detail::takeFromPool(cellPool_[identifier])) return cell;
  std::shared_ptr<CollectionViewCell> cell;
  if (auto it = cellFactories_.find(identifier); it != cellFactories_.end() && it->second) cell = it->second(identifier);
  if (!cell) {
    log(LogLevel::Error, "CollectionView: no cell class registered for identifier '%s' (item %s)", identifier.c_str(),
        toString(ip).c_str());
    cell = make<CollectionViewCell>();
  }
  cell->setReuseIdentifier(identifier);
  return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(const std::string& kind,
                                                                                        const std::string& identifier,
                                                                                        IndexPath ip) {
  if (auto view = list_detail::takeFromPool(supplementPool_[{kind, identifier}])) return view;
  std::shared_ptr<CollectionReusableView> view;
  if (auto it = supplementaryFactories_.find({kind, identifier}); it != supplementaryFactories_.end() && it->second)
    view = it->second(identifier);
  if (!view) {
    log(LogLevel::Error, "CollectionView: no %s class registered for identifier '%s' (section %d)", kind.c_str(),
        identifier.c_str(), ip.section);
    view = make<CollectionReusableView>();
  }
  view->setReuseIdentifier(identifier);
  return view;
}

void CollectionView::logWrongClass(const char* what, const std::string& identifier) {
  log(LogLevel::Error,
      "CollectionView: the %s class registered for identifier '%s' is not the class asked for",
      what, identifier.c_str());
}

void CollectionView::returnToPool(const std::string& kind,
                                  std::shared_ptr<CollectionReusableView> view) {
  // A stand-in made for an unregistered identifier is dropped.
  if (!view || view->reuseIdentifier().empty()) return;
  const std::string& id = view->reuseIdentifier();
  if (kind.empty()) {
    auto cell = std::dynamic_pointer_cast<CollectionViewCell>(view);
    if (cell && cellFactories_.count(id)) cellPool_[id].push_back(cell);
  } else if (supplementaryFactories_.count({kind, id})) {
    supplementPool_[{kind, id}].push_back(std::move(view));
  }
}

void CollectionView::enqueueCell(const std::shared_ptr<CollectionViewCell>& cell) {
  if (cell->superview() == this) cell->removeFromSuperview();
  if (!cell->reuseIdentifier().empty()) cellPool_[cell->reuseIdentifier()].push_back(cell);
}

void CollectionView::enqueueSupplement(const std::string& kind, const std::shared_ptr<CollectionReusableView>& view) {
  if (!view) return;
  if (view->superview() == this) view->removeFromSuperview();
  if (!view->reuseIdentifier().empty()) supplementPool_[{kind, view->reuseIdentifier()}].push_back(view);
}

// --- Data ---

void CollectionView::reloadData() {
  KIT_ASSERT_MAIN_THREAD();
  auto keep = weak_from_this().lock();
  auto* d = collectionDelegate_.get();
  pressed_.reset();
  auto cells = std::move(visible_);
  visible_.clear();
  // Last item first: the pool hands cells out last in, first out and items are shown again
  // in order, so each item on screen gets its own cell back (with whatever it carries).
  for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
    auto& [ip, cell] = *it;
    if (cell->superview() == this && d) d->didEndDisplayingCell(this, cell.get(), ip);
    enqueueCell(cell);
  }
  auto supplements = std::move(supplements_);
  supplements_.clear();
  for (auto& [key, view] : supplements) {
    if (view && view->superview() == this && d) d->didEndDisplayingSupplementaryView(this, view.get(), key.first, key.second);
    enqueueSupplement(key.first, view);
  }
  // The selection stays (items that no longer exist drop out when the data is read).
  pending_.reset();
  updateDepth_ = 0;
  if (layout_) layout_->prepareForDataChange();
  needsReload_ = true;
  needsPrepare_ = true;
  setNeedsLayout();
}

void CollectionView::ensureData() {
  if (!needsReload_ || loading_) return;
  loading_ = true;
  needsReload_ = false;
  auto* ds = dataSource_.get();
  int sections = ds ? std::max(0, ds->numberOfSections(this)) : 0;
  counts_.assign(size_t(sections), 0);
  for (int s = 0; s < sections; ++s) counts_[size_t(s)] = std::max(0, ds->numberOfItems(this, s));
  std::erase_if(selected_, [&](const IndexPath& ip) { return !validPath(ip); });
  loading_ = false;
  needsPrepare_ = true;
  updateEmptyDataSet();
}

void CollectionView::prepare() {
  if (!needsPrepare_ || !layout_) return;
  needsPrepare_ = false;
  layout_->prepareLayout();
  setContentSize(layout_->collectionViewContentSize());
  if (!isDragging() && !isDecelerating()) {
    Point o = contentOffset(), max = maximumContentOffset();
    if (o.x > max.x || o.y > max.y) setContentOffset({std::min(o.x, max.x), std::min(o.y, max.y)});
  }
}

int CollectionView::numberOfSections() {
  ensureData();
  return int(counts_.size());
}

int CollectionView::numberOfItems(int section) {
  ensureData();
  if (section < 0 || section >= int(counts_.size())) return 0;
  return counts_[size_t(section)];
}

bool CollectionView::validPath(IndexPath ip) const {
  return ip.section >= 0 && ip.section < int(counts_.size()) && ip.row >= 0 && ip.row < counts_[size_t(ip.section)];
}

// --- Tiling ---

void CollectionView::layoutSubviews() {
  ScrollView::layoutSubviews();
  tile();
  layoutEmptyDataSet();
}

void CollectionView::setBounds(const Rect& b) {
  if (b.size != bounds().size && layout_ && layout_->shouldInvalidateLayoutForBoundsChange(b)) needsPrepare_ = true;
  ScrollView::setBounds(b);
}

void CollectionView::contentOffsetDidChange(Point) { tile(); }

std::shared_ptr<CollectionViewCell> CollectionView::makeCell(IndexPath ip) {
  auto* ds = dataSource_.get();
  std::shared_ptr<CollectionViewCell> cell = ds ? ds->cellForItem(this, ip) : nullptr;
  if (!cell) {
    log(LogLevel::Error, "CollectionView: the data source gave no cell for item %s", toString(ip).c_str());
    cell = make<CollectionViewCell>();
  }
  return cell;
}

void CollectionView::tile() {
  if (tiling_) return;
  tiling_ = true;
  auto keep = weak_from_this().lock();
  // Measuring cells (estimated sizes) may change the layout: place again until it holds.
  for (int round = 0; round < 4; ++round) {
    for (int pass = 0; pass < 3 && (needsReload_ || needsPrepare_); ++pass) {
      ensureData();
      prepare();
    }
    Rect visible = bounds();
    if (backgroundView_ && backgroundView_->frame() != visible) backgroundView_->setFrame(visible);
    std::map<IndexPath, CollectionViewLayoutAttributes> items;
    std::map<SupplementKey, CollectionViewLayoutAttributes> supps;
    if (layout_) {
      for (auto& a : layout_->layoutAttributesForElements(visible)) {
        if (!a.frame.intersects(visible)) continue;
        if (a.category == CollectionElementCategory::Cell) {
          if (validPath(a.indexPath)) items[a.indexPath] = a;
        } else {
          supps[{a.kind, a.indexPath}] = a;
        }
      }
    }
    auto* d = collectionDelegate_.get();
    for (auto it = visible_.begin(); it != visible_.end();) {
      if (items.count(it->first)) {
        ++it;
        continue;
      }
      auto cell = it->second;
      IndexPath ip = it->first;
      it = visible_.erase(it);
      if (d && cell->superview() == this) d->didEndDisplayingCell(this, cell.get(), ip);
      enqueueCell(cell);
    }
    for (auto it = supplements_.begin(); it != supplements_.end();) {
      if (supps.count(it->first)) {
        ++it;
        continue;
      }
      auto view = it->second;
      auto key = it->first;
      it = supplements_.erase(it);
      if (view && d && view->superview() == this) d->didEndDisplayingSupplementaryView(this, view.get(), key.first, key.second);
      enqueueSupplement(key.first, view);
    }

    bool relayout = false;
    for (auto& [ip, a] : items) {
      if (needsReload_) break;  // a callback reloaded: the next layout pass starts over
      auto it = visible_.find(ip);
      if (it != visible_.end()) {
        it->second->applyLayoutAttributes(a);
        continue;
      }
      auto cell = makeCell(ip);
      visible_[ip] = cell;
      // With estimated sizes the cell is measured before it is placed, so that it is never
      // laid out at a size its constraints cannot take.
      CollectionViewLayoutAttributes shown = a;
      if (layout_ && layout_->usesPreferredItemSizes()) {
        auto preferred = cell->preferredLayoutAttributesFitting(a);
        if (preferred.frame.size != a.frame.size) {
          if (layout_->setPreferredItemSize(ip, preferred.frame.size)) relayout = true;
          shown.frame.size = preferred.frame.size;
        }
      }
      cell->applyLayoutAttributes(shown);
      cell->setSelected(selected_.count(ip) > 0);
      if (pressed_ == ip) cell->setHighlighted(true);
      // Items go under the supplementary views.
      size_t index = subviews().size();
      for (size_t i = 0; i < subviews().size(); ++i) {
        if (dynamic_cast<CollectionReusableView*>(subviews()[i].get()) && !dynamic_cast<CollectionViewCell*>(subviews()[i].get())) {
          index = i;
          break;
        }
      }
      insertSubview(cell, index);
      cell->layoutIfNeeded();
      if ((d = collectionDelegate_.get())) d->willDisplayCell(this, cell.get(), ip);
    }
    for (auto& [key, a] : supps) {
      if (needsReload_) break;
      auto it = supplements_.find(key);
      if (it == supplements_.end()) {
        auto* ds = dataSource_.get();
        auto view = ds ? ds->viewForSupplementaryElement(this, key.first, key.second) : nullptr;
        it = supplements_.emplace(key, view).first;
        if (view) {
          view->applyLayoutAttributes(a);
          addSubview(view);
          if ((d = collectionDelegate_.get())) d->willDisplaySupplementaryView(this, view.get(), key.first, key.second);
        }
      } else if (it->second) {
        it->second->applyLayoutAttributes(a);
      }
      if (it->second && a.zIndex > 0 && subviews().back() != it->second) bringSubviewToFront(it->second.get());
    }
    keepIndicatorsInFront();
    if (!relayout) break;
    needsPrepare_ = true;
  }
  tiling_ = false;
  if (needsReload_ || needsPrepare_) setNeedsLayout();
}

// --- Lookup ---

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(IndexPath ip) {
  tile();
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() {
  tile();
  return list_detail::cellsOf(visible_);
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
  tile();
  return list_detail::indexPathsOf(visible_);
}

std::optional<IndexPath> CollectionView::indexPathForItem(Point point) {
  ensureData();
  prepare();
  if (!layout_) return std::nullopt;
  for (auto& a : layout_->layoutAttributesForElements(Rect{point.x - 0.5, point.y - 0.5, 1, 1}))
    if (a.category == CollectionElementCategory::Cell && a.frame.contains(point) && validPath(a.indexPath))
      return a.indexPath;
  return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const {
  return list_detail::indexPathOf(visible_, cell);
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItem(IndexPath ip) {
  ensureData();
  prepare();
  return layout_ ? layout_->layoutAttributesForItem(ip) : std::nullopt;
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForSupplementaryElement(
    const std::string& kind, IndexPath ip) {
  ensureData();
  prepare();
  return layout_ ? layout_->layoutAttributesForSupplementaryView(kind, ip) : std::nullopt;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryView(const std::string& kind, IndexPath ip) {
  tile();
  auto it = supplements_.find({kind, IndexPath{ip.section, 0}});
  return it == supplements_.end() ? nullptr : it->second;
}

void CollectionView::scrollToItem(IndexPath ip, unsigned position, bool animated) {
  scrollItemIntoPosition(ip, position, animated);
}

void CollectionView::scrollItemIntoPosition(IndexPath ip, unsigned position, bool animated) {
  auto a = layoutAttributesForItem(ip);
  if (!a) {
    log(LogLevel::Warn, "CollectionView: scrollToItem %s is out of range", toString(ip).c_str());
    return;
  }
  Rect f = a->frame;
  if (position == CollectionViewScrollPosition::None) {
    scrollRectToVisible(f, animated);
    return;
  }
  Size b = bounds().size;
  EdgeInsets in = contentInset();
  Point o = contentOffset();
  using namespace CollectionViewScrollPosition;
  using list_detail::ScrollAlignment;
  auto alignY = [&](ScrollAlignment a) {
    return list_detail::alignedContentOffset(a, f.minY(), f.maxY(), b.height, in.top, in.bottom);
  };
  auto alignX = [&](ScrollAlignment a) {
    return list_detail::alignedContentOffset(a, f.minX(), f.maxX(), b.width, in.left, in.right);
  };
  if (position & Top) o.y = alignY(ScrollAlignment::Start);
  else if (position & CenteredVertically) o.y = alignY(ScrollAlignment::Center);
  else if (position & Bottom) o.y = alignY(ScrollAlignment::End);
  if (position & Left) o.x = alignX(ScrollAlignment::Start);
  else if (position & CenteredHorizontally) o.x = alignX(ScrollAlignment::Center);
  else if (position & Right) o.x = alignX(ScrollAlignment::End);
  Point min = minimumContentOffset(), max = maximumContentOffset();
  o = {std::clamp(o.x, min.x, max.x), std::clamp(o.y, min.y, max.y)};
  setContentOffset(o, animated);
}

// --- Selection ---

void CollectionView::selectItem(std::optional<IndexPath> ip, bool animated, unsigned position) {
  KIT_ASSERT_MAIN_THREAD();
  if (!ip || !allowsMultipleSelection_) {
    for (auto& old : std::vector<IndexPath>(selected_.begin(), selected_.end()))
      if (!ip || old != *ip) deselectItem(old, animated);
  }
  if (!ip) return;
  ensureData();
  if (!validPath(*ip)) return;
  selected_.insert(*ip);
  if (auto it = visible_.find(*ip); it != visible_.end()) it->second->setSelected(true);
  if (position != CollectionViewScrollPosition::None) scrollItemIntoPosition(*ip, position, animated);
}

void CollectionView::deselectItem(IndexPath ip, bool) {
  selected_.erase(ip);
  if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(false);
}

void CollectionView::setItemHighlighted(IndexPath ip, bool highlighted) {
  if (auto it = visible_.find(ip); it != visible_.end()) it->second->setHighlighted(highlighted);
  if (auto* d = collectionDelegate_.get()) {
    if (highlighted) d->didHighlightItem(this, ip);
    else d->didUnhighlightItem(this, ip);
  }
}

void CollectionView::userSelect(IndexPath ip) {
  auto keep = weak_from_this().lock();
  auto* d = collectionDelegate_.get();
  if (allowsMultipleSelection_ && selected_.count(ip)) {
    if (d && !d->shouldDeselectItem(this, ip)) return;
    deselectItem(ip, false);
    if ((d = collectionDelegate_.get())) d->didDeselectItem(this, ip);
    return;
  }
  if (d && !d->shouldSelectItem(this, ip)) return;
  if (!allowsMultipleSelection_) {
    for (auto& old : std::vector<IndexPath>(selected_.begin(), selected_.end())) {
      if (old == ip) continue;
      if ((d = collectionDelegate_.get()) && !d->shouldDeselectItem(this, old)) continue;
      deselectItem(old, false);
      if ((d = collectionDelegate_.get())) d->didDeselectItem(this, old);
    }
  }
  ensureData();
  if (!validPath(ip)) return;
  selected_.insert(ip);
  if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(true);
  if ((d = collectionDelegate_.get())) d->didSelectItem(this, ip);
}

std::optional<IndexPath> CollectionView::indexPathOfTouch(Touch* touch) {
  return list_detail::indexPathOfTouchedCell(this, touch->view(), visible_);
}

void CollectionView::touchesBegan(const TouchSet& touches, Event*) {
  if (touches.size() != 1 || pressed_ || touchStoppedScrolling() || !allowsSelection_) return;
  auto ip = indexPathOfTouch(*touches.begin());
  if (!ip) return;
  if (auto* d = collectionDelegate_.get(); d && !d->shouldHighlightItem(this, *ip)) return;
  pressed_ = ip;
  setItemHighlighted(*ip, true);
}

void CollectionView::touchesMoved(const TouchSet& touches, Event*) {
  if (!pressed_ || touches.empty()) return;
  auto a = layoutAttributesForItem(*pressed_);
  Point p = (*touches.begin())->locationInView(this);
  if (!a || !a->frame.contains(p)) {
    IndexPath ip = *pressed_;
    pressed_.reset();
    setItemHighlighted(ip, false);
  }
}

void CollectionView::touchesEnded(const TouchSet&, Event*) {
  if (!pressed_) return;
  IndexPath ip = *pressed_;
  pressed_.reset();
  setItemHighlighted(ip, false);
  userSelect(ip);
}

void CollectionView::touchesCancelled(const TouchSet&, Event*) {
  if (!pressed_) return;
  IndexPath ip = *pressed_;
  pressed_.reset();
  setItemHighlighted(ip, false);
}

// --- Updates ---

void CollectionView::insertItems(const std::vector<IndexPath>& ips) {
  KIT_ASSERT_MAIN_THREAD();
  performBatchUpdates([&] {
    for (auto& ip : ips) pending_->insertedRows[ip.section].insert(ip.row);
  });
}

void CollectionView::deleteItems(const std::vector<IndexPath>& ips) {
  KIT_ASSERT_MAIN_THREAD();
  performBatchUpdates([&] {
    for (auto& ip : ips) pending_->deletedRows[ip.section].insert(ip.row);
  });
}

void CollectionView::reloadItems(const std::vector<IndexPath>& ips) {
  KIT_ASSERT_MAIN_THREAD();
  performBatchUpdates([&] {
    for (auto& ip : ips) pending_->reloadedRows[ip.section].insert(ip.row);
  });
}

void CollectionView::insertSections(const std::vector<int>& sections) {
  KIT_ASSERT_MAIN_THREAD();
  performBatchUpdates([&] { pending_->insertedSections.insert(sections.begin(), sections.end()); });
}

void CollectionView::deleteSections(const std::vector<int>& sections) {
  KIT_ASSERT_MAIN_THREAD();
  performBatchUpdates([&] { pending_->deletedSections.insert(sections.begin(), sections.end()); });
}

void CollectionView::reloadSections(const std::vector<int>& sections) {
  KIT_ASSERT_MAIN_THREAD();
  performBatchUpdates([&] { pending_->reloadedSections.insert(sections.begin(), sections.end()); });
}

void CollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
  KIT_ASSERT_MAIN_THREAD();
  if (updateDepth_++ == 0) pending_ = std::make_unique<Update>();
  if (updates) updates();
  if (--updateDepth_ > 0) {
    // Nested: the outer batch applies everything; its completion is the one that counts.
    if (completion) dispatchMain([completion] { completion(true); });
    return;
  }
  auto update = std::move(pending_);
  if (update) applyUpdates(*update, std::move(completion));
  else if (completion) dispatchMain([completion] { completion(true); });
}

void CollectionView::applyUpdates(const Update& u, std::function<void(bool)> completion) {
  auto finish = [completion](bool animated) {
    if (!completion) return;
    if (animated) dispatchAfter(kUpdateAnimationDuration, [completion] { completion(true); });
    else dispatchMain([completion] { completion(true); });
  };
  if (needsReload_) {
    // Nothing was shown from the old data: the next layout loads the new data as it is.
    setNeedsLayout();
    finish(false);
    return;
  }
  auto keep = weak_from_this().lock();
  if (pressed_) {
    setItemHighlighted(*pressed_, false);
    pressed_.reset();
  }
  auto* ds = dataSource_.get();
  int oldCount = int(counts_.size());
  int newCount = ds ? std::max(0, ds->numberOfSections(this)) : 0;
  auto fail = [&](const std::string& why) {
    log(LogLevel::Warn, "CollectionView: invalid batch update (%s); reloading", why.c_str());
    reloadData();
    finish(false);
  };
  if (newCount != oldCount - int(u.deletedSections.size()) + int(u.insertedSections.size()))
    return fail("section count " + std::to_string(newCount) + " after " + std::to_string(oldCount));
  auto sectionMapping = list_detail::mapSections(u, oldCount);
  const auto& sectionMap = sectionMapping.map;
  const auto& freshSections = sectionMapping.fresh;

  std::vector<int> counts(static_cast<size_t>(newCount), 0);
  for (int n = 0; n < newCount; ++n) counts[size_t(n)] = std::max(0, ds->numberOfItems(this, n));
  std::map<int, std::vector<std::optional<int>>> itemMaps;
  for (int s = 0; s < oldCount; ++s) {
    auto n = sectionMap[size_t(s)];
    if (!n || freshSections.count(*n)) continue;
    auto [deleted, inserted, reloaded] = u.rowChanges(s, *n);
    int expected = counts_[size_t(s)] - int(deleted.size()) + int(inserted.size());
    if (counts[size_t(*n)] != expected)
      return fail("section " + std::to_string(*n) + " has " + std::to_string(counts[size_t(*n)]) + " items, expected " +
                  std::to_string(expected));
    auto& map = itemMaps[s];
    map.resize(size_t(counts_[size_t(s)]));
    for (int r = 0; r < counts_[size_t(s)]; ++r)
      if (!reloaded.count(r)) map[size_t(r)] = list_detail::mapIndex(r, deleted, inserted);
  }
  auto mapPath = [&](IndexPath ip) -> std::optional<IndexPath> {
    auto it = itemMaps.find(ip.section);
    if (it == itemMaps.end() || ip.row < 0 || ip.row >= int(it->second.size())) return std::nullopt;
    auto row = it->second[size_t(ip.row)];
    if (!row) return std::nullopt;
    return IndexPath{*sectionMap[size_t(ip.section)], *row};
  };

  auto cells = list_detail::sortVisibleCells(visible_, mapPath);
  selected_ = list_detail::remapSelection(selected_, mapPath);
  auto* d = collectionDelegate_.get();
  auto supplements = std::move(supplements_);
  supplements_.clear();
  for (auto& [key, view] : supplements) {
    if (view && d && view->superview() == this) d->didEndDisplayingSupplementaryView(this, view.get(), key.first, key.second);
    enqueueSupplement(key.first, view);
  }
  counts_ = std::move(counts);
  visible_ = std::move(cells.survivors);
  if (layout_) layout_->prepareForDataChange();
  needsPrepare_ = true;

  bool animated = window() && View::areAnimationsEnabled();
  for (auto& [ip, cell] : cells.leaving) {
    if ((d = collectionDelegate_.get())) d->didEndDisplayingCell(this, cell.get(), ip);
    if (animated)
      list_detail::fadeOutLeavingCell(this, cell, kUpdateAnimationDuration, leaving_, visible_,
                                      &CollectionView::enqueueCell);
    else
      enqueueCell(cell);
  }
  auto before = list_detail::cellSet(visible_);
  tile();
  updateEmptyDataSet();
  if (animated)
    list_detail::animateUpdatedCells(visible_, cells.oldFrames, before, kUpdateAnimationDuration,
                                     [](IndexPath) { return true; });
  finish(animated);
}

}  // namespace kit
