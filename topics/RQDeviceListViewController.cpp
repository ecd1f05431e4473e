#include "topics/RQDeviceListViewController.h"

#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "kit/core/JsonMapper.h"
#include "kit/render/Image.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "topics/RQDeviceModel.h"
#include "topics/RQDeviceViewCell.h"
#include "topics/RQVRDeviceDetailController.h"
#include "topics/RQVRDeviceListModel.h"

namespace {

using json = nlohmann::json;

const kit::Color kDeviceListBackground = kit::Color::rgb(242, 242, 242);
const kit::Color kDeviceListBarLine = kit::Color::rgb(203, 203, 203);

std::vector<std::shared_ptr<RQDeviceModel>> deviceListRecords(const PXMContent& content) {
  if (!content || !content->is_array()) return {};
  return RQDeviceModel::jsonMapper().makeList(*content);
}

}  // namespace

std::shared_ptr<RQDeviceListViewController> RQDeviceListViewController::deviceListVCWithModel(
    std::shared_ptr<RQVRDeviceListModel> model, int64_t startPosition) {
  return kit::make<RQDeviceListViewController>(std::move(model), startPosition);
}

void RQDeviceListViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<RQDeviceListViewController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        auto category = std::make_shared<RQVRDeviceListModel>();
        category->setCate_id(args.text(kArgId));
        category->setCate_name(args.text(kArgCateName));
        return deviceListVCWithModel(category, args.number(kArgStartPosition, 0));
      });
}

RQDeviceListViewController::RQDeviceListViewController(std::shared_ptr<RQVRDeviceListModel> model,
                                                       int64_t startPosition)
    : deviceModel_(std::move(model)), startPosition_(startPosition) {}

RQDeviceListViewController::~RQDeviceListViewController() = default;

kit::CollectionView* RQDeviceListViewController::collectionView() {
  if (!collectionView_) {
    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    layout->setScrollDirection(kit::CollectionViewScrollDirection::Vertical);
    layout->setMinimumLineSpacing(0);
    layout->setMinimumInteritemSpacing(0);
    layout->setSectionInset({0, 0, 0, 0});
    collectionView_ = kit::make<kit::CollectionView>(kit::Rect{}, layout);
    collectionView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    collectionView_->setDataSource(kit::Weak<kit::CollectionViewDataSource>(this));
    collectionView_->setDelegate(kit::Weak<kit::CollectionViewDelegate>(this));
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->setBackgroundColor(kit::Color::whiteColor());
  }
  return collectionView_.get();
}

void RQDeviceListViewController::loadView() {
  PXMBaseViewController::loadView();
  collectionView();
  view()->addSubview(collectionView_);
  std::map<std::string, kit::View*> views{{"_collectionView", collectionView_.get()}};
  kit::LayoutConstraint::activate(
      kit::LayoutConstraint::visualFormat("H:|[_collectionView]|", {}, views));
  kit::LayoutConstraint::activate(
      kit::LayoutConstraint::visualFormat("V:|-6-[_collectionView]|", {}, views));
}

void RQDeviceListViewController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  const std::optional<std::string> title = deviceModel_ ? deviceModel_->cate_name() : std::nullopt;
  if (title) setTitle(*title);
  UIViewController_RQStatistics::setMobclick_name(*this, title);
  pageIndex_ = 1;
  configCollectionView();
  loadData();
  prepareForRefresh();
}

void RQDeviceListViewController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    UINavigationBar_Extension::setEt_statusBarAndNavBarImage(bar, kit::Image::named(kNavImageName));
    UINavigationBar_Extension::setEt_bootomLineColor(bar, kDeviceListBarLine);
  }
}

void RQDeviceListViewController::viewWillDisappear(bool animated) {
  PXMBaseViewController::viewWillDisappear(animated);
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    UINavigationBar_Extension::setEt_statusBarAndNavBarImage(bar, nullptr);
    UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::clear());
  }
}

void RQDeviceListViewController::configCollectionView() {
  kit::CollectionView* grid = collectionView();
  grid->setBackgroundColor(kDeviceListBackground);
  grid->registerClass<RQDeviceViewCell>(RQDeviceViewCell::kReuseIdentifier);
}

void RQDeviceListViewController::prepareForRefresh() {
  kit::Weak<RQDeviceListViewController> weak(this);
  collectionView()->setRefreshFooter(PXMRefreshFooter::footerWithRefreshingBlock([weak] {
    if (auto* self = weak.get()) self->loadMore();
  }));
}

// --- Loading -----------------------------------------------------------------------------------

json RQDeviceListViewController::requestKeys() const {
  std::optional<std::string> cateID = deviceModel_ ? deviceModel_->cate_id() : std::nullopt;
  return json{
      {"cate_id", cateID.value_or("")}, {"page", pageIndex_}, {"start_position", startPosition_}};
}

void RQDeviceListViewController::loadData() {
  UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
  kit::Weak<RQDeviceListViewController> weak(this);
  PXMDBToNetManager::getDeviceLists(
      requestKeys(), [weak](PXMContent content, std::optional<kit::Error> error) {
        auto* self = weak.get();
        if (!self) return;
        self->deviceLists_.clear();
        if (error) {
          UIViewController_PXMAnimation::endNetworkingAnimationError(*self, true);
          return;
        }
        UIViewController_PXMAnimation::endNetworkingAnimationError(*self, false);
        auto devices = deviceListRecords(content);
        self->deviceLists_.insert(self->deviceLists_.end(), devices.begin(), devices.end());
        self->collectionView()->reloadData();
        ++self->pageIndex_;
      });
}

void RQDeviceListViewController::loadMore() {
  kit::Weak<RQDeviceListViewController> weak(this);
  PXMDBToNetManager::getDeviceLists(requestKeys(), [weak](PXMContent content,
                                                          std::optional<kit::Error> error) {
    auto* self = weak.get();
    if (!self) return;
    auto* footer = dynamic_cast<PXMRefreshFooter*>(self->collectionView()->refreshFooter().get());
    if (error) {
      // The same page is asked again on the next pull.
      if (footer) footer->endRefreshing();
      return;
    }
    auto devices = deviceListRecords(content);
    if (devices.empty()) {
      if (footer) footer->endRefreshingWithNoMoreData();
      return;
    }
    if (footer) footer->endRefreshing();
    self->deviceLists_.insert(self->deviceLists_.end(), devices.begin(), devices.end());
    self->collectionView()->reloadData();
    ++self->pageIndex_;
  });
}

// --- Grid --------------------------------------------------------------------------------------

int RQDeviceListViewController::numberOfItems(kit::CollectionView*, int) {
  return int(deviceLists_.size());
}

std::shared_ptr<kit::CollectionViewCell> RQDeviceListViewController::cellForItem(
    kit::CollectionView* collectionView, kit::IndexPath indexPath) {
  return collectionView->dequeueReusableCell<RQDeviceViewCell>(RQDeviceViewCell::kReuseIdentifier,
                                                               indexPath);
}

void RQDeviceListViewController::willDisplayCell(kit::CollectionView*,
                                                 kit::CollectionViewCell* cell,
                                                 kit::IndexPath indexPath) {
  auto* tile = dynamic_cast<RQDeviceViewCell*>(cell);
  if (!tile || size_t(indexPath.item()) >= deviceLists_.size()) return;
  tile->setDeviceCellType(RQDeviceViewCell::kTypeTwoARow);
  tile->setDeviceModel(deviceLists_[size_t(indexPath.item())]);
}

void RQDeviceListViewController::didSelectItem(kit::CollectionView* collectionView,
                                               kit::IndexPath indexPath) {
  collectionView->deselectItem(indexPath, true);
  if (size_t(indexPath.item()) >= deviceLists_.size()) return;
  auto page = RQVRDeviceDetailController::deviceDetailVCWithModel(
      deviceLists_[size_t(indexPath.item())],
      deviceModel_ ? deviceModel_->cate_id() : std::nullopt);
  page->setHidesBottomBarWhenPushed(true);
  if (kit::NavigationController* nav = navigationController()) nav->pushViewController(page, true);
}

kit::Size RQDeviceListViewController::sizeForItem(kit::CollectionView* collectionView,
                                                  kit::CollectionViewLayout*, kit::IndexPath) {
  const double half = collectionView->bounds().width() / 2;
  return {half, half * RQDeviceViewCell::getDeviceCellScale(RQDeviceViewCell::kTypeTwoARow)};
}

void RQDeviceListViewController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  if (scrollView->contentOffset().y < -kPullLimit) scrollView->setContentOffset({0, -kPullLimit});
}
