#include "downloads/PXMCacheViewController.h"

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/feedback/LoadingClass.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/CoBaseUtils.h"
#include "util/PXMFont.h"
#include "util/UIDevice+Info.h"
#include "downloads/PXMCacheTableViewCell.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/core/Log.h"
#include "kit/render/Image.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "player/PXM3DPlayerManager.h"
#include "player/PXMPlayRoad.h"
#include "player/PXMVideoPlayViewController.h"
#include "records/RQDownloadModel.h"

namespace {

const kit::Color kScreenGrey = kit::Color::rgb(239, 239, 239);
const kit::Color kButtonGrey = kit::Color::rgb(127, 127, 127);
const kit::Color kButtonOrange = kit::Color::rgb(254, 126, 0);
const kit::Color kBottomLineGrey = kit::Color::rgb(203, 203, 203);
const kit::Color kEmptyTextGrey = kit::Color::rgb(173, 173, 173);
const kit::Color kTipGrey = kit::Color::rgb(184, 184, 184);

constexpr double kTableTop = 64;
constexpr double kEmptyImageTop = 220;
constexpr double kEmptyTextGap = 15;
constexpr double kTipBottom = 60;
constexpr double kBarButtonWidth = 45;
constexpr double kBarButtonHeight = 30;

std::string errorDescription(const kit::Error& error) {
  return "Error Domain=" + error.domain + " Code=" + std::to_string(error.code) + " \"" +
         error.message + "\"";
}

std::shared_ptr<kit::Button> barButton(const char* title) {
  auto button = kit::make<kit::Button>(kit::Rect{0, 0, kBarButtonWidth, kBarButtonHeight});
  button->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Right);
  button->titleLabel()->setFont(PXMFont::shareFont().cacheRightItemFont());
  button->setTitle(title, kit::ControlState::Normal);
  button->setTitleColor(kButtonGrey, kit::ControlState::Normal);
  button->setTitleColor(kButtonOrange, kit::ControlState::Selected);
  return button;
}

// A label of several centred lines, sized to its text.
std::shared_ptr<kit::Label> centredLabel(const std::string& text, double fontSize,
                                         const kit::Color& color) {
  auto label = kit::make<kit::Label>();
  label->setText(text);
  label->setFont(kit::Font::systemFont(fontSize));
  label->setTextColor(color);
  label->setTextAlignment(kit::TextAlignment::Center);
  label->setNumberOfLines(0);
  label->sizeToFit();
  return label;
}

// The notice at the foot of the page, behind the rows too; in the empty state also the picture
// 220 points below the top with its text under it. All centred.
class CacheBackdrop : public kit::View {
 public:
  explicit CacheBackdrop(bool empty) {
    tip_ = centredLabel(PXMCacheViewController::kTipText, 14, kTipGrey);
    if (empty) {
      image_ = kit::make<kit::ImageView>(kit::Image::named(PXMCacheViewController::kEmptyImageName));
      image_->sizeToFit();
      addSubview(image_);
      label_ = centredLabel(PXMCacheViewController::kEmptyText, 12, kEmptyTextGrey);
      addSubview(label_);
    }
    addSubview(tip_);
  }

  kit::Label* tip() const { return tip_.get(); }
  kit::ImageView* image() const { return image_.get(); }
  kit::Label* label() const { return label_.get(); }

  void layoutSubviews() override {
    kit::View::layoutSubviews();
    const double width = bounds().width();
    auto centre = [width](kit::View& view, double top) {
      kit::Rect frame = view.frame();
      frame.origin = {(width - frame.width()) / 2, top};
      view.setFrame(frame);
    };
    centre(*tip_, bounds().height() - kTipBottom - tip_->frame().height());
    if (!image_) return;
    centre(*image_, kEmptyImageTop);
    centre(*label_, image_->frame().maxY() + kEmptyTextGap);
  }

 private:
  std::shared_ptr<kit::Label> tip_;
  std::shared_ptr<kit::ImageView> image_;
  std::shared_ptr<kit::Label> label_;
};

// The rows on the page's grey, below the bar.
PXMListView cacheList() {
  PXMListView list = PXMListView::table();
  list.background = kScreenGrey;
  list.topGap = kTableTop;
  return list;
}

}  // namespace

std::shared_ptr<PXMCacheViewController> PXMCacheViewController::cacheVC() {
  return std::make_shared<PXMCacheViewController>();
}

void PXMCacheViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMCacheViewController>(PXMScreenNames::kCache,
                                                       [] { return cacheVC(); });
}

PXMCacheViewController::PXMCacheViewController()
    : PXMOneAnswerListPage(cacheList(), {.bottomLine = kBottomLineGrey,
                                         .color = kit::Color::whiteColor()}) {}

PXMCacheViewController::~PXMCacheViewController() {
  kit::NotificationCenter::defaultCenter().removeObserver(this);
}

// --- Set-up -----------------------------------------------------------------------------------

void PXMCacheViewController::setUpList() {
  setAutomaticallyAdjustsScrollViewInsets(false);
  setTitle(kTitle);
  view()->setBackgroundColor(kScreenGrey);
  setupBarButtons();
  kit::TableView* table = tableView();
  table->setShowsVerticalScrollIndicator(true);
  table->setAllowsSelection(true);
  table->setTableFooterView(kit::make<kit::View>());
  table->registerClass(
      [](const std::string& identifier) { return PXMCacheTableViewCell::loadFromNib(identifier); },
      PXMCacheTableViewCell::kReuseIdentifier);
  table->setRowHeight(PXMCacheTableViewCell::kRowHeight);
  table->setBackgroundView(std::make_shared<CacheBackdrop>(false));
  if (VAZOdurovurez::shareDownloader().downloadingArray().empty()) showEmpty();
  kit::Weak<PXMCacheViewController> weak(this);
  kit::NotificationCenter::defaultCenter().addObserver(this, kBDWDownloadRefreshDataNotifaction,
                                                       nullptr, [weak](const kit::Notification&) {
                                                         if (auto* screen = weak.get())
                                                           screen->reloadTableData();
                                                       });
}

std::shared_ptr<kit::View> PXMCacheViewController::makeEmptyView() {
  auto empty = std::make_shared<CacheBackdrop>(true);
  tipLabel_ = empty->tip();
  emptyImageView_ = empty->image();
  emptyLabel_ = empty->label();
  return empty;
}

void PXMCacheViewController::setupBarButtons() {
  delEditBtn_ = barButton(kEditTitle);
  delEditBtn_->addTarget(this, &PXMCacheViewController::handleDelEditBtnClick,
                         kit::ControlEvent::TouchUpInside);
  choseAllBtn_ = barButton(kSelectAllTitle);
  choseAllBtn_->setHidden(true);
  choseAllBtn_->addTarget(this, &PXMCacheViewController::handleChoseAllBtnClick,
                          kit::ControlEvent::TouchUpInside);
  navigationItem().setRightBarButtonItems({kit::BarButtonItem::withCustomView(delEditBtn_),
                                           kit::BarButtonItem::withCustomView(choseAllBtn_)});
}

// --- Appearing --------------------------------------------------------------------------------

void PXMCacheViewController::viewWillAppear(bool animated) {
  PXMListPageController::viewWillAppear(animated);
  reloadTableData();
  tableView()->setUserInteractionEnabled(true);
}

void PXMCacheViewController::viewWillDisappear(bool animated) {
  PXMListPageController::viewWillDisappear(animated);
  reloadTableData();
  LoadingClass::shared().hide();
}

void PXMCacheViewController::reloadTableData() {
  if (isViewLoaded()) tableView()->reloadData();
}

// --- Rows -------------------------------------------------------------------------------------

int PXMCacheViewController::numberOfRows(kit::TableView*, int) {
  const int count = int(VAZOdurovurez::shareDownloader().downloadingArray().size());
  if (count == 0) {
    showEmpty();
    delEditBtn_->setHidden(true);
    choseAllBtn_->setHidden(true);
  } else {
    delEditBtn_->setHidden(false);
  }
  return count;
}

std::shared_ptr<kit::TableViewCell> PXMCacheViewController::cellForRow(kit::TableView* tableView,
                                                                       kit::IndexPath indexPath) {
  auto cell = tableView->dequeueReusableCell<PXMCacheTableViewCell>(
      PXMCacheTableViewCell::kReuseIdentifier, indexPath);
  const auto& tasks = VAZOdurovurez::shareDownloader().downloadingArray();
  cell->setIsEdited(isEdited_);
  if (indexPath.row < int(tasks.size())) cell->setOperation(tasks[indexPath.row]);
  kit::Weak<PXMCacheViewController> weak(this);
  cell->setPlayBlock([weak](const BDWDownloadOperation::Ptr& task) {
    if (auto* screen = weak.get()) screen->judgePlayerOrChoseDevice(task);
  });
  return cell;
}

void PXMCacheViewController::didSelectRow(kit::TableView*, kit::IndexPath indexPath) {
  if (isEdited_) {
    updateDeleteButton();
    return;
  }
  const auto& tasks = VAZOdurovurez::shareDownloader().downloadingArray();
  if (indexPath.row < int(tasks.size())) judgePlayerOrChoseDevice(tasks[indexPath.row]);
}

void PXMCacheViewController::didDeselectRow(kit::TableView*, kit::IndexPath) {
  if (isEdited_) updateDeleteButton();
}

// --- Edit mode --------------------------------------------------------------------------------

void PXMCacheViewController::updateDeleteButton() {
  delEditBtn_->setEnabled(!tableView()->indexPathsForSelectedRows().empty());
}

void PXMCacheViewController::handleDelEditBtnClick(kit::Button*) {
  if (delEditBtn_->currentTitle() == kEditTitle) {
    isEdited_ = true;
    reloadTableData();
    if (VAZOdurovurez::shareDownloader().downloadingArray().empty()) return;
    tableView()->setAllowsMultipleSelection(true);
    choseAllBtn_->setHidden(false);
    delEditBtn_->setTitle(kDeleteTitle, kit::ControlState::Normal);
    delEditBtn_->setTitleColor(kButtonOrange, kit::ControlState::Normal);
    delEditBtn_->setTitleColor(kButtonGrey, kit::ControlState::Disabled);
    delEditBtn_->setEnabled(false);
    return;
  }
  // Collect first: deleting changes the downloader's list under the rows. One delete for them
  // all, so that the table is saved once, however many rows go.
  const auto& tasks = VAZOdurovurez::shareDownloader().downloadingArray();
  std::vector<std::string> doomed;
  for (const kit::IndexPath& row : tableView()->indexPathsForSelectedRows())
    if (row.row < int(tasks.size()))
      if (auto key = tasks[row.row]->key()) doomed.push_back(*key);
  VAZOdurovurez::shareDownloader().deleteDownloadsWithKeys(doomed);
  reloadTableData();
  updateDeleteButton();
}

void PXMCacheViewController::handleChoseAllBtnClick(kit::Button*) {
  const bool all = !choseAllBtn_->isSelected();
  choseAllBtn_->setSelected(all);
  const int rows = tableView()->numberOfRows(0);
  for (int row = 0; row < rows; ++row) {
    if (all)
      tableView()->selectRow(kit::IndexPath{0, row}, true, kit::TableViewScrollPosition::None);
    else
      tableView()->deselectRow(kit::IndexPath{0, row}, true);
  }
  updateDeleteButton();
}

void PXMCacheViewController::endEditing() {
  isEdited_ = false;
  for (const kit::IndexPath& row : tableView()->indexPathsForSelectedRows())
    tableView()->deselectRow(row, true);
  // Outside edit mode a tap on a row plays it again and again, so rows are picked one at a time.
  tableView()->setAllowsMultipleSelection(false);
  setupBarButtons();
  reloadTableData();
}

void PXMCacheViewController::backButtonClick() {
  if (isEdited_) {
    endEditing();
    return;
  }
  PXMListPageController::backButtonClick();
}

// --- Playing ----------------------------------------------------------------------------------

void PXMCacheViewController::judgePlayerOrChoseDevice(const BDWDownloadOperation::Ptr& task) {
  if (!task) return;
  if (!task->isCompletion()) {
    LoadingClass::shared().showContent(task->isPaused() ? kNotDownloadedText : kDownloadingText, 1,
                                       view().get());
    return;
  }
  std::optional<kit::Error> error;
  std::optional<std::string> url = task->locaPlayUrlStrWithError(&error);
  if (error) {
    nlohmann::json params = {{"type", "0"},
                             {"url", ""},
                             {"parameters", ""},
                             {"result", ""},
                             {"data", errorStringWithOperation(task, error)}};
    PXMDBToNetManager::uploadErrorInfo(params, nullptr);
  }
  tableView()->setUserInteractionEnabled(false);
  if (!url) {
    LoadingClass::shared().showContent(kBrokenFileText, 1, view().get());
    tableView()->setUserInteractionEnabled(true);
    return;
  }
  kit::Weak<PXMCacheViewController> weak(this);
  PXMPlayRoad::playWithChosenDevice(*this, [weak, task] {
    if (auto* screen = weak.get()) screen->presentPlayerViewController(task);
  });
}

void PXMCacheViewController::presentPlayerViewController(const BDWDownloadOperation::Ptr& task) {
  std::optional<std::string> url = task->locaPlayUrlStrWithError(nullptr);
  auto player = PXMVideoPlayViewController::videoPlayerWithVideoName(task->fileName(), url);
  kit::Weak<PXMVideoPlayViewController> weakPlayer(player);
  player->setDismissCallBackBlock([weakPlayer] {
    if (auto* shown = weakPlayer.get()) shown->dismissViewController(true);
  });
  // A task without its record plays as a flat video; a local play takes the remembered play
  // model anyway.
  auto record = task->customParaData();
  player->setPlayModel(
      PXM3DPlayerManager::playModelWithVideoType(record ? record->video_type() : 0), false);
  kit::Weak<PXMCacheViewController> weak(this);
  presentViewController(player, true, [weak] {
    if (auto* screen = weak.get()) screen->tableView()->setUserInteractionEnabled(true);
  });
}

std::string PXMCacheViewController::errorStringWithOperation(
    const BDWDownloadOperation::Ptr& task, const std::optional<kit::Error>& error) const {
  auto account = PXMUserAccountViewModel::shareUserAccount().account();
  auto field = [](const std::optional<std::string>& value) { return value.value_or(""); };
  nlohmann::json userInfo = {
      {"UserName", account ? field(account->user_name()) : ""},
      {"UserID", account ? field(account->user_id()) : ""},
      {"UserPhone", account ? field(account->phone()) : ""},
  };
  nlohmann::json videoInfo = {
      {"FileName", task ? field(task->fileName()) : ""},
      {"FilePath", task ? task->filePath() : ""},
  };
  nlohmann::json deviceInfo = nlohmann::json::object();
  for (const auto& [key, value] : UIDevice_Info::deviceInfoDict()) deviceInfo[key] = value;
  nlohmann::json report = {
      {"UserInfo", userInfo},
      {"VideoInfo", videoInfo},
      {"DeviceInfo", deviceInfo},
      {"ErrorDes", {{"ErrorDes", error ? errorDescription(*error) : std::string("(null)")}}},
      {"AppInfo", CoBaseUtils::appInfo()},
  };
  return report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
