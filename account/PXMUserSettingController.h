#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMBaseViewController.h"
#include "kit/core/NotificationCenter.h"

namespace kit {
class Button;
class Image;
class Label;
class TextField;
class View;
}  // namespace kit

// The account settings "账户信息" of a logged-in user: the avatar, the nickname and the bound
// phone ("138****8000(已绑定)").
//
// Nickname: an emoji typed is removed ("请您不要输入表情符号"); a name past 30 UTF-8 bytes is cut
// to its first 10 characters ("您的名字太长，请在10个字以内"), never inside a surrogate pair and,
// with zh-Hans input, not while pinyin is being composed. "保存" (or Return) refuses 3 bytes or
// fewer ("昵称过短", in the page) and otherwise sends the name; on success the account keeps it,
// "修改昵称成功" shows and the stack returns to its root 1.5 s later.
//
// Avatar: the photo picker's square crop is compressed (500 × 500 points at scale 1 and JPEG
// quality 0.9, then lower qualities and smaller sides, until at most 20 KB) on a worker into a
// temporary file that is uploaded as the part "avatar". Only after the server took it does the
// file become the user's copy "head.jpg"; the login is then renewed, "上传头像成功" shows and
// "PXMUserHeadImageResetNotifaction" is posted. A refused upload shows the facade's message and
// puts the earlier picture back; "head.jpg" stays as it was. Main thread only.
class PXMUserSettingController : public PXMBaseViewController {
 public:
  static constexpr const char* kTitle = "账户信息";
  static constexpr const char* kPageName = "账号设置";
  static constexpr const char* kNotSetText = "未设置";
  static constexpr const char* kPhoneFormat = "%s(已绑定)";
  static constexpr const char* kSaveTitle = "保存";
  static constexpr const char* kEmojiText = "请您不要输入表情符号";
  static constexpr const char* kTooLongText = "您的名字太长，请在10个字以内";
  static constexpr const char* kTooShortText = "昵称过短";
  static constexpr const char* kNicknameSavedText = "修改昵称成功";
  static constexpr const char* kAvatarSavedText = "上传头像成功";
  static constexpr const char* kNetworkErrorText = "网络错误";
  static constexpr const char* kAvatarRowTitle = "头像";
  static constexpr const char* kNicknameRowTitle = "昵称";
  static constexpr const char* kPhoneRowTitle = "手机号";
  static constexpr const char* kPlaceholderImageName = "about_portrait";
  static constexpr const char* kUploadFileName = "head.upload.jpg";
  static constexpr size_t kMaxNicknameBytes = 30;
  static constexpr size_t kNicknameCut = 10;
  static constexpr size_t kMinNicknameBytes = 3;
  static constexpr double kLeaveDelay = 1.5;
  static constexpr int kAvatarSide = 500;
  static constexpr size_t kAvatarMaxBytes = 20 * 1024;

  // A new account-settings page.
  static std::shared_ptr<PXMUserSettingController> userCenterVC();

  PXMUserSettingController();
  ~PXMUserSettingController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void setupUnit();
  void reSetupHeadImage();
  void clickUpImageButton(kit::Button* sender);
  void nickNameTextFieldChange(kit::TextField* field);
  void clickSaveBtn(kit::Button* sender);
  // Return: the typing check, then the save, then editing ends.
  bool textFieldShouldReturn(kit::TextField* field) override;

  // The image stretched to `size` points at scale 1 and encoded as JPEG at `quality`.
  static std::vector<uint8_t> imageWithImage(const kit::Image& image, double width, double height,
                                             double quality);
  // The avatar's encoding: side 500 and quality 0.9 first; each failing try lowers the quality
  // by 0.1 (in double arithmetic, so the tenth try is just above 0) and below that the side by
  // 10 at quality 0.9 again, until an encoding of at most 20 KB. `sideUsed` and `qualityUsed`
  // get the side and quality of the encoding returned.
  static std::vector<uint8_t> compressedAvatar(const kit::Image& image, int* sideUsed = nullptr,
                                               double* qualityUsed = nullptr);
  // Takes `image` (the picker's square) as the new avatar: shown at once, compressed on a
  // worker, uploaded; see above.
  void uploadAvatar(std::shared_ptr<kit::Image> image);

  // --- The views loadView builds ---
  kit::TextField* nickNameTextField() const { return nickNameTextField_.get(); }
  kit::Label* phoneNumLabel() const { return phoneNumLabel_.get(); }
  kit::Button* headImage() const { return headImage_.get(); }
  kit::Button* rightItem();
  // Whether an avatar upload is on its way (tests wait for it).
  bool isUploading() const { return uploading_; }

 private:
  void finishUpload(const std::string& uploadPath, bool success,
                    std::optional<std::string> message);

  std::shared_ptr<kit::TextField> nickNameTextField_;
  std::shared_ptr<kit::Label> phoneNumLabel_;
  std::shared_ptr<kit::Button> headImage_;
  std::shared_ptr<kit::Button> rightItem_;
  std::vector<std::shared_ptr<kit::View>> rowViews_;
  kit::NotificationCenter::Id userObservation_ = 0;
  uint64_t avatarLoad_ = 0;
  bool uploading_ = false;
};
