#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/base/PXMListPageController.h"
#include "kit/ui/CollectionViewFlowLayout.h"

class PXMScreenRegistry;
class PXMSlideShowListModel;
class RQVRDeviceListModel;

// "设备专区": the entry page of the VR headset catalogue. One vertically scrolling collection:
// the banner of promoted items at the top, then one section per device category under a
// titled header ("更多" where the server asks for it) with a grid of device tiles, three to a
// row for an odd number of devices and two for an even number. A tile opens the device's
// detail page with its category's id; "更多" opens the category's paged list, starting after
// the devices shown here; a banner item opens a web page in the in-app browser, hands a web
// address to the system, or opens a device detail page.
//
// Loading asks for the banners and the categories together and shows the page only when both
// lists arrived non-empty; otherwise the no-network view covers it (its retry asks again).
class RQDeviceViewController : public PXMOneAnswerListPage<std::shared_ptr<RQVRDeviceListModel>>,
                               public kit::CollectionViewDataSource,
                               public kit::CollectionViewDelegateFlowLayout {
 public:
  static constexpr const char* kTitle = "设备专区";
  static constexpr const char* kNavImageName = "white_nav_color";
  static constexpr const char* kBannerReuseID = "RQVideoHomeHeaderViewReuseID";
  static constexpr const char* kSessionHeaderReuseID = "RQBrandSessionHeaderViewReuseID";
  static constexpr const char* kFooterReuseID = "UICollectionElementKindSectionFooter";
  // The page type handed to the category headers.
  static constexpr int64_t kPageType = 8;
  // Banner kinds the page routes, and the browser type that hands a page to the system.
  static constexpr int64_t kBannerKindWeb = 3;
  static constexpr int64_t kBannerKindSystem = 5;
  static constexpr int64_t kBannerKindDevice = 6;
  static constexpr int64_t kBrowserTypeSystem = 2;

  // Registers the page under its class name (no arguments) and its class test.
  static void registerScreens(PXMScreenRegistry& registry);

  RQDeviceViewController();
  ~RQDeviceViewController() override;

  // Where a tapped banner item leads (the second argument is not used).
  void choseAndPushComfortableViewControllerUserModel(
      const std::shared_ptr<PXMSlideShowListModel>& model, int64_t type);

  const std::vector<std::shared_ptr<RQVRDeviceListModel>>& prefectureLists() const {
    return prefectureLists_;
  }
  void setPrefectureLists(std::vector<std::shared_ptr<RQVRDeviceListModel>> lists) {
    prefectureLists_ = std::move(lists);
  }
  const std::vector<std::shared_ptr<PXMSlideShowListModel>>& roundImageSource() const {
    return roundImageSource_;
  }
  void setRoundImageSource(std::vector<std::shared_ptr<PXMSlideShowListModel>> source) {
    roundImageSource_ = std::move(source);
  }

  // --- kit::CollectionViewDataSource ---
  int numberOfSections(kit::CollectionView*) override;
  int numberOfItems(kit::CollectionView*, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView*,
                                                       kit::IndexPath indexPath) override;
  std::shared_ptr<kit::CollectionReusableView> viewForSupplementaryElement(
      kit::CollectionView*, const std::string& kind, kit::IndexPath indexPath) override;
  // --- kit::CollectionViewDelegateFlowLayout ---
  void willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                       kit::IndexPath indexPath) override;
  void didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) override;
  kit::Size sizeForItem(kit::CollectionView*, kit::CollectionViewLayout*,
                        kit::IndexPath indexPath) override;
  kit::Size referenceSizeForHeader(kit::CollectionView*, kit::CollectionViewLayout*,
                                   int section) override;
  kit::Size referenceSizeForFooter(kit::CollectionView*, kit::CollectionViewLayout*,
                                   int section) override;

 protected:
  // Titles the page.
  void setUpList() override;
  // Nothing comes page by page: the first load (also the no-network view's retry) asks for the
  // banners ("slideshow-list" of page type 8) and the categories ("device/index_list") together.
  std::vector<Along> alongFirstPage() override;
  // The page shows only when both lists came non-empty.
  Shows firstLoadShows(const FirstPage& page) const override;

 private:
  // The category of section s ≥ 1, or null.
  std::shared_ptr<RQVRDeviceListModel> categoryOfSection(int section) const;
  void pushPage(std::shared_ptr<kit::ViewController> page);

  std::vector<std::shared_ptr<RQVRDeviceListModel>> prefectureLists_;
  std::vector<std::shared_ptr<PXMSlideShowListModel>> roundImageSource_;
};
