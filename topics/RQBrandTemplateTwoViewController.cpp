/*
 * Shows a brand's page: section 0 carries the banner and follow block as its header, and section n
 * after it shows the videos of records_[n - 1]. The group list and the page head are requested
 * separately, and the first load counts as successful when both have brought something. The
 * section 0 header is set up from the stored head whenever the grid asks for it and is remembered
 * weakly, so following, the brand type and the banner's stretch can reach it while it exists.
 * Tiles are dequeued first and filled just before display; taps look the video up again by section
 * and item.
 */
#include "topics/RQBrandTemplateTwoViewController.h"

#include <any>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/controls/BDWInfinityView.h"
#include "catalogue/PXMBrandSessionHeaderView.h"
#include "catalogue/RQBrandCollectionViewCell.h"
#include "kit/core/JsonMapper.h"
#include "kit/render/Font.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "player/RQContinuePlayManager.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQTopicBrandModel.h"
#include "records/RQTopicGroupModel.h"
#include "topics/RQThemeHeaderView.h"
#include "topics/RQTopicBrandHomePageModel.h"
#include "topics/RQTopicDetailViewController.h"
#include "topics/RQTopicPageSupport.h"

namespace {

using json = nlohmann::json;

// Sent as the type with the group list, the head, the follow state and the follow request, and set
// on a brand model built from screen arguments. It has to be the same in all of them, or the page
// would ask about different things.
constexpr int64_t kBrandTwoHeadType = 6;
// The tile's section type handed back on taps (a brand group).
constexpr int64_t kBrandTwoTopicType = 6;
constexpr int64_t kGroupHeaderPageType = 5;

}  // namespace

// The model is set before the page is handed out, because the title and the requests are taken
// from it.
std::shared_ptr<RQBrandTemplateTwoViewController>
RQBrandTemplateTwoViewController::BrandTemplateTwoViewControllerWithBrandModel(
    std::shared_ptr<RQTopicBrandModel> model) {
  auto page = kit::make<RQBrandTemplateTwoViewController>();
  page->setBrandModel(std::move(model));
  return page;
}

void RQBrandTemplateTwoViewController::registerScreens(PXMScreenRegistry& registry) {
  // Builds a brand model from the screen's arguments, so a page opened by name goes through the
  // same factory as one opened with a model.
  registry.registerScreenClass<RQBrandTemplateTwoViewController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        auto model = std::make_shared<RQTopicBrandModel>();
        model->setTopic_id(args.text({kArgId, "topic_id"}));
        model->setBrand_name(args.text({kArgName, "brand_name", "title"}));
        model->setTemplate_type("2");
        model->setType(kBrandTwoHeadType);
        return BrandTemplateTwoViewControllerWithBrandModel(model);
      });
}

// The end of the group list stays in sight under the grid, as the other grids' ends do.
RQBrandTemplateTwoViewController::RQBrandTemplateTwoViewController()
    : RQBrandCollectionViewController({.end = PXMPaging::End::NoMoreInSight}) {}

RQBrandTemplateTwoViewController::~RQBrandTemplateTwoViewController() = default;

// Fixes the brand type along with the model. Nothing is loaded or redrawn here, so set the model
// before the page sets up its list.
void RQBrandTemplateTwoViewController::setBrandModel(std::shared_ptr<RQTopicBrandModel> model) {
  brandModel_ = std::move(model);
  setBrandType(kBrandType);
}

// The value is kept even when no header exists; a header on screen is told at once.
void RQBrandTemplateTwoViewController::setBrandType(int64_t type) {
  brandType_ = type;
  if (auto header = reusableHeaderView_.lock()) header->setBrandType(type);
}

// The base goes first because it registers the views and builds the bar. A page without a model or
// brand name gets an empty title.
void RQBrandTemplateTwoViewController::setUpList() {
  RQBrandCollectionViewController::setUpList();
  setTitle(brandModel_ ? brandModel_->brand_name().value_or("") : std::string());
}

void RQBrandTemplateTwoViewController::viewWillAppear(bool animated) {
  RQBrandCollectionViewController::viewWillAppear(animated);
  collectionView()->reloadData();
  // The navigation bar belongs to the navigation controller and is shared with its other pages, so
  // the title colour is set on every appearance. A page outside a navigation controller has no bar
  // to colour.
  if (kit::NavigationController* nav = navigationController())
    UINavigationBar_Extension::setTitleTextColor(nav->navigationBar(), kit::Color::whiteColor(),
                                                 kit::Font::systemFont(17));
}

// Adds to the base's group header and tile. Three header classes share one kind and are told apart
// by their reuse identifiers, which brandCollectionViewViewForSupplementaryElementOfKind picks by
// section.
void RQBrandTemplateTwoViewController::configCollectionView() {
  RQBrandCollectionViewController::configCollectionView();
  kit::CollectionView* grid = collectionView();
  grid->registerSupplementaryClass<RQThemeHeaderView>(kit::kCollectionElementKindSectionHeader,
                                                      kThemeHeaderReuseID);
  grid->registerSupplementaryClass<kit::CollectionReusableView>(
      kit::kCollectionElementKindSectionFooter, kFooterReuseID);
  grid->registerSupplementaryClass<kit::CollectionReusableView>(
      kit::kCollectionElementKindSectionHeader, kEmptyHeaderReuseID);
}

// --- Loading -----------------------------------------------------------------------------------

bool RQBrandTemplateTwoViewController::canLoad() const {
  return brandModel_ && brandModel_->topic_id();
}

// Without a topic id the list is ended and no request goes out. The callback captures the reply
// and not the page, so it needs no check that the page still exists. An error is passed on with an
// empty list.
void RQBrandTemplateTwoViewController::requestPage(int64_t page, Reply reply) {
  if (!canLoad()) {
    paging().endList();
    return;
  }
  PXMDBToNetManager::getBrandGroupList(
      json{{"topic_id", *brandModel_->topic_id()}, {"type", kBrandTwoHeadType}, {"page", page}},
      [reply](PXMContent content, std::optional<kit::Error> error) {
        if (error) return reply({}, std::move(error));
        reply(PXMListOf<RQTopicGroupModel>(content), std::nullopt);
      });
}

// Gives the head's request to run beside the first page of groups. It reads the topic id
// unchecked, so call it only when canLoad is true.
std::vector<PXMListPageBase::Along> RQBrandTemplateTwoViewController::alongFirstPage() {
  kit::Weak<RQBrandTemplateTwoViewController> weak(this);
  const std::string topicID = *brandModel_->topic_id();
  return {[weak, topicID](std::function<void()> done) {
    PXMDBToNetManager::getBrandHomePage(
        json{{"topic_id", topicID}, {"type", kBrandTwoHeadType}},
        [weak, done](PXMContent content, std::optional<kit::Error> error) {
          // An error keeps the head loaded earlier, while an empty answer clears it. done is
          // called in every case, even when the page is gone, since whoever waits for this request
          // would otherwise wait for good.
          if (auto* self = weak.get(); self && !error) {
            auto heads = PXMListOf<RQTopicBrandHomePageModel>(content);
            self->brandHomePageModel_ = heads.empty() ? nullptr : heads.front();
          }
          done();
        });
  }};
}

// The list is shown when the head is there, the page came without an error and it has at least one
// group. A head without groups, or groups without a head, counts as a failure.
PXMListPageBase::Shows RQBrandTemplateTwoViewController::firstLoadShows(
    const FirstPage& page) const {
  return brandHomePageModel_ && !page.error && page.records > 0 ? Shows::List : Shows::Failure;
}

// --- Header and following ----------------------------------------------------------------------

kit::View* RQBrandTemplateTwoViewController::needZoomView() {
  auto header = reusableHeaderView_.lock();
  return header ? header->unlimitedPalyView() : nullptr;
}

// Runs each time the grid asks for the section 0 header, possibly for a reused view, so everything
// is set again. Without a head the slides are emptied explicitly, or a reused header could keep
// its old ones. The follow state comes after the model so that the follower figure is worked out
// for the right head.
void RQBrandTemplateTwoViewController::setUpHeader(RQThemeHeaderView& header) {
  header.setBrandType(kBrandType);
  if (brandHomePageModel_)
    header.setSlideshows(brandHomePageModel_->slideshows());
  else
    header.setModelsArray({});
  header.setModel(brandHomePageModel_);
  const std::string topicID = brandModel_ ? brandModel_->topic_id().value_or("") : std::string();
  header.setAttenttion(
      PXMDBToNetManager::isUserFollow(json{{"topic_id", topicID}, {"type", kBrandTwoHeadType}}));
  // The grid holds the header and the header holds these blocks, so they keep the page weakly.
  kit::Weak<RQBrandTemplateTwoViewController> weak(this);
  header.setHandleAttentClickBlock(
      [weak](const std::shared_ptr<RQTopicCustomHomePageModel>& model, bool following) {
        if (auto* self = weak.get()) self->attentCallBack(model, following);
      });
  header.setHandleRoundItemClickBlock([weak](const std::any& item, int64_t) {
    auto* self = weak.get();
    // The pointer form of any_cast yields null for an item of another type instead of throwing, so
    // such a tap is ignored.
    const auto* slide = std::any_cast<std::shared_ptr<PXMSlideShowListModel>>(&item);
    if (self && slide)
      RQTopicPageSupport::openBanner(*self, *slide, RQTopicPageSupport::Fallback::NoIds);
  });
}

// The following flag is the state at the tap and is carried through the login. Whether the model
// is a brand head is decided before the login, so the model need not be kept; a null model gives
// false, and no follow request is sent.
void RQBrandTemplateTwoViewController::attentCallBack(
    const std::shared_ptr<RQTopicCustomHomePageModel>& model, bool following) {
  const bool brandHead = dynamic_cast<RQTopicBrandHomePageModel*>(model.get()) != nullptr;
  kit::Weak<RQBrandTemplateTwoViewController> weak(this);
  RQTopicPageSupport::afterLogin(*this, [weak, following, brandHead] {
    if (auto* self = weak.get(); self && brandHead) self->followAction(following);
  });
}

// Asks for the opposite of the present state: following sends action 2, not following sends 1.
void RQBrandTemplateTwoViewController::followAction(bool following) {
  json params = {{"type", kBrandTwoHeadType}, {"action", following ? 2 : 1}};
  if (brandModel_ && brandModel_->topic_id()) params["topic_id"] = *brandModel_->topic_id();
  kit::Weak<RQBrandTemplateTwoViewController> weak(this);
  PXMDBToNetManager::followBrand(
      params, [weak, following](PXMContent, std::optional<kit::Error> error) {
        auto* self = weak.get();
        if (!self) return;
        if (error) {
          RQTopicPageSupport::toast(*self, error->message);
          return;
        }
        // The button changes only after the server has accepted. The header is looked up now and
        // not at the tap, because the grid may have replaced or dropped it meanwhile.
        auto header = self->reusableHeaderView_.lock();
        if (header) header->setAttenttion(!following);
        RQTopicPageSupport::toast(
            *self, header && header->isAttenttion() ? kFollowedText : kUnfollowedText);
      });
}

// --- Sections and tiles ------------------------------------------------------------------------

int RQBrandTemplateTwoViewController::brandNumberOfSectionsInCollectionView(kit::CollectionView*) {
  // One section more than there are groups: three groups make sections 0 to 3. Before anything is
  // loaded, section 0 alone remains for the banner.
  return int(records_.size()) + 1;
}

int RQBrandTemplateTwoViewController::brandCollectionViewNumberOfItemsInSection(
    kit::CollectionView*, int section) {
  // Section 0 has no tiles and must be turned away before the subtraction, which would give index
  // -1. With three groups, section 3 reads records_[2] and section 4 counts as empty, as does a
  // null group.
  if (section < 1 || size_t(section) > records_.size()) return 0;
  const auto& group = records_[size_t(section - 1)];
  return group ? int(group->videos().size()) : 0;
}

// Only dequeues the tile and wires its tap; brandCollectionViewWillDisplayCell puts in the
// content. The block is replaced on each call because a reused tile still carries the position it
// had before.
std::shared_ptr<kit::CollectionViewCell>
RQBrandTemplateTwoViewController::brandCollectionViewCellForItemAtIndexPath(
    kit::CollectionView* view, kit::IndexPath indexPath) {
  auto cell = view->dequeueReusableCell<RQBrandCollectionViewCell>(kCellReuseID, indexPath);
  kit::Weak<RQBrandTemplateTwoViewController> weak(this);
  const int section = indexPath.section;
  const int item = indexPath.item();
  cell->setClickCallBackBlock([weak, section, item](const std::any&, int64_t) {
    if (auto* self = weak.get()) self->tapTile(section, item);
  });
  return cell;
}

// The records may have changed since the tile was wired, so the position is checked again. A
// negative item turns into a huge size_t and fails the same test.
void RQBrandTemplateTwoViewController::tapTile(int section, int item) {
  if (section < 1 || size_t(section) > records_.size()) return;
  const auto& group = records_[size_t(section - 1)];
  if (!group || size_t(item) >= group->videos().size()) return;
  const auto& videos = group->videos();
  // Hands the videos after the tapped one to the continue-play manager before the page opens:
  // tapping index 1 of 5 passes on 2, 3 and 4. The last video has none after it, so the call is
  // skipped.
  if (size_t(item) + 1 < videos.size())
    RQContinuePlayManager::shareManager().addhasVideoIDArrayModel(
        std::vector<std::shared_ptr<PXMMovieModel>>(videos.begin() + item + 1, videos.end()));
  if (auto video = videos[size_t(item)])
    RQTopicPageSupport::push(
        *this, RQTopicDetailViewController::topicDetailViewControllerWithMovieModel(video));
}

void RQBrandTemplateTwoViewController::brandCollectionViewWillDisplayCell(
    kit::CollectionView* view, kit::CollectionViewCell* cell, kit::IndexPath indexPath) {
  auto* tile = dynamic_cast<RQBrandCollectionViewCell*>(cell);
  if (!tile || indexPath.section < 1) return;
  // Both sections out of range and null groups count 0, so the return below also guards the
  // unchecked access to records_ at the end.
  const int count = brandCollectionViewNumberOfItemsInSection(view, indexPath.section);
  if (indexPath.item() >= count) return;
  // An odd group opens with one full tile so that the rest pair up: five videos make one full tile
  // and two rows of two, four make two rows. The size method tests the same condition and must
  // stay in step.
  tile->setCellType(indexPath.item() == 0 && count % 2 == 1 ? kFullTileType : kHalfTileType);
  tile->setTopicType(kBrandTwoTopicType);
  tile->setModel(records_[size_t(indexPath.section - 1)]->videos()[size_t(indexPath.item())]);
}

// The height follows from the width by the scale of the tile's kind.
kit::Size RQBrandTemplateTwoViewController::brandCollectionViewSizeForItemAtIndexPath(
    kit::CollectionView* view, kit::IndexPath indexPath) {
  const kit::EdgeInsets inset =
      insetForSection(view, view->collectionViewLayout(), indexPath.section);
  const double w = view->bounds().width() - inset.left - inset.right;
  const int count = brandCollectionViewNumberOfItemsInSection(view, indexPath.section);
  if (indexPath.item() == 0 && count % 2 == 1) return {w - 0.25, (w - 0.25) * kFullTileScale};
  const double spacing =
      minimumInteritemSpacingForSection(view, view->collectionViewLayout(), indexPath.section);
  // The quarter point keeps two tiles and the spacing half a point under the row's width, so
  // rounding cannot push the second one to a new row. At 375 wide without spacing each gets
  // 187.25, together 374.5.
  const double half = (w - spacing) * 0.5 - 0.25;
  return {half, half * kHalfTileScale};
}

std::shared_ptr<kit::CollectionReusableView>
RQBrandTemplateTwoViewController::brandCollectionViewViewForSupplementaryElementOfKind(
    kit::CollectionView* view, const std::string& kind, kit::IndexPath indexPath) {
  if (kind == kit::kCollectionElementKindSectionFooter)
    return view->dequeueReusableSupplementaryView<kit::CollectionReusableView>(kind, kFooterReuseID,
                                                                               indexPath);
  // The first section's header is the banner with the follow block. It is configured before it is
  // stored, and the grid remains its owner.
  if (indexPath.section == 0) {
    auto header = view->dequeueReusableSupplementaryView<RQThemeHeaderView>(
        kind, kThemeHeaderReuseID, indexPath);
    setUpHeader(*header);
    reusableHeaderView_ = header;
    return header;
  }
  // The first group stands directly under the banner and has no title, so it gets an empty view to
  // match its zero header size.
  if (indexPath.section == 1)
    return view->dequeueReusableSupplementaryView<kit::CollectionReusableView>(
        kind, kEmptyHeaderReuseID, indexPath);
  auto title = view->dequeueReusableSupplementaryView<PXMBrandSessionHeaderView>(
      kind, kSessionHeaderReuseID, indexPath);
  // records_ can be shorter than the section asked for, so the group is looked up only when it
  // exists. The title receives the shared pointer itself, wrapped in a std::any.
  if (size_t(indexPath.section) <= records_.size())
    title->setModel(std::any(records_[size_t(indexPath.section - 1)]));
  title->setPageType(kGroupHeaderPageType);
  return title;
}

// Must agree with the views chosen above: the banner's size for section 0 and nothing for section
// 1. From section 2 on, a title is shown for a group of at least two videos, its height a fixed
// share of the width; a group with a single video or none gets no title.
kit::Size RQBrandTemplateTwoViewController::brandCollectionViewReferenceSizeForHeaderInSection(
    kit::CollectionView* view, int section) {
  if (section == 0) return RQThemeHeaderView::headerViewSize();
  if (section == 1) return {};
  const double w = view->bounds().width();
  return brandCollectionViewNumberOfItemsInSection(view, section) >= 2
             ? kit::Size{w, w * kGroupTitleScale}
             : kit::Size{};
}
