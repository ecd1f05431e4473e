#include "downloads/PXMCacheViewController.h"

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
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
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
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

}  // namespace

std::shared_ptr<PXMCacheViewController> PXMCacheViewController::cacheVC() {
  return std::make_shared<PXMCacheViewController>();
}

void PXMCacheViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMCacheViewController>(PXMScreenNames::kCache,
                                                       [] { return cacheVC(); });
}

PXMCacheViewController::PXMCacheViewController() = default;

PXMCacheViewController::~PXMCacheViewController() {
  kit::NotificationCenter::defaultCenter().removeObserver(this);
}

// --- Set-up -----------------------------------------------------------------------------------

void PXMCacheViewController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  setAutomaticallyAdjustsScrollViewInsets(false);
  setTitle(kTitle);
  view()->setBackgroundColor(kScreenGrey);
  setupBarButtons();
  setupEmptyView();
  setupTipLabel();
  setupTableView();
  kit::Weak<PXMCacheViewController> weak(this);
  kit::NotificationCenter::defaultCenter().addObserver(this, kBDWDownloadRefreshDataNotifaction,
                                                       nullptr, [weak](const kit::Notification&) {
                                                         if (auto* screen = weak.get())
                                                           screen->reloadTableData();
                                                       });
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

void PXMCacheViewController::setupEmptyView() {
  const kit::Rect bounds = view()->bounds();
  emptyImageView_ = kit::make<kit::ImageView>(kit::Image::named(kEmptyImageName));
  emptyImageView_->sizeToFit();
  kit::Rect imageFrame = emptyImageView_->frame();
  imageFrame.origin = {(bounds.width() - imageFrame.width()) / 2, kEmptyImageTop};
  emptyImageView_->setFrame(imageFrame);
  emptyImageView_->setAutoresizingMask(kit::Autoresizing::FlexibleLeftMargin |
                                       kit::Autoresizing::FlexibleRightMargin);
  view()->addSubview(emptyImageView_);

  emptyLabel_ = centredLabel(kEmptyText, 12, kEmptyTextGrey);
  kit::Rect textFrame = emptyLabel_->frame();
  textFrame.origin = {(bounds.width() - textFrame.width()) / 2, imageFrame.maxY() + kEmptyTextGap};
  emptyLabel_->setFrame(textFrame);
  emptyLabel_->setAutoresizingMask(kit::Autoresizing::FlexibleLeftMargin |
                                   kit::Autoresizing::FlexibleRightMargin);
  view()->addSubview(emptyLabel_);
}

std::shared_ptr<kit::Label> PXMCacheViewController::makeTipLabel(const kit::Rect& bounds) const {
  auto label = centredLabel(kTipText, 14, kTipGrey);
  kit::Rect frame = label->frame();
  frame.origin = {(bounds.width() - frame.width()) / 2,
                  bounds.height() - kTipBottom - frame.height()};
  label->setFrame(frame);
  label->setAutoresizingMask(kit::Autoresizing::FlexibleLeftMargin |
                             kit::Autoresizing::FlexibleRightMargin |
                             kit::Autoresizing::FlexibleTopMargin);
  return label;
}

void PXMCacheViewController::setupTipLabel() {
  tipLabel_ = makeTipLabel(view()->bounds());
  view()->addSubview(tipLabel_);
}

void PXMCacheViewController::setupTableView() {
  const kit::Rect bounds = view()->bounds();
  tableView_ = kit::make<kit::TableView>(
      kit::Rect{0, kTableTop, bounds.width(), bounds.height() - kTableTop});
  tableView_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth |
                                  kit::Autoresizing::FlexibleHeight);
  tableView_->setBackgroundColor(kScreenGrey);
  tableView_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
  tableView_->setAllowsSelection(true);
  tableView_->setTableFooterView(kit::make<kit::View>());
  tableView_->registerClass(
      [](const std::string& identifier) { return PXMCacheTableViewCell::loadFromNib(identifier); },
      PXMCacheTableViewCell::kReuseIdentifier);
  tableView_->setRowHeight(PXMCacheTableViewCell::kRowHeight);
  tableView_->setDataSource(static_cast<kit::TableViewDataSource*>(this));
  tableView_->setDelegate(static_cast<kit::TableViewDelegate*>(this));
  // The notice shows behind the rows too.
  auto background = kit::make<kit::View>(tableView_->bounds());
  background->addSubview(makeTipLabel(tableView_->bounds()));
  tableView_->setBackgroundView(background);
  tableView_->setHidden(VAZOdurovurez::shareDownloader().downloadingArray().empty());
  view()->addSubview(tableView_);
}

// --- Appearing --------------------------------------------------------------------------------

void PXMCacheViewController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  reloadTableData();
  tableView_->setUserInteractionEnabled(true);
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    UINavigationBar_Extension::setEt_statusBarAndNavBarColor(bar, kit::Color::whiteColor());
    UINavigationBar_Extension::setEt_bootomLineColor(bar, kBottomLineGrey);
  }
}

void PXMCacheViewController::viewWillDisappear(bool animated) {
  PXMBaseViewController::viewWillDisappear(animated);
  reloadTableData();
  LoadingClass::shared().hide();
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    UINavigationBar_Extension::setEt_statusBarAndNavBarColor(bar, kit::Color::clear());
    UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::clear());
  }
}

void PXMCacheViewController::reloadTableData() {
  if (tableView_) tableView_->reloadData();
}

// --- Rows -------------------------------------------------------------------------------------

int PXMCacheViewController::numberOfRows(kit::TableView*, int) {
  const int count = int(VAZOdurovurez::shareDownloader().downloadingArray().size());
  if (count == 0) {
    tableView_->setHidden(true);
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
  delEditBtn_->setEnabled(!tableView_->indexPathsForSelectedRows().empty());
}

void PXMCacheViewController::handleDelEditBtnClick(kit::Button*) {
  if (delEditBtn_->currentTitle() == kEditTitle) {
    isEdited_ = true;
    reloadTableData();
    if (VAZOdurovurez::shareDownloader().downloadingArray().empty()) return;
    tableView_->setAllowsMultipleSelection(true);
    choseAllBtn_->setHidden(false);
    delEditBtn_->setTitle(kDeleteTitle, kit::ControlState::Normal);
    delEditBtn_->setTitleColor(kButtonOrange, kit::ControlState::Normal);
    delEditBtn_->setTitleColor(kButtonGrey, kit::ControlState::Disabled);
    delEditBtn_->setEnabled(false);
    return;
  }
  // Collect first: deleting changes the downloader's list under the rows.
  const auto& tasks = VAZOdurovurez::shareDownloader().downloadingArray();
  std::vector<BDWDownloadOperation::Ptr> doomed;
  for (const kit::IndexPath& row : tableView_->indexPathsForSelectedRows())
    if (row.row < int(tasks.size())) doomed.push_back(tasks[row.row]);
  for (const auto& task : doomed)
    VAZOdurovurez::shareDownloader().deleteDownloadWithKey(task->key(), nullptr);
  reloadTableData();
  updateDeleteButton();
}

void PXMCacheViewController::handleChoseAllBtnClick(kit::Button*) {
  const bool all = !choseAllBtn_->isSelected();
  choseAllBtn_->setSelected(all);
  const int rows = tableView_->numberOfRows(0);
  for (int row = 0; row < rows; ++row) {
    if (all)
      tableView_->selectRow(kit::IndexPath{0, row}, true, kit::TableViewScrollPosition::None);
    else
      tableView_->deselectRow(kit::IndexPath{0, row}, true);
  }
  updateDeleteButton();
}

void PXMCacheViewController::endEditing() {
  isEdited_ = false;
  for (const kit::IndexPath& row : tableView_->indexPathsForSelectedRows())
    tableView_->deselectRow(row, true);
  // Outside edit mode a tap on a row plays it again and again, so rows are picked one at a time.
  tableView_->setAllowsMultipleSelection(false);
  setupBarButtons();
  reloadTableData();
}

void PXMCacheViewController::backButtonClick() {
  if (isEdited_) {
    endEditing();
    return;
  }
  PXMBaseViewController::backButtonClick();
}

// --- Playing ----------------------------------------------------------------------------------

void PXMCacheViewController::judgePlayerOrChoseDevice(const BDWDownloadOperation::Ptr& task) {
  if (!task || !task->isCompletion()) return;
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
  tableView_->setUserInteractionEnabled(false);
  if (!url) {
    LoadingClass::shared().showContent(kBrokenFileText, 1, view().get());
    tableView_->setUserInteractionEnabled(true);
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
    if (auto* screen = weak.get()) screen->tableView_->setUserInteractionEnabled(true);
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
