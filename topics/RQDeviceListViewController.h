#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/base/PXMListPageController.h"
#include "kit/ui/CollectionViewFlowLayout.h"

class PXMScreenRegistry;
class RQDeviceModel;
class RQVRDeviceListModel;

// The full list of one device category, titled with the category's name: a two-column grid of
// square device tiles, loaded page by page as the user pulls up at its end. Every request
// carries the start position the opener gave (the number of devices the zone already showed).
// A tile opens the device's detail page with the category's id. The grid cannot be pulled down
// further than 64 points.
class RQDeviceListViewController : public PXMListPageController<std::shared_ptr<RQDeviceModel>>,
                                   public kit::CollectionViewDataSource,
                                   public kit::CollectionViewDelegateFlowLayout {
 public:
  static constexpr const char* kNavImageName = "white_nav_color";
  // How far the grid may be pulled down.
  static constexpr double kPullLimit = 64;
  static constexpr double kTopGap = 6;
  // Arguments of the registered factory: the category's "id" (its cate_id), "cate_name" (the
  // title) and "start_position".
  static constexpr const char* kArgId = "id";
  static constexpr const char* kArgCateName = "cate_name";
  static constexpr const char* kArgStartPosition = "start_position";

  static std::shared_ptr<RQDeviceListViewController> deviceListVCWithModel(
      std::shared_ptr<RQVRDeviceListModel> model, int64_t startPosition);
  // Registers the page under its class name (arguments above) and its class test.
  static void registerScreens(PXMScreenRegistry& registry);

  RQDeviceListViewController(std::shared_ptr<RQVRDeviceListModel> model, int64_t startPosition);
  ~RQDeviceListViewController() override;

  const std::vector<std::shared_ptr<RQDeviceModel>>& deviceLists() const { return records(); }
  const std::shared_ptr<RQVRDeviceListModel>& deviceModel() const { return deviceModel_; }
  int64_t startPosition() const { return startPosition_; }

  // --- kit::CollectionViewDataSource ---
  int numberOfItems(kit::CollectionView*, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView*,
                                                       kit::IndexPath indexPath) override;
  // --- kit::CollectionViewDelegateFlowLayout ---
  void willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                       kit::IndexPath indexPath) override;
  void didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) override;
  kit::Size sizeForItem(kit::CollectionView*, kit::CollectionViewLayout*,
                        kit::IndexPath indexPath) override;
  void scrollViewDidScroll(kit::ScrollView* scrollView) override;

 protected:
  // Titles the page with the category's name and registers the tiles.
  void setUpList() override;
  // The category's page `page` from the start position (page 1 also with the first load and
  // the no-network view's retry).
  void requestPage(int64_t page, Reply reply) override;

 private:
  std::shared_ptr<RQVRDeviceListModel> deviceModel_;
  int64_t startPosition_ = 0;
};
