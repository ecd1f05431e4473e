/*
 * Turns a description of a grid into a flow layout and a collection view. The presets fill in a
 * description that a page may still change; make then builds the layout through makeLayout,
 * creates the grid on it, applies the settings that are present and runs the stored registrations.
 * Both builders are const and create new objects, so one description can produce several grids.
 */
#include "app/base/PXMFlowGrid.h"

PXMFlowGrid PXMFlowGrid::touchingTiles() {
  return PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Vertical,
                     .lineSpacing = 0,
                     .itemSpacing = 0,
                     .sectionInset = kit::EdgeInsets{0, 0, 0, 0},
                     .showsVerticalIndicator = false};
}

// The frame is not set here and stays at its default, so the caller gives it before make; pageSize
// only sizes the items.
PXMFlowGrid PXMFlowGrid::pager(kit::Size pageSize) {
  return PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Horizontal,
                     .itemSize = pageSize,
                     .lineSpacing = 0,
                     .itemSpacing = 0,
                     .sectionInset = kit::EdgeInsets{0, 0, 0, 0},
                     .showsVerticalIndicator = false,
                     .showsHorizontalIndicator = false,
                     .bounces = false,
                     .pagingEnabled = true};
}

std::shared_ptr<kit::CollectionViewFlowLayout> PXMFlowGrid::makeLayout() const {
  auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
  // These tests ask whether a field is set, not what it holds: a line spacing of 0 is applied,
  // while an unset one keeps the layout's default.
  if (direction) layout->setScrollDirection(*direction);
  if (itemSize) layout->setItemSize(*itemSize);
  if (lineSpacing) layout->setMinimumLineSpacing(*lineSpacing);
  if (itemSpacing) layout->setMinimumInteritemSpacing(*itemSpacing);
  if (sectionInset) layout->setSectionInset(*sectionInset);
  if (headerSize) layout->setHeaderReferenceSize(*headerSize);
  return layout;
}

std::shared_ptr<kit::CollectionView> PXMFlowGrid::make(
    std::shared_ptr<kit::CollectionViewFlowLayout>* layout) const {
  auto flow = makeLayout();
  // Shared with the caller before `flow` is moved into the grid, after which it would be empty.
  if (layout) *layout = flow;
  auto grid = kit::make<kit::CollectionView>(frame, std::move(flow));
  if (constrained) grid->setTranslatesAutoresizingMaskIntoConstraints(false);
  if (dataSource) grid->setDataSource(dataSource);
  if (delegate) grid->setDelegate(delegate);
  if (background) grid->setBackgroundColor(*background);
  if (contentInset) grid->setContentInset(*contentInset);
  if (showsVerticalIndicator) grid->setShowsVerticalScrollIndicator(*showsVerticalIndicator);
  if (showsHorizontalIndicator) grid->setShowsHorizontalScrollIndicator(*showsHorizontalIndicator);
  // As with the other optional flags, a stored false passes the test and turns bouncing off; only
  // an unset field is skipped.
  if (bounces) grid->setBounces(*bounces);
  if (pagingEnabled) grid->setPagingEnabled(*pagingEnabled);
  if (scrollEnabled) grid->setScrollEnabled(*scrollEnabled);
  // Registrations run in the order they were added, before the caller receives the grid.
  for (const auto& registration : registrations) registration(*grid);
  return grid;
}
