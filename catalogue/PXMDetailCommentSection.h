#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kit/core/Error.h"
#include "kit/ui/TableView.h"

class PXMCommentModel;
class PXMMovieDetailModel;
class RQDownloadModel;

// What the video pages (the video page and the topic video page) show and do the same way:
// their comment section (the entry row, at most ten comments or the empty row, under the
// "评论" header with "N条评论"), its refresh after a comment, and the download record of the
// video with its hand-over to the download queue. Main thread only.
namespace PXMDetailCommentSection {

inline constexpr size_t kMaxComments = 10;

// The first page of the video's comments, as "comment/list" asks for it.
nlohmann::json requestParams(const std::optional<std::string>& cateID,
                             const std::optional<std::string>& itemID);
// The comments of a reply: none when it failed with an empty list (`keep` stays false), else the
// list as sent (possibly empty, `keep` true).
std::vector<std::shared_ptr<PXMCommentModel>> commentsOf(
    const std::shared_ptr<const nlohmann::json>& content, const std::optional<kit::Error>& error,
    bool* keep);
// After a comment from the page's own bar: the shown count one higher (a count in 万 stays).
void countOneMore(PXMMovieDetailModel& detail);

int numberOfRows(const std::vector<std::shared_ptr<PXMCommentModel>>& comments);
std::shared_ptr<kit::TableViewCell> cell(
    kit::TableView* table, kit::IndexPath indexPath,
    const std::shared_ptr<PXMMovieDetailModel>& detail,
    const std::vector<std::shared_ptr<PXMCommentModel>>& comments);
// The header with the count; its button runs `openAll`.
std::shared_ptr<kit::View> header(kit::TableView* table,
                                  const std::shared_ptr<PXMMovieDetailModel>& detail,
                                  std::function<void()> openAll);
double rowHeight(kit::IndexPath indexPath,
                 const std::vector<std::shared_ptr<PXMCommentModel>>& comments);

// The record a download of the video hands to the download queue.
std::shared_ptr<RQDownloadModel> downloadModel(const PXMMovieDetailModel& detail);
// Hands `record` to the download queue (the video pages' PXMDetailController::handOverDownload);
// whether the queue took it.
bool handOverDownload(const std::shared_ptr<RQDownloadModel>& record);

}  // namespace PXMDetailCommentSection
