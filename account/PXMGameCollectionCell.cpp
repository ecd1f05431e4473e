#include "account/PXMGameCollectionCell.h"

#include <nlohmann/json.hpp>

#include "account/PXMGameCollectionTableCell.h"
#include "kit/render/Image.h"
#include "records/PXMCollectionModel.h"

PXMGameCollectionCell::PXMGameCollectionCell() = default;

PXMGameCollectionCell::PXMGameCollectionCell(const std::string&) {}

PXMGameCollectionCell::~PXMGameCollectionCell() {
  if (tableView_) {
    tableView_->setDataSource(nullptr);
    tableView_->setDelegate(nullptr);
    tableView_->setEmptyDataSetSource(nullptr);
    tableView_->setEmptyDataSetDelegate(nullptr);
  }
}

kit::TableView* PXMGameCollectionCell::tableView() {
  if (!tableView_) {
    tableView_ = std::make_shared<kit::TableView>(kit::Rect{}, kit::TableViewStyle::Plain);
    tableView_->registerClass(
        [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
          return PXMGameCollectionTableCell::loadFromNib(identifier);
        },
        PXMGameCollectionTableCell::kReuseIdentifier);
    tableView_->setRowHeight(kit::TableView::automaticDimension);
    tableView_->setEstimatedRowHeight(kEstimatedRowHeight);
    tableView_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    tableView_->setTableFooterView(std::make_shared<kit::View>());
    tableView_->setBackgroundColor(kit::Color::rgb(242, 242, 242));
    tableView_->setShowsVerticalScrollIndicator(false);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    tableView_->setEmptyDataSetSource(this);
    tableView_->setEmptyDataSetDelegate(this);
    contentView()->addSubview(tableView_);
  }
  return tableView_.get();
}

kit::ScrollView* PXMGameCollectionCell::listView() {
  return tableView();
}

void PXMGameCollectionCell::reloadList() {
  tableView()->reloadData();
}

void PXMGameCollectionCell::loadData() {
  loadFirstPage();
}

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
  if (size_t(indexPath.row) < models().size()) cell->setModel(models()[size_t(indexPath.row)]);
  return cell;
}

void PXMGameCollectionCell::didSelectRow(kit::TableView* table, kit::IndexPath indexPath) {
  table->deselectRow(indexPath, true);
  if (!gameClickCallBack_ || size_t(indexPath.row) >= models().size()) return;
  gameClickCallBack_(models()[size_t(indexPath.row)]);
}

std::shared_ptr<const kit::Image> PXMGameCollectionCell::imageForEmptyDataSet(kit::ScrollView*) {
  return kit::Image::named(kEmptyImageName);
}

std::optional<kit::AttributedString> PXMGameCollectionCell::titleForEmptyDataSet(kit::ScrollView*) {
  return emptyTitle(kHintText);
}
