#pragma once

#include <memory>
#include <vector>

#include "app/base/PXMListPageController.h"
#include "kit/ui/TableView.h"

class PXMChoseDeviceModel;
class PXMScreenRegistry;

// "热点": the hot articles, page after page, each row opening the article page. The share tab
// shows it as the second page of its paged container, under the bar and the title strip (104
// points of top inset) and above the tab bar (49 points); the list cannot be pulled down past
// that top edge and has no pull-down refresh. A first page that fails or brings no article
// shows the no-network view, whose retry loads page 1 again; the footer loads the next page
// and ends in "啊,没啦!" at the first empty one. Main thread only.
class PXMHotspotController
    : public PXMListPageController<std::shared_ptr<PXMChoseDeviceModel>, PXMHostedScreen>,
      public kit::TableViewDataSource,
      public kit::TableViewDelegate {
 public:
  static constexpr const char* kPageName = "选设备首页";
  static constexpr const char* kCateId = "5";
  static constexpr double kTopInset = 104;
  static constexpr double kBottomInset = 49;

  // Registers the list under its class name (no arguments) and the class test.
  static void registerScreens(PXMScreenRegistry& registry);

  PXMHotspotController();
  ~PXMHotspotController() override;

  const std::vector<std::shared_ptr<PXMChoseDeviceModel>>& nomarlArticalModels() const {
    return records();
  }

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // --- kit::TableViewDataSource / kit::TableViewDelegate ---
  int numberOfRows(kit::TableView*, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                 kit::IndexPath indexPath) override;
  double heightForRow(kit::TableView*, kit::IndexPath indexPath) override;
  void didSelectRow(kit::TableView* table, kit::IndexPath indexPath) override;
  // Keeps the list from being pulled down past its top inset while the page is shown.
  void scrollViewDidScroll(kit::ScrollView* scrollView) override;

 protected:
  // Registers the article rows and gives the list its own insets.
  void setUpList() override;
  // Page `page` of the hot articles.
  void requestPage(int64_t page, Reply reply) override;
  // A page 1 without articles shows the no-network view as a failed one does.
  Shows firstLoadShows(const FirstPage& page) const override;

 private:
  bool observingOffset_ = false;
};
