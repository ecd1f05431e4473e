#include "kit/ui/ListSupport.h"

#include <iterator>

namespace kit::list_detail {

std::optional<int> mapIndex(int old, const std::set<int>& deleted, const std::set<int>& inserted) {
  if (deleted.count(old)) return std::nullopt;
  int n = old - int(std::distance(deleted.begin(), deleted.lower_bound(old)));
  for (int i : inserted)
    if (i <= n) ++n;
  return n;
}

RowChanges BatchChanges::rowChanges(int oldSection, int newSection) const {
  RowChanges c;
  if (auto it = deletedRows.find(oldSection); it != deletedRows.end()) c.deleted = it->second;
  if (auto it = insertedRows.find(newSection); it != insertedRows.end()) c.inserted = it->second;
  if (auto it = reloadedRows.find(oldSection); it != reloadedRows.end()) c.reloaded = it->second;
  return c;
}

SectionMapping mapSections(const BatchChanges& changes, int oldCount) {
  SectionMapping m;
  m.map.resize(static_cast<size_t>(oldCount));
  for (int s = 0; s < oldCount; ++s)
    m.map[size_t(s)] = mapIndex(s, changes.deletedSections, changes.insertedSections);
  m.fresh = changes.insertedSections;
  for (int s : changes.reloadedSections)
    if (s >= 0 && s < oldCount && m.map[size_t(s)]) m.fresh.insert(*m.map[size_t(s)]);
  return m;
}

void slideFrom(View* view, const Rect& from, double duration) {
  Rect to = view->frame();
  if (to == from) return;
  View::performWithoutAnimation([&] { view->setFrame(from); });
  View::animate(duration, [view, to] { view->setFrame(to); });
}

void fadeIn(View* view, double duration) {
  View::performWithoutAnimation([&] { view->setAlpha(0); });
  View::animate(duration, [view] { view->setAlpha(1); });
}

double alignedContentOffset(ScrollAlignment alignment, double lo, double hi, double length,
                            double insetLo, double insetHi) {
  switch (alignment) {
    case ScrollAlignment::Start:
      return lo - insetLo;
    case ScrollAlignment::Center:
      return (lo + hi) / 2 - insetLo - (length - insetLo - insetHi) / 2;
    case ScrollAlignment::End:
      return hi - length + insetHi;
  }
  return lo - insetLo;
}

}  // namespace kit::list_detail
