#include "downloads/PXMFlyScreenDetailViewController.h"

#include <algorithm>
#include <utility>

#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/feedback/LoadingClass.h"
#include "util/PXMFont.h"
#include "downloads/DeFlyScreenData.h"
#include "downloads/FlayScreenModel.h"
#include "downloads/FlyScreenDataManager.h"
#include "downloads/FlyUDPData.h"
#include "downloads/PXMFlyScreenController.h"
#include "downloads/PXMFlyScreenTableViewCell.h"
#include "downloads/PXMFlyScreenURL.h"
#include "kit/core/Clock.h"
#include "kit/core/Dispatch.h"
#include "kit/core/RunLoop.h"
#include "kit/render/Image.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "player/PXMPlayRoad.h"
#include "player/PXMVideoPlayViewController.h"

namespace {

const kit::Color kTableGrey = kit::Color::white(239 / 255.0);
const kit::Color kEmptyBackground = kit::Color::rgb(239, 239, 238);
const kit::Color kEmptyTextGrey = kit::Color::white(173 / 255.0);

// The part of a name before its first ".", the whole name without one.
std::string baseName(const std::optional<std::string>& name) {
  const std::string text = name.value_or("");
  return text.substr(0, text.find('.'));
}

}  // namespace

std::shared_ptr<PXMFlyScreenDetailViewController>
PXMFlyScreenDetailViewController::flayScreenDetailViewControllerWithData(
    std::shared_ptr<FlyUDPData> data) {
  auto screen = std::make_shared<PXMFlyScreenDetailViewController>();
  screen->udpData_ = std::move(data);
  return screen;
}

PXMFlyScreenDetailViewController::PXMFlyScreenDetailViewController() = default;

PXMFlyScreenDetailViewController::~PXMFlyScreenDetailViewController() {
  if (requestTimer_) requestTimer_->invalidate();
}

void PXMFlyScreenDetailViewController::loadView() {
  PXMBaseViewController::loadView();
  configEmptyView();
  configTableView();
}

void PXMFlyScreenDetailViewController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  requestType_ = int16_t(kAddedType);
  setAutomaticallyAdjustsScrollViewInsets(false);
  navigationItem().setTitle(kTitle);
  configNavBar();
  UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
  prepareRequest();
  loadData();
}

void PXMFlyScreenDetailViewController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    bar.setTranslucent(true);
    UINavigationBar_Extension::setEt_backGroundColor(bar, kit::Color::whiteColor());
    UINavigationBar_Extension::setEt_statusBarBackColor(bar, kit::Color::whiteColor());
  }
  tableView_->reloadData();
}

void PXMFlyScreenDetailViewController::viewDidAppear(bool animated) {
  PXMBaseViewController::viewDidAppear(animated);
  if (kit::NavigationController* nav = navigationController())
    UINavigationBar_Extension::setEt_bootomLineColor(nav->navigationBar(), kit::Color::lightGray());
}

void PXMFlyScreenDetailViewController::viewWillDisappear(bool animated) {
  PXMBaseViewController::viewWillDisappear(animated);
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    UINavigationBar_Extension::setEt_backGroundColor(bar, kit::Color::clear());
    UINavigationBar_Extension::setEt_statusBarBackColor(bar, kit::Color::clear());
  }
}

void PXMFlyScreenDetailViewController::didMoveToParentViewController(kit::ViewController* parent) {
  PXMBaseViewController::didMoveToParentViewController(parent);
  // Off the stack by an edge swipe as much as by the back button: nothing may keep asking the
  // PC for lists.
  if (!parent) stopRequests();
}

void PXMFlyScreenDetailViewController::backButtonClick() {
  stopRequests();
  PXMBaseViewController::backButtonClick();
}

void PXMFlyScreenDetailViewController::stopRequests() {
  if (requestTimer_) {
    if (requestTimer_->isValid()) requestTimer_->invalidate();
    requestTimer_.reset();
  }
  if (stopped_) return;
  stopped_ = true;
  FlyScreenDataManager::shareManager()->stopTCP(std::function<void()>());
}

// --- Requests --------------------------------------------------------------------------------

void PXMFlyScreenDetailViewController::prepareRequest() {
  kit::Weak<PXMFlyScreenDetailViewController> weak(this);
  requestTimer_ =
      kit::Timer::create(kit::clock().now(), kRequestInterval, true, [weak](kit::Timer&) {
        if (auto* self = weak.get()) self->changeRequestType();
      });
  kit::RunLoop::main().addTimer(requestTimer_, kit::RunLoopMode::Common);
}

void PXMFlyScreenDetailViewController::changeRequestType() {
  requestType_ =
      requestType_ == int16_t(kAddedType) ? int16_t(kTranscodedType) : int16_t(kAddedType);
  FlyScreenDataManager::shareManager()->setDataType(requestType_);
}

void PXMFlyScreenDetailViewController::loadData() {
  if (!udpData_ || stopped_) return;
  if (!currentServerAddress_)
    currentServerAddress_ =
        "http://" + udpData_->address() + ":" + std::to_string(udpData_->http_port());
  auto client = FlyScreenDataManager::shareManager();
  kit::Weak<PXMFlyScreenDetailViewController> weak(this);
  // Both callbacks go in before the connect, so that a connect failing at once reaches the
  // screen like any broken link.
  client->setTCPDataCallBackBlock([weak](const std::shared_ptr<DeFlyScreenData>& list) {
    if (auto* self = weak.get()) self->handleList(list);
  });
  client->setTCPCompletionCallBackBlock([weak](const std::optional<kit::Error>& error) {
    if (!error) return;
    // A failure inside the connect call arrives while the screen is being set up: it leaves
    // once the push has run.
    kit::dispatchMain([weak, error] {
      if (auto* self = weak.get()) self->handleLinkEnd(error);
    });
  });
  client->connectTCPServer(udpData_->address(), udpData_->tcp_port());
}

// --- Lists -----------------------------------------------------------------------------------

bool PXMFlyScreenDetailViewController::offers(const std::string& url) const {
  for (const auto& list : {addedFlyscreenData_, codedFlyScreenData_}) {
    if (!list) continue;
    for (const auto& entry : list->dataList())
      if (PXMFlyScreenURL::fileURL(*currentServerAddress_, entry->fileName().value_or("")) == url)
        return true;
  }
  return false;
}

void PXMFlyScreenDetailViewController::handleList(const std::shared_ptr<DeFlyScreenData>& list) {
  if (!list) return;
  if (list->header().cmd == kAddedType)
    addedFlyscreenData_ = list;
  else if (list->header().cmd == kTranscodedType)
    codedFlyScreenData_ = list;

  // The playing file must still be offered by one of the lists the PC last sent.
  if (auto player = videoPlayer_.lock(); player && currentPlayUrlString_ && currentServerAddress_) {
    if (!offers(*currentPlayUrlString_)) player->closeWithError(true);
  }

  if (!addedFlyscreenData_ || !codedFlyScreenData_) return;
  UIViewController_PXMAnimation::endNetworkingAnimationError(*this, false);
  dataSources_.clear();
  const bool hasRows = !dataSources().empty();
  tableView_->setHidden(!hasRows);
  if (hasRows) tableView_->reloadData();
}

void PXMFlyScreenDetailViewController::handleLinkEnd(const std::optional<kit::Error>& error) {
  if (!error || stopped_) return;
  auto player = videoPlayer_.lock();
  if (player && player->DismissBlock()) player->DismissBlock()();
  backButtonClick();
}

std::vector<std::shared_ptr<FlayScreenModel>> PXMFlyScreenDetailViewController::mergedRows(
    const std::shared_ptr<DeFlyScreenData>& added, const std::shared_ptr<DeFlyScreenData>& coded) {
  std::vector<std::shared_ptr<FlayScreenModel>> rest;
  if (added) rest = added->dataList();
  std::vector<std::shared_ptr<FlayScreenModel>> rows;
  rows.reserve(rest.size() + (coded ? coded->dataList().size() : 0));
  if (coded) {
    for (const auto& entry : coded->dataList()) {
      rows.push_back(entry);
      const std::string base = baseName(entry->name());
      auto twins = std::stable_partition(rest.begin(), rest.end(), [&](const auto& other) {
        return baseName(other->name()) != base;
      });
      rows.insert(rows.end(), twins, rest.end());
      rest.erase(twins, rest.end());
    }
  }
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

const std::vector<std::shared_ptr<FlayScreenModel>>&
PXMFlyScreenDetailViewController::dataSources() {
  if (dataSources_.empty()) dataSources_ = mergedRows(addedFlyscreenData_, codedFlyScreenData_);
  return dataSources_;
}

// --- Playing ---------------------------------------------------------------------------------

void PXMFlyScreenDetailViewController::presentPlayerViewControllerWithModel(
    const std::vector<std::shared_ptr<FlayScreenModel>>& models) {
  std::vector<std::string> names, urls;
  for (const auto& model : models) {
    names.push_back(model->name().value_or(""));
    urls.push_back(PXMFlyScreenURL::fileURL(currentServerAddress_.value_or(""),
                                            model->fileName().value_or("")));
  }
  auto player = PXMVideoPlayViewController::videoPlayerWithVideoNames(names, urls);
  kit::Weak<PXMFlyScreenDetailViewController> weak(this);
  player->setDismissCallBackBlock([weak] {
    auto* self = weak.get();
    if (!self) return;
    self->tableView_->setUserInteractionEnabled(true);
    if (self->presentedViewController()) self->dismissViewController(true);
  });
  player->setVideoPlayEndBlock(
      [weak](const std::optional<std::string>&, const std::optional<std::string>&, int64_t,
             const std::optional<std::string>& nextUrl, const std::optional<std::string>&) {
        if (auto* self = weak.get()) self->currentPlayUrlString_ = nextUrl;
      });
  player->setPlayModel(kPlayModel, false);
  videoPlayer_ = player;
  currentPlayUrlString_ = urls.empty() ? std::nullopt : std::optional<std::string>(urls.front());
  presentViewController(player, true, [weak] {
    if (auto* self = weak.get()) self->tableView_->setUserInteractionEnabled(true);
  });
}

// --- Views -----------------------------------------------------------------------------------

void PXMFlyScreenDetailViewController::configNavBar() {
  auto faq = kit::BarButtonItem::withImage(kit::Image::named(kFaqImageName));
  faq->setTarget(this, &PXMFlyScreenDetailViewController::faqBlack);
  navigationItem().setRightBarButtonItem(faq);
}

void PXMFlyScreenDetailViewController::faqBlack() { PXMFlyScreenURL::pushFaqPage(*this); }

void PXMFlyScreenDetailViewController::configTableView() {
  tableView_ = std::make_shared<kit::TableView>(kit::Rect{}, kit::TableViewStyle::Plain);
  tableView_->setBackgroundColor(kTableGrey);
  tableView_->setDataSource(kit::Weak<kit::TableViewDataSource>(this));
  tableView_->setDelegate(kit::Weak<kit::TableViewDelegate>(this));
  tableView_->registerClass(
      [](const std::string& identifier) {
        return PXMFlyScreenTableViewCell::loadFromNib(identifier);
      },
      PXMFlyScreenTableViewCell::kReuseIdentifier);
  tableView_->setRowHeight(kRowHeight);
  tableView_->setTableFooterView(std::make_shared<kit::View>());
  tableView_->setContentInset({64, 0, 0, 0});
  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setShowsHorizontalScrollIndicator(false);
  tableView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  kit::View* root = view().get();
  root->addSubview(tableView_);
  const std::map<std::string, kit::View*> views = {{"_tableView", tableView_.get()}};
  for (const char* format : {"V:|-0-[_tableView]-0-|", "H:|-0-[_tableView]-0-|"})
    root->addConstraints(kit::LayoutConstraint::visualFormat(format, {}, views));
}

void PXMFlyScreenDetailViewController::configEmptyView() {
  kit::View* root = view().get();
  root->setBackgroundColor(kEmptyBackground);
  emptyImageView_ = std::make_shared<kit::ImageView>(kit::Image::named(kEmptyImageName));
  emptyLabel_ = std::make_shared<kit::Label>();
  emptyLabel_->setText(std::string(kEmptyText));
  emptyLabel_->setFont(PXMFont::shareFont().notLoggedInFont());
  emptyLabel_->setTextColor(kEmptyTextGrey);
  for (const auto& v :
       {std::shared_ptr<kit::View>(emptyImageView_), std::shared_ptr<kit::View>(emptyLabel_)}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(v);
  }
  kit::LayoutConstraint::activate({
      emptyImageView_->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
      emptyImageView_->centerYAnchor().constraintEqualToAnchor(root->centerYAnchor(), -50),
      emptyLabel_->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
      emptyLabel_->topAnchor().constraintEqualToAnchor(emptyImageView_->bottomAnchor(), 20),
  });
  if (tableView_) root->bringSubviewToFront(tableView_.get());
}

// --- Table -----------------------------------------------------------------------------------

int PXMFlyScreenDetailViewController::numberOfRows(kit::TableView*, int) {
  return int(dataSources().size());
}

std::shared_ptr<kit::TableViewCell> PXMFlyScreenDetailViewController::cellForRow(
    kit::TableView* tableView, kit::IndexPath indexPath) {
  auto cell = tableView->dequeueReusableCell<PXMFlyScreenTableViewCell>(
      PXMFlyScreenTableViewCell::kReuseIdentifier, indexPath);
  const auto& rows = dataSources();
  if (cell && indexPath.row < int(rows.size())) {
    cell->setServerAddress(currentServerAddress_);
    cell->setModel(rows[size_t(indexPath.row)]);
  }
  return cell;
}

void PXMFlyScreenDetailViewController::didSelectRow(kit::TableView* tableView,
                                                    kit::IndexPath indexPath) {
  const auto& rows = dataSources();
  if (indexPath.row < int(rows.size())) {
    const auto& entry = rows[size_t(indexPath.row)];
    if (entry->alive() == 0) {
      LoadingClass::shared().showContent(kNotFoundText, 1, view().get());
    } else {
      std::vector<std::shared_ptr<FlayScreenModel>> playlist(rows.begin() + indexPath.row,
                                                             rows.end());
      tableView_->setUserInteractionEnabled(false);
      const bool chosen = PXMPlayRoad::haveChosedDevice();
      kit::Weak<PXMFlyScreenDetailViewController> weak(this);
      PXMPlayRoad::playWithChosenDevice(*this, [weak, playlist] {
        auto* self = weak.get();
        if (!self) return;
        self->presentPlayerViewControllerWithModel(playlist);
        self->tableView_->setUserInteractionEnabled(true);
      });
      // The chooser is on screen: the list takes touches again behind it.
      if (!chosen) tableView_->setUserInteractionEnabled(true);
    }
  }
  tableView->deselectRow(indexPath, true);
}
