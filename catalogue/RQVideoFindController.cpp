#include "catalogue/RQVideoFindController.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMFlowGrid.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "catalogue/PXMVideoDetailController.h"
#include "catalogue/RQFindMovieModel.h"
#include "catalogue/RQFindSectionFooterView.h"
#include "catalogue/RQFindViewCell.h"
#include "kit/core/JsonMapper.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "records/PXMMovieModel.h"

namespace {

std::vector<std::shared_ptr<RQFindMovieModel>> findGroups(const PXMContent& content) {
  if (!content || !content->is_array()) return {};
  return RQFindMovieModel::jsonMapper().makeList(*content);
}

}  // namespace

void RQVideoFindController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<RQVideoFindController>(
      [] {
        auto page = kit::make<RQVideoFindController>();
        kit::Weak<RQVideoFindController> weak(page.get());
        page->setPushViewControllerBlockCallBack([weak](std::shared_ptr<kit::ViewController> next) {
          auto* self = weak.get();
          if (kit::NavigationController* nav = self ? self->navigationController() : nullptr)
            nav->pushViewController(std::move(next), true);
        });
        page->setTitle(kTitle);
        return page;
      });
}

RQVideoFindController::RQVideoFindController() = default;
RQVideoFindController::~RQVideoFindController() = default;

kit::CollectionView* RQVideoFindController::collectionView() {
  if (!collectionView_)
    collectionView_ =
        PXMFlowGrid{
            .direction = kit::CollectionViewScrollDirection::Vertical,
            .lineSpacing = kLineSpacing,
            .itemSpacing = kItemSpacing,
            .dataSource = this,
            .delegate = this,
            .background = kit::Color::rgb(242, 242, 242),
            .contentInset =
                kit::EdgeInsets{kTopInset, 0, kBottomInset + PXMRefreshFooter::kFooterHeight, 0},
            .showsVerticalIndicator = false}
            .cell<RQFindViewCell>(RQFindViewCell::kReuseIdentifier)
            .supplementary<RQFindSectionFooterView>(kit::kCollectionElementKindSectionHeader,
                                                    RQFindSectionFooterView::kReuseIdentifier)
            .make(&flowLayout_);
  return collectionView_.get();
}

void RQVideoFindController::loadView() {
  PXMBaseViewController::loadView();
  kit::View* root = view().get();
  kit::CollectionView* grid = collectionView();
  grid->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(collectionView_);
  kit::LayoutConstraint::activate({
      grid->leftAnchor().constraintEqualToAnchor(root->leftAnchor()),
      grid->rightAnchor().constraintEqualToAnchor(root->rightAnchor()),
      grid->topAnchor().constraintEqualToAnchor(root->topAnchor(), kGridTop),
      grid->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
  });
}

void RQVideoFindController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  setAutomaticallyAdjustsScrollViewInsets(false);
  time_ = 0;
  kit::Weak<RQVideoFindController> weak(this);
  paging_.request = [weak](int64_t, auto reply) {
    if (auto* self = weak.get())
      PXMDBToNetManager::getVideoFindList(
          {{"time", self->time_}}, [reply](PXMContent content, std::optional<kit::Error> error) {
            if (error) return reply({}, std::move(error));
            reply(findGroups(content), std::nullopt);
          });
  };
  paging_.append = [weak](auto groups, int64_t) {
    auto* self = weak.get();
    if (!self) return;
    for (auto& group : groups) self->movieLists_.push_back(std::move(group));
    self->time_ = self->movieLists_.back()->time();
  };
  paging_.afterNextPage = [weak](PXMPaging::Outcome outcome) {
    auto* self = weak.get();
    if (self && outcome != PXMPaging::Outcome::Failed) self->collectionView()->reloadData();
  };
  paging_.installFooter(*collectionView());
  loadData();
}

void RQVideoFindController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  collectionView()->reloadData();
}

void RQVideoFindController::reloadUIData() {
  collectionView()->reloadData();
}

void RQVideoFindController::loadData() {
  UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
  time_ = 0;
  kit::Weak<RQVideoFindController> weak(this);
  PXMDBToNetManager::getVideoFindList(
      {{"time", time_}}, [weak](PXMContent content, std::optional<kit::Error> error) {
        auto* self = weak.get();
        if (!self) return;
        self->movieLists_.clear();
        if (error) {
          UIViewController_PXMAnimation::endNetworkingAnimationError(*self, true);
          self->collectionView()->reloadData();
          return;
        }
        UIViewController_PXMAnimation::endNetworkingAnimationError(*self, false);
        for (auto& group : findGroups(content)) self->movieLists_.push_back(std::move(group));
        self->collectionView()->reloadData();
        self->time_ = self->movieLists_.empty() ? 0 : self->movieLists_.back()->time();
      });
}

// --- Grid ----------------------------------------------------------------------------------

bool RQVideoFindController::isLargeItem(kit::IndexPath indexPath) const {
  const size_t section = size_t(indexPath.section);
  if (section >= movieLists_.size()) return false;
  return indexPath.item() == 0 && movieLists_[section]->videos().size() % 2 == 1;
}

int RQVideoFindController::numberOfSections(kit::CollectionView*) {
  return int(movieLists_.size());
}

int RQVideoFindController::numberOfItems(kit::CollectionView*, int section) {
  if (section < 0 || size_t(section) >= movieLists_.size()) return 0;
  return int(movieLists_[size_t(section)]->videos().size());
}

std::shared_ptr<kit::CollectionViewCell> RQVideoFindController::cellForItem(
    kit::CollectionView* collectionView, kit::IndexPath indexPath) {
  return collectionView->dequeueReusableCell<RQFindViewCell>(RQFindViewCell::kReuseIdentifier,
                                                             indexPath);
}

void RQVideoFindController::willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                                            kit::IndexPath indexPath) {
  auto* tile = dynamic_cast<RQFindViewCell*>(cell);
  const size_t section = size_t(indexPath.section), item = size_t(indexPath.item());
  if (!tile || section >= movieLists_.size()) return;
  const auto& videos = movieLists_[section]->videos();
  if (item >= videos.size()) return;
  tile->setType(isLargeItem(indexPath) ? RQFindViewCell::kTypeLarge : RQFindViewCell::kTypeSmall);
  tile->setModel(videos[item]);
}

void RQVideoFindController::didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) {
  const size_t section = size_t(indexPath.section), item = size_t(indexPath.item());
  if (section >= movieLists_.size() || !pushVCBlock_) return;
  const auto& videos = movieLists_[section]->videos();
  if (item >= videos.size()) return;
  auto page = PXMVideoDetailController::videoDetailVCWithModel(videos[item]);
  page->setHidesBottomBarWhenPushed(true);
  auto block = pushVCBlock_;
  block(std::move(page));
}

std::shared_ptr<kit::CollectionReusableView> RQVideoFindController::viewForSupplementaryElement(
    kit::CollectionView* collectionView, const std::string& kind, kit::IndexPath indexPath) {
  if (kind != kit::kCollectionElementKindSectionHeader) return nullptr;
  auto header = collectionView->dequeueReusableSupplementaryView<RQFindSectionFooterView>(
      kind, RQFindSectionFooterView::kReuseIdentifier, indexPath);
  const size_t section = size_t(indexPath.section);
  if (section < movieLists_.size())
    header->setDateString(movieLists_[section]->date().value_or(""));
  return header;
}

kit::Size RQVideoFindController::sizeForItem(kit::CollectionView*, kit::CollectionViewLayout*,
                                             kit::IndexPath indexPath) {
  const double s = kit::Screen::main().bounds().width();
  if (isLargeItem(indexPath))
    return {s, s * RQFindViewCell::cellScaleOfType(RQFindViewCell::kTypeLarge)};
  const double w = (s - 1) / 2;
  return {w, w * RQFindViewCell::cellScaleOfType(RQFindViewCell::kTypeSmall)};
}

kit::Size RQVideoFindController::referenceSizeForHeader(kit::CollectionView*,
                                                        kit::CollectionViewLayout*, int section) {
  if (section == 0) return {};
  return RQFindSectionFooterView::footerRefrieSize();
}

void RQVideoFindController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  // No pull-down refresh: the grid stops at its top inset.
  if (scrollView->contentOffset().y < -kTopInset) scrollView->setContentOffset({0, -kTopInset});
}
