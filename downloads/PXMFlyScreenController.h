#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/base/PXMBaseViewController.h"
#include "downloads/PXMFlyScreenURL.h"
#include "kit/core/Error.h"
#include "kit/ui/TableView.h"

class FlyUDPData;
class PXMScreenRegistry;

namespace kit {
class Button;
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace kit

// The "开启飞屏" screen: while it is on screen it listens for PC companions on the local
// network through FlyScreenDataManager, shows how many answered, lets the user pick one from a
// drop-down list of their addresses and, on "连接", opens that PC's list screen. A bar button
// opens the help page on the app's web host (the setting "web.baseURL").
//
// The screen keeps showing a list until the number of PCs changes: a PC that expires while
// another appears leaves the screen as it was. Main thread only.
class PXMFlyScreenController : public PXMBaseViewController,
                               public kit::TableViewDataSource,
                               public kit::TableViewDelegate {
 public:
  static constexpr const char* kTitle = "开启飞屏";
  static constexpr const char* kSearchingTip = "未检索到夸洛助手，请开启...";
  static constexpr const char* kFoundTip = "电脑IP:";
  static constexpr const char* kConnectTitle = "连接";
  static constexpr const char* kReconnectTitle = "重新连接";
  // printf format of the count line; the count's first digits are drawn in orange.
  static constexpr const char* kHostCountFormat = "已检索到 %d 夸洛助手";
  static constexpr const char* kFaqTitle = PXMFlyScreenURL::kFaqTitle;
  static constexpr const char* kInitialImageName = "flyscreen_pic_Initial";
  static constexpr const char* kDisconnectedImageName = "flyscreen_pic_disconnected";
  static constexpr const char* kBackImageName = "white_back";
  static constexpr const char* kFaqImageName = "flyscreen_btn_faqblack";
  static constexpr const char* kBackgroundImageName = "flyscreen_bg";
  static constexpr const char* kDownIconImageName = "flyscreen_btn_down";
  static constexpr double kRowHeight = 42;
  static constexpr double kListAnimation = 0.2;

  // A new screen; its views are built when it loads.
  static std::shared_ptr<PXMFlyScreenController> flyScreenViewController();
  // Registers the factory under PXMScreenNames::kFlyScreen (the tab roots' fly-screen button).
  static void registerScreens(PXMScreenRegistry& registry);

  PXMFlyScreenController();
  ~PXMFlyScreenController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  kit::StatusBarStyle preferredStatusBarStyle() const override {
    return kit::StatusBarStyle::LightContent;
  }

  // Starts discovery with an empty list.
  void loadData() override;
  // Pushes the help page in the in-app browser.
  void faqBlack();

  // --- The screen's views and constraints ---
  kit::TableView* tableView() const { return tableView_.get(); }
  kit::LayoutConstraint* tableViewHeightCons() const { return tableViewHeightCons_.get(); }
  kit::Label* ipLabel() const { return ipLabel_.get(); }
  kit::Label* hostCountLabel() const { return hostCountLabel_.get(); }
  kit::Button* connectBtn() const { return connectBtn_.get(); }
  kit::ImageView* downIcon() const { return downIcon_.get(); }
  kit::View* ipTipView() const { return ipTipView_.get(); }
  kit::ImageView* tipIconView() const { return tipIconView_.get(); }
  kit::Label* tipLabel() const { return tipLabel_.get(); }
  kit::Button* expansionButton() const { return expansionButton_.get(); }

  // --- Button actions ---
  void expansionButtonClick(kit::Button* sender);
  void connectButtonClick(kit::Button* sender);

  // --- State ---
  const std::optional<std::vector<std::shared_ptr<FlyUDPData>>>& listSource() const {
    return listSource_;
  }
  const std::shared_ptr<FlyUDPData>& currentSelectedServer() const {
    return currentSelectedServer_;
  }
  bool isExpansion() const { return expansion_; }

  // The reset of every appearance and of a lost search.
  void initViewsStatus();
  // The discovery handler: a new number of PCs refreshes the screen.
  void handleServers(const std::vector<std::shared_ptr<FlyUDPData>>& servers);
  void expansionTableView();
  void closeTableView();
  // Clears what the screen shows of the chosen PC.
  void unInit();

  // --- Table ---
  int numberOfRows(kit::TableView*, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView*,
                                                 kit::IndexPath indexPath) override;
  void didSelectRow(kit::TableView*, kit::IndexPath indexPath) override;

 private:
  void configNavBar();
  void setListHeight(double height, bool animated);

  std::shared_ptr<kit::TableView> tableView_;
  std::shared_ptr<kit::LayoutConstraint> tableViewHeightCons_;
  std::shared_ptr<kit::Label> ipLabel_;
  std::shared_ptr<kit::Label> hostCountLabel_;
  std::shared_ptr<kit::Button> connectBtn_;
  std::shared_ptr<kit::ImageView> downIcon_;
  std::shared_ptr<kit::View> ipTipView_;
  std::shared_ptr<kit::ImageView> tipIconView_;
  std::shared_ptr<kit::Label> tipLabel_;
  std::shared_ptr<kit::Button> expansionButton_;

  std::optional<std::vector<std::shared_ptr<FlyUDPData>>> listSource_;
  std::shared_ptr<FlyUDPData> currentSelectedServer_;
  bool expansion_ = false;
};
