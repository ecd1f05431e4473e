#include "downloads/PXMCacheTableViewCell.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <utility>

#include "api/facade/PXMDBToNetManager.h"
#include "app/feedback/LoadingClass.h"
#include "session/PXMUserAccountViewModel.h"
#include "downloads/BDWDownloadNomarlOperation.h"
#include "downloads/VAZOdurovurez.h"
#include "downloads/VAZOdurovurezM3u8Operation.h"
#include "kit/core/Text.h"
#include "kit/net/Reachability.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressView.h"
#include "records/RQDownloadModel.h"

namespace {

const kit::Color kNameColor = kit::Color::rgb(51, 51, 51);
const kit::Color kDetailColor = kit::Color::rgb(153, 153, 153);
const kit::Color kProgressColor = kit::Color::rgb(254, 126, 0);
const kit::Color kTrackColor = kit::Color::rgb(229, 229, 229);

// Geometry of the row (77 points high).
constexpr double kMargin = 15;
constexpr double kIconWidth = 100;
constexpr double kIconHeight = 57;
constexpr double kSelectWidth = 22;
constexpr double kEditShift = 37;  // the content moves right for the selection mark
constexpr double kControlSize = 30;
constexpr double kControlColumn = 56;  // the button and its caption
constexpr double kTouchWidth = 76;

constexpr double kBytesPerMegabyte = 1000.0 * 1000.0;

std::string withName(const char* format, const BDWDownloadOperation::Ptr& task) {
  std::string text = format;
  auto at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, task ? task->fileName().value_or("") : "");
  return text;
}

std::string formatted(const char* format, double a, double b) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The first item of a detail answer, or null.
const nlohmann::json* firstItem(const PXMContent& content) {
  if (!content || !content->is_array() || content->empty()) return nullptr;
  const nlohmann::json& item = content->front();
  return item.is_object() ? &item : nullptr;
}

// "video_type" of the answer's first item as an integer (a number or a text of digits).
std::optional<int32_t> videoTypeOf(const PXMContent& content) {
  const nlohmann::json* item = firstItem(content);
  if (!item) return std::nullopt;
  auto found = item->find("video_type");
  if (found == item->end()) return std::nullopt;
  if (found->is_number()) return int32_t(found->get<double>());
  if (found->is_string()) {
    try {
      return int32_t(std::stol(found->get<std::string>()));
    } catch (const std::exception&) {
      return 0;
    }
  }
  return std::nullopt;
}

// A download address taken from the server: a text that starts with http:// or https:// and
// has more after it.
std::optional<std::string> downloadAddressOf(const nlohmann::json* item, const char* key) {
  if (!item) return std::nullopt;
  auto found = item->find(key);
  if (found == item->end() || !found->is_string()) return std::nullopt;
  const std::string url = found->get<std::string>();
  const std::string lower = kit::toLower(url);
  for (std::string_view scheme : {"http://", "https://"})
    if (kit::hasPrefix(lower, scheme) && url.size() > scheme.size()) return url;
  return std::nullopt;
}

bool hasBothIdentifiers(const std::shared_ptr<RQDownloadModel>& record) {
  return record && record->cate_id() && record->video_id();
}

nlohmann::json detailParams(const RQDownloadModel& record) {
  return {{"cate_id", *record.cate_id()}, {"video_id", *record.video_id()}};
}

}  // namespace

std::shared_ptr<PXMCacheTableViewCell> PXMCacheTableViewCell::loadFromNib(
    std::string reuseIdentifier) {
  auto cell = std::make_shared<PXMCacheTableViewCell>(std::move(reuseIdentifier));
  cell->awakeFromNib();
  return cell;
}

PXMCacheTableViewCell::PXMCacheTableViewCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  iconView_ = std::make_shared<kit::ImageView>();
  iconView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  iconView_->setClipsToBounds(true);
  iconView_->setBackgroundColor(kit::Color::rgb(242, 242, 242));
  selIconBtn_ = std::make_shared<kit::Button>();
  selIconBtn_->setImage(kit::Image::named(kSelectImageName), kit::ControlState::Normal);
  selIconBtn_->setImage(kit::Image::named(kSelectedImageName), kit::ControlState::Selected);
  // The mark shows the row's selection; the table takes the taps.
  selIconBtn_->setUserInteractionEnabled(false);
  nameLabel_ = std::make_shared<kit::Label>();
  nameLabel_->setFont(kit::Font::systemFont(15));
  nameLabel_->setTextColor(kNameColor);
  sizeLabel_ = std::make_shared<kit::Label>();
  sizeLabel_->setFont(kit::Font::systemFont(12));
  sizeLabel_->setTextColor(kDetailColor);
  networkSpeedLabel_ = std::make_shared<kit::Label>();
  networkSpeedLabel_->setFont(kit::Font::systemFont(12));
  networkSpeedLabel_->setTextColor(kDetailColor);
  networkSpeedLabel_->setTextAlignment(kit::TextAlignment::Right);
  downloadProgress_ = std::make_shared<kit::ProgressView>();
  downloadProgress_->setProgressTintColor(kProgressColor);
  downloadProgress_->setTrackTintColor(kTrackColor);
  controlBtn_ = std::make_shared<kit::Button>();
  controlLabel_ = std::make_shared<kit::Label>();
  controlLabel_->setFont(kit::Font::systemFont(11));
  controlLabel_->setTextColor(kDetailColor);
  controlLabel_->setTextAlignment(kit::TextAlignment::Center);
  touchControlBtn_ = std::make_shared<kit::Button>();
  shadowView_ = std::make_shared<kit::View>();
  shadowView_->setBackgroundColor(kit::Color::rgb(0, 0, 0, 0.06));
  shadowView_->setUserInteractionEnabled(false);

  // Both buttons are wired to the control action: the small image and the wider touch area
  // around it and its caption.
  for (const auto& button : {controlBtn_, touchControlBtn_})
    button->addTarget(this, &PXMCacheTableViewCell::controlBtnClick,
                      kit::ControlEvent::TouchUpInside);

  kit::View* content = contentView();
  for (const std::shared_ptr<kit::View>& v : std::initializer_list<std::shared_ptr<kit::View>>{
           iconView_, selIconBtn_, nameLabel_, sizeLabel_, networkSpeedLabel_, downloadProgress_,
           controlBtn_, controlLabel_, touchControlBtn_, shadowView_})
    content->addSubview(v);
}

PXMCacheTableViewCell::~PXMCacheTableViewCell() {
  detachFromOperation();
}

void PXMCacheTableViewCell::awakeFromNib() {
  shadowView_->setHidden(true);
  selIconBtn_->setHidden(true);
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  contentView()->setBackgroundColor(kit::Color::whiteColor());
  downloadProgress_->setProgress(0);
  mbSize_ = 0;
  gbSize_ = 0;
  resetControlBtnImgCount_ = 0;
}

void PXMCacheTableViewCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const kit::Rect bounds = contentView()->bounds();
  const double width = bounds.width();
  const double height = bounds.height();
  const double left = kMargin + (isEdited_ ? kEditShift : 0);
  selIconBtn_->setFrame({kMargin, (height - kSelectWidth) / 2, kSelectWidth, kSelectWidth});
  iconView_->setFrame({left, (height - kIconHeight) / 2, kIconWidth, kIconHeight});
  const double textLeft = left + kIconWidth + 10;
  const double columnLeft = width - kMargin - kControlColumn;
  const double textWidth = std::max(0.0, columnLeft - 10 - textLeft);
  nameLabel_->setFrame({textLeft, 12, textWidth, 20});
  sizeLabel_->setFrame({textLeft, 36, textWidth * 0.6, 16});
  networkSpeedLabel_->setFrame({textLeft + textWidth * 0.4, 36, textWidth * 0.6, 16});
  downloadProgress_->setFrame({textLeft, 58, textWidth, 2});
  controlBtn_->setFrame(
      {columnLeft + (kControlColumn - kControlSize) / 2, 12, kControlSize, kControlSize});
  controlLabel_->setFrame({columnLeft, 46, kControlColumn, 16});
  touchControlBtn_->setFrame({width - kTouchWidth, 0, kTouchWidth, height});
  shadowView_->setFrame(bounds);
}

// --- The task ---------------------------------------------------------------------------------

namespace {

// The row each shown task reports to (main thread only). A reload may hand rows their tasks in
// another order: a row that took a task over from another row gets its reports, and the row that
// showed it before must not take the callbacks away when it moves on to its next task.
std::unordered_map<const BDWDownloadOperation*, const PXMCacheTableViewCell*>& taskRows() {
  static std::unordered_map<const BDWDownloadOperation*, const PXMCacheTableViewCell*> rows;
  return rows;
}

}  // namespace

void PXMCacheTableViewCell::detachFromOperation() {
  if (!operation_) return;
  auto& rows = taskRows();
  auto row = rows.find(operation_.get());
  if (row == rows.end() || row->second != this) return;
  rows.erase(row);
  operation_->setProgressBlock(nullptr);
  operation_->setCompletionBlock(nullptr);
  operation_->setNetworkSpeedBlock(nullptr);
}

void PXMCacheTableViewCell::setOperation(BDWDownloadOperation::Ptr task) {
  detachFromOperation();
  operation_ = std::move(task);
  resetControlBtnImgCount_ = 0;
  if (!operation_) return;

  taskRows()[operation_.get()] = this;
  kit::Weak<PXMCacheTableViewCell> weak(this);
  operation_->setProgressBlock([weak](const BDWDownloadOperation::Ptr&, double fraction) {
    if (auto* cell = weak.get()) cell->progressReported(fraction);
  });
  operation_->setCompletionBlock([weak](const BDWDownloadOperation::Ptr&,
                                        const std::optional<std::string>&,
                                        const std::optional<kit::Error>& error) {
    if (auto* cell = weak.get()) cell->completionReported(error);
  });
  operation_->setNetworkSpeedBlock([weak](double bytesPerSecond) {
    if (auto* cell = weak.get()) cell->speedReported(bytesPerSecond);
  });

  auto placeholder = kit::Image::named(kPlaceholderImageName);
  kit::setImageWithURLOrPlaceholder(*iconView_, operation_->placeHolderImageUrl(), placeholder);

  const double size = operation_->fileSize();
  if (size == 0) {
    mbSize_ = 0;
    gbSize_ = 0;
    sizeLabel_->setText(kZeroSizeText);
  } else {
    mbSize_ = size / 1000 / 1000;
    gbSize_ = mbSize_ / 1000;
  }
  const bool finished = operation_->isCompletion();
  if (size != 0) {
    if (finished)
      showFinishedSize();
    else
      showSize(operation_->completionPercent());
  }
  downloadProgress_->setHidden(finished);
  networkSpeedLabel_->setHidden(finished);
  networkSpeedLabel_->setText(kZeroSpeedText);
  downloadProgress_->setProgress(operation_->completionPercent());
  nameLabel_->setText(operation_->fileName().value_or(""));
  setupButtonImage();
}

void PXMCacheTableViewCell::showSize(double p) {
  if (gbSize_ < 1)
    sizeLabel_->setText(formatted("%.2fM/%.2fM", p * mbSize_, mbSize_));
  else if (p * gbSize_ < 1)
    sizeLabel_->setText(formatted("%.2fM/%.2fG", p * mbSize_, gbSize_));
  else
    sizeLabel_->setText(formatted("%.2fG/%.2fG", p * gbSize_, gbSize_));
}

void PXMCacheTableViewCell::showFinishedSize() {
  if (gbSize_ < 1)
    sizeLabel_->setText(formatted("%.2fM/%.2fM", mbSize_, mbSize_));
  else
    sizeLabel_->setText(formatted("%.2fG/%.2fG", gbSize_, gbSize_));
}

void PXMCacheTableViewCell::progressReported(double fraction) {
  downloadProgress_->setProgress(fraction);
  if (resetControlBtnImgCount_ < kButtonRefreshReports) {
    setupButtonImage();
    ++resetControlBtnImgCount_;
  }
  showSize(fraction);
}

void PXMCacheTableViewCell::completionReported(const std::optional<kit::Error>& error) {
  if (error) {
    networkSpeedLabel_->setText(kZeroSpeedText);
    // A full disk ("空间不足") is told by the downloader, once for all its tasks.
    if (error->code == kBDWDownloadErrorCancelled)
      toast(withName(kPausedToastFormat, operation_));
    else if (error->code != kBDWDownloadErrorNoSpace)
      toast(withName(kFailedToastFormat, operation_));
    setupButtonImage();
  } else {
    toast(withName(kFinishedToastFormat, operation_));
    downloadProgress_->setHidden(true);
    networkSpeedLabel_->setHidden(true);
    showFinishedSize();
  }
  setupButtonImage();
}

void PXMCacheTableViewCell::speedReported(double s) {
  if (networkRefreshCount_ == 0) {
    if (s < 1000)
      networkSpeedLabel_->setText(formatted("%.0fKB/s", s / 1000, 0));
    else if (s < kBytesPerMegabyte)
      networkSpeedLabel_->setText(formatted("%.2fKB/s", s / 1000, 0));
    else
      networkSpeedLabel_->setText(formatted("%.2fMB/s", s / kBytesPerMegabyte, 0));
  }
  if (networkRefreshCount_ >= kSpeedRefreshReports) networkRefreshCount_ = -1;
  ++networkRefreshCount_;
}

// --- The button -------------------------------------------------------------------------------

void PXMCacheTableViewCell::setupButtonImage() {
  if (!operation_) return;
  if (operation_->isCompletion())
    setupCompletionButton();
  else if (operation_->isPaused())
    setupPausedButton();
  else if (operation_->isExecuting())
    setupExecutingButton();
  else if (operation_->isReady())
    setupReadyButton();
}

void PXMCacheTableViewCell::setupCompletionButton() {
  controlBtn_->setTag(kTagFinished);
  controlLabel_->setText(kFinishedText);
  controlBtn_->setImage(kit::Image::named(kPlayImageName), kit::ControlState::Normal);
  downloadProgress_->setProgress(1);
}

void PXMCacheTableViewCell::setupPausedButton() {
  controlBtn_->setTag(kTagPaused);
  controlLabel_->setText(kPausedText);
  controlBtn_->setImage(kit::Image::named(kPauseImageName), kit::ControlState::Normal);
}

void PXMCacheTableViewCell::setupExecutingButton() {
  controlBtn_->setTag(kTagDownloading);
  controlLabel_->setText(kExecutingText);
  controlBtn_->setImage(kit::Image::named(kDownloadImageName), kit::ControlState::Normal);
}

void PXMCacheTableViewCell::setupReadyButton() {
  controlBtn_->setTag(kTagDownloading);
  controlLabel_->setText(kReadyText);
  controlBtn_->setImage(kit::Image::named(kDownloadImageName), kit::ControlState::Normal);
}

void PXMCacheTableViewCell::setIsEdited(bool edited) {
  isEdited_ = edited;
  controlBtn_->setUserInteractionEnabled(!edited);
  touchControlBtn_->setUserInteractionEnabled(!edited);
  selIconBtn_->setHidden(!edited);
  if (!edited) shadowView_->setHidden(true);
  setNeedsLayout();
}

void PXMCacheTableViewCell::setSelected(bool selected, bool animated) {
  kit::TableViewCell::setSelected(selected, animated);
  if (!isEdited_) return;
  selIconBtn_->setSelected(selected);
  shadowView_->setHidden(!selected);
}

void PXMCacheTableViewCell::controlBtnClick(kit::Button*) {
  if (!operation_) return;
  operation_->setCanAutoResume(true);
  auto record = operation_->customParaData();
  switch (controlBtn_->tag()) {
    case kTagFinished:
      if (!playBlock_) return;
      if (hasBothIdentifiers(record))
        fetchDetailForPlay(record);
      else
        playBlock_(operation_);
      return;
    case kTagPaused: {
      const int64_t status = kit::net::NetworkMonitor::shared().status();
      if (status == int64_t(kit::net::NetworkStatus::NotReachable)) {
        toast(kNoNetworkText);
      } else if (status == int64_t(kit::net::NetworkStatus::ReachableViaWWAN) &&
                 PXMUserAccountViewModel::shareUserAccount().isWifi()) {
        toast(kWifiOnlyText);
      } else if (hasBothIdentifiers(record)) {
        setupExecutingButton();
        fetchDetailForResume(record);
      } else {
        recoverDownload(nullptr);
      }
      return;
    }
    case kTagDownloading:
      operation_->setCanAutoResume(false);
      VAZOdurovurez::shareDownloader().pauseDownloadWithKey(operation_->key(), nullptr);
      setupButtonImage();
      return;
    default:
      return;
  }
}

void PXMCacheTableViewCell::fetchDetailForPlay(const std::shared_ptr<RQDownloadModel>& record) {
  kit::Weak<PXMCacheTableViewCell> weak(this);
  BDWDownloadOperation::Ptr task = operation_;
  PXMDBToNetManager::getMovieDetailParams(
      detailParams(*record),
      [weak, task, record](PXMContent content, std::optional<kit::Error> error) {
        // The stored type stays when the answer brings none (offline, a failed request).
        if (!error)
          if (auto type = videoTypeOf(content)) record->setVideo_type(*type);
        task->setCustomParaData(record);
        auto* cell = weak.get();
        if (cell && cell->playBlock_) cell->playBlock_(task);
      });
}

void PXMCacheTableViewCell::fetchDetailForResume(const std::shared_ptr<RQDownloadModel>& record) {
  kit::Weak<PXMCacheTableViewCell> weak(this);
  BDWDownloadOperation::Ptr task = operation_;
  PXMDBToNetManager::getMovieDetailParams(
      detailParams(*record), [weak, task](PXMContent content, std::optional<kit::Error> error) {
        auto* cell = weak.get();
        if (!cell || cell->operation_ != task) return;
        if (cell->controlBtn_->tag() != kTagDownloading) return;
        cell->setupPausedButton();
        if (error) {
          cell->toast(kNetworkErrorText);
          return;
        }
        const nlohmann::json* item = firstItem(content);
        std::optional<std::string> url;
        if (dynamic_cast<VAZOdurovurezM3u8Operation*>(task.get()))
          url = downloadAddressOf(item, "video_url");
        else if (dynamic_cast<BDWDownloadNomarlOperation*>(task.get()))
          url = downloadAddressOf(item, "download_url");
        // Without a usable address, or off screen, the task goes on with the address it has.
        bool taken = true;
        if (url && cell->isInViewHierarchy()) taken = task->changeUrlString(url);
        if (taken)
          cell->recoverDownload(nullptr);
        else
          cell->toast(kNetworkErrorText);
      });
}

void PXMCacheTableViewCell::recoverDownload(kit::Button*) {
  if (!operation_) return;
  kit::Weak<PXMCacheTableViewCell> weak(this);
  VAZOdurovurez::shareDownloader().resumeDownloadWithKey(
      operation_->key(),
      [weak](const BDWDownloadOperation::Ptr& task, const std::optional<kit::Error>& error) {
        auto* cell = weak.get();
        if (!cell) return;
        if (error || !task) {
          cell->toast(kNetworkErrorText);
          cell->setupPausedButton();
          return;
        }
        cell->setOperation(task);
        cell->controlBtn_->setTag(kTagDownloading);
        cell->setupButtonImage();
      });
}

// --- Toasts -----------------------------------------------------------------------------------

bool PXMCacheTableViewCell::isInViewHierarchy() const {
  return window() != nullptr;
}

void PXMCacheTableViewCell::toast(const std::string& text) {
  if (!isInViewHierarchy()) return;
  LoadingClass::shared().showContent(text, 1);
}
