/*
 * Shows the models of a paged list as a grid of tiles and passes taps on to a block. The protected
 * overrides supply the layout, the wiring and the request keys, while the grid's questions about
 * count, tiles and taps are answered from models(). No second copy of the records is held here, so
 * grid and paging cannot drift apart through this class.
 */
#include "account/PXMVideoColelctionCell.h"

#include <nlohmann/json.hpp>

#include "account/PXMVideoDetailCollectionViewCell.h"
#include "app/base/PXMListPageController.h"
#include "kit/render/Image.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/Screen.h"
#include "records/PXMCollectionModel.h"

kit::Size PXMVideoColelctionCell::itemSizeForWidth(double width) {
  // The 15 is the gap between the two columns and must match itemSpacing in listPreset. At a width
  // of 375 a tile is (375 - 33) * 0.5 = 171 wide and about 146.6 high; two tiles and the gap take
  // 357, leaving 18 over.
  const double itemWidth = (width - 15 - 18) * 0.5;
  return {itemWidth, itemWidth * 6 / 7};
}

PXMVideoColelctionCell::PXMVideoColelctionCell() = default;

PXMVideoColelctionCell::PXMVideoColelctionCell(const std::string&) {}

PXMVideoColelctionCell::~PXMVideoColelctionCell() = default;

PXMListView PXMVideoColelctionCell::listPreset() const {
  return PXMListView::tiles(
      PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Vertical,
                  .itemSize = itemSizeForWidth(kit::Screen::main().bounds().width()),
                  .lineSpacing = 11,
                  .itemSpacing = 15,
                  .sectionInset = kit::EdgeInsets{11, 0, 0, 0},
                  .background = kit::Color::rgb(242, 242, 242),
                  .showsVerticalIndicator = false,
                  .showsHorizontalIndicator = false}
          .cell(
              [](const std::string&) -> std::shared_ptr<kit::CollectionViewCell> {
                // The identifier passed in is ignored, as the grid has one kind of tile.
                // cellForItem must dequeue with the same kReuseIdentifier.
                return PXMVideoDetailCollectionViewCell::loadFromNib();
              },
              PXMVideoDetailCollectionViewCell::kReuseIdentifier));
}

void PXMVideoColelctionCell::setUpList(kit::ScrollView& list) {
  // The cast relies on listPreset describing tiles; a preset of another list kind would break it
  // and the one in collectionView().
  auto& grid = static_cast<kit::CollectionView&>(list);
  grid.setDataSource(this);
  grid.setDelegate(this);
  grid.setEmptyDataSetSource(this);
}

kit::CollectionView* PXMVideoColelctionCell::collectionView() {
  return static_cast<kit::CollectionView*>(listView());
}

nlohmann::json PXMVideoColelctionCell::requestKeys(int64_t page, bool first) const {
  // The first request names the kind as a number, the footer's as a text, as the server
  // has always been asked.
  if (first) return nlohmann::json{{"type", 1}, {"page", page}};
  return nlohmann::json{{"type", "1"}, {"page", page}};
}

int PXMVideoColelctionCell::numberOfItems(kit::CollectionView*, int) {
  return int(models().size());
}

std::shared_ptr<kit::CollectionViewCell> PXMVideoColelctionCell::cellForItem(
    kit::CollectionView* collectionView, kit::IndexPath indexPath) {
  auto cell = collectionView->dequeueReusableCell<PXMVideoDetailCollectionViewCell>(
      PXMVideoDetailCollectionViewCell::kReuseIdentifier, indexPath);
  // The grid must get a tile even for an item past the end of models(), so then just the filling
  // is skipped.
  if (size_t(indexPath.item()) < models().size())
    cell->setModel(models()[size_t(indexPath.item())]);
  return cell;
}

void PXMVideoColelctionCell::didSelectItem(kit::CollectionView* collectionView,
                                           kit::IndexPath indexPath) {
  collectionView->deselectItem(indexPath, false);
  // Checked after deselecting, so the tile loses its selection even when no block is set.
  if (!clickItemBlock_ || size_t(indexPath.item()) >= models().size()) return;
  clickItemBlock_(models()[size_t(indexPath.item())]);
}

std::shared_ptr<const kit::Image> PXMVideoColelctionCell::imageForEmptyDataSet(kit::ScrollView*) {
  return kit::Image::named(kEmptyImageName);
}

std::optional<kit::AttributedString> PXMVideoColelctionCell::titleForEmptyDataSet(
    kit::ScrollView*) {
  return emptyTitle(kHintText);
}
