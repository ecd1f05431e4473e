#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kit/ui/TableViewCell.h"

class PXMMovieModel;
namespace kit {
class Button;
class ImageView;
class Label;
class View;
}  // namespace kit

// One video of the best-VR page: its number in large type over the picture's corner, the
// picture across the row with a play button on it, the name and the introduction under it, and
// a row of three buttons: play, favourite and download. The favourite and download buttons are
// marked (selected) when the video is among the user's favourites and in the download list.
// Built in code.
class PXMBestVRTableViewCell : public kit::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "bestVRCellReuseID";
  static constexpr const char* kPlaceholderImageName = "landHolder";
  // The picture's height per point of the row's width; the rest of the row is text and buttons.
  static constexpr double kPictureRatio = 0.568;
  static constexpr double kTextAndButtonsHeight = 150;
  static constexpr const char* kPlayTitle = "播放";
  static constexpr const char* kEnshrineTitle = "收藏";
  static constexpr const char* kEnshrinedTitle = "已收藏";
  static constexpr const char* kDownloadTitle = "缓存";
  static constexpr const char* kDownloadedTitle = "已缓存";

  using PlayCallBack = std::function<void(std::shared_ptr<PXMMovieModel>)>;
  using FlagCompletion = std::function<void(bool)>;
  using CacheCallBack = std::function<void(std::shared_ptr<PXMMovieModel>, FlagCompletion)>;
  using EnshrineCallBack =
      std::function<void(std::shared_ptr<PXMMovieModel>, bool enshrined, FlagCompletion)>;

  // The row's height at the main screen's width W: W × 0.568 + 150.
  static double rowHeight();
  static std::shared_ptr<PXMBestVRTableViewCell> loadFromNib(
      std::string reuseIdentifier = kReuseIdentifier);

  explicit PXMBestVRTableViewCell(std::string reuseIdentifier = kReuseIdentifier);
  ~PXMBestVRTableViewCell() override;

  virtual void awakeFromNib();

  const std::shared_ptr<PXMMovieModel>& movieModel() const { return movieModel_; }
  // Shows the video and marks its favourite button from the user's favourites mirror and its
  // download button from the download list (by the video's name).
  void setMovieModel(std::shared_ptr<PXMMovieModel> model);
  int64_t index() const { return index_; }
  // The row's number (1 for the first row).
  void setIndex(int64_t index);

  void setPlayCallBackBlock(PlayCallBack callBack) { playCallBack_ = std::move(callBack); }
  // Called when the download button is tapped while unmarked; the flag it gets back becomes
  // the button's mark.
  void setCacheCallBackBlock(CacheCallBack callBack) { cacheCallBack_ = std::move(callBack); }
  // Called with the favourite button's mark; a true flag back flips it.
  void setEnshrineCallBackBlock(EnshrineCallBack callBack) {
    enshrineCallBack_ = std::move(callBack);
  }

  kit::ImageView* pictureView() const { return pictureView_.get(); }
  kit::Label* indexLabel() const { return indexLabel_.get(); }
  kit::Label* nameLabel() const { return nameLabel_.get(); }
  kit::Label* contentLabel() const { return contentLabel_.get(); }
  kit::Button* pictureButton() const { return pictureButton_.get(); }
  kit::Button* playButton() const { return playButton_.get(); }
  kit::Button* enshrineButton() const { return enshrineButton_.get(); }
  kit::Button* downloadButton() const { return downloadButton_.get(); }

  void layoutSubviews() override;

 private:
  void playClick();
  void enshrineClick();
  void downloadClick();

  std::shared_ptr<PXMMovieModel> movieModel_;
  int64_t index_ = 0;
  PlayCallBack playCallBack_;
  CacheCallBack cacheCallBack_;
  EnshrineCallBack enshrineCallBack_;

  std::shared_ptr<kit::ImageView> pictureView_;
  std::shared_ptr<kit::View> indexBadge_;
  std::shared_ptr<kit::Label> indexLabel_;
  std::shared_ptr<kit::Button> pictureButton_;
  std::shared_ptr<kit::Label> nameLabel_;
  std::shared_ptr<kit::Label> contentLabel_;
  std::shared_ptr<kit::Button> playButton_;
  std::shared_ptr<kit::Button> enshrineButton_;
  std::shared_ptr<kit::Button> downloadButton_;
  std::shared_ptr<kit::View> gap_;
};
