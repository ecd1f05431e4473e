#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/base/PXMListPageController.h"
#include "kit/ui/TableView.h"

class PXMSlideShowListModel;
class RQThemeHeaderView;
class RQTopicGroupModel;

// The base of the custom and brand topic pages: a list page of video groups in a grouped table
// under a see-through navigation bar that turns white as the list scrolls up over the header
// (the base's fading bar, grey), whose header (RQThemeHeaderView) stretches its banner when the
// list is pulled down. Banner taps are routed here; following and the rows belong to the
// subclass.
class RQThemeViewController : public PXMListPageController<std::shared_ptr<RQTopicGroupModel>>,
                              public kit::TableViewDataSource,
                              public kit::TableViewDelegate {
 public:
  static constexpr const char* kPageName = "专题";

  RQThemeViewController();
  ~RQThemeViewController() override;

  // The table's header (the table owns it).
  RQThemeHeaderView* headerView() const { return headerWeak_.lock().get(); }
  bool isStateBar() const { return fadedBarIsDark(); }

  // Registers the rows (nothing here).
  virtual void configTableView() {}
  // Makes the header for brand type `type` (W × 211/375 of banner over a follow block of
  // W × 86/375 for a custom topic, W × 120/375 otherwise) and sets it as the table header;
  // a page that has one sets it again.
  void initHeaderViewWithBrandType(int64_t type);
  // Routes a tapped banner item (the custom and template-one rules).
  void choseAndPushComfortableViewControllerUserModel(
      const std::shared_ptr<PXMSlideShowListModel>& item);
  // Pushes `page` animated with the bottom bar hidden.
  void pushViewController(std::shared_ptr<kit::ViewController> page);
  // The follow button was tapped while `following` was shown (nothing here).
  virtual void handleClickAttent(bool following) { (void)following; }

  // --- kit::TableViewDataSource / kit::TableViewDelegate ---
  int numberOfRows(kit::TableView*, int) override { return 0; }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView*, kit::IndexPath) override {
    return nullptr;
  }
  double heightForHeader(kit::TableView*, int) override { return 0.001; }
  double heightForFooter(kit::TableView*, int) override { return 0.001; }
  void scrollViewDidScroll(kit::ScrollView* scrollView) override;

 protected:
  // The page's name for the statistics and the table's rows (configTableView).
  void setUpList() override;
  // The bar fades in over the header's height.
  std::optional<double> fadeHeaderHeight() override;

 private:
  std::weak_ptr<RQThemeHeaderView> headerWeak_;
};
