#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "downloads/BDWDownloadOperation.h"
#include "kit/ui/TableViewCell.h"

namespace kit {
class Button;
class ImageView;
class Label;
class ProgressView;
}  // namespace kit

// One row of the download list: the task's poster, name, size so far, speed, progress and a
// control button whose tag says what a tap does (3 play, 2 resume, 1 pause). While it shows a
// task the row is the task's only listener: it takes the task's progress, speed and completion
// callbacks and gives them up when it shows another task. Before a resume or a play it asks the
// server for the video's detail again, for a fresh download URL and the projection type.
//
// Main thread only; the task's callbacks arrive on the main queue.
class PXMCacheTableViewCell : public kit::TableViewCell {
 public:
  using PlayBlock = std::function<void(const BDWDownloadOperation::Ptr& task)>;

  static constexpr const char* kReuseIdentifier = "cacheCellReuseID";
  static constexpr double kRowHeight = 77;

  // Button tags.
  static constexpr int kTagDownloading = 1;  // executing or queued: a tap pauses
  static constexpr int kTagPaused = 2;       // paused or failed: a tap resumes
  static constexpr int kTagFinished = 3;     // a tap plays

  // Images.
  static constexpr const char* kPlaceholderImageName = "landHolder";
  static constexpr const char* kPlayImageName = "cache_btn_play";
  static constexpr const char* kPauseImageName = "cache_btn_pause";
  static constexpr const char* kDownloadImageName = "cache_btn_download";
  static constexpr const char* kSelectImageName = "cache_btn_select_nor";
  static constexpr const char* kSelectedImageName = "cache_btn_select_sel";

  // Button captions.
  static constexpr const char* kFinishedText = "已完成";
  static constexpr const char* kPausedText = "已暂停";
  static constexpr const char* kExecutingText = "缓存中";
  static constexpr const char* kReadyText = "等待中";

  // Toasts (formats take the task's file name).
  static constexpr const char* kPausedToastFormat = "%@已暂停";
  static constexpr const char* kFailedToastFormat = "%@下载失败";
  static constexpr const char* kFinishedToastFormat = "%@下载完成";
  static constexpr const char* kNoNetworkText = "网络无连接";
  static constexpr const char* kWifiOnlyText = "您已设置仅在WiFi下下载";
  static constexpr const char* kNetworkErrorText = "网络错误,请重试";

  static constexpr const char* kZeroSizeText = "0.0G/0.0G";
  static constexpr const char* kZeroSpeedText = "0KB/s";
  // Button refreshes from progress reports, per task shown.
  static constexpr int32_t kButtonRefreshReports = 5;
  // The speed text changes on the first report and on every 102nd after it.
  static constexpr int32_t kSpeedRefreshReports = 101;

  // A new row with its views built, awoken.
  static std::shared_ptr<PXMCacheTableViewCell> loadFromNib(
      std::string reuseIdentifier = kReuseIdentifier);

  explicit PXMCacheTableViewCell(std::string reuseIdentifier);
  ~PXMCacheTableViewCell() override;

  // Shade hidden, no selection style, progress and sizes 0.
  virtual void awakeFromNib();

  const BDWDownloadOperation::Ptr& operation() const { return operation_; }
  // Shows `task` and makes the row its listener (the previous task's callbacks are removed).
  void setOperation(BDWDownloadOperation::Ptr task);
  void setPlayBlock(PlayBlock block) { playBlock_ = std::move(block); }
  bool isEdited() const { return isEdited_; }
  // The control buttons take touches only outside edit mode.
  void setIsEdited(bool edited);

  // The control buttons' action.
  void controlBtnClick(kit::Button* sender);
  // Resumes the task through the downloader and shows the task that replaced it.
  void recoverDownload(kit::Button* sender);

  void setupButtonImage();
  void setupCompletionButton();
  void setupPausedButton();
  void setupExecutingButton();
  void setupReadyButton();

  void setSelected(bool selected, bool animated) override;
  void layoutSubviews() override;

  double mb_size() const { return mbSize_; }
  double gb_size() const { return gbSize_; }

  kit::ImageView* iconView() const { return iconView_.get(); }
  kit::View* shadowView() const { return shadowView_.get(); }
  kit::Button* selIconBtn() const { return selIconBtn_.get(); }
  kit::Label* nameLabel() const { return nameLabel_.get(); }
  kit::Label* sizeLabel() const { return sizeLabel_.get(); }
  kit::ProgressView* downloadProgress() const { return downloadProgress_.get(); }
  kit::Button* controlBtn() const { return controlBtn_.get(); }
  kit::Label* controlLabel() const { return controlLabel_.get(); }
  kit::Label* networkSpeedLabel() const { return networkSpeedLabel_.get(); }
  kit::Button* touchControlBtn() const { return touchControlBtn_.get(); }

 private:
  void detachFromOperation();
  void progressReported(double fraction);
  void completionReported(const std::optional<kit::Error>& error);
  void speedReported(double bytesPerSecond);
  void showSize(double fraction);
  void showFinishedSize();
  // A toast while the row is on screen.
  void toast(const std::string& text);
  bool isInViewHierarchy() const;
  // Asks the server for the video's detail (both identifiers are known).
  void fetchDetailForPlay(const std::shared_ptr<RQDownloadModel>& record);
  void fetchDetailForResume(const std::shared_ptr<RQDownloadModel>& record);

  BDWDownloadOperation::Ptr operation_;
  PlayBlock playBlock_;
  bool isEdited_ = false;
  double mbSize_ = 0;
  double gbSize_ = 0;
  int32_t networkRefreshCount_ = 0;
  int32_t resetControlBtnImgCount_ = 0;

  std::shared_ptr<kit::ImageView> iconView_;
  std::shared_ptr<kit::View> shadowView_;
  std::shared_ptr<kit::Button> selIconBtn_;
  std::shared_ptr<kit::Label> nameLabel_;
  std::shared_ptr<kit::Label> sizeLabel_;
  std::shared_ptr<kit::ProgressView> downloadProgress_;
  std::shared_ptr<kit::Button> controlBtn_;
  std::shared_ptr<kit::Label> controlLabel_;
  std::shared_ptr<kit::Label> networkSpeedLabel_;
  std::shared_ptr<kit::Button> touchControlBtn_;
};
