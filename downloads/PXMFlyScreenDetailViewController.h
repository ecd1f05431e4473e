#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/PXMListPageController.h"
#include "downloads/PXMFlyScreenURL.h"
#include "kit/core/Error.h"
#include "kit/ui/TableView.h"

class DeFlyScreenData;
class FlayScreenModel;
class FlyUDPData;
class PXMVideoPlayViewController;

namespace kit {
class ImageView;
class Label;
class Timer;
}  // namespace kit

// The list of one PC companion: it connects FlyScreenDataManager to the PC, switches the list
// type between added (256) and transcoded (257) videos every second, shows both lists merged
// (each transcoded file followed by the added files of the same base name, the other added
// files last) and plays the tapped file and every file below it from the PC over HTTP.
//
// While a player is up, a new list that no longer offers the playing file closes it with its
// error state. A broken link dismisses the player and leaves the screen; so does the PC's
// server error. Every way out (the back button, an edge swipe, a broken link) stops the timer
// and the poll. The first load is the link: the shade covers the screen until both lists have
// come once. Main thread only.
class PXMFlyScreenDetailViewController
    : public PXMOneAnswerListPage<std::shared_ptr<FlayScreenModel>>,
      public kit::TableViewDataSource,
      public kit::TableViewDelegate {
 public:
  static constexpr const char* kTitle = "飞屏";
  static constexpr const char* kEmptyText = "请在电脑客户端上添加视频";
  static constexpr const char* kNotFoundText = "内容未找到";
  static constexpr const char* kEmptyImageName = "flyscreen_pic_norecord";
  static constexpr const char* kFaqImageName = "flyscreen_btn_faqblack";
  static constexpr const char* kFaqTitle = PXMFlyScreenURL::kFaqTitle;
  static constexpr uint16_t kAddedType = 256;
  static constexpr uint16_t kTranscodedType = 257;
  static constexpr double kRowHeight = 85;
  static constexpr double kRequestInterval = 1.0;
  // Play model of fly-screen videos: flat.
  static constexpr int kPlayModel = 4;

  static std::shared_ptr<PXMFlyScreenDetailViewController> flayScreenDetailViewControllerWithData(
      std::shared_ptr<FlyUDPData> data);

  PXMFlyScreenDetailViewController();
  ~PXMFlyScreenDetailViewController() override;

  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // Stops the timer and the poll when the screen leaves its navigation stack by any way.
  void didMoveToParentViewController(kit::ViewController* parent) override;
  // Stops the timer and the poll, then leaves as every screen does.
  void backButtonClick() override;
  bool prefersStatusBarHidden() const override { return false; }

  void prepareRequest();
  void changeRequestType();
  // Presents the player on the files of `models`, in order.
  void presentPlayerViewControllerWithModel(
      const std::vector<std::shared_ptr<FlayScreenModel>>& models);

  void configNavBar();
  void faqBlack();

  // A new list from the client.
  void handleList(const std::shared_ptr<DeFlyScreenData>& list);
  // The end of the link: an error leaves the screen (and the player).
  void handleLinkEnd(const std::optional<kit::Error>& error);

  const std::shared_ptr<FlyUDPData>& udpData() const { return udpData_; }
  const std::optional<std::string>& currentServerAddress() const { return currentServerAddress_; }
  const std::shared_ptr<DeFlyScreenData>& addedFlyscreenData() const { return addedFlyscreenData_; }
  const std::shared_ptr<DeFlyScreenData>& codedFlyScreenData() const { return codedFlyScreenData_; }
  // The merged rows, rebuilt when empty.
  const std::vector<std::shared_ptr<FlayScreenModel>>& dataSources();
  int16_t requestType() const { return requestType_; }
  kit::Timer* requestTimer() const { return requestTimer_.get(); }
  std::shared_ptr<PXMVideoPlayViewController> videoPlayer() const { return videoPlayer_.lock(); }
  const std::optional<std::string>& currentPlayUrlString() const { return currentPlayUrlString_; }
  kit::ImageView* emptyImageView() const { return emptyImageView_; }
  kit::Label* emptyLabel() const { return emptyLabel_; }

  // --- Table ---
  int numberOfRows(kit::TableView*, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView*,
                                                 kit::IndexPath indexPath) override;
  double heightForRow(kit::TableView*, kit::IndexPath) override { return kRowHeight; }
  void didSelectRow(kit::TableView* tableView, kit::IndexPath indexPath) override;

  // The merge of both lists: each transcoded entry followed by the added entries of its base
  // name (the name up to its first "."), then the added entries left, each in list order.
  static std::vector<std::shared_ptr<FlayScreenModel>> mergedRows(
      const std::shared_ptr<DeFlyScreenData>& added, const std::shared_ptr<DeFlyScreenData>& coded);

 protected:
  // Titles the page, registers the rows, gives the list its inset and starts the type timer.
  void setUpList() override;
  // Nothing comes page by page: the first load connects to the PC and is in once both lists
  // have come.
  std::vector<Along> alongFirstPage() override;
  Shows firstLoadShows(const FirstPage& page) const override;
  // The picture and text behind an empty list.
  std::shared_ptr<kit::View> makeEmptyView() override;

 private:
  // Connects to the PC (once its record is known), both client callbacks installed first;
  // `listsIn` is called when both lists have come.
  void connect(std::function<void()> listsIn);
  // Invalidates the timer and performs the user's stop of the poll, once.
  void stopRequests();
  // Whether a held list offers the file at `url`.
  bool offers(const std::string& url) const;

  std::shared_ptr<FlyUDPData> udpData_;
  std::optional<std::string> currentServerAddress_;
  std::shared_ptr<DeFlyScreenData> addedFlyscreenData_;
  std::shared_ptr<DeFlyScreenData> codedFlyScreenData_;
  std::vector<std::shared_ptr<FlayScreenModel>> dataSources_;
  int16_t requestType_ = int16_t(kAddedType);
  std::shared_ptr<kit::Timer> requestTimer_;
  std::weak_ptr<PXMVideoPlayViewController> videoPlayer_;
  std::optional<std::string> currentPlayUrlString_;
  kit::ImageView* emptyImageView_ = nullptr;
  kit::Label* emptyLabel_ = nullptr;
  // The first load's end, until both lists have come.
  std::function<void()> listsIn_;
  bool stopped_ = false;
};
