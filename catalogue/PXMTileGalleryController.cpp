/*
 * Shows a home page as one grid of sections: banners, specials, topics and posters. Four requests
 * run beside the first page and fill one shared Replies; when the load ends, firstLoadEnded hands
 * the lists to setRecords, which rebuilds sections_ and reloads the grid. From then on sections_
 * decides what each section number means, and the counts, cells, headers and sizes look their kind
 * up there. The record lists and sections_ must therefore change together, through setRecords.
 * Taps on topic tiles and "more" buttons show a toast, while a banner slide opens a page or an
 * address.
 */
#include "catalogue/PXMTileGalleryController.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMFlowGrid.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/feedback/LoadingClass.h"
#include "util/PXMAdResourceModel.h"
#include "catalogue/PXMBrandSessionHeaderView.h"
#include "catalogue/PXMSlideRouting.h"
#include "catalogue/RQBrandCollectionViewCell.h"
#include "catalogue/RQHomeTiles.h"
#include "catalogue/RQVideoHomeHeaderView.h"
#include "catalogue/RQVideoSpecialCell.h"
#include "catalogue/RQVideoVerticalListCell.h"
#include "kit/core/JsonMapper.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/NavigationController.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQDeviceModel.h"
#include "records/RQTopicBrandModel.h"
#include "records/RQTopicCustomModel.h"
#include "records/RQTopicModel.h"

namespace {

using json = nlohmann::json;
using kit::IndexPath;

// The bottom of the navigation bar.
constexpr double kGalleryTop = 64;
constexpr double kPosterLineSpacing = 0.5;

// The records a home section shows, by its type, each as the std::shared_ptr of its class
// (devices included, as on the hand-picked tab).
std::vector<std::any> galleryRecordsOf(const RQTopicModel& topic) {
  // Asked again for counts, cells and sizes, so the same topic must give the same records in the
  // same order between reloads.
  return RQHomeTiles::recordsOf(topic, RQHomeTiles::Home::HandPick);
}

// What a tapped tile names in the toast.
std::string galleryTileText(const std::any& record, int64_t topicType) {
  // The pointer form of any_cast matches the exact stored type and gives null otherwise, so at
  // most one branch runs. A game named "X" in a section of type 7 gives "游戏：X（分区类型 7）"; a record
  // of another class, or an empty one, leaves just the bracketed part.
  std::string text;
  if (auto* movie = std::any_cast<std::shared_ptr<PXMMovieModel>>(&record))
    text = "视频：" + (*movie)->name().value_or("");
  else if (auto* game = std::any_cast<std::shared_ptr<PXMGameAppModel>>(&record))
    text = "游戏：" + (*game)->name().value_or("");
  else if (auto* ad = std::any_cast<std::shared_ptr<PXMAdResourceModel>>(&record))
    text = "链接：" + (*ad)->title().value_or("");
  else if (auto* brand = std::any_cast<std::shared_ptr<RQTopicBrandModel>>(&record))
    text = "品牌：" + (*brand)->topic_name().value_or("");
  else if (auto* custom = std::any_cast<std::shared_ptr<RQTopicCustomModel>>(&record))
    text = "专题：" + (*custom)->topic_name().value_or("");
  else if (auto* device = std::any_cast<std::shared_ptr<RQDeviceModel>>(&record))
    text = "设备：" + (*device)->device_name().value_or("");
  return text + "（分区类型 " + std::to_string(topicType) + "）";
}

}  // namespace

std::shared_ptr<PXMTileGalleryController> PXMTileGalleryController::tileGalleryController() {
  return kit::make<PXMTileGalleryController>();
}

void PXMTileGalleryController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMTileGalleryController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        auto gallery = tileGalleryController();
        // The section is just noted here; the grid has no sections to scroll to until setRecords
        // runs. Without the argument the gallery keeps its initial value.
        if (args.has(kArgSection)) gallery->setInitialSection(int(args.number(kArgSection, -1)));
        return gallery;
      });
}

// One box for the four answers. Each request writes its own list, so the answers may arrive in any
// order.
struct PXMTileGalleryController::Replies {
  std::vector<std::shared_ptr<PXMSlideShowListModel>> banners, specials;
  std::vector<std::shared_ptr<RQTopicModel>> topics;
  std::vector<std::shared_ptr<PXMMovieModel>> posters;
};

namespace {

// Grid spacing 1, no scroll indicators, starting below the navigation bar: the base screen's
// bar is see-through, so that nothing scrolls under the title.
PXMListView galleryGrid() {
  PXMFlowGrid grid{.lineSpacing = PXMTileGalleryController::kSpacing,
                   .itemSpacing = PXMTileGalleryController::kSpacing,
                   .background = kit::Color::rgb(242, 242, 242),
                   .showsVerticalIndicator = false,
                   .showsHorizontalIndicator = false};
  // Both header classes are registered for the same kind of supplementary view; their reuse
  // identifiers tell them apart when one is dequeued.
  grid.cell<RQBrandCollectionViewCell>(RQBrandCollectionViewCell::kReuseIdentifier)
      .cell<RQVideoSpecialCell>(RQVideoSpecialCell::kReuseIdentifier)
      .cell<RQVideoVerticalListCell>(RQVideoVerticalListCell::kReuseIdentifier)
      .supplementary<RQVideoHomeHeaderView>(kit::kCollectionElementKindSectionHeader,
                                            RQVideoHomeHeaderView::kReuseIdentifier)
      .supplementary<PXMBrandSessionHeaderView>(kit::kCollectionElementKindSectionHeader,
                                                PXMBrandSessionHeaderView::kReuseIdentifier);
  PXMListView list = PXMListView::tiles(std::move(grid));
  list.topGap = kGalleryTop;
  return list;
}

}  // namespace

PXMTileGalleryController::PXMTileGalleryController() : PXMOneAnswerListPage(galleryGrid()) {}
PXMTileGalleryController::~PXMTileGalleryController() = default;

void PXMTileGalleryController::setUpList() {
  setTitle(kTitle);
  setAutomaticallyAdjustsScrollViewInsets(false);
  // Records handed over before the view loaded are shown as they are (the benchmark's).
  if (!sections_.empty()) reloadList();
}

// --- Data ---

std::vector<PXMTileGalleryController::Along> PXMTileGalleryController::alongFirstPage() {
  // The callbacks hold this box and not the page, so an answer that comes after the page is gone
  // still has somewhere to write. A new load gets a new box, and late answers to the old one
  // cannot mix into it.
  auto replies = std::make_shared<Replies>();
  replies_ = replies;
  // The slides of show type 1 (the banners) or 2 (the specials).
  using Slides = std::vector<std::shared_ptr<PXMSlideShowListModel>> Replies::*;
  // Makes one request per show type; `kept` is a pointer to the member of Replies that receives
  // the slides, so the banners and the specials share this code.
  auto slides = [replies](const char* showType, Slides kept) -> Along {
    return [replies, showType, kept](std::function<void()> done) {
      PXMDBToNetManager::getSlideShowList(
          json{{"show_type", showType}, {"page_type", 1}, {"show_item", "2"}},
          [replies, kept, done](PXMContent content, std::optional<kit::Error>) {
            (*replies).*kept = PXMListOf<PXMSlideShowListModel>(content);
            // Called whether or not the request failed, as the error is not looked at here;
            // without it the load would go on waiting for this request.
            done();
          });
    };
  };
  Along topics = [replies](std::function<void()> done) {
    PXMDBToNetManager::getVideoList(json{{"page_type", 1}},
                                    [replies, done](PXMContent content, std::optional<kit::Error>) {
                                      replies->topics = PXMListOf<RQTopicModel>(content);
                                      done();
                                    });
  };
  Along posters = [replies](std::function<void()> done) {
    PXMDBToNetManager::getMovieVerticalListParams(
        json{{"cate_id", "1"}, {"page", 1}},
        [replies, done](PXMContent content, std::optional<kit::Error>) {
          replies->posters = PXMListOf<PXMMovieModel>(content);
          done();
        });
  };
  return {slides("1", &Replies::banners), slides("2", &Replies::specials), std::move(topics),
          std::move(posters)};
}

// The topics decide: without them the load counts as failed, even if banners, specials or posters
// came. It must be asked before firstLoadEnded, which empties replies_.
PXMTileGalleryController::Shows PXMTileGalleryController::firstLoadShows(
    const FirstPage&) const {
  return !replies_ || replies_->topics.empty() ? Shows::Failure : Shows::List;
}

void PXMTileGalleryController::firstLoadEnded(Shows) {
  if (!replies_) return;
  // Moving leaves replies_ null, so a second call returns at once instead of replacing the records
  // with emptied lists. The outcome passed in is ignored: lists that did arrive are shown after a
  // failure too.
  std::shared_ptr<Replies> replies = std::move(replies_);
  setRecords(std::move(replies->banners), std::move(replies->specials),
             std::move(replies->topics), std::move(replies->posters));
}

// Replaces the four lists together and rebuilds the sections before anything is reloaded, since
// the data source indexes the lists by what sections_ says. It may be called before the view
// exists; the records then wait for setUpList.
void PXMTileGalleryController::setRecords(
    std::vector<std::shared_ptr<PXMSlideShowListModel>> banners,
    std::vector<std::shared_ptr<PXMSlideShowListModel>> specials,
    std::vector<std::shared_ptr<RQTopicModel>> topics,
    std::vector<std::shared_ptr<PXMMovieModel>> posters) {
  banners_ = std::move(banners);
  specials_ = std::move(specials);
  records_ = std::move(topics);
  posters_ = std::move(posters);
  buildSections();
  if (!isViewLoaded()) return;
  reloadList();
  if (initialSection_ >= 0) {
    // The view must have its size first, because the tile and header heights, and so the target
    // offset, follow from the grid's width. A negative initial section means no scrolling.
    view()->layoutIfNeeded();
    scrollToSection(initialSection_);
  }
}

// The banner section is there even without banners, so after this call sections_ is not empty and
// section 0 is the banner. Empty specials and posters get no section, which shifts the numbers:
// with two topics and no specials, the topics are sections 1 and 2 and the posters 3. Null topics
// are left out, so a Topic section has a record to point to.
void PXMTileGalleryController::buildSections() {
  sections_.clear();
  sections_.push_back({SectionKind::Banner, nullptr});
  if (!specials_.empty()) sections_.push_back({SectionKind::Specials, nullptr});
  for (const auto& topic : records_)
    if (topic) sections_.push_back({SectionKind::Topic, topic});
  if (!posters_.empty()) sections_.push_back({SectionKind::Posters, nullptr});
}

void PXMTileGalleryController::scrollToSection(int section) {
  if (!isViewLoaded() || section < 0 || section >= int(sections_.size())) return;
  kit::CollectionView* grid = collectionView();
  // Brings the layout up to date with the last reload, as the header's position is read from it
  // next.
  grid->layoutIfNeeded();
  auto header = grid->layoutAttributesForSupplementaryElement(
      kit::kCollectionElementKindSectionHeader, IndexPath::forItem(0, section));
  // Without a header the target is the top of the grid.
  double y = header ? header->frame.minY() : 0;
  double top = -grid->contentInset().top;
  // The larger of the two, because std::clamp needs its lower bound not to exceed the upper one,
  // and content shorter than the grid could otherwise break that.
  double bottom = std::max(top, grid->maximumContentOffset().y);
  // With a top inset of 64, a header at 500 gives the offset 436, which puts it just below the
  // inset; sections near the end stop at the last possible offset.
  grid->setContentOffset({0, std::clamp(y + top, top, bottom)});
}

// A number out of range counts as the banner section, which has no items, so a stale index leads
// to no record.
PXMTileGalleryController::SectionKind PXMTileGalleryController::kindOfSection(int section) const {
  return section >= 0 && section < int(sections_.size()) ? sections_[size_t(section)].kind
                                                         : SectionKind::Banner;
}

std::shared_ptr<RQTopicModel> PXMTileGalleryController::topicOfSection(int section) const {
  return section >= 0 && section < int(sections_.size()) ? sections_[size_t(section)].topic
                                                         : nullptr;
}

// A topic shows its first record twice, as the large tile and as the first small one: with three
// records, items 0 to 3 show records 0, 0, 1 and 2. An empty value comes back for a section
// without a topic, a topic without records or an index past the end.
std::any PXMTileGalleryController::recordAt(IndexPath indexPath) const {
  auto topic = topicOfSection(indexPath.section);
  if (!topic) return {};
  auto records = galleryRecordsOf(*topic);
  if (records.empty()) return {};
  size_t index = indexPath.item() == 0 ? 0 : size_t(indexPath.item() - 1);
  return index < records.size() ? records[index] : std::any{};
}

// --- Data source ---

int PXMTileGalleryController::numberOfSections(kit::CollectionView*) {
  return int(sections_.size());
}

// The counts must match how cellForItem and recordAt read the index, as specials_ and posters_ are
// indexed there without a check.
int PXMTileGalleryController::numberOfItems(kit::CollectionView*, int section) {
  switch (kindOfSection(section)) {
    case SectionKind::Banner:
      return 0;
    case SectionKind::Specials:
      return int(specials_.size());
    case SectionKind::Topic: {
      auto count = galleryRecordsOf(*topicOfSection(section)).size();
      // One more than the records, for the large tile on top: three records make four items, and
      // none makes none.
      return count == 0 ? 0 : int(count + 1);
    }
    case SectionKind::Posters:
      return int(posters_.size());
  }
  return 0;
}

std::shared_ptr<kit::CollectionViewCell> PXMTileGalleryController::cellForItem(
    kit::CollectionView* collectionView, IndexPath indexPath) {
  switch (kindOfSection(indexPath.section)) {
    case SectionKind::Specials: {
      auto cell = collectionView->dequeueReusableCell<RQVideoSpecialCell>(
          RQVideoSpecialCell::kReuseIdentifier, indexPath);
      cell->setModel(specials_[size_t(indexPath.item())]);
      return cell;
    }
    case SectionKind::Posters: {
      auto cell = collectionView->dequeueReusableCell<RQVideoVerticalListCell>(
          RQVideoVerticalListCell::kReuseIdentifier, indexPath);
      cell->setModel(posters_[size_t(indexPath.item())]);
      return cell;
    }
    // The banner section has no items, so in practice just topics reach the code below.
    case SectionKind::Banner:
    case SectionKind::Topic:
      break;
  }
  auto cell = collectionView->dequeueReusableCell<RQBrandCollectionViewCell>(
      RQBrandCollectionViewCell::kReuseIdentifier, indexPath);
  auto topic = topicOfSection(indexPath.section);
  // Item 0 is the large tile across the row, the others are the small ones in pairs; sizeForItem
  // makes the same split and must stay in step.
  cell->setCellType(indexPath.item() == 0 ? 1 : 2);
  cell->setTopicType(topic ? topic->type() : 0);
  cell->setModel(recordAt(indexPath));
  // The cell keeps the callback, so it holds the page weakly: a strong reference could keep the
  // page alive through its own grid, and a tap after the page is gone does nothing.
  kit::Weak<PXMTileGalleryController> weak(this);
  cell->setClickCallBackBlock([weak](const std::any& record, int64_t topicType) {
    if (auto* self = weak.get()) self->toast(galleryTileText(record, topicType));
  });
  return cell;
}

std::shared_ptr<kit::CollectionReusableView> PXMTileGalleryController::viewForSupplementaryElement(
    kit::CollectionView* collectionView, const std::string& kind, IndexPath indexPath) {
  if (kind != kit::kCollectionElementKindSectionHeader) return nullptr;
  kit::Weak<PXMTileGalleryController> weak(this);
  if (kindOfSection(indexPath.section) == SectionKind::Banner) {
    auto header = collectionView->dequeueReusableSupplementaryView<RQVideoHomeHeaderView>(
        kind, RQVideoHomeHeaderView::kReuseIdentifier, indexPath);
    // The lists are compared by the records' pointers, so a header that already has these very
    // slides is not given them again each time it is dequeued.
    if (header->roundImageSource() != banners_) header->setRoundImageSource(banners_);
    header->setVideoHomeHeaderViewClickCallBackBlock(
        [weak](const std::shared_ptr<PXMSlideShowListModel>& model, int64_t) {
          if (auto* self = weak.get()) self->routeSlide(model);
        });
    return header;
  }
  auto header = collectionView->dequeueReusableSupplementaryView<PXMBrandSessionHeaderView>(
      kind, PXMBrandSessionHeaderView::kReuseIdentifier, indexPath);
  header->setPageType(1);
  switch (kindOfSection(indexPath.section)) {
    case SectionKind::Specials:
      // A reused header may still carry a topic from another section, so that is cleared before
      // the fixed title is set.
      header->setModel({});
      header->setTitle(kSpecialsTitle);
      break;
    case SectionKind::Posters:
      header->setModel({});
      header->setTitle(kPostersTitle);
      break;
    default:
      header->setModel(topicOfSection(indexPath.section));
      break;
  }
  header->setMoreButtonClickBlock([weak](const std::any& model, int64_t pageType) {
    auto* self = weak.get();
    // Gives null unless the header's value holds a topic, so a header whose model was cleared
    // shows no toast.
    auto* topic = std::any_cast<std::shared_ptr<RQTopicModel>>(&model);
    if (!self || !topic || !*topic) return;
    self->toast("更多：" + (*topic)->title().value_or("") + "（页面类型 " +
                std::to_string(pageType) + "）");
  });
  return header;
}

// --- Sizes ---

kit::Size PXMTileGalleryController::sizeForItem(kit::CollectionView* collectionView,
                                                kit::CollectionViewLayout*, IndexPath indexPath) {
  double w = collectionView->bounds().width();
  switch (kindOfSection(indexPath.section)) {
    case SectionKind::Specials: {
      // Four tiles and three gaps per row: at width 375 with a spacing of 1 each side is 93 - 0.01
      // = 92.99. The small cut keeps rounding from pushing the fourth tile onto the next row.
      double side = (w - 3 * kSpacing) / 4 - 0.01;
      return {side, side};
    }
    case SectionKind::Posters: {
      double third = w / 3 - 0.01;
      // The height comes from the full third plus a fixed 48 points: at width 375 the tile is
      // 124.99 wide and 125 * 1.44 + 48 = 228 high.
      return {third, w / 3 * 1.44 + 48};
    }
    case SectionKind::Banner:
      return {};
    case SectionKind::Topic:
      break;
  }
  // Not null here: just Topic sections get this far, and buildSections gives each of them a topic.
  auto topic = topicOfSection(indexPath.section);
  std::any record = recordAt(indexPath);
  if (indexPath.item() == 0) {
    double width = w - 0.25;
    double ratio = RQHomeTiles::proportionRatio(record);
    // A ratio of zero or less means the record brings no usable proportions, so the cell's own
    // scale is used; which one depends on whether this is the topic's single record.
    if (ratio <= 0) {
      bool alone = galleryRecordsOf(*topic).size() == 1;
      ratio =
          alone ? RQBrandCollectionViewCell::brandBigTypeCellScaleWithOutBootomViewWithTypicType(1)
                : RQBrandCollectionViewCell::brandBigTypeCellScaleWithBootomViewWithTypicType(1);
    }
    return {width, width * ratio};
  }
  // Two per row: at width 375 with a spacing of 1 each is 186.75 wide, and both with the gap take
  // 374.5.
  double width = (w - kSpacing) * 0.5 - 0.25;
  bool withCaption =
      topic->type() == RQTopicModel::kTypeVideos || topic->type() == RQTopicModel::kTypeGames;
  // Videos and games take the scale for a type with a caption, the other topics that of a type
  // without one; the width is the same for both.
  double ratio = RQBrandCollectionViewCell::brandSmallTypeCellScaleWithBootomViewWithTypicType(
      withCaption ? 7 : 2);
  return {width, width * ratio};
}

kit::EdgeInsets PXMTileGalleryController::insetForSection(kit::CollectionView*,
                                                          kit::CollectionViewLayout*, int) {
  return {0, 0, kSectionGap, 0};
}

// Poster rows lie closer together than the rows of the other sections.
double PXMTileGalleryController::minimumLineSpacingForSection(kit::CollectionView*,
                                                              kit::CollectionViewLayout*,
                                                              int section) {
  return kindOfSection(section) == SectionKind::Posters ? kPosterLineSpacing : kSpacing;
}

// Three posters take the width less 0.03 points, so any real gap between them would push the third
// onto the next row.
double PXMTileGalleryController::minimumInteritemSpacingForSection(kit::CollectionView*,
                                                                   kit::CollectionViewLayout*,
                                                                   int section) {
  return kindOfSection(section) == SectionKind::Posters ? 0 : kSpacing;
}

// The height follows from the width by the scale of the header class that
// viewForSupplementaryElement picks for the same section, so the two choices must agree.
kit::Size PXMTileGalleryController::referenceSizeForHeader(kit::CollectionView* collectionView,
                                                           kit::CollectionViewLayout*,
                                                           int section) {
  double w = collectionView->bounds().width();
  if (kindOfSection(section) == SectionKind::Banner)
    return {w, w * RQVideoHomeHeaderView::videoHomeHeaderViewScale()};
  return {w, w * PXMBrandSessionHeaderView::scale()};
}

// --- Taps ---

void PXMTileGalleryController::routeSlide(const std::shared_ptr<PXMSlideShowListModel>& model) {
  using namespace PXMSlideRouting;
  // The routing decides by the slide and the screen it was tapped on. No page means the tap is
  // ignored, and an address goes to the system instead of the navigation stack.
  Route route = PXMSlideRouting::route(Screen::VideoHome, model);
  if (route.page == Page::None) return;
  if (route.page == Page::OpenURL) {
    openWithSystem(route);
    return;
  }
  PXMScreenArgs args;
  if (route.model) {
    // The slide's item_id is passed under both "id" and "item_id"; missing fields become empty
    // strings, so the keys are there for each slide with a model.
    args.values["id"] = route.model->item_id().value_or("");
    args.values["cate_id"] = route.model->cate_id().value_or("");
    args.values["item_id"] = route.model->item_id().value_or("");
    args.values["title"] = route.model->title().value_or("");
    args.values["post_url"] = route.model->post_url().value_or("");
  }
  if (route.page == Page::SpecialLand) {
    // A special is found by the slide's own id, so this replaces the item_id set above. "type"
    // carries the show type for the page's requests, while the slide's own type goes in as "kind",
    // the kind of its items.
    args.values["id"] = route.model->id().value_or("");
    args.values["type"] = route.listType;
    args.values["kind"] = route.model->type().value_or("");
    args.values["img2"] = route.model->img2().value_or("");
    args.values["description"] = route.model->desc().value_or("");
  }
  const char* name = pageClassName(route.page);
  auto page = PXMScreenRegistry::shared().make(name, args);
  if (page && navigationController()) {
    navigationController()->pushViewController(page, true);
    return;
  }
  // Reached when the registry makes no page for the name, or when there is no navigation
  // controller to push it on.
  toast(std::string("尚未提供的页面：") + name);
}

void PXMTileGalleryController::toast(const std::string& text) {
  LoadingClass::shared().showContent(text, 1);
}
