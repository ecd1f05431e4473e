#pragma once

// Private to kit/ui: the bookkeeping that TableView and CollectionView share. Both keep the
// cells on screen by index path with a pool of cells waiting for reuse, apply batch updates by
// mapping old index paths to new ones, animate the cells that leave, move or come with an
// update, and scroll a row or item to the start, middle or end of the view.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/core/Object.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/View.h"

namespace kit::list_detail {

template <class Cell>
using CellMap = std::map<IndexPath, std::shared_ptr<Cell>>;

// The next view of a reuse pool, prepared for its new row; null when the pool is empty.
template <class V>
std::shared_ptr<V> takeFromPool(std::vector<std::shared_ptr<V>>& pool) {
  if (pool.empty()) return nullptr;
  auto view = std::move(pool.back());
  pool.pop_back();
  view->prepareForReuse();
  return view;
}

template <class Cell>
std::optional<IndexPath> indexPathOf(const CellMap<Cell>& visible, const Cell* cell) {
  for (auto& [ip, c] : visible)
    if (c.get() == cell) return ip;
  return std::nullopt;
}

template <class Cell>
std::vector<IndexPath> indexPathsOf(const CellMap<Cell>& visible) {
  std::vector<IndexPath> result;
  for (auto& [ip, cell] : visible) result.push_back(ip);
  return result;
}

template <class Cell>
std::vector<std::shared_ptr<Cell>> cellsOf(const CellMap<Cell>& visible) {
  std::vector<std::shared_ptr<Cell>> result;
  for (auto& [ip, cell] : visible) result.push_back(cell);
  return result;
}

// The row of the cell that a touch began in, walking up from the touched view: a touch on a
// header or any other view of the list answers nothing, and so does a cell that is not (or no
// longer) placed in `list`.
template <class Cell>
std::optional<IndexPath> indexPathOfTouchedCell(const View* list, View* touched,
                                                const CellMap<Cell>& visible) {
  for (View* v = touched; v && v != list; v = v->superview()) {
    if (auto* cell = dynamic_cast<Cell*>(v)) {
      if (cell->superview() != list) return std::nullopt;
      return indexPathOf(visible, static_cast<const Cell*>(cell));
    }
  }
  return std::nullopt;
}

// --- Batch updates ---

// Where an old index lands after deleting `deleted` and inserting `inserted`.
std::optional<int> mapIndex(int old, const std::set<int>& deleted, const std::set<int>& inserted);

// The row (or item) changes of one surviving section: deletions and reloads name old rows,
// insertions new ones.
struct RowChanges {
  std::set<int> deleted, inserted, reloaded;
};

// What a batch update collects before it is applied. Sections are old indexes for deletions
// and reloads, new ones for insertions; rows are keyed by the same section.
struct BatchChanges {
  std::set<int> deletedSections, insertedSections, reloadedSections;
  std::map<int, std::set<int>> deletedRows, insertedRows, reloadedRows;  // section -> rows or items

  // The changes to the rows of old section `oldSection`, which is now `newSection`.
  RowChanges rowChanges(int oldSection, int newSection) const;
};

struct SectionMapping {
  std::vector<std::optional<int>> map;  // old section -> new section (none when deleted)
  std::set<int> fresh;                  // new sections loaded anew: inserted or reloaded
};
// Reloaded sections go out and come back at their new place.
SectionMapping mapSections(const BatchChanges& changes, int oldCount);

// The cells on screen before an update, sorted by what becomes of their rows.
template <class Cell>
struct VisibleCellsAfterUpdate {
  CellMap<Cell> survivors;  // by their new index path
  std::vector<std::pair<IndexPath, std::shared_ptr<Cell>>> leaving;
  std::map<Cell*, Rect> oldFrames;  // where the survivors were
};

// `mapPath` gives a row's new index path, or nothing when the row leaves (or is loaded anew).
template <class Cell, class MapPath>
VisibleCellsAfterUpdate<Cell> sortVisibleCells(const CellMap<Cell>& visible, MapPath mapPath) {
  VisibleCellsAfterUpdate<Cell> result;
  for (auto& [ip, cell] : visible) {
    if (auto n = mapPath(ip)) {
      result.survivors[*n] = cell;
      result.oldFrames[cell.get()] = cell->frame();
    } else {
      result.leaving.push_back({ip, cell});
    }
  }
  return result;
}

template <class MapPath>
std::set<IndexPath> remapSelection(const std::set<IndexPath>& selected, MapPath mapPath) {
  std::set<IndexPath> result;
  for (auto& ip : selected)
    if (auto n = mapPath(ip)) result.insert(*n);
  return result;
}

template <class Cell>
std::set<Cell*> cellSet(const CellMap<Cell>& visible) {
  std::set<Cell*> result;
  for (auto& [ip, cell] : visible) result.insert(cell.get());
  return result;
}

// Fades out the cell of a row that an update removed. The owner keeps the cell in `fading`
// while it fades (the animation holds it weakly only); then it goes back to the owner's pool
// through `enqueue`, unless a tile has taken it for another row meanwhile. `fading` and
// `visible` are members of `owner` and are only touched while the owner lives.
template <class Owner, class Cell>
void fadeOutLeavingCell(Owner* owner, const std::shared_ptr<Cell>& cell, double duration,
                        std::vector<std::shared_ptr<Cell>>& fading, const CellMap<Cell>& visible,
                        void (Owner::*enqueue)(const std::shared_ptr<Cell>&)) {
  fading.push_back(cell);
  Weak<Owner> weak(owner);
  std::weak_ptr<Cell> gone = cell;
  Cell* c = cell.get();
  View::animate(
      duration, [c] { c->setAlpha(0); },
      [weak, gone, &fading, &visible, enqueue](bool) {
        auto cell = gone.lock();
        Owner* self = weak.get();
        if (!cell || !self) return;
        View::performWithoutAnimation([&] { cell->setAlpha(1); });
        std::erase(fading, cell);
        bool reused = false;
        for (auto& [ip, v] : visible) reused |= v == cell;
        if (!reused) (self->*enqueue)(cell);
      });
}

// The height that `view`'s constraints give it at `width`, as short as they allow; nullopt
// when none of its subviews is placed by constraints, or the constraints leave it no height.
std::optional<double> constrainedHeight(View& view, double width);

// Moves `view` from `from` to where it is now, animated; nothing when it did not move.
void slideFrom(View* view, const Rect& from, double duration);
// Shows `view` from transparent.
void fadeIn(View* view, double duration);

// After the tile that follows an animated update: cells that survived slide from where they
// were, and cells that came on screen with it (not in `before`) fade in when `fadesIn(ip)`.
template <class Cell, class FadesIn>
void animateUpdatedCells(const CellMap<Cell>& visible, const std::map<Cell*, Rect>& oldFrames,
                         const std::set<Cell*>& before, double duration, FadesIn fadesIn) {
  for (auto& [ip, cell] : visible) {
    Cell* c = cell.get();
    if (auto it = oldFrames.find(c); it != oldFrames.end())
      slideFrom(c, it->second, duration);
    else if (!before.count(c) && fadesIn(ip))
      fadeIn(c, duration);
  }
}

// --- Scrolling ---

enum class ScrollAlignment { Start, Center, End };

// The content offset along one axis that puts the span [lo, hi] at the start, in the middle or
// at the end of a view `length` long whose content is inset by `insetLo` and `insetHi`.
double alignedContentOffset(ScrollAlignment alignment, double lo, double hi, double length,
                            double insetLo, double insetHi);

}  // namespace kit::list_detail

// --- Empty state ---

namespace kit {
class EmptyDataSetSource;
class EmptyDataSetDelegate;
class ScrollView;
}  // namespace kit

namespace kit::list_detail {

// The empty state of one list (see EmptyDataSet.h): the stand-in view, kept as the list's
// rearmost subview (above its background view) and over its bounds while shown.
class EmptyState {
 public:
  EmptyState();
  ~EmptyState();

  Weak<EmptyDataSetSource> source;
  Weak<EmptyDataSetDelegate> delegate;

  // The list has read its data and holds `rows` rows or items: shows the empty state (asking
  // the source for its content) when there are none and the delegate agrees, else takes it
  // away. The stand-in goes right above `background` (the list's background view, if any).
  void update(ScrollView& list, long rows, View* background);
  // Keeps the shown state over the list's bounds; from the list's layout.
  void layout(ScrollView& list);
  // The stand-in while it is shown, else null.
  View* view() const;

 private:
  void hide(ScrollView& list);

  std::shared_ptr<View> container_;
  std::shared_ptr<View> custom_;
  std::shared_ptr<View> image_;  // an ImageView
  std::shared_ptr<View> title_;  // a Label
  double offset_ = 0;
  std::optional<bool> scrollEnabled_;  // the list's own setting while the empty state shows
  bool appliedScroll_ = false;         // what the empty state set
};

}  // namespace kit::list_detail
