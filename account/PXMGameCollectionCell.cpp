/*
 * Supplies the table side of a favourites page whose records and page number come from the base
 * class. The preset and set-up hooks choose and wire the table, requestKeys gives the query, and
 * the data-source methods read models() afresh on each call, so no second copy of the records has
 * to be kept in step. A tap goes from the table through didSelectRow to the stored callback.
 */
#include "account/PXMGameCollectionCell.h"

#include <nlohmann/json.hpp>

#include "account/PXMGameCollectionTableCell.h"
#include "app/base/PXMListPageController.h"
#include "kit/render/Image.h"
#include "records/PXMCollectionModel.h"

PXMGameCollectionCell::PXMGameCollectionCell() = default;

PXMGameCollectionCell::PXMGameCollectionCell(const std::string&) {}

PXMGameCollectionCell::~PXMGameCollectionCell() = default;

PXMListView PXMGameCollectionCell::listPreset() const {
  PXMListView list = PXMListView::table();
  list.background = kit::Color::rgb(242, 242, 242);
  return list;
}

void PXMGameCollectionCell::setUpList(kit::ScrollView& list) {
  // The cast is unchecked and relies on listPreset asking for PXMListView::table(); change the two
  // together.
  auto& table = static_cast<kit::TableView&>(list);
  table.registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMGameCollectionTableCell::loadFromNib(identifier);
      },
      PXMGameCollectionTableCell::kReuseIdentifier);
  table.setRowHeight(kit::TableView::automaticDimension);
  table.setEstimatedRowHeight(kEstimatedRowHeight);
  table.setTableFooterView(std::make_shared<kit::View>());
  table.setDataSource(this);
  table.setDelegate(this);
  table.setEmptyDataSetSource(this);
  table.setEmptyDataSetDelegate(this);
}

kit::TableView* PXMGameCollectionCell::tableView() {
  return static_cast<kit::TableView*>(listView());
}

// The type goes out as a string and the page as a number. The unnamed flag is ignored, so a first
// load and a later one differ only in the page.
nlohmann::json PXMGameCollectionCell::requestKeys(int64_t page, bool) const {
  return nlohmann::json{{"type", "2"}, {"page", page}};
}

int PXMGameCollectionCell::numberOfRows(kit::TableView*, int) {
  return int(models().size());
}

std::shared_ptr<kit::TableViewCell> PXMGameCollectionCell::cellForRow(kit::TableView* table,
                                                                      kit::IndexPath indexPath) {
  auto cell = table->dequeueReusableCell<PXMGameCollectionTableCell>(
      PXMGameCollectionTableCell::kReuseIdentifier, indexPath);
  // A row past the end still gets a cell, since the table needs one back, but no record is set on
  // it.
  if (size_t(indexPath.row) < models().size()) cell->setModel(models()[size_t(indexPath.row)]);
  return cell;
}

void PXMGameCollectionCell::didSelectRow(kit::TableView* table, kit::IndexPath indexPath) {
  table->deselectRow(indexPath, true);
  // Deselecting comes first, so the highlight clears even with no callback set. A negative row
  // turns into a huge size_t and fails the same bound check.
  if (!gameClickCallBack_ || size_t(indexPath.row) >= models().size()) return;
  gameClickCallBack_(models()[size_t(indexPath.row)]);
}

std::shared_ptr<const kit::Image> PXMGameCollectionCell::imageForEmptyDataSet(kit::ScrollView*) {
  return kit::Image::named(kEmptyImageName);
}

std::optional<kit::AttributedString> PXMGameCollectionCell::titleForEmptyDataSet(kit::ScrollView*) {
  return emptyTitle(kHintText);
}
