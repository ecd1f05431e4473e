/*
 * Builds the video home page as one grid: section 0 carries the banners in its header, an optional
 * section 1 holds the special entries, and each topic has a section after that. Setting a new home
 * type starts a load, which fills the three source lists that all grid callbacks read. RQHomeTiles
 * decides the records, sizes and target pages of topic tiles. Every tap that opens a page ends in
 * push(), which hands the page to the host's block. Section numbers map to topics through
 * firstTopicSection(), so code that counts sections must go through it too.
 */
#include "catalogue/RQVideoHomeController.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/base/PXMFlowGrid.h"
#include "app/base/PXMScreenRegistry.h"
#include "catalogue/PXMBrandSessionHeaderView.h"
#include "catalogue/PXMSlideRouting.h"
#include "catalogue/RQBrandCollectionViewCell.h"
#include "catalogue/RQHomeTiles.h"
#include "catalogue/RQVideoHomeHeaderView.h"
#include "catalogue/RQVideoSpecialCell.h"
#include "kit/ui/NavigationController.h"
#include "player/RQContinuePlayManager.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQTopicModel.h"

namespace {

using Home = RQHomeTiles::Home;

}  // namespace

std::shared_ptr<RQVideoHomeController> RQVideoHomeController::videoHomeController() {
  return kit::make<RQVideoHomeController>();
}

void RQVideoHomeController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<RQVideoHomeController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        auto page = videoHomeController();
        const int64_t type = args.number(kArgType, 6);
        // On its own it opens its pages on the stack it is shown in.
        kit::Weak<RQVideoHomeController> weak(page.get());
        // The block is stored in the page itself, so it holds the page weakly to avoid a cycle.
        // The stack is looked up when a tile is tapped, because the page is not on one yet.
        page->setPushViewControllerBlockCallBack([weak](std::shared_ptr<kit::ViewController> next) {
          auto* self = weak.get();
          if (kit::NavigationController* nav = self ? self->navigationController() : nullptr)
            nav->pushViewController(std::move(next), true);
        });
        // Any type other than 7 gets the VR title, including the 6 used when no type was given.
        page->setTitle(type == 7 ? "3D推荐" : "VR推荐");
        // The type is kept for setUpList() instead of being applied here, as setHomeType() works
        // on the grid and starts a load.
        page->setHomeTypeOnLoad(type);
        return page;
      });
}

// Two header classes are registered for the same kind and told apart by reuse identifier: one for
// section 0, the other for the sections below. The plain cell stands in where a section has no
// topic.
RQVideoHomeController::RQVideoHomeController()
    : PXMOneAnswerListPage(PXMListView::tiles(
          PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Vertical,
                      .lineSpacing = kSpacing,
                      .itemSpacing = kSpacing,
                      .sectionInset = kit::EdgeInsets{0, 0, kSectionBottomInset, 0},
                      .background = kit::Color::rgb(242, 242, 242),
                      .showsVerticalIndicator = false,
                      .showsHorizontalIndicator = false,
                      .bounces = false}
              .cell<RQVideoSpecialCell>(RQVideoSpecialCell::kReuseIdentifier)
              .cell<RQBrandCollectionViewCell>(RQBrandCollectionViewCell::kReuseIdentifier)
              .cell<kit::CollectionViewCell>(kEmptyCellReuseID)
              .supplementary<RQVideoHomeHeaderView>(kit::kCollectionElementKindSectionHeader,
                                                    RQVideoHomeHeaderView::kReuseIdentifier)
              .supplementary<PXMBrandSessionHeaderView>(
                  kit::kCollectionElementKindSectionHeader,
                  PXMBrandSessionHeaderView::kReuseIdentifier))) {}
RQVideoHomeController::~RQVideoHomeController() = default;

// --- Life cycle ----------------------------------------------------------------------------

void RQVideoHomeController::setUpList() {
  // The page sets its own insets for the bars of its host.
  setAutomaticallyAdjustsScrollViewInsets(false);
  // 0 means that no type was given at creation; the host then supplies it through setHomeType().
  if (homeTypeOnLoad_ != 0) setHomeType(homeTypeOnLoad_);
}

void RQVideoHomeController::viewDidLayoutSubviews() {
  PXMListPageController::viewDidLayoutSubviews();
  const double w = view()->bounds().width();
  // The top inset grows with the width, so it is worked out again at each layout pass. It is only
  // set when it differs, which spares the grid needless changes during layout.
  const kit::EdgeInsets inset{kTopBarHeight + w * kCategoryStripScale, 0, kBottomBarHeight, 0};
  if (collectionView()->contentInset() != inset) collectionView()->setContentInset(inset);
}

// --- Host ----------------------------------------------------------------------------------

void RQVideoHomeController::setHomeType(int64_t homeType) {
  if (homeType != homeType_) {
    // The type is stored before the load starts because alongFirstPage() takes it from
    // `homeType_`. Setting the same type again skips the load and the scroll and only redraws the
    // grid.
    homeType_ = homeType;
    loadData();
    const double w = isViewLoaded() ? view()->bounds().width() : 0;
    // The negative offset matches the top inset set in viewDidLayoutSubviews(), so the new type's
    // list starts at its top. While the view is not loaded the width counts as 0 and the offset
    // covers just the top bar.
    collectionView()->setContentOffset({0, -(kTopBarHeight + w * kCategoryStripScale)});
  }
  collectionView()->reloadData();
}

void RQVideoHomeController::push(std::shared_ptr<kit::ViewController> page) {
  // A null page is a normal result of the lookups in RQHomeTiles and means that nothing opens, so
  // callers pass their result on unchecked.
  if (!page || !pushVCBlock_) return;
  page->setHidesBottomBarWhenPushed(true);
  // The copy keeps the block alive during the call, even if the host replaces the member
  // meanwhile.
  auto block = pushVCBlock_;
  block(std::move(page));
}

// --- Loading -------------------------------------------------------------------------------

std::vector<RQVideoHomeController::Along> RQVideoHomeController::alongFirstPage() {
  // The page may be gone before the three requests have answered, hence the weak reference. The
  // type is copied when the step is made, so a later change of `homeType_` does not alter a
  // request already prepared.
  kit::Weak<RQVideoHomeController> weak(this);
  return {[weak, type = homeType_](std::function<void()> done) {
    RQHomeTiles::loadHomeLists(type, [weak, done = std::move(done)](RQHomeTiles::HomeLists lists) {
      if (auto* self = weak.get()) {
        // Only a list that arrived replaces the stored one; after a failed request the earlier
        // records stay in place. An answer with an empty list does replace them.
        if (lists.banners) self->roundImageViewSource_ = std::move(*lists.banners);
        if (lists.specials) self->specialListSource_ = std::move(*lists.specials);
        if (lists.topics) self->topicListSource_ = std::move(*lists.topics);
      }
      // This stands outside the check on the page, so the step is reported as finished even when
      // the page no longer exists.
      done();
    });
  }};
}

RQVideoHomeController::Shows RQVideoHomeController::firstLoadShows(const FirstPage&) const {
  // The result depends on the stored lists, not on the first page handed in, so they must be
  // filled before this is asked. One empty list is enough for a failure: banners and topics
  // without any special entry do not count as complete.
  const bool complete =
      !roundImageViewSource_.empty() && !specialListSource_.empty() && !topicListSource_.empty();
  return complete ? Shows::List : Shows::Failure;
}

// --- Records -------------------------------------------------------------------------------

bool RQVideoHomeController::isSpecialSection(int section) const {
  return section == 1 && !specialListSource_.empty();
}

std::shared_ptr<RQTopicModel> RQVideoHomeController::topicOfSection(int section) const {
  const int index = section - firstTopicSection();
  // The sign is tested before the cast, so sections ahead of the topics give null instead of a
  // huge index. With the first topic in section 2, section 4 reads entry 2 of the list.
  if (index < 0 || size_t(index) >= topicListSource_.size()) return nullptr;
  return topicListSource_[size_t(index)];
}

std::any RQVideoHomeController::modelWithType(int64_t, size_t index,
                                              kit::IndexPath indexPath) const {
  // `index` counts topics, not sections, so callers subtract firstTopicSection() first. The type
  // argument is not used: the topic itself determines which of its lists is read.
  if (index >= topicListSource_.size() || !topicListSource_[index]) return {};
  return RQHomeTiles::recordAt(*topicListSource_[index], size_t(indexPath.item()), Home::VideoHome);
}

// --- Taps ----------------------------------------------------------------------------------

void RQVideoHomeController::choseAndPushComfortableViewControllerUserModel(
    const std::shared_ptr<PXMSlideShowListModel>& model) {
  using PXMSlideRouting::Screen;
  auto route = PXMSlideRouting::route(Screen::VideoHome, model);
  // An address is handed to the system whether a push block is set or not.
  if (route.page != PXMSlideRouting::Page::OpenURL && !pushVCBlock_) return;
  // The call is needed for an address too: pageForRoute() hands it to the system and returns null,
  // which push() then ignores.
  push(RQHomeTiles::pageForRoute(route));
}

void RQVideoHomeController::pushControllerWithType(int64_t type, const std::any& model) {
  push(RQHomeTiles::pageForTile(Home::VideoHome, type, model));
}

void RQVideoHomeController::tileTapped(const std::shared_ptr<RQTopicModel>& topic, size_t item,
                                       int64_t type, const std::any& model) {
  // Queues the videos after the tapped one for continued play, before the page opens. In a section
  // of 5, a tap on item 1 queues items 2, 3 and 4; a tap on item 4 fails the test (5 < 5) and
  // leaves the manager untouched. A null topic skips this step, but the page still opens from the
  // record.
  if (topic && topic->type() == RQTopicModel::kTypeVideos && item + 1 < topic->videos().size()) {
    const auto& videos = topic->videos();
    RQContinuePlayManager::shareManager().addhasVideoIDArrayModel(
        std::vector<std::shared_ptr<PXMMovieModel>>(videos.begin() + std::ptrdiff_t(item + 1),
                                                    videos.end()));
  }
  pushControllerWithType(type, model);
}

// --- Grid ----------------------------------------------------------------------------------

int RQVideoHomeController::numberOfSections(kit::CollectionView*) {
  // A null topic still takes up a section, with no items in it, so that section numbers stay
  // aligned with the indexes of `topicListSource_`.
  return firstTopicSection() + int(topicListSource_.size());
}

int RQVideoHomeController::numberOfItems(kit::CollectionView*, int section) {
  if (isSpecialSection(section)) return int(specialListSource_.size());
  auto topic = topicOfSection(section);
  return topic ? int(RQHomeTiles::recordCount(*topic, Home::VideoHome)) : 0;
}

std::shared_ptr<kit::CollectionViewCell> RQVideoHomeController::cellForItem(
    kit::CollectionView* collectionView, kit::IndexPath indexPath) {
  if (isSpecialSection(indexPath.section)) {
    auto cell = collectionView->dequeueReusableCell<RQVideoSpecialCell>(
        RQVideoSpecialCell::kReuseIdentifier, indexPath);
    const size_t item = size_t(indexPath.item());
    // Special entries get their content here, while topic tiles are returned bare and filled in
    // willDisplayCell().
    cell->setModel(item < specialListSource_.size() ? specialListSource_[item] : nullptr);
    return cell;
  }
  if (!topicOfSection(indexPath.section))
    return collectionView->dequeueReusableCell(kEmptyCellReuseID, indexPath);
  return collectionView->dequeueReusableCell<RQBrandCollectionViewCell>(
      RQBrandCollectionViewCell::kReuseIdentifier, indexPath);
}

void RQVideoHomeController::willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                                            kit::IndexPath indexPath) {
  auto* tile = dynamic_cast<RQBrandCollectionViewCell*>(cell);
  auto topic = topicOfSection(indexPath.section);
  // The cast fails for special and plain cells, so only topic tiles go on from here.
  if (!tile || !topic) return;
  const size_t item = size_t(indexPath.item());
  const size_t count = RQHomeTiles::recordCount(*topic, Home::VideoHome);
  tile->setCellType(RQHomeTiles::cellType(count, item));
  tile->setTopicType(topic->type());
  tile->setModel(
      modelWithType(topic->type(), size_t(indexPath.section - firstTopicSection()), indexPath));
  kit::Weak<RQVideoHomeController> weak(this);
  // The tile keeps this closure, so both references are weak: the page is not held by its own
  // cells, and a topic dropped by a reload can be freed. If it is gone at the tap, lock() gives
  // null. The item number is captured because the tile reports only its record and type.
  std::weak_ptr<RQTopicModel> weakTopic = topic;
  tile->setClickCallBackBlock([weak, weakTopic, item](const std::any& record, int64_t type) {
    if (auto* self = weak.get()) self->tileTapped(weakTopic.lock(), item, type, record);
  });
}

void RQVideoHomeController::didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) {
  // Topic tiles report their taps through the click block set in willDisplayCell(), so handling
  // them here as well could open a page twice.
  if (!isSpecialSection(indexPath.section)) return;
  const size_t item = size_t(indexPath.item());
  if (item < specialListSource_.size())
    choseAndPushComfortableViewControllerUserModel(specialListSource_[item]);
}

std::shared_ptr<kit::CollectionReusableView> RQVideoHomeController::viewForSupplementaryElement(
    kit::CollectionView* collectionView, const std::string& kind, kit::IndexPath indexPath) {
  if (kind != kit::kCollectionElementKindSectionHeader) return nullptr;
  kit::Weak<RQVideoHomeController> weak(this);
  if (indexPath.section == 0) {
    auto header = collectionView->dequeueReusableSupplementaryView<RQVideoHomeHeaderView>(
        kind, RQVideoHomeHeaderView::kReuseIdentifier, indexPath);
    // The lists are compared by pointer, record by record. Scrolling the header back into view
    // therefore does not set the same banners again, while a reload that brings new record objects
    // does.
    if (header->roundImageSource() != roundImageViewSource_)
      header->setRoundImageSource(roundImageViewSource_);
    header->setVideoHomeHeaderViewClickCallBackBlock(
        [weak](const std::shared_ptr<PXMSlideShowListModel>& model, int64_t) {
          if (auto* self = weak.get()) self->choseAndPushComfortableViewControllerUserModel(model);
        });
    return header;
  }
  auto header = collectionView->dequeueReusableSupplementaryView<PXMBrandSessionHeaderView>(
      kind, PXMBrandSessionHeaderView::kReuseIdentifier, indexPath);
  header->setPageType(homeType_);
  if (isSpecialSection(indexPath.section)) {
    // The view may have served a topic before, so its model and block are cleared; otherwise a tap
    // on its button could still open that topic's grid.
    header->setModel({});
    header->setTitle(kSpecialsTitle);
    header->setMoreButtonClickBlock({});
    return header;
  }
  header->setModel(topicOfSection(indexPath.section));
  header->setMoreButtonClickBlock([weak](const std::any& model, int64_t pageType) {
    auto* self = weak.get();
    // The pointer form of any_cast gives null for a record of another class instead of throwing,
    // and the tap is then ignored.
    auto* topic = std::any_cast<std::shared_ptr<RQTopicModel>>(&model);
    if (self && topic) self->push(RQHomeTiles::sectionGridPage(*topic, pageType, std::nullopt));
  });
  return header;
}

kit::Size RQVideoHomeController::sizeForItem(kit::CollectionView* collectionView,
                                             kit::CollectionViewLayout*, kit::IndexPath indexPath) {
  const double w = collectionView->bounds().width();
  if (isSpecialSection(indexPath.section)) {
    // Four square tiles and the three gaps between them add up to the full width, so the special
    // entries stand four to a row.
    const double side = (w - 3 * kSpacing) / 4;
    return {side, side};
  }
  auto topic = topicOfSection(indexPath.section);
  if (!topic) return {};
  const size_t item = size_t(indexPath.item());
  return RQHomeTiles::tileSize(w, kSpacing, topic->type(),
                               RQHomeTiles::recordCount(*topic, Home::VideoHome), item,
                               RQHomeTiles::recordAt(*topic, item, Home::VideoHome));
}

kit::Size RQVideoHomeController::referenceSizeForHeader(kit::CollectionView* collectionView,
                                                        kit::CollectionViewLayout*, int section) {
  const double w = collectionView->bounds().width();
  // The order of cases has to match viewForSupplementaryElement(), since each height is the scale
  // of the header class dequeued there.
  if (section == 0) return {w, w * RQVideoHomeHeaderView::videoHomeHeaderViewScale()};
  if (isSpecialSection(section)) return {w, w * PXMBrandSessionHeaderView::scale()};
  auto topic = topicOfSection(section);
  // An empty size leaves no room for a header where the topic has no title to show.
  if (!topic || !RQHomeTiles::showsTitle(*topic)) return {};
  return {w, w * PXMBrandSessionHeaderView::scale()};
}
