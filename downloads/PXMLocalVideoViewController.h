#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMBaseViewController.h"
#include "kit/ui/ScrollView.h"

namespace kit {
class Button;
class TableView;
}  // namespace kit

class BDWLandScapeView;
class PXMLocalVideoModel;
class PXMScreenRegistry;

// "本地视频": the videos on the phone in two pages of a horizontal pager, "文件夹" (the video
// files of the documents folder) and "相册" (the videos of the photo library), switched by a
// tab strip. Each page is a list page of its own (VideoList) shown inside the pager. A tap
// plays the tapped video and every one after it in its page, after the headset check. On the
// folder page the user marks files in edit mode and deletes them at once, thumbnails included.
// Both lists are gathered together on every load and refresh, under the screen's shade; an
// unreadable photo library is reported in an alert and leaves the album list as it was, while
// any answer without an error replaces it (also an empty one). Each list shows its empty
// picture only while it has no rows. Main thread only.
class PXMLocalVideoViewController : public PXMBaseViewController, public kit::ScrollViewDelegate {
 public:
  using Videos = std::vector<std::shared_ptr<PXMLocalVideoModel>>;
  // One page of the pager: the list of one source.
  class VideoList;

  static constexpr const char* kTitle = "本地视频";
  static constexpr const char* kFolderTitle = "文件夹";
  static constexpr const char* kAlbumTitle = "相册";
  static constexpr const char* kReuseID = "LocalCellReuseID";
  static constexpr double kRowHeight = 87;
  static constexpr const char* kFolderEmptyImage = "native_pic_norecord";
  static constexpr const char* kFolderEmptyText =
      "暂无本地视频\n您可以使用iTunes将视频导入至夸洛VR";
  static constexpr const char* kAlbumEmptyImage = "native_pic_nore";
  static constexpr const char* kAlbumEmptyText = "相册暂无视频\n赶快去拍摄吧";
  static constexpr const char* kAlbumFailedTitle = "读取相册失败";
  static constexpr const char* kAlertButtonTitle = "确定";
  static constexpr const char* kRefreshImage = "mine_btn_refresh";
  static constexpr const char* kEditTitle = "编辑";
  static constexpr const char* kAllSelTitle = "全选";
  static constexpr const char* kDeleteTitle = "删除";
  static constexpr int kAllSelTag = 10;
  static constexpr int kDeleteTag = 20;
  // The tab strip's height and the lists' top inset below the bar, as parts of the width.
  static constexpr double kStripRatio = 0.117333;
  static constexpr double kBarBottom = 64;
  static constexpr double kEdgeGuardWidth = 15;
  static constexpr double kEmptyImageTop = 220;
  static constexpr double kEmptyTextGap = 15;
  static constexpr double kRefreshDuration = 0.5;
  static constexpr double kRefreshAngle = 3.1315926535897933;  // just short of a half turn
  // Play model of local files: flat.
  static constexpr int kPlayModel = 4;

  // A new screen.
  static std::shared_ptr<PXMLocalVideoViewController> localVideoVideoVC();
  // Registers the factory under the screen's class name (the tab roots' menu opens it).
  static void registerScreens(PXMScreenRegistry& registry);

  PXMLocalVideoViewController();
  ~PXMLocalVideoViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // Shows the loading shade and loads both lists together; once both answered the shade goes
  // and the bar items are set.
  void loadData() override;
  // In edit mode leaves edit mode (marks cleared) instead of the screen.
  void backButtonClick() override;

  // Bar-button actions.
  void handleRefreshButtonClick(kit::Button* sender);
  void clickEditBtn(kit::Button* sender);
  // Select-all (tag 10) or delete (tag 20); nothing on the album page.
  void clickStateBtn(kit::Button* sender);
  // The bar items for the page, the lists and the mode.
  void configNavRight();

  // Parts and state.
  BDWLandScapeView* landScapeView() const { return landScapeView_.get(); }
  kit::ScrollView* scrollView() const { return scrollView_.get(); }
  // The folder's and the album's lists and videos.
  kit::TableView* tableView() const;
  kit::TableView* libraryTableView() const;
  const Videos& dataSources() const;
  const Videos& librarySources() const;
  bool isEditState() const { return editState_; }
  // From loadData until both sources of the latest load have answered.
  bool isLoadingData() const;
  // The bar buttons, each made on first use.
  kit::Button* refreshItem();
  kit::Button* editItem();
  kit::Button* allSelItem();
  kit::Button* deleteItem();

  // The pager: the page it stops on selects its tab.
  void scrollViewDidEndDecelerating(kit::ScrollView* scrollView) override;
  void scrollViewDidEndScrollingAnimation(kit::ScrollView* scrollView) override;

 private:
  // A list has decided its load: the last one ends the shade.
  void listLoaded();
  // Index of the page shown (0 folder, 1 album).
  int currentPage() const;
  void pageDidStop();
  void updateDeleteItem();
  void showAlbumError(const std::string& message);
  // The tapped entry and those after it, played after the headset check.
  void playFrom(const Videos& list, size_t index);
  void presentPlayer(const std::vector<std::string>& names, const std::vector<std::string>& urls);
  std::shared_ptr<kit::Button> textButton(const char* title, const kit::Color& normal);

  std::shared_ptr<BDWLandScapeView> landScapeView_;
  std::shared_ptr<kit::ScrollView> scrollView_;
  std::shared_ptr<VideoList> folderList_;
  std::shared_ptr<VideoList> albumList_;
  std::shared_ptr<kit::View> edgeGuard_;
  bool editState_ = false;
  std::shared_ptr<kit::Button> refreshItem_;
  std::shared_ptr<kit::Button> editItem_;
  std::shared_ptr<kit::Button> allSelItem_;
  std::shared_ptr<kit::Button> deleteItem_;
};
