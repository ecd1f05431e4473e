/*
 * Shows a home tab as one grid fed by three stored lists. alongFirstPage() fills the lists,
 * firstLoadShows() decides whether they suffice, and the grid callbacks then read them on demand.
 * Section 0 has no tiles and carries only the header with banners and special entries; section n
 * shows topic n - 1. RQHomeTiles supplies the counts, records, sizes and target pages, so this
 * class mainly translates sections into topics and pushes what a tap yields.
 */
#include "catalogue/RQHandPickViewController.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "app/base/PXMFlowGrid.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "catalogue/PXMBrandSessionHeaderView.h"
#include "catalogue/PXMSlideRouting.h"
#include "catalogue/RQBrandCollectionViewCell.h"
#include "catalogue/RQHomeTiles.h"
#include "kit/render/Image.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQTopicModel.h"

namespace {

using Home = RQHomeTiles::Home;

}  // namespace

void RQHandPickViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<RQHandPickViewController>(
      [] { return std::make_shared<RQHandPickViewController>(); });
}

RQHandPickViewController::RQHandPickViewController()
    : RQHandPickViewController(kTitle, kToolBarImageName, kSelectedImageName) {}

// Describes the grid to the base class: its spacing, its views and the identifiers they are
// dequeued by. The zero item spacing here must agree with minimumInteritemSpacingForSection() and
// with the 0 that sizeForItem() passes on, or the half-width tiles would be measured for a
// different row.
RQHandPickViewController::RQHandPickViewController(const std::string& title,
                                                   const std::string& toolBarImageName,
                                                   const std::string& selectedImageName)
    : PXMOneAnswerListPage(
          PXMListView::tiles(
              PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Vertical,
                          .lineSpacing = 0,
                          .itemSpacing = 0,
                          .sectionInset = kit::EdgeInsets{0, 0, kSectionBottomInset, 0},
                          .background = kit::Color::rgb(242, 242, 242),
                          .showsVerticalIndicator = false,
                          .showsHorizontalIndicator = false,
                          .bounces = false}
                  .supplementary<PXMHandPickHeaderView>(kit::kCollectionElementKindSectionHeader,
                                                        PXMHandPickHeaderView::kReuseIdentifier)
                  .supplementary<kit::CollectionReusableView>(
                      kit::kCollectionElementKindSectionFooter, kFooterReuseID)
                  .cell(
                      [](const std::string&) -> std::shared_ptr<kit::CollectionViewCell> {
                        return RQBrandCollectionViewCell::loadFromNib();
                      },
                      RQBrandCollectionViewCell::kReuseIdentifier)),
          {}, title, toolBarImageName, selectedImageName) {}

RQHandPickViewController::~RQHandPickViewController() = default;

// --- Life cycle ----------------------------------------------------------------------------

void RQHandPickViewController::setUpList() {
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));
  // This is a second header class for the same element kind, told apart by its reuse identifier.
  // Section 0 uses the class registered in the constructor, the topic sections use this one, and
  // it has to be registered before viewForSupplementaryElement() dequeues it.
  collectionView()->registerSupplementaryClass(
      [](const std::string&) -> std::shared_ptr<kit::CollectionReusableView> {
        return PXMBrandSessionHeaderView::loadFromNib();
      },
      kit::kCollectionElementKindSectionHeader, PXMBrandSessionHeaderView::kReuseIdentifier);
  setNavigationLeftItemImage();
}

void RQHandPickViewController::viewWillAppear(bool animated) {
  PXMListPageController::viewWillAppear(animated);
  // The reload makes the grid read the stored lists again at each appearance; it sends no request
  // itself.
  collectionView()->reloadData();
}

void RQHandPickViewController::viewDidAppear(bool animated) {
  PXMListPageController::viewDidAppear(animated);
  kit::NavigationController* nav = navigationController();
  // Without a navigation controller there is no bar to style, for instance when the page is shown
  // on its own.
  if (!nav) return;
  kit::NavigationBar& bar = nav->navigationBar();
  UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::rgb(221, 221, 221));
  // The line view may be absent, so it is tested before its alpha is set.
  if (auto line = UINavigationBar_Extension::et_bootomLineView(bar)) line->setAlpha(1);
}

void RQHandPickViewController::setNavigationLeftItemImage() {
  setNavigationLeftItmeImage(kLogoImageName);
}

// Empties no list itself: the stored ones stay until alongFirstPage() receives answers that
// replace them.
void RQHandPickViewController::cleanCacheReloadData() {
  loadData();
}

// --- Loading -------------------------------------------------------------------------------

std::vector<RQHandPickViewController::Along> RQHandPickViewController::alongFirstPage() {
  // The answers can arrive after the page is gone, so the callbacks hold it weakly and skip the
  // storing in that case.
  kit::Weak<RQHandPickViewController> weak(this);
  return {[weak](std::function<void()> done) {
    RQHomeTiles::loadHomeLists(std::string("1"),
                               [weak, done = std::move(done)](RQHomeTiles::HomeLists lists) {
                                 if (auto* self = weak.get()) {
                                   // An absent list means a failed request and leaves the old one
                                   // alone. A request that succeeds with no records does replace
                                   // it, and the empty list then counts as incomplete in
                                   // firstLoadShows().
                                   if (lists.banners)
                                     self->roundImageViewSource_ = std::move(*lists.banners);
                                   if (lists.specials)
                                     self->specialListSource_ = std::move(*lists.specials);
                                   if (lists.topics)
                                     self->topicListSource_ = std::move(*lists.topics);
                                 }
                                 // Called outside the test for the page, so the loader is told
                                 // that this step has ended even when requests failed or the page
                                 // no longer exists.
                                 done();
                               });
  }};
}

// Judges the stored lists, not the page passed in. If a repeated load loses only the banners, the
// banners of an earlier load still count and the grid is shown; if the special entries were
// answered with an empty list, the result is Failure.
RQHandPickViewController::Shows RQHandPickViewController::firstLoadShows(const FirstPage&) const {
  const bool complete =
      !roundImageViewSource_.empty() && !specialListSource_.empty() && !topicListSource_.empty();
  return complete ? Shows::List : Shows::Failure;
}

// --- Records -------------------------------------------------------------------------------

std::shared_ptr<RQTopicModel> RQHandPickViewController::topicOfSection(int section) const {
  // With three topics, sections 1 to 3 give indexes 0 to 2, and section 4 gives null. The lower
  // bound matters for section 0, where section - 1 would wrap round to a huge size_t; callers rely
  // on null there to treat it as a section without a topic.
  if (section < 1 || size_t(section) > topicListSource_.size()) return nullptr;
  return topicListSource_[size_t(section - 1)];
}

std::any RQHandPickViewController::modelWithType(int64_t, size_t index,
                                                 kit::IndexPath indexPath) const {
  // The index counts topics, not sections, so callers pass section - 1. A topic or item out of
  // range gives an empty record instead of a failure.
  if (index >= topicListSource_.size() || !topicListSource_[index]) return {};
  return RQHomeTiles::recordAt(*topicListSource_[index], size_t(indexPath.item()), Home::HandPick);
}

// --- Taps ----------------------------------------------------------------------------------

void RQHandPickViewController::push(std::shared_ptr<kit::ViewController> page) {
  kit::NavigationController* nav = navigationController();
  // A null page is a normal result: the tile or route may have no page, or its address may already
  // have been handed to the system. Callers therefore pass on whatever they were given without
  // testing it.
  if (!page || !nav) return;
  // Set before the push, so that it already holds when the page enters the stack.
  page->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(std::move(page), true);
}

void RQHandPickViewController::pushControllerWithType(int64_t type, const std::any& model) {
  push(RQHomeTiles::pageForTile(Home::HandPick, type, model));
}

void RQHandPickViewController::choseAndPushComfortableViewControllerUserModel(
    const std::shared_ptr<PXMSlideShowListModel>& model) {
  using PXMSlideRouting::Screen;
  // The route only describes the target; pageForRoute() builds the page or opens the address.
  push(RQHomeTiles::pageForRoute(PXMSlideRouting::route(Screen::HandPick, model)));
}

void RQHandPickViewController::openSectionGrid(const std::shared_ptr<RQTopicModel>& topic,
                                               int64_t pageType) {
  if (!topic) return;
  std::optional<int64_t> cellType;
  // The choice depends on the videos the topic holds, not on its type. A topic with at least one
  // video replaces the header's page type with 6 and adds cell type 7; any other topic keeps the
  // page type it came with and sends no cell type.
  if (!topic->videos().empty()) {
    pageType = kVideoGridPageType;
    cellType = kVideoGridCellType;
  }
  push(RQHomeTiles::sectionGridPage(topic, pageType, cellType));
}

// Banners and special entries take the same path, and their position in the list plays no part.
void RQHandPickViewController::didSelectedRoundItem(
    PXMHandPickHeaderView*, const std::shared_ptr<PXMSlideShowListModel>& item, int64_t) {
  choseAndPushComfortableViewControllerUserModel(item);
}

void RQHandPickViewController::didSelectedSpecialItem(
    PXMHandPickHeaderView*, const std::shared_ptr<PXMSlideShowListModel>& item, int64_t) {
  choseAndPushComfortableViewControllerUserModel(item);
}

// --- Grid ----------------------------------------------------------------------------------

int RQHandPickViewController::numberOfSections(kit::CollectionView*) {
  // The extra one is the header section, so four topics make five sections, and before anything
  // has loaded there is still one.
  return int(topicListSource_.size()) + 1;
}

int RQHandPickViewController::numberOfItems(kit::CollectionView*, int section) {
  auto topic = topicOfSection(section);
  // Section 0 has no topic and so no items, which leaves just its header.
  return topic ? int(RQHomeTiles::recordCount(*topic, Home::HandPick)) : 0;
}

std::shared_ptr<kit::CollectionViewCell> RQHandPickViewController::cellForItem(
    kit::CollectionView* collectionView, kit::IndexPath indexPath) {
  // The cell is returned unfilled; willDisplayCell() gives it its record, form and callback, so a
  // reused cell holds its earlier content until then.
  return collectionView->dequeueReusableCell<RQBrandCollectionViewCell>(
      RQBrandCollectionViewCell::kReuseIdentifier, indexPath);
}

void RQHandPickViewController::willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                                               kit::IndexPath indexPath) {
  auto* tile = dynamic_cast<RQBrandCollectionViewCell*>(cell);
  auto topic = topicOfSection(indexPath.section);
  if (!tile || !topic) return;
  const size_t count = RQHomeTiles::recordCount(*topic, Home::HandPick);
  // The form comes from the same count and item rule that tileSize() uses in sizeForItem(). Both
  // must keep using it, or a cell would take the full-width form at half-width size. With three
  // records, item 0 gets 1 and items 1 and 2 get 2.
  tile->setCellType(RQHomeTiles::cellType(count, size_t(indexPath.item())));
  kit::Weak<RQHandPickViewController> weak(this);
  // The cell keeps this block, so the page is held weakly: the cell does not keep it alive, and a
  // tap after its end does nothing.
  tile->setClickCallBackBlock([weak](const std::any& record, int64_t topicType) {
    if (auto* self = weak.get()) self->pushControllerWithType(topicType, record);
  });
  tile->setTopicType(topic->type());
  tile->setModel(modelWithType(topic->type(), size_t(indexPath.section - 1), indexPath));
}

std::shared_ptr<kit::CollectionReusableView> RQHandPickViewController::viewForSupplementaryElement(
    kit::CollectionView* collectionView, const std::string& kind, kit::IndexPath indexPath) {
  // Whatever is not a header is served as a footer, a plain view without content.
  if (kind != kit::kCollectionElementKindSectionHeader)
    return collectionView->dequeueReusableSupplementaryView<kit::CollectionReusableView>(
        kind, kFooterReuseID, indexPath);
  if (indexPath.section == 0) {
    auto header = collectionView->dequeueReusableSupplementaryView<PXMHandPickHeaderView>(
        kind, PXMHandPickHeaderView::kReuseIdentifier, indexPath);
    // The comparison is by record pointers, not by their fields. A reload with the same lists, as
    // on each appearance, skips the setters, while newly loaded records are different objects and
    // are passed on.
    if (header->roundImageSource() != roundImageViewSource_)
      header->setRoundImageSource(roundImageViewSource_);
    if (header->specialListSource() != specialListSource_)
      header->setSpecialListSource(specialListSource_);
    header->setTableHeaderDelegate(kit::Weak<PXMTableViewHeaderViewDelegate>(this));
    return header;
  }
  auto header = collectionView->dequeueReusableSupplementaryView<PXMBrandSessionHeaderView>(
      kind, PXMBrandSessionHeaderView::kReuseIdentifier, indexPath);
  header->setModel(topicOfSection(indexPath.section));
  header->setPageType(kPageType);
  kit::Weak<RQHandPickViewController> weak(this);
  header->setMoreButtonClickBlock([weak](const std::any& model, int64_t pageType) {
    auto* self = weak.get();
    // A model of another class gives null here and is ignored; a null topic inside the right class
    // is turned away by openSectionGrid().
    auto* topic = std::any_cast<std::shared_ptr<RQTopicModel>>(&model);
    if (self && topic) self->openSectionGrid(*topic, pageType);
  });
  return header;
}

kit::Size RQHandPickViewController::sizeForItem(kit::CollectionView* collectionView,
                                                kit::CollectionViewLayout*,
                                                kit::IndexPath indexPath) {
  // The record is passed along because a full-width tile may take its height from the record's own
  // proportion.
  auto topic = topicOfSection(indexPath.section);
  if (!topic) return {};
  const size_t item = size_t(indexPath.item());
  return RQHomeTiles::tileSize(collectionView->bounds().width(), 0, topic->type(),
                               RQHomeTiles::recordCount(*topic, Home::HandPick), item,
                               RQHomeTiles::recordAt(*topic, item, Home::HandPick));
}

kit::EdgeInsets RQHandPickViewController::insetForSection(kit::CollectionView*,
                                                          kit::CollectionViewLayout*, int) {
  // The same inset applies to section 0, so the first topic starts 6 points below the header.
  return {0, 0, kSectionBottomInset, 0};
}

kit::Size RQHandPickViewController::referenceSizeForHeader(kit::CollectionView* collectionView,
                                                           kit::CollectionViewLayout*,
                                                           int section) {
  const double w = collectionView->bounds().width();
  // The first header has a height of its own that does not depend on the width; the topic headers
  // scale with it.
  if (section == 0) return {w, PXMHandPickHeaderView::height()};
  auto topic = topicOfSection(section);
  // An empty size leaves no room for a title where the topic is missing or does not call for one.
  if (!topic || !RQHomeTiles::showsTitle(*topic)) return {};
  return {w, w * PXMBrandSessionHeaderView::scale()};
}
