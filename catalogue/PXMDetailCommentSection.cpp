/*
 * Builds the comment section and download hand-over of the video pages from values the caller
 * passes in; nothing is kept here between calls. A reply goes through commentsOf, and the
 * resulting list drives numberOfRows, cell and rowHeight, which must all be given the same list to
 * agree on what each row is. The download functions turn a detail record into a download record
 * and pass it to the shared downloader.
 */
#include "catalogue/PXMDetailCommentSection.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/base/PXMDetailController.h"
#include "app/base/PXMEmptyTableViewCell.h"
#include "app/controls/PXMDetailSectionHeaderView.h"
#include "util/NSString+PlayCount.h"
#include "community/PXMCommendTableCell.h"
#include "community/PXMInputTableViewCell.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/core/JsonMapper.h"
#include "kit/core/Text.h"
#include "records/PXMCommentModel.h"
#include "records/PXMMovieDetailModel.h"
#include "records/RQDownloadModel.h"

namespace PXMDetailCommentSection {

nlohmann::json requestParams(const std::optional<std::string>& cateID,
                             const std::optional<std::string>& itemID) {
  nlohmann::json params = {{"type", "1"}, {"page", 1}};
  // An absent id leaves its key out of the request instead of sending a null.
  if (cateID) params["cate_id"] = *cateID;
  if (itemID) params["item_id"] = *itemID;
  return params;
}

std::vector<std::shared_ptr<PXMCommentModel>> commentsOf(
    const std::shared_ptr<const nlohmann::json>& content, const std::optional<kit::Error>& error,
    bool* keep) {
  const bool empty = !content || !content->is_array() || content->empty();
  // An error alone does not discard the reply: a non-empty array that arrives with one is still
  // mapped. An empty reply without an error sets keep to true, which lets the caller tell an empty
  // list from a failed load.
  if (keep) *keep = !(error && empty);
  if (error && empty) return {};
  return PXMListOf<PXMCommentModel>(content);
}

void countOneMore(PXMMovieDetailModel& detail) {
  const std::string count = detail.comment_count();
  // Only plain numbers are raised: "41" becomes "42". The separate empty test keeps a blank count
  // from turning into a number.
  if (NSString_PlayCount::isNumber(count) && !count.empty())
    detail.setComment_count(std::to_string(kit::integerValue(count) + 1));
}

int numberOfRows(const std::vector<std::shared_ptr<PXMCommentModel>>& comments) {
  // The entry row is always counted: 0 comments give 2 rows, 3 give 4 and 25 give 11.
  return 1 + (comments.empty() ? 1 : int(std::min(comments.size(), kMaxComments)));
}

std::shared_ptr<kit::TableViewCell> cell(
    kit::TableView* table, kit::IndexPath indexPath,
    const std::shared_ptr<PXMMovieDetailModel>& detail,
    const std::vector<std::shared_ptr<PXMCommentModel>>& comments) {
  if (indexPath.row == 0) {
    auto entry = table->dequeueReusableCell<PXMInputTableViewCell>(
        PXMDetailController::kCommentInputCellReuseID, indexPath);
    entry->setMovieModel(detail);
    entry->setCommentCount(detail ? detail->comment_count() : "0");
    return entry;
  }
  if (comments.empty())
    return table->dequeueReusableCell<PXMEmptyTableViewCell>(
        PXMDetailController::kEmptyCommentCellReuseID, indexPath);
  auto row = table->dequeueReusableCell<PXMCommendTableCell>(
      PXMDetailController::kCommentCellReuseID, indexPath);
  // Row 1 shows comment 0. There is no bounds check, so the table's row count must come from
  // numberOfRows for this same list.
  row->setModel(comments[size_t(indexPath.row - 1)]);
  return row;
}

std::shared_ptr<kit::View> header(kit::TableView* table,
                                  const std::shared_ptr<PXMMovieDetailModel>& detail,
                                  std::function<void()> openAll) {
  auto view = table->dequeueReusableHeaderFooterView<PXMDetailSectionHeaderView>(
      PXMDetailController::kSectionHeaderReuseID);
  if (!view) return nullptr;
  view->setHidden(false);
  view->setSectionType(PXMDetailSectionHeaderView::kTypeComment);
  view->setCommentCount(detail ? detail->comment_count() : "0");
  view->setAllCommentBtnClickcallBack(std::move(openAll));
  return view;
}

double rowHeight(kit::IndexPath indexPath,
                 const std::vector<std::shared_ptr<PXMCommentModel>>& comments) {
  // The tests follow the same order as in cell, so each fixed height meets its own cell type.
  if (indexPath.row == 0) return PXMInputTableViewCell::rowHeight();
  if (comments.empty()) return PXMEmptyTableViewCell::rowHeight();
  return kit::TableView::automaticDimension;
}

std::shared_ptr<RQDownloadModel> downloadModel(const PXMMovieDetailModel& m) {
  return RQDownloadModel::downloadModelWithDownload_url(
      m.download_url(), m.name(), kit::doubleValue(m.size().value_or("")), m.img(), m.video_id(),
      m.cate_id(), m.video_type());
}

bool handOverDownload(const std::shared_ptr<RQDownloadModel>& record) {
  // The name is dereferenced below, so a record without one is refused first.
  if (!record || !record->name()) return false;
  return VAZOdurovurez::shareDownloader().startDownloadWithUrlStr(
             record->download_url(), *record->name(), record->fileSize(), record, record->img(),
             nullptr, nullptr) != nullptr;
}

}  // namespace PXMDetailCommentSection
