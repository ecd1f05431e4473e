/*
 * Shows one category or tag as a banner, a header with sort orders and a paged grid of video
 * posters. The host hands over a model, or a lookup by ID finds one; request keys are then derived
 * from it each time they are needed, for the posters, the banner and the scroll cache alike. Page
 * 1 and the banner load together and the page shows its grid only when both have something. Taps
 * leave through the push block, except links that the system opens. Replies hold the page weakly,
 * as it may be gone when they come.
 */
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
#include "kit/core/JsonMapper.h"
#include "kit/core/Text.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "player/RQContinuePlayManager.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"

namespace {

using json = nlohmann::json;

// The text form of an offset in the cache, such as "{0, -101.5}"; subpagePointFromText must read
// the same pattern, so change the two together.
std::string subpagePointText(kit::Point p) {
  char text[64];
  std::snprintf(text, sizeof text, "{%g, %g}", p.x, p.y);
  return text;
}

std::optional<kit::Point> subpagePointFromText(const std::string& text) {
  double x = 0, y = 0;
  // Both numbers must be read, or the text counts as no point at all.
  if (std::sscanf(text.c_str(), "{%lf, %lf}", &x, &y) != 2) return std::nullopt;
  return kit::Point{x, y};
}

}  // namespace

// --- Request keys ----------------------------------------------------------------------------

std::string RQVideoSubpageController::getSortType(const PXMSortTypesList& sortTypes) {
  // The first order that is switched on wins: with states off, on, on the second one's ID is
  // taken. If that order has no ID the result is an empty string, not the default, which is for
  // lists with nothing switched on.
  for (const auto& type : sortTypes)
    if (type && type->typeState()) return type->ID().value_or("");
  return kDefaultSortType;
}

RQVideoSubpageController::RequestKeys RQVideoSubpageController::requestKeys(const std::any& model) {
  // An empty or null model leaves every key unset, and that is how callers see that there is
  // nothing to ask for. A category asks under its own ID with the "no tag" value; a tag asks under
  // the fixed VR category with its own ID. The banner key joins page type and ID with an
  // underscore, so type 2 and ID "15" would give "2_15".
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
        // The page keeps this block, so a strong hold on the page would be a cycle. The stack is
        // looked up when a tap comes, because the page is on no stack yet while it is being made.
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

RQVideoSubpageController::RQVideoSubpageController()
    : PXMListPageController(
          PXMListView::tiles(
              PXMFlowGrid{
                  .direction = kit::CollectionViewScrollDirection::Vertical,
                  .itemSize = kit::Size{kit::Screen::main().bounds().width() / 3,
                                        kit::Screen::main().bounds().width() / 3 * kPosterScale +
                                            kCaptionHeight},
                  .lineSpacing = kLineSpacing,
                  .itemSpacing = 0,
                  .background = kit::Color::rgb(242, 242, 242),
                  .showsVerticalIndicator = false}
                  .cell<RQVideoVerticalListCell>(RQVideoVerticalListCell::kReuseIdentifier)
                  .cell<kit::CollectionViewCell>(kEmptyCellReuseID)
                  .supplementary<RQVideoHomeHeaderView>(kit::kCollectionElementKindSectionHeader,
                                                        RQVideoHomeHeaderView::kReuseIdentifier)
                  .supplementary<RQVideoSubpageHeadView>(kit::kCollectionElementKindSectionHeader,
                                                         RQVideoSubpageHeadView::kReuseIdentifier)
                  .supplementary<kit::CollectionReusableView>(
                      kit::kCollectionElementKindSectionFooter, kFooterReuseID)),
          {}, {.statusEndsList = true}) {}

RQVideoSubpageController::~RQVideoSubpageController() {
  // The remembered offset lives no longer than the page: the entry under the key of the current
  // model goes with it.
  clearOffset();
}

double RQVideoSubpageController::topInset() const {
  // The view is asked for its width only once it is loaded, since asking earlier would load it.
  // Before that, or while the width is still 0, the screen's width stands in.
  const double loaded =
      isViewLoaded() ? const_cast<RQVideoSubpageController*>(this)->view()->bounds().width() : 0;
  const double w = loaded > 0 ? loaded : kit::Screen::main().bounds().width();
  return w * kStripScale + kTopBarHeight;
}

// --- Life cycle ------------------------------------------------------------------------------

void RQVideoSubpageController::setUpList() {
  // viewDidLayoutSubviews sets the insets by hand; automatic ones would come on top of them.
  setAutomaticallyAdjustsScrollViewInsets(false);
}

void RQVideoSubpageController::viewDidLayoutSubviews() {
  PXMListPageController::viewDidLayoutSubviews();
  // The bottom inset includes the footer's height, so the footer can be scrolled clear of the bar.
  // The inset is set only when it differs, as this runs on every layout pass and a needless change
  // would disturb the scrolling.
  const kit::EdgeInsets inset{topInset(), 0, kBottomInset + PXMRefreshFooter::kFooterHeight, 0};
  if (collectionView()->contentInset() != inset) collectionView()->setContentInset(inset);
}

// --- Host ------------------------------------------------------------------------------------

void RQVideoSubpageController::setModel(std::any model) {
  model_ = std::move(model);
  loadData();
  // With a top inset the resting top is at minus that inset, not at 0; an offset of 0 would leave
  // the start of the grid under the bars.
  collectionView()->setContentOffset({0, -topInset()});
}

// --- Loading ---------------------------------------------------------------------------------

void RQVideoSubpageController::showModelWithID(int64_t type, std::string id) {
  // The old model is dropped as well, because findModel ignores its reply when a model is already
  // there.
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
        // A model set by the host while the lookup ran wins over the reply. The type and ID are
        // read from modelLookup_ now, not when the request was sent, so the reply is matched
        // against the latest lookup.
        if (!self || !self->modelLookup_ || self->model_.has_value()) return;
        const auto& [type, id] = *self->modelLookup_;
        std::any model;
        // A failed request becomes a null list, so it ends in the same error state as an ID that
        // is not found.
        const json list = content && !error ? *content : json();
        if (type == kTagPageType) {
          // The loop runs to the end, so of several tags with the same ID the last is taken;
          // categories are matched the same way.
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
        // Setting the model starts the real load, so it comes last, after the title has been read
        // from the model that is moved away here.
        self->setModel(std::move(model));
      });
}

void RQVideoSubpageController::loadData() {
  // Opened by name and not found yet: the lookup again.
  if (modelLookup_ && !model_.has_value()) {
    findModel();
    return;
  }
  paging().setPageIndex(1);
  const RequestKeys keys = requestKeys(model_);
  // Without all three keys no load starts. An ID that is present but empty still passes, as only
  // missing values are tested.
  if (!keys.cateID || !keys.sortType || !keys.tagID) return;
  // requestPage reads this for page 1, so it has to be set before the load starts.
  firstPageSortType_ = keys.sortType;
  loadFirstPage({});
}

void RQVideoSubpageController::sortTypeChosen(const std::any&,
                                              const std::shared_ptr<PXMSortTypesModel>& type) {
  // Only the order of page 1 is set here; later pages take theirs from the states in the model. A
  // null type falls back to the default order in requestPage. The banner does not depend on the
  // order, so it is left out of this load and the one already held stays.
  firstPageSortType_ = type ? type->ID() : std::nullopt;
  loadFirstPage({.shade = false, .along = false});
}

bool RQVideoSubpageController::canLoad() const {
  const RequestKeys keys = requestKeys(model_);
  // The sort type needs no test: requestKeys sets it in each branch that sets the other two.
  return keys.cateID && keys.tagID;
}

void RQVideoSubpageController::requestPage(int64_t page, Reply reply) {
  const RequestKeys keys = requestKeys(model_);
  if (!keys.cateID || !keys.sortType || !keys.tagID) {
    // No request goes out, so no reply will come to stop the footer's spinner; it is stopped here.
    if (auto* footer = paging().footer()) footer->endRefreshing();
    return;
  }
  auto answer = [reply = std::move(reply)](PXMContent content, std::optional<kit::Error> error) {
    reply(PXMListOf<PXMMovieModel>(content), std::move(error));
  };
  // A first load asks in the order it was given; the footer (also for page 1 after a failure)
  // in the model's.
  if (page == 1 && isLoadingFirstPage()) {
    // This is the path after setModel or a newly chosen order. Choosing order "3" sends page 1
    // here with "3", while page 2 from the footer goes to the request below with the order
    // switched on in the model. The keys can be dereferenced because of the test at the top.
    PXMDBToNetManager::getVideoHomePageVertical(
        json{{"cate_id", *keys.cateID},
             {"page", page},
             {"sort_type", firstPageSortType_.value_or(kDefaultSortType)},
             {"system", "2"},
             {"tag_id", *keys.tagID},
             {"start_position", 0}},
        std::move(answer));
    return;
  }
  PXMDBToNetManager::getMovieVerticalListParams(json{{"cate_id", *keys.cateID},
                                                     {"page", page},
                                                     {"sort_type", *keys.sortType},
                                                     {"tag_id", *keys.tagID},
                                                     {"start_position", 0}},
                                                std::move(answer));
}

std::vector<RQVideoSubpageController::Along> RQVideoSubpageController::alongFirstPage() {
  kit::Weak<RQVideoSubpageController> weak(this);
  // The generation and the page type are taken now, while they belong to this load; by the time
  // the answer comes another model may have started its own.
  const uint64_t generation = paging().loadGeneration();
  const std::string pageType = requestKeys(model_).bannerPageType.value_or("");
  return {[weak, generation, pageType](std::function<void()> done) {
    PXMDBToNetManager::getSlideShowList(
        json{{"show_type", 1}, {"page_type", pageType}, {"show_item", 2}},
        [weak, generation, done = std::move(done)](PXMContent content,
                                                   std::optional<kit::Error> error) {
          auto* self = weak.get();
          // The banner of an earlier model is dropped.
          if (self && generation == self->paging().loadGeneration() && !error && content &&
              content->is_array())
            self->roundImageViewSource_ = PXMSlideShowListModel::jsonMapper().makeList(*content);
          // Called in every case, with an error, a stale answer or the page gone, because the
          // first load waits for it. It comes after the banner is stored, since firstLoadShows
          // looks at that list. A failed request leaves the earlier banner in place.
          done();
        });
  }};
}

RQVideoSubpageController::Shows RQVideoSubpageController::firstLoadShows(
    const FirstPage& page) const {
  // Remembered for firstLoadEnded, which is not given the page's result. It is true only for an
  // answer without error that held no records: 20 posters without a banner also show the error
  // view, but leave this false.
  firstPageEmpty_ = page.asked && !page.error && page.records == 0;
  // Banner and posters both, or the error view (also after another order).
  if (page.error || page.records == 0 || roundImageViewSource_.empty()) return Shows::Failure;
  return Shows::List;
}

void RQVideoSubpageController::firstLoadEnded(Shows shows) {
  if (shows == Shows::List) return;
  // Under the error view the footer asks for page 1 again; an empty page 1 leaves a footer in
  // sight that only says there is nothing more.
  paging().setPageIndex(1);
  // Only a truly empty page 1 ends the list. After a failed request, or when just the banner is
  // missing, the footer stays able to ask again.
  if (firstPageEmpty_) paging().endList(PXMPaging::End::NoMoreInSight);
}

// --- Taps ------------------------------------------------------------------------------------

void RQVideoSubpageController::choseAndPushComfortableViewControllerUserModel(
    const std::shared_ptr<PXMSlideShowListModel>& model, int64_t type) {
  // The route decides what the entry opens. A link for the system is handled before the push block
  // is looked at, so it works with none set; a route without a page does nothing.
  auto route = PXMSlideRouting::route(PXMSlideRouting::Screen::VideoSubpage, model, type);
  if (route.page == PXMSlideRouting::Page::OpenURL) {
    PXMSlideRouting::openWithSystem(route);
    return;
  }
  if (!pushVCBlock_) return;
  auto page = RQHomeTiles::pageForRoute(route);
  if (!page) return;
  // Has to be set before the push, as the bar is hidden as part of it.
  page->setHidesBottomBarWhenPushed(true);
  auto block = pushVCBlock_;
  block(std::move(page));
}

void RQVideoSubpageController::videoTapped(size_t index) {
  // Works on a copy, so the indexes stay valid even if the records change while the queue is
  // filled or the page is pushed.
  const auto videos = records_;
  if (index >= videos.size()) return;
  // The videos after the tapped one go to the queue: with five videos and a tap on index 1, those
  // at 2, 3 and 4. A tap on the last one adds nothing. The queue is filled even when no push block
  // is set and no page opens.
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
  // The sort type is part of the key, so each order of the same category remembers its own offset.
  // Missing keys count as empty text.
  return std::to_string(subpageType_) + keys.cateID.value_or("") + keys.sortType.value_or("") +
         keys.tagID.value_or("");
}

void RQVideoSubpageController::saveOffset() {
  // The key comes from the model as it is now, so save before switching to another model or order,
  // or the offset lands under the new one.
  RQCache::shareCache().setObject(getCacheKey(),
                                  std::make_shared<kit::CachedValue>(kit::Value(
                                      subpagePointText(collectionView()->contentOffset()))),
                                  kit::CachedValue::kClassName);
}

void RQVideoSubpageController::resetOffset() {
  auto stored = RQCache::shareCache().objectForKey<kit::CachedValue>(getCacheKey());
  // Puts the saved offset back, despite the name. A missing entry, a value that is not text, text
  // that does not parse and the point {0, 0} all leave the grid where it is.
  if (!stored || !stored->value.isString()) return;
  auto point = subpagePointFromText(stored->value.asString());
  if (point && (point->x != 0 || point->y != 0)) collectionView()->setContentOffset(*point);
}

void RQVideoSubpageController::clearOffset() {
  RQCache::shareCache().removeObjectForKey(getCacheKey());
}

// --- Grid ------------------------------------------------------------------------------------

int RQVideoSubpageController::numberOfItems(kit::CollectionView*, int section) {
  // Section 0 has no items and exists for its banner header; the posters are all in section 1.
  return section == 1 ? int(records_.size()) : 0;
}

std::shared_ptr<kit::CollectionViewCell> RQVideoSubpageController::cellForItem(
    kit::CollectionView* collectionView, kit::IndexPath indexPath) {
  if (indexPath.section != 1)
    return collectionView->dequeueReusableCell(kEmptyCellReuseID, indexPath);
  // The poster is filled in willDisplayCell, not here.
  return collectionView->dequeueReusableCell<RQVideoVerticalListCell>(
      RQVideoVerticalListCell::kReuseIdentifier, indexPath);
}

void RQVideoSubpageController::willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                                               kit::IndexPath indexPath) {
  auto* poster = dynamic_cast<RQVideoVerticalListCell*>(cell);
  const size_t item = size_t(indexPath.item());
  // The range test guards against a cell that comes on screen after the records have shrunk, and
  // the cast passes over the plain empty cells.
  if (poster && indexPath.section == 1 && item < records_.size()) poster->setModel(records_[item]);
}

void RQVideoSubpageController::didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) {
  if (indexPath.section == 1) videoTapped(size_t(indexPath.item()));
}

std::shared_ptr<kit::CollectionReusableView> RQVideoSubpageController::viewForSupplementaryElement(
    kit::CollectionView* collectionView, const std::string& kind, kit::IndexPath indexPath) {
  // Every kind other than a header gets the plain footer view. The two headers share one kind and
  // are told apart by section and reuse ID.
  if (kind != kit::kCollectionElementKindSectionHeader)
    return collectionView->dequeueReusableSupplementaryView(kind, kFooterReuseID, indexPath);
  kit::Weak<RQVideoSubpageController> weak(this);
  if (indexPath.section == 0) {
    auto header = collectionView->dequeueReusableSupplementaryView<RQVideoHomeHeaderView>(
        kind, RQVideoHomeHeaderView::kReuseIdentifier, indexPath);
    // The lists are compared by record pointer, so scrolling the banner back into view with the
    // same records does not rebuild the carousel and lose its position.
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
  // Set on every request, since a reused header may have shown another model.
  header->setModel(model_);
  header->setSubpageHeaderViewClickCallBackBlock(
      [weak](const std::any& model, const std::shared_ptr<PXMSortTypesModel>& type) {
        if (auto* self = weak.get()) self->sortTypeChosen(model, type);
      });
  return header;
}

kit::Size RQVideoSubpageController::sizeForItem(kit::CollectionView*, kit::CollectionViewLayout*,
                                                kit::IndexPath) {
  // The same sum as the item size in the constructor; change both together. On a screen 375 wide
  // each poster is 125 wide, three to a row with no gap between them.
  const double side = kit::Screen::main().bounds().width() / 3;
  return {side, side * kPosterScale + kCaptionHeight};
}

kit::EdgeInsets RQVideoSubpageController::insetForSection(kit::CollectionView*,
                                                          kit::CollectionViewLayout*, int section) {
  // The gap belongs to the banner section, so it separates the banner from the sort header below
  // it.
  return section == 0 ? kit::EdgeInsets{0, 0, kBannerBottomInset, 0} : kit::EdgeInsets{};
}

kit::Size RQVideoSubpageController::referenceSizeForHeader(kit::CollectionView*,
                                                           kit::CollectionViewLayout*,
                                                           int section) {
  const double w = kit::Screen::main().bounds().width();
  // On a screen 375 wide the banner is 375 * 167 / 375 = 167 high.
  if (section == 0) return {w, w * RQVideoHomeHeaderView::videoHomeHeaderViewScale()};
  return RQVideoSubpageHeadView::headerReferenceSize();
}

void RQVideoSubpageController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  // No pull-down refresh: the grid stops at its top inset.
  const double top = -topInset();
  // Setting the offset can report a scroll again; that call finds y equal to the top, not below
  // it, and stops there.
  if (scrollView->contentOffset().y < top) scrollView->setContentOffset({0, top});
}
