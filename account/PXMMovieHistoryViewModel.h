#pragma once

#include <memory>
#include <optional>
#include <string>

class PXMMovieHistoryModel;

// What one tile of the watch history shows, derived from its entry: the name, the poster's
// address, when the video was watched ("刚刚", "1分30秒前", ... against the clock's now) and how
// far ("1时2分5秒"). Derived values are read when asked, so a tile shown later shows the
// relative date of that moment.
class PXMMovieHistoryViewModel {
 public:
  PXMMovieHistoryViewModel() = default;
  explicit PXMMovieHistoryViewModel(std::shared_ptr<PXMMovieHistoryModel> historyModel);
  static std::shared_ptr<PXMMovieHistoryViewModel> initWithHistoryModel(
      std::shared_ptr<PXMMovieHistoryModel> historyModel);

  const std::shared_ptr<PXMMovieHistoryModel>& historyModel() const { return historyModel_; }
  void setHistoryModel(std::shared_ptr<PXMMovieHistoryModel> model) {
    historyModel_ = std::move(model);
  }
  const std::shared_ptr<PXMMovieHistoryModel>& model() const { return historyModel_; }
  // Sets the entry (the same as setHistoryModel).
  void setModel(std::shared_ptr<PXMMovieHistoryModel> model) { historyModel_ = std::move(model); }

  std::optional<std::string> movieName() const;
  // Nullopt when the entry has no `img`.
  std::optional<std::string> movieImageUrl() const;
  // Nullopt when the entry has no `play_time`.
  std::optional<std::string> movieStamp() const;
  // Nullopt when the entry has no `play_duration`, and for 0 seconds.
  std::optional<std::string> moviePlayedTime() const;
  bool isSelected() const;

 private:
  std::shared_ptr<PXMMovieHistoryModel> historyModel_;
};
