#include "catalogue/PXMVideoSortViewController.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMFlowGrid.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "app/feedback/UIView+PXMAnimation.h"
#include "catalogue/PXMMovieSortModel.h"
#include "catalogue/PXMMovieTagsModel.h"
#include "catalogue/PXMSortTypesModel.h"
#include "catalogue/PXMVideoSortReusableView.h"
#include "catalogue/PXMVideoVerticalListCell.h"
#include "kit/core/JsonMapper.h"
#include "kit/core/Text.h"
#include "kit/ui/Screen.h"
#include "records/PXMMovieModel.h"

namespace {

using json = nlohmann::json;

double sortScreenWidth() {
  return kit::Screen::main().bounds().width();
}

}  // namespace

kit::Size PXMVideoSortViewController::itemSize() {
  const double w = (sortScreenWidth() - 16 - 20) / 3;
  return {w, w / 0.6951219512195121 + 40};
}

PXMVideoSortViewController::PXMVideoSortViewController() = default;

PXMVideoSortViewController::~PXMVideoSortViewController() {
  if (collectionView_) {
    if (offsetObserver_) collectionView_->removeObserver(offsetObserver_);
    collectionView_->setDataSource({});
    collectionView_->setDelegate({});
  }
  if (promptView_) promptView_->setDelegate({});
}

// --- Views ---------------------------------------------------------------------------------

kit::CollectionViewFlowLayout* PXMVideoSortViewController::flowLayout() {
  collectionView();
  return flowLayout_.get();
}

kit::CollectionView* PXMVideoSortViewController::collectionView() {
  if (!collectionView_) {
    collectionView_ = PXMFlowGrid{.itemSize = itemSize(),
                                  .lineSpacing = 10,
                                  .itemSpacing = 8,
                                  .sectionInset = kit::EdgeInsets{10, 10, 10, 10},
                                  .headerSize = kit::Size{sortScreenWidth(), kSectionHeaderHeight},
                                  .dataSource = this,
                                  .delegate = this}
                          .make(&flowLayout_);
  }
  return collectionView_.get();
}

PXMSecondaryView* PXMVideoSortViewController::headerView() {
  if (!headerView_) {
    headerView_ =
        kit::make<PXMSecondaryView>(kit::Rect{0, kHeaderHiddenY, sortScreenWidth(), kHeaderHeight});
    headerView_->setDelegate(kit::Weak<PXMHeaderBaseViewDelegate>(this));
    headerView_->setSecondDelegate(kit::Weak<PXMSecondaryViewDelegate>(this));
  }
  return headerView_.get();
}

PXMPromptView* PXMVideoSortViewController::promptView() {
  if (!promptView_) {
    promptView_ =
        kit::make<PXMPromptView>(kit::Rect{0, kPromptHiddenY, sortScreenWidth(), kPromptHeight});
    promptView_->setDelegate(kit::Weak<PXMPromptViewDelegate>(this));
  }
  return promptView_.get();
}

kit::View* PXMVideoSortViewController::loadingView() {
  if (!loadingView_) {
    const kit::Rect screen = kit::Screen::main().bounds();
    loadingView_ =
        kit::make<kit::View>(kit::Rect{0, kLoadingTop, screen.width(), screen.height() - 235});
    loadingView_->setBackgroundColor(kit::Color::clear());
  }
  return loadingView_.get();
}

// --- Life cycle ----------------------------------------------------------------------------

void PXMVideoSortViewController::viewDidLoad() {
  kit::ViewController::viewDidLoad();
  UIViewController_RQStatistics::setMobclick_name(
      *this, sortModel_ ? sortModel_->cate_name() : std::nullopt);
  paging_.setPageIndex(1);
  setupSuperUI();
  prepareForRefresh();
}

void PXMVideoSortViewController::setupSuperUI() {
  showPrompt_ = true;
  setAutomaticallyAdjustsScrollViewInsets(false);
  view()->setBackgroundColor(kit::Color::whiteColor());
  kit::CollectionView* grid = collectionView();
  view()->addSubview(grid->shared<kit::View>());
  configCollectionView();
  prepareForRefresh();
  grid->setContentInset({kTopInset, 0, kBottomInset, 0});
  grid->setContentOffset({0, -kTopInset}, false);
  if (!offsetObserver_) {
    kit::Weak<PXMVideoSortViewController> weak(this);
    offsetObserver_ =
        grid->addObserver([weak](kit::ScrollView& scrollView, kit::ScrollViewChange change) {
          if (change != kit::ScrollViewChange::ContentOffset) return;
          if (auto* self = weak.get()) self->contentOffsetChanged(scrollView.contentOffset().y);
        });
  }
}

void PXMVideoSortViewController::viewDidAppear(bool animated) {
  kit::ViewController::viewDidAppear(animated);
}

void PXMVideoSortViewController::configCollectionView() {
  kit::CollectionView* grid = collectionView();
  grid->registerClass<PXMVideoVerticalListCell>(PXMVideoVerticalListCell::kReuseIdentifier);
  grid->registerSupplementaryClass<PXMVideoSortReusableView>(
      kit::kCollectionElementKindSectionHeader, PXMVideoSortReusableView::kReuseIdentifier);
  grid->registerSupplementaryClass<kit::CollectionReusableView>(
      kit::kCollectionElementKindSectionFooter, kFooterReuseID);
  grid->setFrame(view()->bounds());
  grid->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
  grid->setBackgroundColor(kit::Color::whiteColor());
  grid->setShowsVerticalScrollIndicator(false);
}

// --- Loading -------------------------------------------------------------------------------

void PXMVideoSortViewController::setSortModel(std::shared_ptr<PXMMovieSortModel> model) {
  sortModel_ = std::move(model);
  if (sortModel_)
    for (const auto& tag : sortModel_->tags())
      if (tag && !tag->secondTitleState()) {
        promptView()->setTitle(tag->name().value_or(""));
        break;
      }
  if (verticalModels_.empty()) {
    loadData();
    collectionView()->reloadData();
  }
}

void PXMVideoSortViewController::loadData() {
  loadData(sortModel_ ? sortModel_->cate_id() : std::nullopt, 1, getTagsID(sortModel_.get()));
}

std::string PXMVideoSortViewController::getSortType() const {
  if (sortModel_)
    for (const auto& type : sortModel_->sort_types())
      if (type && type->typeState()) return type->ID().value_or("");
  return "1";
}

std::optional<std::string> PXMVideoSortViewController::getTagsID(const PXMMovieSortModel* model) {
  if (!model || model->tags().empty()) return std::nullopt;
  for (const auto& tag : model->tags())
    if (tag && !tag->secondTitleState()) return tag->ID();
  return model->tags().front() ? model->tags().front()->ID() : std::nullopt;
}

void PXMVideoSortViewController::loadData(const std::optional<std::string>& cateID,
                                          int64_t sortType,
                                          const std::optional<std::string>& tagID) {
  // The loading area is in the page's view, which loads here the first time.
  kit::View* area = loadingView();
  view()->addSubview(loadingView_);
  UIView_PXMAnimation::showLoadingAnimation(*area);
  if (!cateID || !tagID) {
    UIView_PXMAnimation::removeAllAnimationView(*area);
    loadingView_->removeFromSuperview();
    UIViewController_PXMAnimation::endNetworkingAnimationError(*this, true);
    return;
  }
  json params = {{"cate_id", *cateID},    {"page", paging_.pageIndex()},
                 {"sort_type", sortType}, {"system", "2"},
                 {"tag_id", *tagID},      {"start_position", 0}};
  collectionView()->reloadData();
  kit::Weak<PXMVideoSortViewController> weak(this);
  PXMDBToNetManager::getVideoHomePageVertical(
      params, [weak, cateID, sortType, tagID](PXMContent content, std::optional<kit::Error> error) {
        auto* self = weak.get();
        if (!self) return;
        self->verticalModels_.clear();
        kit::View* area = self->loadingView();
        if (error) {
          if (PXMRefreshFooter* footer = self->refreshFooter()) footer->endRefreshing();
          kit::Weak<PXMVideoSortViewController> again(self);
          UIView_PXMAnimation::hiddenLoadingAnimationError(
              *area, true, [again, cateID, sortType, tagID] {
                auto* page = again.get();
                if (!page) return;
                UIView_PXMAnimation::removeAllAnimationView(*page->loadingView());
                page->loadingView_->removeFromSuperview();
                page->loadData(cateID, sortType, tagID);
              });
          // The records are gone: the grid must not keep showing their cells.
          self->collectionView()->reloadData();
          return;
        }
        UIView_PXMAnimation::hiddenLoadingAnimationError(*area, false, nullptr);
        UIView_PXMAnimation::removeAllAnimationView(*area);
        self->loadingView_->removeFromSuperview();
        if (content && content->is_array() && !content->empty()) {
          for (auto& video : PXMMovieModel::jsonMapper().makeList(*content))
            self->verticalModels_.push_back(std::move(video));
          self->paging_.advance();
          self->paging_.reopen();
        } else {
          self->paging_.endList();
        }
        self->collectionView()->reloadData();
      });
}

void PXMVideoSortViewController::prepareForRefresh() {
  kit::Weak<PXMVideoSortViewController> weak(this);
  paging_.request = [weak](int64_t page, auto reply) {
    auto* self = weak.get();
    if (!self) return;
    json params = {
        {"cate_id", self->sortModel_ ? self->sortModel_->cate_id().value_or("") : std::string()},
        {"page", page},
        {"sort_type", self->getSortType()},
        {"tag_id", getTagsID(self->sortModel_.get()).value_or("")},
        {"start_position", 0}};
    PXMDBToNetManager::getMovieVerticalListParams(
        params, [reply](PXMContent content, std::optional<kit::Error> error) {
          if (error) return reply({}, std::move(error));
          // One entry per element, also for one that makes no video: the page ends at an
          // empty array only.
          std::vector<std::shared_ptr<PXMMovieModel>> videos;
          if (content && content->is_array())
            for (const auto& element : *content)
              videos.push_back(PXMMovieModel::jsonMapper().make(element));
          reply(std::move(videos), std::nullopt);
        });
  };
  paging_.append = [weak](auto videos, int64_t) {
    if (auto* self = weak.get())
      for (auto& video : videos)
        if (video) self->verticalModels_.push_back(std::move(video));
  };
  paging_.afterNextPage = [weak](PXMPaging::Outcome) {
    if (auto* self = weak.get()) self->collectionView()->reloadData();
  };
  paging_.installFooter(*collectionView());
}

// --- Prompt bar and floating header --------------------------------------------------------

bool PXMVideoSortViewController::promptOnScreen() const {
  return promptView_ && promptView_->superview() != nullptr;
}

bool PXMVideoSortViewController::headerOnScreen() const {
  return headerView_ && headerView_->superview() != nullptr;
}

void PXMVideoSortViewController::contentOffsetChanged(double y) {
  if (y <= kPromptThreshold) {
    removePromptViewFromSurpView();
    return;
  }
  if (!showPrompt_ || promptOnScreen()) return;
  PXMPromptView* prompt = promptView();
  kit::Rect frame = prompt->frame();
  frame.origin.y = kPromptHiddenY;
  prompt->setFrame(frame);
  view()->addSubview(promptView_);
  kit::Weak<PXMPromptView> weakPrompt(prompt);
  kit::View::animate(kSlideDuration, [weakPrompt] {
    if (PXMPromptView* p = weakPrompt.get()) {
      kit::Rect f = p->frame();
      f.origin.y = kPromptShownY;
      p->setFrame(f);
    }
  });
}

void PXMVideoSortViewController::removePromptViewFromSurpView() {
  if (!promptOnScreen()) return;
  kit::Weak<PXMPromptView> weakPrompt(promptView_.get());
  kit::View::animate(
      kSlideDuration,
      [weakPrompt] {
        if (PXMPromptView* p = weakPrompt.get()) {
          kit::Rect f = p->frame();
          f.origin.y = kPromptHiddenY;
          p->setFrame(f);
        }
      },
      [weakPrompt](bool) {
        if (PXMPromptView* p = weakPrompt.get()) p->removeFromSuperview();
      });
}

void PXMVideoSortViewController::clickPromptView() {
  if (!promptOnScreen()) return;
  showPrompt_ = false;
  removePromptViewFromSurpView();
  PXMSecondaryView* header = headerView();
  header->setSecSortModel(sortModel_);
  kit::Rect frame = header->frame();
  frame.origin.y = kHeaderHiddenY;
  header->setFrame(frame);
  view()->addSubview(headerView_);
  kit::Weak<PXMSecondaryView> weakHeader(header);
  kit::View::animate(kSlideDuration, [weakHeader] {
    if (PXMSecondaryView* h = weakHeader.get()) {
      kit::Rect f = h->frame();
      f.origin.y = kHeaderShownY;
      h->setFrame(f);
    }
  });
}

void PXMVideoSortViewController::removeHeaderViewFromSurpView() {
  if (!headerOnScreen()) return;
  showPrompt_ = true;
  headerView_->removeFromSuperview();
  kit::Rect frame = headerView_->frame();
  frame.origin.y = kHeaderHiddenY;
  headerView_->setFrame(frame);
}

void PXMVideoSortViewController::scrollGridToTop() {
  collectionView()->setContentOffset({0, -kTopInset}, false);
}

// --- Tag and sort choices ------------------------------------------------------------------

void PXMVideoSortViewController::clickHeaderViewItemState(int64_t state,
                                                          const PXMHeaderEntry& object, int64_t) {
  if (state != 1 || !object.tag) return;
  removeHeaderViewFromSurpView();
  paging_.restart();
  promptView()->setTitle(object.tag->name().value_or(""));
  scrollGridToTop();
  loadData(sortModel_ ? sortModel_->cate_id() : std::nullopt, 1, object.tag->ID());
}

void PXMVideoSortViewController::clickSortType(PXMSecondaryView* view,
                                               const std::string& sortType) {
  if (!view) return;
  const PXMMovieSortModel* model = view->secSortModel().get();
  const std::optional<std::string> tagID = getTagsID(model);
  paging_.restart();
  removeHeaderViewFromSurpView();
  scrollGridToTop();
  loadData(model ? model->cate_id() : std::nullopt, kit::integerValue(sortType), tagID);
}

// --- Grid ----------------------------------------------------------------------------------

std::shared_ptr<kit::CollectionViewCell> PXMVideoSortViewController::cellForItem(
    kit::CollectionView* view, kit::IndexPath indexPath) {
  auto cell = view->dequeueReusableCell<PXMVideoVerticalListCell>(
      PXMVideoVerticalListCell::kReuseIdentifier, indexPath);
  cell->setBackgroundColor(kit::Color::whiteColor());
  const size_t i = size_t(indexPath.item());
  cell->setModel(i < verticalModels_.size() ? verticalModels_[i] : nullptr);
  return cell;
}

std::shared_ptr<kit::CollectionReusableView>
PXMVideoSortViewController::viewForSupplementaryElement(kit::CollectionView* view,
                                                        const std::string& kind,
                                                        kit::IndexPath indexPath) {
  if (kind == kit::kCollectionElementKindSectionHeader) {
    auto header = view->dequeueReusableSupplementaryView<PXMVideoSortReusableView>(
        kind, PXMVideoSortReusableView::kReuseIdentifier, indexPath);
    header->setSuperView(superCollectionView_);
    header->secondView()->setDelegate(kit::Weak<PXMHeaderBaseViewDelegate>(this));
    header->secondView()->setSecondDelegate(kit::Weak<PXMSecondaryViewDelegate>(this));
    header->setSortModel(sortModel_);
    return header;
  }
  return view->dequeueReusableSupplementaryView<kit::CollectionReusableView>(kind, kFooterReuseID,
                                                                             indexPath);
}

void PXMVideoSortViewController::didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) {
  const size_t i = size_t(indexPath.item());
  if (i >= verticalModels_.size() || !videoDetailVCWithMovieModel_) return;
  videoDetailVCWithMovieModel_(verticalModels_[i]);
}

void PXMVideoSortViewController::scrollViewWillBeginDragging(kit::ScrollView*) {
  targetRect_ = kit::Rect{};
  removeHeaderViewFromSurpView();
}
