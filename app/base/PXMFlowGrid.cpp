#include "app/base/PXMFlowGrid.h"

std::shared_ptr<kit::CollectionViewFlowLayout> PXMFlowGrid::makeLayout() const {
  auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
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
  if (layout) *layout = flow;
  auto grid = kit::make<kit::CollectionView>(frame, std::move(flow));
  if (constrained) grid->setTranslatesAutoresizingMaskIntoConstraints(false);
  if (dataSource) grid->setDataSource(dataSource);
  if (delegate) grid->setDelegate(delegate);
  if (background) grid->setBackgroundColor(*background);
  if (contentInset) grid->setContentInset(*contentInset);
  if (showsVerticalIndicator) grid->setShowsVerticalScrollIndicator(*showsVerticalIndicator);
  if (showsHorizontalIndicator) grid->setShowsHorizontalScrollIndicator(*showsHorizontalIndicator);
  if (bounces) grid->setBounces(*bounces);
  if (pagingEnabled) grid->setPagingEnabled(*pagingEnabled);
  if (scrollEnabled) grid->setScrollEnabled(*scrollEnabled);
  for (const auto& registration : registrations) registration(*grid);
  return grid;
}
