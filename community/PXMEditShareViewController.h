#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/base/PXMBaseViewController.h"
#include "kit/core/Geometry.h"
#include "kit/services/PhotoPicker.h"
#include "kit/ui/TableView.h"

class PXMBaseNavigationController;
class PXMDeleteImgView;
class PXMEditShareModel;
class PXMPermission;
class PXMScreenRegistry;
class PXMShareListModel;
class PXMSharePhotoList;
class PXMTextViewCell;

namespace kit {
class BarButtonItem;
class Image;
}  // namespace kit

// The post editor: a new post ("我要分享", sent with "提交" to "share/add") or an edit of one of
// the user's posts ("编辑分享", loaded from "share/edit", sent with "修改" to "share/update").
// Title, introduction with up to three photos, cloud-drive link and password are edited in one
// model by the rows; the commit validates (title 5, introduction 10, link 10 UTF-16 units at
// least, in that order), sends the texts with the picked photos as JPEG files and, on success,
// posts "PXMShareSuccessOrEditShareNotifacation", empties the photo folder and pops. A ban
// answer shows the posting-ban alert, whose "是" pops.
//
// Picked photos are shrunk on a worker as soon as they are picked: the full-screen image at
// most 720 pixels wide, encoded at quality 0.9 and lower (down to 0.1, then the image 0.8 times
// smaller from 0.9 again) until it is at most 100 KB, written as "<MD5 of the asset URL>.jpg"
// into the folder "shareImage" of the data folder, which a new editor empties. The commit
// button stays disabled while a picked photo has no file yet, so every photo in the strip is
// sent. While the editor is shown its navigation container refuses pops (a swipe does
// nothing); the back button leaves at once when nothing was entered and asks "退出此次编辑"
// otherwise. Main thread only, but for the photo work.
class PXMEditShareViewController : public PXMBaseViewController,
                                   public kit::TableViewDataSource,
                                   public kit::TableViewDelegate {
 public:
  static constexpr const char* kNewTitle = "我要分享";
  static constexpr const char* kEditTitle = "编辑分享";
  static constexpr const char* kCommitTitle = "提交";
  static constexpr const char* kUpdateTitle = "修改";
  static constexpr const char* kPageName = "我要分享";
  static constexpr const char* kPlaceholders[4] = {
      "标题（必填）", "请粘贴网盘地址（必填）", "请粘贴网盘密码", "这么牛X的帖子怎么不写点介绍？"};
  static constexpr const char* kTitleTooShortText = "分享标题不能少于5个字符";
  static constexpr const char* kContentTooShortText = "帖子介绍不能少于10个字符";
  static constexpr const char* kLinkTooShortText = "网盘地址不能少于10个字符";
  static constexpr const char* kAddFailedText = "提交失败";
  static constexpr const char* kUpdateFailedText = "更新失败";
  static constexpr const char* kAddedText = "提交成功";
  static constexpr const char* kUpdatedText = "更新成功";
  static constexpr const char* kQuitText = "退出此次编辑";
  static constexpr const char* kQuitCancelTitle = "取消";
  static constexpr const char* kQuitTitle = "退出";
  static constexpr const char* kBanFormat =
      "经过用户举报核实,您的发贴涉及严重违规\n系统已自动封停发帖权限%@天\n%@";
  static constexpr const char* kBanConfirmTitle = "是";
  static constexpr const char* kShareSuccessNotification = "PXMShareSuccessOrEditShareNotifacation";
  static constexpr const char* kShareImageFolder = "shareImage";
  static constexpr const char* kTextFieldIdentifier = "textField_id";
  static constexpr const char* kTextViewIdentifier = "textView_id";
  static constexpr const char* kRemindIdentifier = "remindCell_id";
  static constexpr int kShareCateId = 5;
  static constexpr size_t kMinTitle = 5;
  static constexpr size_t kMinContent = 10;
  static constexpr size_t kMinLink = 10;
  // Photo files: at most this wide (pixels) and this large (KB of 1024 bytes).
  static constexpr double kMaxPhotoWidth = 720;
  static constexpr int kMaxPhotoKB = 100;
  static constexpr double kFirstQuality = 0.9;
  static constexpr double kQualityStep = 0.05;
  static constexpr double kLowestQuality = 0.1;
  static constexpr double kShrinkFactor = 0.8;

  // Registers the editor. Arguments: `id` (a post id: edit that post, with `cate_id`, default
  // 5, and `page`), and for a look without tapping through the picker `photos` (pick the first
  // n photos of the camera roll) and `preview` (open the photo preview on that index once the
  // strip shows it).
  static void registerScreens(PXMScreenRegistry& registry);

  PXMEditShareViewController();
  ~PXMEditShareViewController() override;

  // Before the screen is shown: the post to edit (none: a new post).
  void setShareListModel(std::shared_ptr<PXMShareListModel> model);
  const std::shared_ptr<PXMShareListModel>& shareListModel() const { return shareListModel_; }
  bool isEditMode() const { return editMode_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  void initializeEditArray();
  void setNavigationBarItem();
  void setForbiddenPop();
  void configeTableView();
  // Edit mode only: fetches the post (the retry of the no-network view calls it again).
  void loadData() override;
  void clickCommitBtn();
  bool conformConditions();
  void uploadPublicData();
  void uploadUpdateData();
  // The ids of the existing photos still in the list, joined by ",".
  std::string getImg_ids() const;
  void showAlertViewWithPermissModel(const std::shared_ptr<PXMPermission>& model);
  void reigsterShareUpdateNotifacation();
  // Removes the photo folder with everything in it.
  static void clearImageCache();
  void backButtonClick() override;
  void showQuitAlertView();
  void showImagePickerViewController(PXMTextViewCell* row, PXMSharePhotoList& photos);
  void showDeleteViewController(PXMTextViewCell& row, size_t index);

  // The photo work, callable from any thread.
  // The JPEG of `image` drawn at `scaledSize` at scale 1, at most `kb` KB: qualities from 0.9
  // down in steps of 0.05 to 0.1, then the size 0.8 times smaller from 0.9 again.
  static std::vector<uint8_t> reviseDataLength(int kb, const kit::Image& image,
                                               kit::Size scaledSize, double* qualityUsed = nullptr,
                                               kit::Size* sizeUsed = nullptr);
  static std::vector<uint8_t> imageWithImage(const kit::Image& image, kit::Size scaledSize,
                                             double quality);
  // The size a photo is drawn at: at most kMaxPhotoWidth wide, the aspect kept.
  static kit::Size targetSize(kit::Size imageSize);
  // Writes the data as `fileName` into the photo folder (made when missing); an existing file
  // of that name is kept. The file's path, or nullopt when it could not be written.
  static std::optional<std::string> writeData(const std::vector<uint8_t>& data,
                                              const std::string& fileName);
  static std::string shareImagePath();
  // "<MD5 of the asset URL>.jpg": one file per photo, whatever its name in the library.
  static std::string fileNameForAsset(const std::string& assetURL);
  // Gets, on the worker that shrank a photo, what hands its file to the editor, and may call it
  // later from any thread: tests hold finished photos there without keeping a worker.
  using CompressionHook = std::function<void(std::function<void()> handOn)>;
  static void setCompressionHookForTesting(CompressionHook hook);

  // kit::TableViewDataSource / Delegate
  int numberOfSections(kit::TableView*) override { return 3; }
  int numberOfRows(kit::TableView*, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView*,
                                                 kit::IndexPath indexPath) override;
  double heightForRow(kit::TableView*, kit::IndexPath indexPath) override;
  double heightForHeader(kit::TableView*, int section) override;
  double heightForFooter(kit::TableView*, int section) override;

  const std::shared_ptr<PXMEditShareModel>& editModel() const;
  const std::vector<std::shared_ptr<PXMEditShareModel>>& editModelArray();
  // The photo list (existing and picked photos, in the strip's order).
  const std::shared_ptr<PXMSharePhotoList>& photos() const { return photos_; }
  // The files of the picked photos, in the list's order (file URLs): what a send uploads.
  std::vector<std::string> imgURLs() const;
  // Whether a picked photo is still being shrunk.
  bool isCompressing() const { return !pending_.empty(); }
  kit::TableView* tableView();
  kit::BarButtonItem* commitItem() const { return commitItem_.get(); }
  PXMTextViewCell* introductionRow() const { return introRow_.get(); }

 protected:
  void setPopLock(bool locked);

 private:
  // Starts the files of the picked photos that have none and forgets those of photos that
  // left the list.
  void getUrlsWithAssets();
  void photoFileDidFinish(const std::string& assetURL, uint64_t generation,
                          std::optional<std::string> path);
  void updateCommitButton();
  void leave();
  void handleSendReply(const std::shared_ptr<const nlohmann::json>& content, bool failed);
  void applyDemoArguments();

  std::shared_ptr<PXMShareListModel> shareListModel_;
  bool editMode_ = false;
  std::vector<std::shared_ptr<PXMEditShareModel>> editModelArray_;
  std::shared_ptr<PXMSharePhotoList> photos_;
  // Asset URL → its photo file; the assets being shrunk.
  std::map<std::string, std::string> files_;
  std::set<std::string> pending_;
  uint64_t generation_ = 0;
  bool sending_ = false;
  bool banned_ = false;
  std::shared_ptr<kit::TableView> tableView_;
  std::shared_ptr<kit::BarButtonItem> commitItem_;
  kit::Weak<PXMTextViewCell> introRow_;
  // Weak: the container holds the editor while it is on its stack.
  std::weak_ptr<PXMBaseNavigationController> navContainer_;
  std::weak_ptr<PXMDeleteImgView> preview_;
  // Demo arguments of the registry.
  size_t demoPhotos_ = 0;
  std::optional<size_t> demoPreview_;
};
