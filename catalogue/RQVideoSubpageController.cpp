#include "catalogue/RQVideoSubpageController.h"

#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/RQCache.h"
#include "app/base/PXMFlowGrid.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "catalogue/PXMMovieSortModel.h"
#include "catalogue/PXMMovieTagsModel.h"
#include "catalogue/PXMSlideRouting.h"
#include "catalogue/PXMVideoDetailController.h"
#include "catalogue/RQHomeTiles.h"
#include "catalogue/RQVideoHomeHeaderView.h"
#include "catalogue/RQVideoSubpageHeadView.h"
#include "catalogue/RQVideoVerticalListCell.h"
#include "kit/core/Cache.h"
#include "kit/core/Dispatch.h"
#include "kit/core/JsonMapper.h"
#include "kit/core/Text.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "player/RQContinuePlayManager.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"

namespace {

using json = nlohmann::json;

std::vector<std::shared_ptr<PXMMovieModel>> subpageMovies(const PXMContent& content) {
  if (!content || !content->is_array()) return {};
  return PXMMovieModel::jsonMapper().makeList(*content);
}

std::string subpagePointText(kit::Point p) {
  char text[64];
  std::snprintf(text, sizeof text, "{%g, %g}", p.x, p.y);
  return text;
}

std::optional<kit::Point> subpagePointFromText(const std::string& text) {
  double x = 0, y = 0;
  if (std::sscanf(text.c_str(), "{%lf, %lf}", &x, &y) != 2) return std::nullopt;
  return kit::Point{x, y};
}

}  // namespace

// --- Request keys ----------------------------------------------------------------------------

std::string RQVideoSubpageController::getSortType(const PXMSortTypesList& sortTypes) {
  for (const auto& type : sortTypes)
    if (type && type->typeState()) return type->ID().value_or("");
  return kDefaultSortType;
}

RQVideoSubpageController::RequestKeys RQVideoSubpageController::requestKeys(const std::any& model) {
  RequestKeys keys;
  if (const auto* c = std::any_cast<std::shared_ptr<PXMMovieSortModel>>(&model); c && *c) {
    keys.cateID = (*c)->cate_id();
    keys.sortType = getSortType((*c)->sort_types());
    keys.tagID = kNoTagID;
    keys.bannerPageType = std::to_string(kCategoryPageType) + "_" + (*c)->cate_id().value_or("");
  } else if (const auto* t = std::any_cast<std::shared_ptr<PXMMovieTagsModel>>(&model); t && *t) {
    keys.cateID = kVRCateID;
    keys.sortType = getSortType((*t)->sort_types());
    keys.tagID = (*t)->ID();
    keys.bannerPageType = std::to_string(kTagPageType) + "_" + (*t)->ID().value_or("");
  }
  return keys;
}

// --- Making ----------------------------------------------------------------------------------

std::shared_ptr<RQVideoSubpageController> RQVideoSubpageController::videoSubpageController() {
  return kit::make<RQVideoSubpageController>();
}

void RQVideoSubpageController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<RQVideoSubpageController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        auto page = videoSubpageController();
        const int64_t type = args.number(kArgType, kCategoryPageType);
        const std::string id = args.text(kArgId).value_or("");
        page->setSubpageType(type);
        kit::Weak<RQVideoSubpageController> weak(page.get());
        page->setPushViewControllerBlockCallBack([weak](std::shared_ptr<kit::ViewController> next) {
          auto* self = weak.get();
          if (kit::NavigationController* nav = self ? self->navigationController() : nullptr)
            nav->pushViewController(std::move(next), true);
        });
        // On its own the page finds its category or tag in the category list first.
        page->showModelWithID(type, id);
        return page;
      });
}

RQVideoSubpageController::RQVideoSubpageController() = default;

RQVideoSubpageController::~RQVideoSubpageController() {
  clearOffset();
}

kit::CollectionView* RQVideoSubpageController::collectionView() {
  if (!collectionView_) {
    const double side = kit::Screen::main().bounds().width() / 3;
    collectionView_ =
        PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Vertical,
                    .itemSize = kit::Size{side, side * kPosterScale + kCaptionHeight},
                    .lineSpacing = kLineSpacing,
                    .itemSpacing = 0,
                    .dataSource = this,
                    .delegate = this,
                    .background = kit::Color::rgb(242, 242, 242),
                    .showsVerticalIndicator = false}
            .cell<RQVideoVerticalListCell>(RQVideoVerticalListCell::kReuseIdentifier)
            .cell<kit::CollectionViewCell>(kEmptyCellReuseID)
            .supplementary<RQVideoHomeHeaderView>(kit::kCollectionElementKindSectionHeader,
                                                  RQVideoHomeHeaderView::kReuseIdentifier)
            .supplementary<RQVideoSubpageHeadView>(kit::kCollectionElementKindSectionHeader,
                                                   RQVideoSubpageHeadView::kReuseIdentifier)
            .supplementary<kit::CollectionReusableView>(kit::kCollectionElementKindSectionFooter,
                                                        kFooterReuseID)
            .make(&flowLayout_);
  }
  return collectionView_.get();
}

double RQVideoSubpageController::topInset() const {
  const double loaded =
      isViewLoaded() ? const_cast<RQVideoSubpageController*>(this)->view()->bounds().width() : 0;
  const double w = loaded > 0 ? loaded : kit::Screen::main().bounds().width();
  return w * kStripScale + kTopBarHeight;
}

// --- Life cycle ------------------------------------------------------------------------------

void RQVideoSubpageController::loadView() {
  PXMBaseViewController::loadView();
  kit::View* root = view().get();
  kit::CollectionView* grid = collectionView();
  grid->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(collectionView_);
  kit::LayoutConstraint::activate(kit::LayoutConstraint::edgesEqual(*grid, *root));
}

void RQVideoSubpageController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  setAutomaticallyAdjustsScrollViewInsets(false);
  paging_.setPageIndex(1);
  kit::Weak<RQVideoSubpageController> weak(this);
  paging_.request = [weak](int64_t page, auto reply) {
    auto* self = weak.get();
    if (!self) return;
    const RequestKeys keys = requestKeys(self->model_);
    if (!keys.cateID || !keys.sortType || !keys.tagID) {
      if (auto* footer = self->paging_.footer()) footer->endRefreshing();
      return;
    }
    PXMDBToNetManager::getMovieVerticalListParams(
        json{{"cate_id", *keys.cateID},
             {"page", page},
             {"sort_type", *keys.sortType},
             {"tag_id", *keys.tagID},
             {"start_position", 0}},
        [reply](PXMContent content, std::optional<kit::Error> error) {
          reply(subpageMovies(content), std::move(error));
        });
  };
  paging_.append = [weak](auto videos, int64_t) {
    if (auto* self = weak.get())
      self->movies_.insert(self->movies_.end(), videos.begin(), videos.end());
  };
  paging_.afterNextPage = [weak](PXMPaging::Outcome) {
    if (auto* self = weak.get()) self->collectionView()->reloadData();
  };
  paging_.installFooter(*collectionView());
}

void RQVideoSubpageController::viewDidLayoutSubviews() {
  PXMBaseViewController::viewDidLayoutSubviews();
  const kit::EdgeInsets inset{topInset(), 0, kBottomInset + PXMRefreshFooter::kFooterHeight, 0};
  if (collectionView()->contentInset() != inset) collectionView()->setContentInset(inset);
}

// --- Host ------------------------------------------------------------------------------------

void RQVideoSubpageController::setModel(std::any model) {
  model_ = std::move(model);
  loadData();
  collectionView()->setContentOffset({0, -topInset()});
}

// --- Loading ---------------------------------------------------------------------------------

void RQVideoSubpageController::showModelWithID(int64_t type, std::string id) {
  modelLookup_ = ModelLookup{type, std::move(id)};
  model_.reset();
  findModel();
}

void RQVideoSubpageController::findModel() {
  UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
  kit::Weak<RQVideoSubpageController> weak(this);
  PXMDBToNetManager::getVideoSort(
      json{{"cate_id", 0}}, [weak](PXMContent content, std::optional<kit::Error> error) {
        auto* self = weak.get();
        if (!self || !self->modelLookup_ || self->model_.has_value()) return;
        const auto& [type, id] = *self->modelLookup_;
        std::any model;
        const json list = content && !error ? *content : json();
        if (type == kTagPageType) {
          for (const auto& tag : PXMMovieSortModel::analysisSortArrayOnlyVR(list))
            if (tag->ID() == id) model = tag;
        } else {
          for (const auto& category : PXMMovieSortModel::analysisSortArrayWithOutVR(list))
            if (category->cate_id() == id) model = category;
        }
        // Without its category or tag the page has nothing to ask for: the error state, whose
        // reload looks again.
        if (!model.has_value()) {
          UIViewController_PXMAnimation::endNetworkingAnimationError(*self, true);
          return;
        }
        if (const auto* t = std::any_cast<std::shared_ptr<PXMMovieTagsModel>>(&model))
          self->setTitle((*t)->name().value_or(""));
        if (const auto* c = std::any_cast<std::shared_ptr<PXMMovieSortModel>>(&model))
          self->setTitle((*c)->cate_name().value_or(""));
        self->setModel(std::move(model));
      });
}

void RQVideoSubpageController::loadData() {
  // Opened by name and not found yet: the lookup again.
  if (modelLookup_ && !model_.has_value()) {
    findModel();
    return;
  }
  paging_.setPageIndex(1);
  const RequestKeys keys = requestKeys(model_);
  if (keys.cateID && keys.sortType && keys.tagID)
    loadData(keys.cateID, keys.sortType, keys.tagID, true);
}

void RQVideoSubpageController::loadData(const std::optional<std::string>& cateID,
                                        const std::optional<std::string>& sortType,
                                        const std::optional<std::string>& tagID, bool hasRound) {
  if (hasRound) UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
  if (!cateID || !tagID) {
    UIViewController_PXMAnimation::endNetworkingAnimationError(*this, true);
    return;
  }
  paging_.restart();
  const uint64_t generation = paging_.loadGeneration();
  kit::Weak<RQVideoSubpageController> weak(this);
  auto group = kit::DispatchGroup::create();
  if (hasRound) {
    group->enter();
    PXMDBToNetManager::getSlideShowList(
        json{{"show_type", 1},
             {"page_type", requestKeys(model_).bannerPageType.value_or("")},
             {"show_item", 2}},
        [weak, group, generation](PXMContent content, std::optional<kit::Error> error) {
          auto* self = weak.get();
          if (self && generation == self->paging_.loadGeneration() && !error && content &&
              content->is_array())
            self->roundImageViewSource_ = PXMSlideShowListModel::jsonMapper().makeList(*content);
          group->leave();
        });
  }
  group->enter();
  PXMDBToNetManager::getVideoHomePageVertical(
      json{{"cate_id", *cateID},
           {"page", paging_.pageIndex()},
           {"sort_type", sortType.value_or(kDefaultSortType)},
           {"system", "2"},
           {"tag_id", *tagID},
           {"start_position", 0}},
      [weak, group, generation](PXMContent content, std::optional<kit::Error> error) {
        auto* self = weak.get();
        if (self && generation == self->paging_.loadGeneration()) {
          self->movies_.clear();
          if (!error) {
            auto videos = subpageMovies(content);
            if (!videos.empty()) {
              self->movies_ = std::move(videos);
              // A first page with videos pages again, even after an empty category here.
              self->paging_.reopen();
            } else {
              self->removeRefreshFooter();
            }
          }
        }
        group->leave();
      });
  group->notify([weak, generation] {
    auto* self = weak.get();
    if (!self || generation != self->paging_.loadGeneration()) return;
    const bool complete = !self->roundImageViewSource_.empty() && !self->movies_.empty();
    UIViewController_PXMAnimation::endNetworkingAnimationError(*self, !complete);
    self->collectionView()->reloadData();
    if (complete) self->paging_.advance();
  });
}

void RQVideoSubpageController::removeRefreshFooter() {
  paging_.attach(*collectionView());
  paging_.endList(PXMPaging::End::NoMoreInSight);
}

void RQVideoSubpageController::sortTypeChosen(const std::any&,
                                              const std::shared_ptr<PXMSortTypesModel>& type) {
  paging_.setPageIndex(1);
  const RequestKeys keys = requestKeys(model_);
  loadData(keys.cateID, type ? type->ID() : std::nullopt, keys.tagID, false);
}

// --- Taps ------------------------------------------------------------------------------------

void RQVideoSubpageController::choseAndPushComfortableViewControllerUserModel(
    const std::shared_ptr<PXMSlideShowListModel>& model, int64_t type) {
  auto route = PXMSlideRouting::route(PXMSlideRouting::Screen::VideoSubpage, model, type);
  if (route.page == PXMSlideRouting::Page::OpenURL) {
    PXMSlideRouting::openWithSystem(route);
    return;
  }
  if (!pushVCBlock_) return;
  auto page = RQHomeTiles::pageForRoute(route);
  if (!page) return;
  page->setHidesBottomBarWhenPushed(true);
  auto block = pushVCBlock_;
  block(std::move(page));
}

void RQVideoSubpageController::videoTapped(size_t index) {
  const auto videos = movies_;
  if (index >= videos.size()) return;
  if (videos.size() > index + 1)
    RQContinuePlayManager::shareManager().addhasVideoIDArrayModel(
        std::vector<std::shared_ptr<PXMMovieModel>>(videos.begin() + std::ptrdiff_t(index + 1),
                                                    videos.end()));
  if (!pushVCBlock_) return;
  auto page = PXMVideoDetailController::videoDetailVCWithModel(videos[index]);
  page->setHidesBottomBarWhenPushed(true);
  auto block = pushVCBlock_;
  block(std::move(page));
}

// --- Scroll memory ---------------------------------------------------------------------------

std::string RQVideoSubpageController::getCacheKey() const {
  const RequestKeys keys = requestKeys(model_);
  return std::to_string(subpageType_) + keys.cateID.value_or("") + keys.sortType.value_or("") +
         keys.tagID.value_or("");
}

void RQVideoSubpageController::saveOffset() {
  RQCache::shareCache().setObject(getCacheKey(),
                                  std::make_shared<kit::CachedValue>(kit::Value(
                                      subpagePointText(collectionView()->contentOffset()))),
                                  kit::CachedValue::kClassName);
}

void RQVideoSubpageController::resetOffset() {
  auto stored = RQCache::shareCache().objectForKey<kit::CachedValue>(getCacheKey());
  if (!stored || !stored->value.isString()) return;
  auto point = subpagePointFromText(stored->value.asString());
  if (point && (point->x != 0 || point->y != 0)) collectionView()->setContentOffset(*point);
}

void RQVideoSubpageController::clearOffset() {
  RQCache::shareCache().removeObjectForKey(getCacheKey());
}

// --- Grid ------------------------------------------------------------------------------------

int RQVideoSubpageController::numberOfItems(kit::CollectionView*, int section) {
  return section == 1 ? int(movies_.size()) : 0;
}

std::shared_ptr<kit::CollectionViewCell> RQVideoSubpageController::cellForItem(
    kit::CollectionView* collectionView, kit::IndexPath indexPath) {
  if (indexPath.section != 1)
    return collectionView->dequeueReusableCell(kEmptyCellReuseID, indexPath);
  return collectionView->dequeueReusableCell<RQVideoVerticalListCell>(
      RQVideoVerticalListCell::kReuseIdentifier, indexPath);
}

void RQVideoSubpageController::willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                                               kit::IndexPath indexPath) {
  auto* poster = dynamic_cast<RQVideoVerticalListCell*>(cell);
  const size_t item = size_t(indexPath.item());
  if (poster && indexPath.section == 1 && item < movies_.size()) poster->setModel(movies_[item]);
}

void RQVideoSubpageController::didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) {
  if (indexPath.section == 1) videoTapped(size_t(indexPath.item()));
}

std::shared_ptr<kit::CollectionReusableView> RQVideoSubpageController::viewForSupplementaryElement(
    kit::CollectionView* collectionView, const std::string& kind, kit::IndexPath indexPath) {
  if (kind != kit::kCollectionElementKindSectionHeader)
    return collectionView->dequeueReusableSupplementaryView(kind, kFooterReuseID, indexPath);
  kit::Weak<RQVideoSubpageController> weak(this);
  if (indexPath.section == 0) {
    auto header = collectionView->dequeueReusableSupplementaryView<RQVideoHomeHeaderView>(
        kind, RQVideoHomeHeaderView::kReuseIdentifier, indexPath);
    if (header->roundImageSource() != roundImageViewSource_)
      header->setRoundImageSource(roundImageViewSource_);
    header->setVideoHomeHeaderViewClickCallBackBlock(
        [weak](const std::shared_ptr<PXMSlideShowListModel>& model, int64_t) {
          if (auto* self = weak.get())
            self->choseAndPushComfortableViewControllerUserModel(model, kBannerListType);
        });
    return header;
  }
  auto header = collectionView->dequeueReusableSupplementaryView<RQVideoSubpageHeadView>(
      kind, RQVideoSubpageHeadView::kReuseIdentifier, indexPath);
  header->setModel(model_);
  header->setSubpageHeaderViewClickCallBackBlock(
      [weak](const std::any& model, const std::shared_ptr<PXMSortTypesModel>& type) {
        if (auto* self = weak.get()) self->sortTypeChosen(model, type);
      });
  return header;
}

kit::Size RQVideoSubpageController::sizeForItem(kit::CollectionView*, kit::CollectionViewLayout*,
                                                kit::IndexPath) {
  const double side = kit::Screen::main().bounds().width() / 3;
  return {side, side * kPosterScale + kCaptionHeight};
}

kit::EdgeInsets RQVideoSubpageController::insetForSection(kit::CollectionView*,
                                                          kit::CollectionViewLayout*, int section) {
  return section == 0 ? kit::EdgeInsets{0, 0, kBannerBottomInset, 0} : kit::EdgeInsets{};
}

kit::Size RQVideoSubpageController::referenceSizeForHeader(kit::CollectionView*,
                                                           kit::CollectionViewLayout*,
                                                           int section) {
  const double w = kit::Screen::main().bounds().width();
  if (section == 0) return {w, w * RQVideoHomeHeaderView::videoHomeHeaderViewScale()};
  return RQVideoSubpageHeadView::headerReferenceSize();
}

void RQVideoSubpageController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  // No pull-down refresh: the grid stops at its top inset.
  const double top = -topInset();
  if (scrollView->contentOffset().y < top) scrollView->setContentOffset({0, top});
}
