/*
 * Turns one history record into the texts a tile displays. Nothing is cached: each getter reads
 * the shared record again, so a change to the record, such as its selection, shows at the next
 * call. Without a record the texts are nullopt.
 */
#include "account/PXMMovieHistoryViewModel.h"

#include <utility>

#include "util/NSString+Time.h"
#include "kit/core/Text.h"
#include "records/PXMMovieHistoryModel.h"

PXMMovieHistoryViewModel::PXMMovieHistoryViewModel(
    std::shared_ptr<PXMMovieHistoryModel> historyModel)
    : historyModel_(std::move(historyModel)) {}

std::shared_ptr<PXMMovieHistoryViewModel> PXMMovieHistoryViewModel::initWithHistoryModel(
    std::shared_ptr<PXMMovieHistoryModel> historyModel) {
  return std::make_shared<PXMMovieHistoryViewModel>(std::move(historyModel));
}

std::optional<std::string> PXMMovieHistoryViewModel::movieName() const {
  return historyModel_ ? historyModel_->name() : std::nullopt;
}

std::optional<std::string> PXMMovieHistoryViewModel::movieImageUrl() const {
  if (!historyModel_) return std::nullopt;
  return historyModel_->img();
}

std::optional<std::string> PXMMovieHistoryViewModel::movieStamp() const {
  // Both tests must precede the dereference below, where the stored text is parsed into a number.
  if (!historyModel_ || !historyModel_->play_time()) return std::nullopt;
  return NSString_Time::compareToNowFromDate(kit::doubleValue(*historyModel_->play_time()));
}

std::optional<std::string> PXMMovieHistoryViewModel::moviePlayedTime() const {
  if (!historyModel_ || !historyModel_->play_duration()) return std::nullopt;
  return NSString_Time::stringWithSecond(kit::integerValue(*historyModel_->play_duration()));
}

bool PXMMovieHistoryViewModel::isSelected() const {
  // A tile without a record counts as not selected.
  return historyModel_ && historyModel_->isSelected();
}
