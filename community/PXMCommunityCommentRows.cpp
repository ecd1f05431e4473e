#include "community/PXMCommunityCommentRows.h"

#include <utility>

#include "community/PXMCommendTableCell.h"
#include "community/PXMInputTableViewCell.h"

const PXMCommunityCommentRows& PXMCommunityCommentRows::shared() {
  static const PXMCommunityCommentRows rows;
  return rows;
}

PXMCommunityCommentRows::PXMCommunityCommentRows(FillInput fillInput)
    : fillInput_(std::move(fillInput)) {}

void PXMCommunityCommentRows::registerRows(kit::TableView& table, const std::string& inputID,
                                           const std::string& commentID) const {
  table.registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMInputTableViewCell::loadFromNib(identifier);
      },
      inputID);
  table.registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMCommendTableCell::loadFromNib(identifier);
      },
      commentID);
}

std::shared_ptr<kit::TableViewCell> PXMCommunityCommentRows::inputRow(
    kit::TableView& table, const std::string& inputID, kit::IndexPath indexPath,
    EditingChange editing, const std::string& count) const {
  auto cell = table.dequeueReusableCell<PXMInputTableViewCell>(inputID, indexPath);
  cell->setClickInputFieldShouldEditBlcok([editing](kit::TextField*) {
    if (editing) editing(true);
  });
  cell->setClickInputFieldEndEditBlcok([editing](kit::TextField*) {
    if (editing) editing(false);
  });
  if (fillInput_) fillInput_(*cell);
  cell->setCommentCount(count);
  return cell;
}

std::shared_ptr<kit::TableViewCell> PXMCommunityCommentRows::commentRow(
    kit::TableView& table, const std::string& commentID, kit::IndexPath indexPath,
    std::shared_ptr<PXMCommentModel> comment) const {
  auto cell = table.dequeueReusableCell<PXMCommendTableCell>(commentID, indexPath);
  cell->setModel(std::move(comment));
  return cell;
}
