/*
 * Shows one section's records as a two-column grid and opens the page behind a tapped tile. The
 * page type decides which of two lists is asked for, how a reply is parsed, which types the tiles
 * get and, with the cell type, how high they are. The base class drives the paging through
 * requestPage and keeps what comes back in records_, which the cell methods and tapRecord read. A
 * tile is typed when dequeued, gets its record when about to display, and hands that record back
 * on a tap. Page type and cell type both start at 0, so a caller sets them before the first load.
 */
#include "topics/RQBrandViewController.h"

#include <any>
#include <functional>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "catalogue/PXMVideoDetailController.h"
#include "catalogue/RQBrandCollectionViewCell.h"
#include "kit/core/JsonMapper.h"
#include "kit/core/Text.h"
#include "kit/ui/Screen.h"
#include "player/RQContinuePlayManager.h"
#include "records/PXMMovieModel.h"
#include "records/RQTopicBrandModel.h"
#include "records/RQTopicModel.h"
#include "topics/RQBrandTemplateTwoViewController.h"
#include "topics/RQTopicCustomViewController.h"
#include "topics/RQTopicPageSupport.h"

namespace {

using json = nlohmann::json;

const kit::Color kGridBackground = kit::Color::rgb(242, 242, 242);
const kit::Color kGridBarLine = kit::Color::rgb(203, 203, 203);
// Tile types: video tiles (2, section type 1) and brand tiles (3, section type 6).
constexpr int64_t kGridVideoTile = 2;
constexpr int64_t kGridTopicTile = 3;
constexpr int64_t kGridVideoTopicType = 1;
constexpr int64_t kGridBrandTopicType = 6;
// The height ratio of the page type's default tile.
constexpr int64_t kGridTopicsDefault = 3;
constexpr int64_t kGridVideosDefault = 7;

// Tiles two a row, lines touching, items half a point apart, a 7-point gap over the first row.
PXMListView brandGrid() {
  PXMFlowGrid grid = PXMFlowGrid::touchingTiles();
  grid.itemSpacing = RQBrandViewController::kItemSpacing;
  grid.sectionInset = kit::EdgeInsets{RQBrandViewController::kTopInset, 0, 0, 0};
  grid.background = kGridBackground;
  return PXMListView::tiles(std::move(grid));
}

}  // namespace

std::shared_ptr<RQBrandViewController> RQBrandViewController::brandVCWithModel(
    std::shared_ptr<RQTopicModel> model) {
  return kit::make<RQBrandViewController>(std::move(model));
}

void RQBrandViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<RQBrandViewController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        using namespace RQTopicPageSupport;
        auto section = std::make_shared<RQTopicModel>();
        section->setTopic_id(args.text({kArgId, "topic_id"}));
        section->setTitle(args.text({kArgTitle, "name"}));
        // The grid reads only how many videos the section holds.
        section->setVideos(std::vector<std::shared_ptr<PXMMovieModel>>(
            args.count(kArgVideoCount, false), std::make_shared<PXMMovieModel>()));
        auto grid = brandVCWithModel(section);
        grid->setPageType(args.integer(kArgPageType, kPageTypeTopics));
        grid->setCellType(args.integer(kArgCellType, 0));
        grid->setShowTitle(section->title());
        return grid;
      });
}

RQBrandViewController::RQBrandViewController(std::shared_ptr<RQTopicModel> model)
    : PXMListPageController(brandGrid(), {.picture = kNavImageName, .bottomLine = kGridBarLine},
                            {.statusEndsList = true}),
      topicModel_(std::move(model)) {}

RQBrandViewController::~RQBrandViewController() = default;

void RQBrandViewController::setShowTitle(std::optional<std::string> title) {
  showTitle_ = std::move(title);
  setTitle(showTitle_.value_or(""));
}

// Tests that the id is present, not that it has text: an empty string still counts as a topic.
// Both canLoad and asksPages rest on this, which is why requestKeys can use topicModel_ without a
// null check.
bool RQBrandViewController::hasTopic() const {
  return topicModel_ && topicModel_->topic_id();
}

bool RQBrandViewController::listsVideos() const {
  return pageType_ == kPageTypeVideos || pageType_ == kPageTypeVideosToo;
}

// The reuse identifier has to be registered before cellForItem dequeues under it. The title is
// applied here as well as in setShowTitle, and a missing one leaves the page with an empty title.
void RQBrandViewController::setUpList() {
  setTitle(showTitle_.value_or(""));
  collectionView()->registerClass<RQBrandCollectionViewCell>(kReuseIdentifier);
}

// Reloading makes the visible tiles go through willDisplayCell again. The records are shared
// pointers, so a change made to one while another page was in front shows on return.
void RQBrandViewController::viewWillAppear(bool animated) {
  PXMListPageController::viewWillAppear(animated);
  collectionView()->reloadData();
}

// --- Loading -----------------------------------------------------------------------------------

json RQBrandViewController::requestKeys(int64_t page) const {
  json keys = {{"page", page}, {"topic_id", topicModel_->topic_id().value_or("")}};
  if (listsVideos()) {
    keys["type"] = 1;
    // Counts the section's own videos, not the records loaded so far, so it stays the same from
    // page to page: with 6 videos in the section, two successive pages both send 6 and differ in
    // "page" alone.
    keys["start_position"] = int64_t(topicModel_->videos().size());
  }
  return keys;
}

void RQBrandViewController::requestPage(int64_t page, Reply reply) {
  // Fixed when the request goes out, so the reply is parsed as the kind of list that was asked for
  // even if the page type changes meanwhile.
  const bool videos = listsVideos();
  auto completion = [videos, reply = std::move(reply)](PXMContent content,
                                                       std::optional<kit::Error> error) {
    std::vector<Item> records;
    // An error, missing content or content that is not an array all leave the records empty. The
    // reply is still called in each case, with the error if there is one, so the base always
    // learns that the request ended.
    if (!error && content && content->is_array()) {
      if (videos)
        for (auto& video : PXMMovieModel::jsonMapper().makeList(*content))
          records.emplace_back(std::move(video));
      else
        for (auto& topic : RQTopicBrandModel::jsonMapper().makeList(*content))
          records.emplace_back(std::move(topic));
    }
    reply(std::move(records), std::move(error));
  };
  if (videos)
    PXMDBToNetManager::getNewVideoMoreList(requestKeys(page), std::move(completion));
  else
    PXMDBToNetManager::getBrandMoreList(requestKeys(page), std::move(completion));
}

// --- Tiles -------------------------------------------------------------------------------------

kit::Size RQBrandViewController::tileSize(double screenWidth) const {
  // The row is split after taking off the gap, then each tile gives up another quarter point. At
  // 375 points: (375 - 0.5) / 2 - 0.25 = 187, so two tiles and the gap take 374.5 and fit in one
  // row with half a point to spare.
  const double w = (screenWidth - kItemSpacing) / 2 - 0.25;
  int64_t type = cellType_;
  // A cell type of 0 means that none was chosen; any other value goes to the scale lookup as it
  // is.
  if (type == 0) type = pageType_ == kPageTypeTopics ? kGridTopicsDefault : kGridVideosDefault;
  return {w,
          w * RQBrandCollectionViewCell::brandSmallTypeCellScaleWithBootomViewWithTypicType(type)};
}

kit::Size RQBrandViewController::sizeForItem(kit::CollectionView*, kit::CollectionViewLayout*,
                                             kit::IndexPath) {
  return tileSize(kit::Screen::main().bounds().width());
}

std::shared_ptr<kit::CollectionViewCell> RQBrandViewController::cellForItem(
    kit::CollectionView* view, kit::IndexPath indexPath) {
  // Sets just the tile's types; the record follows in willDisplayCell. Both types are set on each
  // dequeue because a reused tile keeps its old values.
  auto tile = view->dequeueReusableCell<RQBrandCollectionViewCell>(kReuseIdentifier, indexPath);
  if (listsVideos()) {
    tile->setCellType(kGridVideoTile);
    tile->setTopicType(kGridVideoTopicType);
  } else {
    tile->setCellType(kGridTopicTile);
    tile->setTopicType(kGridBrandTopicType);
  }
  return tile;
}

void RQBrandViewController::willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                                            kit::IndexPath indexPath) {
  auto* tile = dynamic_cast<RQBrandCollectionViewCell*>(cell);
  // An index past the records leaves the tile without a new model or tap handler.
  if (!tile || size_t(indexPath.item()) >= records_.size()) return;
  // The any holds the very shared_ptr type of the record. The any_casts in the tap handler match
  // exact types, so wrapping the variant itself here would make both of them fail.
  std::visit([tile](const auto& record) { tile->setModel(std::any(record)); },
             records_[size_t(indexPath.item())]);
  // The tile keeps the handler, so it holds the page weakly: a tap arriving after the page is gone
  // does nothing, and the tile does not keep the page alive.
  kit::Weak<RQBrandViewController> weak(this);
  // The tile hands back the record it shows (its model is the tile cell's std::any).
  tile->setClickCallBackBlock([weak](const std::any& record, int64_t) {
    auto* self = weak.get();
    if (!self) return;
    if (const auto* brand = std::any_cast<std::shared_ptr<RQTopicBrandModel>>(&record))
      self->tapRecord(*brand);
    else if (const auto* video = std::any_cast<std::shared_ptr<PXMMovieModel>>(&record))
      self->tapRecord(*video);
  });
}

void RQBrandViewController::tapRecord(const Item& record) {
  if (const auto* brand = std::get_if<std::shared_ptr<RQTopicBrandModel>>(&record)) {
    // The template type arrives as text. Kinds 1 and 2 have a page each; a brand of another kind,
    // or without one, opens nothing.
    const int64_t kind = kit::integerValue((*brand)->template_type().value_or(""));
    if (kind == 2)
      RQTopicPageSupport::push(
          *this,
          RQBrandTemplateTwoViewController::BrandTemplateTwoViewControllerWithBrandModel(*brand));
    else if (kind == 1)
      RQTopicPageSupport::push(*this,
                               RQTopicCustomViewController::brandOneVCWithBrandModel(*brand));
    return;
  }
  const auto* video = std::get_if<std::shared_ptr<PXMMovieModel>>(&record);
  if (!video) return;
  // Starts at the size, meaning "not found". Records are matched by pointer, not by content, and
  // the first match wins.
  size_t at = records_.size();
  for (size_t i = 0; i < records_.size(); ++i) {
    const auto* other = std::get_if<std::shared_ptr<PXMMovieModel>>(&records_[i]);
    if (other && *other == *video) {
      at = i;
      break;
    }
  }
  std::vector<std::shared_ptr<PXMMovieModel>> following;
  // Collects the videos after the tapped one: with five videos and the third tapped (index 2),
  // those at 3 and 4. If the tapped one was not found, the loop starts past the end and collects
  // nothing.
  for (size_t i = at + 1; i < records_.size(); ++i)
    if (const auto* next = std::get_if<std::shared_ptr<PXMMovieModel>>(&records_[i]))
      following.push_back(*next);
  // For the last video there is nothing to follow, and the queue is not called at all. Otherwise
  // it gets its videos before the detail page is pushed.
  if (!following.empty())
    RQContinuePlayManager::shareManager().addhasVideoIDArrayModel(std::move(following));
  RQTopicPageSupport::push(*this, PXMVideoDetailController::videoDetailVCWithModel(*video));
}
