/*
 * Shows a banner above one section of device tiles for each category. Two requests fill
 * roundImageSource_ and prefectureLists_, and the page shows its list only when both have content.
 * Section 0 is the banner and has no tiles; section n draws category n - 1, which
 * categoryOfSection looks up for the grid methods. Whether a category's device count is odd or
 * even decides between three and two tiles a row. Taps on tiles, headers and banners open further
 * pages through pushPage, except for banners handed to the system.
 */
#include "topics/RQDeviceViewController.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMBuiltInSafariViewController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "catalogue/PXMBrandSessionHeaderView.h"
#include "catalogue/RQVideoHomeHeaderView.h"
#include "kit/core/JsonMapper.h"
#include "kit/core/Text.h"
#include "kit/services/URLOpener.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/NavigationController.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQDeviceModel.h"
#include "records/RQVRDeviceListModel.h"
#include "topics/RQDeviceListViewController.h"
#include "topics/RQDeviceViewCell.h"
#include "topics/RQVRDeviceDetailController.h"
#include "util/PXMLinkPolicy.h"

namespace {

using json = nlohmann::json;

const kit::Color kZoneBackground = kit::Color::rgb(242, 242, 242);
const kit::Color kZoneHeaderBackground = kit::Color::rgb(239, 239, 239);
const kit::Color kZoneBarLine = kit::Color::rgb(203, 203, 203);

// Banner fields are optional text, so they are turned into numbers here before being compared with
// the kind constants. A missing field is parsed as empty text.
int64_t zoneInteger(const std::optional<std::string>& text) {
  return kit::integerValue(text.value_or(""));
}

// Hands a web address to the system; nothing for an address that is none, not http(s), or
// that the system cannot open.
void zoneOpenWithSystem(const std::optional<std::string>& url) {
  if (!url || url->empty() || !PXMLinkPolicy::mayOpenWithSystem(*url)) return;
  auto opener = kit::URLOpener::current();
  if (opener->canOpenURL(*url)) opener->openURL(*url);
}

// Touching device tiles on the zone's grey that do not bounce, under the banner and the
// categories' headers.
PXMListView zoneListView() {
  PXMFlowGrid grid = PXMFlowGrid::touchingTiles();
  grid.background = kZoneBackground;
  grid.bounces = false;
  // The banner and the category header are both section headers, so their reuse identifiers alone
  // tell them apart. Each identifier has to match the one used to dequeue the view.
  grid.cell<RQDeviceViewCell>(RQDeviceViewCell::kReuseIdentifier)
      .supplementary<RQVideoHomeHeaderView>(kit::kCollectionElementKindSectionHeader,
                                            RQDeviceViewController::kBannerReuseID)
      .supplementary<PXMBrandSessionHeaderView>(kit::kCollectionElementKindSectionHeader,
                                                RQDeviceViewController::kSessionHeaderReuseID)
      .supplementary<kit::CollectionReusableView>(kit::kCollectionElementKindSectionFooter,
                                                  RQDeviceViewController::kFooterReuseID);
  return PXMListView::tiles(std::move(grid));
}

}  // namespace

void RQDeviceViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<RQDeviceViewController>(
      [] { return kit::make<RQDeviceViewController>(); });
}

RQDeviceViewController::RQDeviceViewController()
    : PXMOneAnswerListPage(zoneListView(),
                           {.picture = kNavImageName, .bottomLine = kZoneBarLine}) {}
RQDeviceViewController::~RQDeviceViewController() = default;

void RQDeviceViewController::setUpList() {
  setTitle(kTitle);
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kTitle));
}

// --- Loading -----------------------------------------------------------------------------------

std::vector<RQDeviceViewController::Along> RQDeviceViewController::alongFirstPage() {
  // The replies may come after the page is gone. A weak reference keeps the requests from holding
  // the page alive and lets a late reply find out that there is nothing left to fill.
  kit::Weak<RQDeviceViewController> weak(this);
  Along banners = [weak](std::function<void()> done) {
    PXMDBToNetManager::getSlideShowList(
        json{{"show_type", 1}, {"page_type", kPageType}, {"show_item", 2}},
        [weak, done](PXMContent content, std::optional<kit::Error> error) {
          // An error leaves the banners as they were. The done call stands outside the condition,
          // so it runs after a failure or the page's end too, and the load is not left waiting.
          if (auto* self = weak.get(); self && !error)
            self->roundImageSource_ = PXMListOf<PXMSlideShowListModel>(content);
          done();
        });
  };
  Along categories = [weak](std::function<void()> done) {
    PXMDBToNetManager::getVRDeviceListCompletion(
        [weak, done](PXMContent content, std::optional<kit::Error> error) {
          // The same rule as for the banners: a list is replaced on success alone, and done is
          // called either way.
          if (auto* self = weak.get(); self && !error)
            self->prefectureLists_ = PXMListOf<RQVRDeviceListModel>(content);
          done();
        });
  };
  return {std::move(banners), std::move(categories)};
}

// The first page's own answer is ignored, as the content comes from the two lists of
// alongFirstPage. Three banners without a category still give Failure.
RQDeviceViewController::Shows RQDeviceViewController::firstLoadShows(const FirstPage&) const {
  // Both lists are needed: an empty one (failed or empty) shows the no-network view.
  return !prefectureLists_.empty() && !roundImageSource_.empty() ? Shows::List : Shows::Failure;
}

// --- Sections ----------------------------------------------------------------------------------

std::shared_ptr<RQVRDeviceListModel> RQDeviceViewController::categoryOfSection(int section) const {
  // With 3 categories, sections 1 to 3 map to indexes 0 to 2, while 0 and 4 give null. Testing for
  // less than 1 first keeps the subtraction below from going under zero. Callers take null to mean
  // a section without devices.
  if (section < 1 || size_t(section) > prefectureLists_.size()) return nullptr;
  return prefectureLists_[size_t(section - 1)];
}

int RQDeviceViewController::numberOfSections(kit::CollectionView*) {
  // The extra section is the banner's, so the count is 1 even before any category has loaded.
  return int(prefectureLists_.size()) + 1;
}

int RQDeviceViewController::numberOfItems(kit::CollectionView*, int section) {
  auto category = categoryOfSection(section);
  // The banner section has no category and so reports no tiles.
  return category ? int(category->devices().size()) : 0;
}

std::shared_ptr<kit::CollectionViewCell> RQDeviceViewController::cellForItem(
    kit::CollectionView* collectionView, kit::IndexPath indexPath) {
  return collectionView->dequeueReusableCell<RQDeviceViewCell>(RQDeviceViewCell::kReuseIdentifier,
                                                               indexPath);
}

void RQDeviceViewController::willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                                             kit::IndexPath indexPath) {
  auto* tile = dynamic_cast<RQDeviceViewCell*>(cell);
  auto category = categoryOfSection(indexPath.section);
  // The lookup and the range are checked again here, so an index that no longer fits the lists is
  // skipped instead of read.
  if (!tile || !category || size_t(indexPath.item()) >= category->devices().size()) return;
  const size_t count = category->devices().size();
  // This choice has to agree with sizeForItem, which tests the same parity: 3 devices fill one row
  // of three, 4 make two rows of two, and 5 make a row of three and one of two. The type is set
  // before the record because the record's text is built from it.
  tile->setDeviceCellType(count % 2 == 1 ? RQDeviceViewCell::kTypeThreeARow
                                         : RQDeviceViewCell::kTypeTwoARow);
  tile->setDeviceModel(category->devices()[size_t(indexPath.item())]);
}

void RQDeviceViewController::didSelectItem(kit::CollectionView* collectionView,
                                           kit::IndexPath indexPath) {
  collectionView->deselectItem(indexPath, true);
  auto category = categoryOfSection(indexPath.section);
  if (!category || size_t(indexPath.item()) >= category->devices().size()) return;
  // The category's id, whatever the device's own says.
  pushPage(RQVRDeviceDetailController::deviceDetailVCWithModel(
      category->devices()[size_t(indexPath.item())], category->cate_id()));
}

std::shared_ptr<kit::CollectionReusableView> RQDeviceViewController::viewForSupplementaryElement(
    kit::CollectionView* collectionView, const std::string& kind, kit::IndexPath indexPath) {
  // The page owns the grid, which holds these views and their callbacks. A strong reference to the
  // page in a callback would close that circle and keep the page alive.
  kit::Weak<RQDeviceViewController> weak(this);
  if (kind == kit::kCollectionElementKindSectionHeader && indexPath.section == 0) {
    auto banner = collectionView->dequeueReusableSupplementaryView<RQVideoHomeHeaderView>(
        kind, kBannerReuseID, indexPath);
    // The banner view is reused, so it gets the list only when its own differs; scrolling back to
    // it does not set the same slides again.
    if (banner->roundImageSource() != roundImageSource_)
      banner->setRoundImageSource(roundImageSource_);
    banner->setVideoHomeHeaderViewClickCallBackBlock(
        [weak](const std::shared_ptr<PXMSlideShowListModel>& model, int64_t) {
          if (auto* self = weak.get())
            self->choseAndPushComfortableViewControllerUserModel(model, 1);
        });
    return banner;
  }
  if (kind == kit::kCollectionElementKindSectionHeader) {
    auto header = collectionView->dequeueReusableSupplementaryView<PXMBrandSessionHeaderView>(
        kind, kSessionHeaderReuseID, indexPath);
    header->setBackgroundColor(kZoneHeaderBackground);
    auto category = categoryOfSection(indexPath.section);
    header->setModel(category);
    header->setPageType(kPageType);
    // The block keeps the category itself, not the section number, so a tap opens the category
    // this header was set up with even if the lists have changed since. The number of devices
    // shown here becomes the list's start position: with 4 tiles on the zone, its requests send
    // start_position 4.
    header->setMoreButtonClickBlock([weak, category](const std::any&, int64_t) {
      auto* self = weak.get();
      if (!self || !category) return;
      self->pushPage(RQDeviceListViewController::deviceListVCWithModel(
          category, int64_t(category->devices().size())));
    });
    return header;
  }
  // Whatever is not a section header gets the plain footer view, which referenceSizeForFooter
  // gives no size.
  return collectionView->dequeueReusableSupplementaryView<kit::CollectionReusableView>(
      kind, kFooterReuseID, indexPath);
}

// --- Sizes -------------------------------------------------------------------------------------

kit::Size RQDeviceViewController::sizeForItem(kit::CollectionView* collectionView,
                                              kit::CollectionViewLayout*,
                                              kit::IndexPath indexPath) {
  auto category = categoryOfSection(indexPath.section);
  if (!category) return {0, 0};
  const double w = collectionView->bounds().width();
  // At a width of 375 an odd count gives tiles of 125 by about 139.4, and an even count squares of
  // 187.5. The parity rule must stay the same as in willDisplayCell, or a tile's fonts and its
  // size would follow different types.
  if (category->devices().size() % 2 == 1) {
    const double third = w / 3;
    return {third, third * RQDeviceViewCell::getDeviceCellScale(RQDeviceViewCell::kTypeThreeARow)};
  }
  return {w / 2, w / 2};
}

kit::Size RQDeviceViewController::referenceSizeForHeader(kit::CollectionView* collectionView,
                                                         kit::CollectionViewLayout*, int section) {
  const double w = collectionView->bounds().width();
  // Both header heights are a share of the grid's width, so they grow with it; the banner and the
  // category headers each use their own view's ratio.
  if (section == 0) return {w, w * RQVideoHomeHeaderView::videoHomeHeaderViewScale()};
  return {w, w * PXMBrandSessionHeaderView::scale()};
}

kit::Size RQDeviceViewController::referenceSizeForFooter(kit::CollectionView*,
                                                         kit::CollectionViewLayout*, int) {
  return {0, 0};
}

// --- Banner ------------------------------------------------------------------------------------

void RQDeviceViewController::choseAndPushComfortableViewControllerUserModel(
    const std::shared_ptr<PXMSlideShowListModel>& model, int64_t) {
  if (!model) return;
  // The banner's type picks the target, and for a web banner the browser type then picks between
  // the system and the built-in page.
  switch (zoneInteger(model->type())) {
    case kBannerKindWeb:
      if (zoneInteger(model->browser_type()) == kBrowserTypeSystem) {
        zoneOpenWithSystem(model->post_url());
      } else {
        // A missing address still opens the built-in page, with empty text, whereas the system
        // route does nothing without one.
        pushPage(PXMBuiltInSafariViewController::safariViewControllerWithUrlStr(
            model->post_url().value_or("")));
      }
      break;
    case kBannerKindSystem:
      zoneOpenWithSystem(model->post_url());
      break;
    case kBannerKindDevice:
      // The detail page is opened only with both ids present; value_or makes a missing id count
      // the same as an empty one.
      if (!model->cate_id().value_or("").empty() && !model->item_id().value_or("").empty())
        pushPage(RQVRDeviceDetailController::deviceDetailVCWithSlideModel(model));
      break;
    // A banner of another kind is left without effect when tapped.
    default:
      break;
  }
}

void RQDeviceViewController::pushPage(std::shared_ptr<kit::ViewController> page) {
  if (!page) return;
  // The bottom bar flag is set before the push, since the navigation controller acts on it while
  // pushing. Without a navigation controller the page is simply dropped.
  page->setHidesBottomBarWhenPushed(true);
  if (kit::NavigationController* nav = navigationController()) nav->pushViewController(page, true);
}
