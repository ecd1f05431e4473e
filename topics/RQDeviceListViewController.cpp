#include "topics/RQDeviceListViewController.h"

#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMFlowGrid.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "kit/core/JsonMapper.h"
#include "kit/render/Image.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "records/RQDeviceModel.h"
#include "records/RQVRDeviceListModel.h"
#include "topics/RQDeviceViewCell.h"
#include "topics/RQVRDeviceDetailController.h"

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
  if (!collectionView_)
    collectionView_ = PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Vertical,
                                  .lineSpacing = 0,
                                  .itemSpacing = 0,
                                  .sectionInset = kit::EdgeInsets{0, 0, 0, 0},
                                  .dataSource = this,
                                  .delegate = this,
                                  .background = kit::Color::whiteColor(),
                                  .showsVerticalIndicator = false,
                                  .constrained = true}
                          .make();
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
  paging_.setPageIndex(1);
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
  paging_.request = [weak](int64_t page, auto reply) {
    auto* self = weak.get();
    if (!self) return;
    PXMDBToNetManager::getDeviceLists(self->requestKeys(page),
                                      [reply](PXMContent content, std::optional<kit::Error> error) {
                                        if (error) return reply({}, std::move(error));
                                        reply(deviceListRecords(content), std::nullopt);
                                      });
  };
  // A failed page is asked again on the next pull.
  paging_.append = [weak](auto devices, int64_t) {
    auto* self = weak.get();
    if (!self) return;
    self->deviceLists_.insert(self->deviceLists_.end(), devices.begin(), devices.end());
    self->collectionView()->reloadData();
  };
  paging_.installFooter(*collectionView());
}

// --- Loading -----------------------------------------------------------------------------------

json RQDeviceListViewController::requestKeys(int64_t page) const {
  std::optional<std::string> cateID = deviceModel_ ? deviceModel_->cate_id() : std::nullopt;
  return json{{"cate_id", cateID.value_or("")}, {"page", page}, {"start_position", startPosition_}};
}

void RQDeviceListViewController::loadData() {
  UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
  kit::Weak<RQDeviceListViewController> weak(this);
  PXMDBToNetManager::getDeviceLists(
      requestKeys(paging_.pageIndex()),
      [weak](PXMContent content, std::optional<kit::Error> error) {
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
        self->paging_.setPageIndex(self->paging_.pageIndex() + 1);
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
