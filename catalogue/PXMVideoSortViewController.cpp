/*
 * Runs the paged video grid of one category, together with its prompt bar and floating header.
 * setSortModel starts the first load; loadData stores the query in cateID_, sortType_ and tagID_,
 * and requestPage turns a page number into a network call whose videos end up in records_. Tag and
 * sort taps, from the section header or its floating copy, reach the same handlers and reload page
 * 1. An observer on the scroll offset slides the prompt bar in and out, while showPrompt_ holds it
 * back as long as the floating header is down.
 */
#include "catalogue/PXMVideoSortViewController.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMFlowGrid.h"
#include "app/base/UIViewController+RQStatistics.h"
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
  // 16 is two gaps of 8 and 20 the side insets of 10 each; both must match itemSpacing and
  // sectionInset in the constructor, or three items no longer fill a row. A screen width of 375
  // gives (375 - 36) / 3 = 113 points.
  const double w = (sortScreenWidth() - 16 - 20) / 3;
  return {w, w / 0.6951219512195121 + 40};
}

PXMVideoSortViewController::PXMVideoSortViewController()
    : PXMListPageController(
          [] {
            // Built inside a lambda because the base class takes the finished grid before this
            // class's members exist; only static functions and constants may be used here.
            PXMListView grid = PXMListView::tiles(
                PXMFlowGrid{.itemSize = itemSize(),
                            .lineSpacing = 10,
                            .itemSpacing = 8,
                            .sectionInset = kit::EdgeInsets{10, 10, 10, 10},
                            .headerSize = kit::Size{sortScreenWidth(), kSectionHeaderHeight},
                            .background = kit::Color::whiteColor(),
                            .showsVerticalIndicator = false}
                    .cell<PXMVideoVerticalListCell>(PXMVideoVerticalListCell::kReuseIdentifier)
                    .supplementary<PXMVideoSortReusableView>(
                        kit::kCollectionElementKindSectionHeader,
                        PXMVideoSortReusableView::kReuseIdentifier)
                    .supplementary<kit::CollectionReusableView>(
                        kit::kCollectionElementKindSectionFooter, kFooterReuseID));
            // Below the tag row and sort buttons, above the tab bar.
            const kit::Rect screen = kit::Screen::main().bounds();
            // kLoadingTop is the top inset plus the section header, 107 + 88 = 195.
            grid.statesArea = kit::Rect{0, kLoadingTop, screen.width(), screen.height() - 235};
            return grid;
          }()) {}

PXMVideoSortViewController::~PXMVideoSortViewController() {
  // Zero means that setUpList has not registered the observer.
  if (offsetObserver_) collectionView()->removeObserver(offsetObserver_);
  if (promptView_) promptView_->setDelegate({});
}

// --- Views ---------------------------------------------------------------------------------

PXMSecondaryView* PXMVideoSortViewController::headerView() {
  if (!headerView_) {
    // Created on first use and not yet added to the page. The hidden place is one header height
    // above the shown one, 107 - 80 = 27, so the header slides down from behind its own top edge.
    headerView_ =
        kit::make<PXMSecondaryView>(kit::Rect{0, kHeaderHiddenY, sortScreenWidth(), kHeaderHeight});
    // Same delegate as the section header's, so taps on either copy run the same handlers.
    headerView_->setDelegate(kit::Weak<PXMHeaderBaseViewDelegate>(this));
    headerView_->setSecondDelegate(kit::Weak<PXMSecondaryViewDelegate>(this));
  }
  return headerView_.get();
}

PXMPromptView* PXMVideoSortViewController::promptView() {
  if (!promptView_) {
    // As with the header, the hidden place is one bar height above the shown one: 107 - 38 = 69.
    promptView_ =
        kit::make<PXMPromptView>(kit::Rect{0, kPromptHiddenY, sortScreenWidth(), kPromptHeight});
    promptView_->setDelegate(kit::Weak<PXMPromptViewDelegate>(this));
  }
  return promptView_.get();
}

// --- Life cycle ----------------------------------------------------------------------------

void PXMVideoSortViewController::setUpList() {
  UIViewController_RQStatistics::setMobclick_name(
      *this, sortModel_ ? sortModel_->cate_name() : std::nullopt);
  showPrompt_ = true;
  setAutomaticallyAdjustsScrollViewInsets(false);
  view()->setBackgroundColor(kit::Color::whiteColor());
  kit::CollectionView* grid = collectionView();
  grid->setContentInset({kTopInset, 0, kBottomInset, 0});
  // With the top inset, the resting offset is -107; at offset 0 the first 107 points of content
  // would lie under the inset area.
  grid->setContentOffset({0, -kTopInset}, false);
  // The observer holds the page weakly, so it neither keeps the page alive nor calls into one that
  // is gone.
  kit::Weak<PXMVideoSortViewController> weak(this);
  offsetObserver_ =
      grid->addObserver([weak](kit::ScrollView& scrollView, kit::ScrollViewChange change) {
        if (change != kit::ScrollViewChange::ContentOffset) return;
        if (auto* self = weak.get()) self->contentOffsetChanged(scrollView.contentOffset().y);
      });
}

// --- Loading -------------------------------------------------------------------------------

void PXMVideoSortViewController::setSortModel(std::shared_ptr<PXMMovieSortModel> model) {
  sortModel_ = std::move(model);
  if (sortModel_)
    for (const auto& tag : sortModel_->tags())
      if (tag && !tag->secondTitleState()) {
        // A false secondTitleState marks the current tag, the same test as in getTagsID, so the
        // bar names the tag that is requested.
        promptView()->setTitle(tag->name().value_or(""));
        break;
      }
  if (records().empty()) {
    loadData();
    // Makes the grid ask for its section header again, which is where the new category is handed
    // over.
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

// With secondTitleState true, false, true the second tag's id is returned. Without a model or tags
// the result is empty, and canLoad then refuses, since it needs both a category and a tag id.
std::optional<std::string> PXMVideoSortViewController::getTagsID(const PXMMovieSortModel* model) {
  if (!model || model->tags().empty()) return std::nullopt;
  for (const auto& tag : model->tags())
    if (tag && !tag->secondTitleState()) return tag->ID();
  return model->tags().front() ? model->tags().front()->ID() : std::nullopt;
}

void PXMVideoSortViewController::loadData(const std::optional<std::string>& cateID,
                                          int64_t sortType,
                                          const std::optional<std::string>& tagID) {
  // Stored before loadFirstPage, because canLoad and the page 1 request read these members and not
  // the arguments.
  cateID_ = cateID;
  sortType_ = sortType;
  tagID_ = tagID;
  loadFirstPage({});
}

void PXMVideoSortViewController::requestPage(int64_t page, Reply reply) {
  // One entry per element, also for one that makes no video: a page ends at an empty array
  // only.
  auto videos = [reply](PXMContent content, std::optional<kit::Error> error) {
    // An error is passed on with no records and ends the reply here, so each answer calls reply
    // once.
    if (error) return reply({}, std::move(error));
    Records videos;
    // Content that is missing or not an array leaves the list empty and is replied without an
    // error.
    if (content && content->is_array())
      for (const auto& element : *content)
        videos.push_back(PXMMovieModel::jsonMapper().make(element));
    reply(std::move(videos), std::nullopt);
  };
  if (page == 1) {
    // Page 1 of the order and tag chosen, from the category's first page.
    reloadList();
    // cateID_ and tagID_ are dereferenced unchecked, relying on canLoad having required both.
    // sort_type goes out as a number here, but as a string for later pages.
    PXMDBToNetManager::getVideoHomePageVertical(
        json{{"cate_id", *cateID_},
             {"page", page},
             {"sort_type", sortType_},
             {"system", "2"},
             {"tag_id", *tagID_},
             {"start_position", 0}},
        std::move(videos));
    return;
  }
  // Later pages take order and tag from the marks in sortModel_, not from sortType_ and tagID_.
  PXMDBToNetManager::getMovieVerticalListParams(
      json{{"cate_id", sortModel_ ? sortModel_->cate_id().value_or("") : std::string()},
           {"page", page},
           {"sort_type", getSortType()},
           {"tag_id", getTagsID(sortModel_.get()).value_or("")},
           {"start_position", 0}},
      std::move(videos));
}

// The entries that made no video were kept for the paging and are dropped here: a reply of 20 with
// 2 nulls shows 18 posters. Cells and taps can thus expect a video at each index.
void PXMVideoSortViewController::showFirstPage(Records videos) {
  records_.clear();
  for (auto& video : videos)
    if (video) records_.push_back(std::move(video));
}

void PXMVideoSortViewController::showNextPage(Records videos, int64_t) {
  for (auto& video : videos)
    if (video) records_.push_back(std::move(video));
}

// --- Prompt bar and floating header --------------------------------------------------------

bool PXMVideoSortViewController::promptOnScreen() const {
  // Looks at the member rather than calling promptView(), so that asking does not create the bar.
  return promptView_ && promptView_->superview() != nullptr;
}

bool PXMVideoSortViewController::headerOnScreen() const {
  return headerView_ && headerView_->superview() != nullptr;
}

void PXMVideoSortViewController::contentOffsetChanged(double y) {
  // The grid rests at -107 and the section header is 88 high, so at -107 + 88 = -19 the header has
  // just scrolled out. At -19 the bar goes away, at -18 it comes in.
  if (y <= kPromptThreshold) {
    removePromptViewFromSurpView();
    return;
  }
  if (!showPrompt_ || promptOnScreen()) return;
  PXMPromptView* prompt = promptView();
  kit::Rect frame = prompt->frame();
  // Put back to the hidden place before it is added, so that the slide starts there wherever the
  // bar was left.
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
  // Cleared first, so that offset changes do not bring the bar back while the floating header is
  // down.
  showPrompt_ = false;
  removePromptViewFromSurpView();
  PXMSecondaryView* header = headerView();
  // Handed over on each opening, because the header is kept and the category may have changed
  // since.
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
  // Drags and choices call this whether or not the header is down; showPrompt_ is set again only
  // when it was.
  if (!headerOnScreen()) return;
  showPrompt_ = true;
  headerView_->removeFromSuperview();
  kit::Rect frame = headerView_->frame();
  frame.origin.y = kHeaderHiddenY;
  headerView_->setFrame(frame);
}

void PXMVideoSortViewController::scrollGridToTop() {
  // Goes to the resting offset, not to 0. When this moves the grid, the observer sees a value
  // below the threshold and slides the prompt bar away.
  collectionView()->setContentOffset({0, -kTopInset}, false);
}

// --- Tag and sort choices ------------------------------------------------------------------

void PXMVideoSortViewController::clickHeaderViewItemState(int64_t state,
                                                          const PXMHeaderEntry& object, int64_t) {
  if (state != 1 || !object.tag) return;
  removeHeaderViewFromSurpView();
  promptView()->setTitle(object.tag->name().value_or(""));
  scrollGridToTop();
  // Takes the tapped tag's own id rather than searching for the current one, and goes back to
  // order 1.
  loadData(sortModel_ ? sortModel_->cate_id() : std::nullopt, 1, object.tag->ID());
}

void PXMVideoSortViewController::clickSortType(PXMSecondaryView* view,
                                               const std::string& sortType) {
  if (!view) return;
  // Category and tag come from the tapped view's own model. The tag is kept and just the order
  // changes.
  const PXMMovieSortModel* model = view->secSortModel().get();
  const std::optional<std::string> tagID = getTagsID(model);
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
  // An index past the records gets a null model, which clears a reused cell.
  cell->setModel(i < records().size() ? records()[i] : nullptr);
  return cell;
}

std::shared_ptr<kit::CollectionReusableView>
PXMVideoSortViewController::viewForSupplementaryElement(kit::CollectionView* view,
                                                        const std::string& kind,
                                                        kit::IndexPath indexPath) {
  if (kind == kit::kCollectionElementKindSectionHeader) {
    auto header = view->dequeueReusableSupplementaryView<PXMVideoSortReusableView>(
        kind, PXMVideoSortReusableView::kReuseIdentifier, indexPath);
    // Gives the header the outer pager, whose scrolling its hit test switches.
    header->setSuperView(superCollectionView_);
    header->secondView()->setDelegate(kit::Weak<PXMHeaderBaseViewDelegate>(this));
    header->secondView()->setSecondDelegate(kit::Weak<PXMSecondaryViewDelegate>(this));
    // Set on each dequeue, since a reused header may still show an earlier category.
    header->setSortModel(sortModel_);
    return header;
  }
  return view->dequeueReusableSupplementaryView<kit::CollectionReusableView>(kind, kFooterReuseID,
                                                                             indexPath);
}

void PXMVideoSortViewController::didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) {
  const size_t i = size_t(indexPath.item());
  // Taps are ignored when the index is out of range or no callback is set; calling an empty
  // std::function would throw.
  if (i >= records().size() || !videoDetailVCWithMovieModel_) return;
  videoDetailVCWithMovieModel_(records()[i]);
}

void PXMVideoSortViewController::scrollViewWillBeginDragging(kit::ScrollView*) {
  targetRect_ = kit::Rect{};
  // A drag dismisses the floating header, which also lets the prompt bar return on a later offset
  // change.
  removeHeaderViewFromSurpView();
}
