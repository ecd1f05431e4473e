/*
 * Lets the user change the nickname and the avatar, and shows the bound phone number. The form is
 * built in loadView and filled from the shared account in setupUnit. A nickname is cleaned while
 * it is typed, sent on save, and written to the local account only after the server accepts it. A
 * picked picture is shrunk and written to a file on a background queue, uploaded, and then moved
 * to the place of the local avatar copy. A renewed login then posts a notification that makes the
 * page reload its avatar. Replies hold the page weakly, as it can close before they arrive.
 */
#include "account/PXMUserSettingController.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/RQPathTool.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/feedback/LoadingClass.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/ConFunc.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/Text.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/services/PhotoPicker.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/KeyboardManager.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"

namespace {

constexpr double kSettingFormTop = 64;
constexpr double kSettingAvatarRowHeight = 90;
constexpr double kSettingRowHeight = 50;
constexpr double kSettingSideMargin = 15;
constexpr double kSettingAvatarButtonSide = 64;
constexpr double kSettingTitleWidth = 80;
const kit::Color kSettingSaveOrange = kit::Color::rgb(254, 126, 0);
const kit::Color kSettingTitleGrey = kit::Color::rgb(83, 83, 83);
const kit::Color kSettingValueGrey = kit::Color::rgb(127, 127, 127);
const kit::Color kSettingLineGrey = kit::Color::rgb(221, 221, 221);
const kit::Color kSettingFormBackground = kit::Color::rgb(239, 239, 239);

std::string fileURLSetting(const std::string& path) {
  return "file://" + path;
}

// A copy of `image` that only the caller's thread touches (drawing an image may keep scaled
// copies inside it).
std::shared_ptr<kit::Image> privateCopySetting(const kit::Image& image) {
  // The same size and scale are used, so the copy has as many pixels as the original.
  auto context = kit::GraphicsContext::bitmap(image.size(), image.scale());
  context->drawImage(image, {0, 0, image.size().width, image.size().height});
  return context->makeImage();
}

}  // namespace

std::shared_ptr<PXMUserSettingController> PXMUserSettingController::userCenterVC() {
  return std::make_shared<PXMUserSettingController>();
}

PXMUserSettingController::PXMUserSettingController() = default;

// The observer and the avatar load are both registered outside this object, so they have to be
// withdrawn here. A zero avatarLoad_ means that no load is running.
PXMUserSettingController::~PXMUserSettingController() {
  if (userObservation_) kit::NotificationCenter::defaultCenter().removeObserver(userObservation_);
  if (avatarLoad_) kit::RemoteImageLoader::shared().cancel(avatarLoad_);
}

// Three white rows on the grey page, the avatar (tap to change), the
// nickname field and the bound phone, each with its title on the left.
void PXMUserSettingController::loadView() {
  auto root = std::make_shared<kit::View>(kit::Screen::main().bounds());
  root->setBackgroundColor(kSettingFormBackground);
  setView(root);
  const double width = root->bounds().size.width;
  // The top of the next row, which addRow moves down by reference after each call. Starting at 76,
  // the avatar row covers 76 to 166, the nickname 166 to 216 and the phone 216 to 266, so the
  // order of the calls is the order on the page.
  double y = kSettingFormTop + 12;
  auto addRow = [&](const char* title, double height) {
    auto row = std::make_shared<kit::View>(kit::Rect{0, y, width, height});
    row->setBackgroundColor(kit::Color::whiteColor());
    auto label =
        std::make_shared<kit::Label>(kit::Rect{kSettingSideMargin, 0, kSettingTitleWidth, height});
    label->setText(title);
    label->setTextColor(kSettingTitleGrey);
    label->setFont(kit::Font::systemFont(15));
    row->addSubview(label);
    // A hairline inside the row's bottom edge, indented on the left to line up with the title.
    auto line = std::make_shared<kit::View>(
        kit::Rect{kSettingSideMargin, height - 0.5, width - kSettingSideMargin, 0.5});
    line->setBackgroundColor(kSettingLineGrey);
    row->addSubview(line);
    root->addSubview(row);
    rowViews_.push_back(row);
    y += height;
    return row;
  };
  auto avatarRow = addRow(kAvatarRowTitle, kSettingAvatarRowHeight);
  headImage_ = kit::Button::create();
  // Right-aligned with the side margin and centred in the row: the top is (90 - 64) / 2 = 13, and
  // on a page 375 wide the left edge is at 296.
  headImage_->setFrame({width - kSettingSideMargin - kSettingAvatarButtonSide,
                        (kSettingAvatarRowHeight - kSettingAvatarButtonSide) / 2,
                        kSettingAvatarButtonSide, kSettingAvatarButtonSide});
  // A radius of half the side makes the square a circle, but the picture is cut to it only because
  // masksToBounds is set as well.
  headImage_->layer().cornerRadius = kSettingAvatarButtonSide / 2;
  headImage_->layer().masksToBounds = true;
  headImage_->setAdjustsImageWhenHighlighted(false);
  avatarRow->addSubview(headImage_);

  auto nicknameRow = addRow(kNicknameRowTitle, kSettingRowHeight);
  // Fills the row from the end of the title to the right margin: on a page 375 wide it starts at
  // 95 and is 265 wide, so it ends at 360.
  nickNameTextField_ = std::make_shared<kit::TextField>(
      kit::Rect{kSettingSideMargin + kSettingTitleWidth, 0,
                width - 2 * kSettingSideMargin - kSettingTitleWidth, kSettingRowHeight});
  nickNameTextField_->setTextAlignment(kit::TextAlignment::Right);
  nickNameTextField_->setFont(kit::Font::systemFont(15));
  nickNameTextField_->setTextColor(kSettingTitleGrey);
  nickNameTextField_->setReturnKeyType(kit::ReturnKeyType::Done);
  nicknameRow->addSubview(nickNameTextField_);

  auto phoneRow = addRow(kPhoneRowTitle, kSettingRowHeight);
  phoneNumLabel_ = std::make_shared<kit::Label>(
      kit::Rect{kSettingSideMargin + kSettingTitleWidth, 0,
                width - 2 * kSettingSideMargin - kSettingTitleWidth, kSettingRowHeight});
  phoneNumLabel_->setTextAlignment(kit::TextAlignment::Right);
  phoneNumLabel_->setFont(kit::Font::systemFont(15));
  phoneNumLabel_->setTextColor(kSettingValueGrey);
  phoneRow->addSubview(phoneNumLabel_);

  // The avatar's tap, the nickname's edits and its return key.
  headImage_->addTarget(this, &PXMUserSettingController::clickUpImageButton,
                        kit::ControlEvent::TouchUpInside);
  nickNameTextField_->addTarget(this, &PXMUserSettingController::nickNameTextFieldChange,
                                kit::ControlEvent::EditingChanged);
  nickNameTextField_->setDelegate(kit::Weak<kit::TextFieldDelegate>(this));
}

// Creates the save button on the first call and returns the same one afterwards. The pointer is
// not owning; rightItem_ keeps the button alive.
kit::Button* PXMUserSettingController::rightItem() {
  if (!rightItem_) {
    rightItem_ = kit::Button::create();
    rightItem_->setFrame({0, 0, 60, 40});
    rightItem_->setTitle(std::string(kSaveTitle), kit::ControlState::Normal);
    rightItem_->setTitleColor(kSettingSaveOrange, kit::ControlState::Normal);
    rightItem_->titleLabel()->setFont(kit::Font::systemFont(15));
    // In a button 60 wide, an inset of 30 on the left pushes the title into the right half, nearer
    // the edge of the bar.
    rightItem_->setTitleEdgeInsets({0, 30, 0, 0});
    rightItem_->addTarget(this, &PXMUserSettingController::clickSaveBtn,
                          kit::ControlEvent::TouchUpInside);
  }
  return rightItem_.get();
}

void PXMUserSettingController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  kit::KeyboardManager::sharedManager().setEnabled(true);
  // Called for its effect: the next line reads rightItem_ directly, and it is null until this has
  // run.
  rightItem();
  navigationItem().setRightBarButtonItem(kit::BarButtonItem::withCustomView(rightItem_));
  setupUnit();
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));
  kit::Weak<PXMUserSettingController> weak(this);
  // finishUpload posts this notification after a successful upload and login renewal. The block
  // holds the page weakly, and the destructor removes the observer.
  userObservation_ = kit::NotificationCenter::defaultCenter().addObserver(
      this, kPXMUserHeadImageResetNotifaction, nullptr, [weak](const kit::Notification&) {
        if (auto* self = weak.get()) self->reSetupHeadImage();
      });
}

void PXMUserSettingController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    bar.setBackgroundImage(kit::Image::named("white_nav_color"), kit::BarMetrics::Default);
    bar.setTitleTextAttributes({kit::Font::systemFont(17), kit::Color::rgb(84, 84, 84)});
  }
  // First attempt to take the focus; viewDidAppear tries again if the field did not get it.
  nickNameTextField_->becomeFirstResponder();
}

void PXMUserSettingController::viewDidAppear(bool animated) {
  PXMBaseViewController::viewDidAppear(animated);
  // Before appearing the field may not be in the window yet.
  if (!nickNameTextField_->isFirstResponder()) nickNameTextField_->becomeFirstResponder();
  if (kit::NavigationController* nav = navigationController())
    UINavigationBar_Extension::setEt_bootomLineColor(nav->navigationBar(),
                                                     kit::Color::rgb(208, 208, 208));
}

void PXMUserSettingController::viewWillDisappear(bool animated) {
  PXMBaseViewController::viewWillDisappear(animated);
  if (kit::NavigationController* nav = navigationController())
    UINavigationBar_Extension::setEt_statusBarAndNavBarImage(nav->navigationBar(), nullptr);
}

void PXMUserSettingController::setupUnit() {
  navigationItem().setTitle(kTitle);
  nickNameTextField_->setPlaceholder(kNotSetText);
  auto account = PXMUserAccountViewModel::shareUserAccount().account();
  // A missing and an empty nickname are treated alike: the field is left alone, so the placeholder
  // can show.
  if (account && account->nick_name() && !account->nick_name()->empty())
    nickNameTextField_->setText(*account->nick_name());
  // Set first as the default; it stays when there is no account or no phone number.
  phoneNumLabel_->setText(kNotSetText);
  if (account && account->phone()) {
    char text[128];
    std::snprintf(text, sizeof text, kPhoneFormat,
                  ConFunc::getTheHiddenMobile(*account->phone()).c_str());
    phoneNumLabel_->setText(text);
  }
  reSetupHeadImage();
}

// Picks the avatar from the nearest source: the local copy, then the loader's memory, then the
// network. Without an account or an avatar address it shows the placeholder, even if a local copy
// exists. It can be called again at any time, as setupUnit, the notification and failed uploads
// do.
void PXMUserSettingController::reSetupHeadImage() {
  // An older load that finished late would otherwise replace the picture chosen below.
  if (avatarLoad_) {
    kit::RemoteImageLoader::shared().cancel(avatarLoad_);
    avatarLoad_ = 0;
  }
  auto account = PXMUserAccountViewModel::shareUserAccount().account();
  if (!account || !account->avatar()) {
    headImage_->setBackgroundImage(kit::Image::named(kPlaceholderImageName),
                                   kit::ControlState::Normal);
    return;
  }
  // Decoded at the size the button shows it, the user's own copy as the address's picture.
  const kit::ImageTargetSize target = kit::imageTargetSize(*headImage_);
  // The local copy wins over the address in the account, so a picture that finishUpload has just
  // moved there appears without a download.
  if (auto copy = RQPathTool::headImage(target.pixels, target.mode)) {
    headImage_->setBackgroundImage(nullptr, kit::ControlState::Normal);
    headImage_->setBackgroundImage(copy, kit::ControlState::Normal);
    return;
  }
  auto& loader = kit::RemoteImageLoader::shared();
  if (auto cached = loader.imageFromMemory(*account->avatar(), target)) {
    headImage_->setBackgroundImage(cached, kit::ControlState::Normal);
    return;
  }
  // Stays visible while the picture loads, and also if the load brings no image.
  headImage_->setBackgroundImage(kit::Image::named(kPlaceholderImageName),
                                 kit::ControlState::Normal);
  kit::Weak<PXMUserSettingController> weak(this);
  auto shown = [weak](std::shared_ptr<const kit::Image> image, std::optional<kit::Error>,
                      kit::ImageCacheType, const std::string&) {
    auto* self = weak.get();
    if (!self) return;
    // The load is over, so the handle is cleared; otherwise the next reload or the destructor
    // would cancel a load that has already ended.
    self->avatarLoad_ = 0;
    if (image) self->headImage_->setBackgroundImage(image, kit::ControlState::Normal);
  };
  avatarLoad_ =
      loader.loadImage(*account->avatar(), kit::ImageLoadOption::None, target, std::move(shown));
}

// ---- Nickname ----

void PXMUserSettingController::nickNameTextFieldChange(kit::TextField* field) {
  if (!field) return;
  const std::string text = field->text();
  // Emoji are taken out and the rest of the text is kept.
  if (kit::containsEmoji(text)) {
    field->setText(kit::removeEmoji(text));
    LoadingClass::shared().showContent(kEmojiText, 1);
    return;
  }
  // With the Chinese keyboard, marked text is still being composed from typed letters. Cutting it
  // now would break the composition, so the length check waits for an edit without marked text.
  if (field->textInputMode().primaryLanguage == "zh-Hans" && field->markedTextRange()) return;
  // The limit counts bytes, so a Chinese character, three bytes in UTF-8, weighs as much as three
  // Latin letters. The cut counts UTF-16 units instead, so kMaxNicknameBytes and kNicknameCut are
  // in different units and must be changed with that in mind.
  if (text.size() > kMaxNicknameBytes) {
    LoadingClass::shared().showContent(kTooLongText, 1);
    field->setText(kit::utf16Prefix(text, kNicknameCut));
  }
}

void PXMUserSettingController::clickSaveBtn(kit::Button*) {
  const std::string name = nickNameTextField_->text();
  // The limit itself is refused: a name needs at least one byte more than kMinNicknameBytes.
  if (name.size() <= kMinNicknameBytes) {
    LoadingClass::shared().showContent(kTooShortText, 1, view().get());
    return;
  }
  kit::Weak<PXMUserSettingController> weak(this);
  // The name is captured by value, so what is stored after the reply is exactly what was sent,
  // even if the field has been edited since.
  PXMDBToNetManager::setupNickName(
      {{"string", name}}, [weak, name](bool success, std::optional<std::string> message) {
        if (!success) {
          LoadingClass::shared().showContent(message.value_or(kNetworkErrorText), 1);
          return;
        }
        // Done without looking at the page, so the local account is updated even if the user has
        // left. A refused name never gets here, and the old one stays.
        if (auto account = PXMUserAccountViewModel::shareUserAccount().account()) {
          account->setNick_name(name);
          account->save();
        }
        LoadingClass::shared().showContent(kNicknameSavedText, 1);
        // Gives the message time to be read. The page is held weakly, because it may close during
        // the delay.
        kit::dispatchAfter(kLeaveDelay, [weak] {
          if (auto* self = weak.get())
            if (kit::NavigationController* nav = self->navigationController())
              nav->popToRootViewController(true);
        });
      });
}

bool PXMUserSettingController::textFieldShouldReturn(kit::TextField* field) {
  if (field != nickNameTextField_.get()) return PXMBaseViewController::textFieldShouldReturn(field);
  // The text is corrected before clickSaveBtn reads the field, so emoji or an overlong name are
  // dealt with first. The keyboard is then closed even when the name was refused.
  nickNameTextFieldChange(field);
  clickSaveBtn(rightItem_.get());
  view()->endEditing(true);
  return true;
}

// ---- Avatar ----

void PXMUserSettingController::clickUpImageButton(kit::Button*) {
  kit::Weak<PXMUserSettingController> weak(this);
  auto picker = kit::PhotoPicker::singlePicker(
      true, [weak](std::shared_ptr<kit::Image> image, std::optional<kit::PickedPhoto>) {
        auto* self = weak.get();
        // Without an image nothing changes and the present avatar stays.
        if (self && image) self->uploadAvatar(std::move(image));
      });
  presentViewController(picker, true);
}

// Stretches the image to exactly width by height, without keeping its proportions, and encodes it
// as JPEG. The context has scale 1, so the sizes are in pixels. An empty result means a size of
// zero or less, or a failed drawing.
std::vector<uint8_t> PXMUserSettingController::imageWithImage(const kit::Image& image, double width,
                                                              double height, double quality) {
  if (width <= 0 || height <= 0) return {};
  auto context = kit::GraphicsContext::bitmap({width, height}, 1, true);
  context->drawImage(image, {0, 0, width, height});
  auto drawn = context->makeImage();
  return drawn ? drawn->jpegData(quality) : std::vector<uint8_t>();
}

// Looks for the first JPEG that fits in kAvatarMaxBytes, lowering the quality before the size.
// Starting at kAvatarSide, it tries 0.9, 0.8, 0.7 and so on; once the quality is used up, the side
// shrinks by 10 and the quality starts again at 0.9. The outputs are optional and tell which side
// and quality gave the returned data.
std::vector<uint8_t> PXMUserSettingController::compressedAvatar(const kit::Image& image,
                                                                int* sideUsed,
                                                                double* qualityUsed) {
  int side = kAvatarSide;
  double q = 0.9;
  std::vector<uint8_t> d;
  double used = q;
  while (true) {
    d = imageWithImage(image, side, side, q);
    // Kept apart from q, which is lowered below before the size is checked and so already belongs
    // to the next attempt.
    used = q;
    // The data just encoded at this quality is dropped and replaced by that of the smaller square.
    if (q <= 0) {
      side -= 10;
      d = imageWithImage(image, side, side, 0.9);
      q = 0.9;
      used = q;
    }
    // Ends the search when no size is left. imageWithImage returns nothing for a side of 0, so the
    // data is empty and uploadAvatar treats it as a failure.
    if (side <= 0) break;
    q -= 0.1;
    // Data of exactly kAvatarMaxBytes is accepted. Dividing both sides by 1024 does not change the
    // result.
    if (double(d.size()) / 1024 > double(kAvatarMaxBytes) / 1024) continue;
    break;
  }
  if (sideUsed) *sideUsed = side;
  if (qualityUsed) *qualityUsed = used;
  return d;
}

// Shows the picked picture at once and uploads a compressed copy in the background. The image must
// not be null; clickUpImageButton checks that. If writing or uploading fails, reSetupHeadImage
// replaces the preview.
void PXMUserSettingController::uploadAvatar(std::shared_ptr<kit::Image> image) {
  headImage_->setBackgroundImage(image, kit::ControlState::Normal);
  uploading_ = true;
  // Made before the switch to the background queue, because the button goes on drawing the
  // original on this thread.
  auto copy = privateCopySetting(*image);
  const std::string uploadPath = RQPathTool::dataBasePath() + "/" + kUploadFileName;
  kit::Weak<PXMUserSettingController> weak(this);
  // Compression may encode the picture many times, so it runs off the main thread together with
  // the file write. The block takes only values and a weak handle, and does not touch the page.
  kit::dispatchGlobal([copy, uploadPath, weak] {
    auto data = compressedAvatar(*copy);
    const bool written = !data.empty() && kit::FileManager::writeFileAtomically(uploadPath, data);
    // Back to the main queue, since the page and its controls are used from here on.
    kit::dispatchMain([weak, uploadPath, written] {
      auto* self = weak.get();
      if (!written) {
        kit::log(kit::LogLevel::Error, "account settings: the avatar could not be written");
        if (self) {
          self->uploading_ = false;
          self->reSetupHeadImage();
        }
        return;
      }
      // Started even if the page has closed in the meantime, because the upload needs only the
      // file.
      PXMDBToNetManager::uploadHeadImageUrl(
          fileURLSetting(uploadPath),
          [weak, uploadPath](bool success, std::optional<std::string> message) {
            // The page is looked up again, as it may have closed during the upload. If it has, a
            // failed upload still deletes its file, so nothing is left behind.
            if (auto* screen = weak.get())
              screen->finishUpload(uploadPath, success, std::move(message));
            else if (!success)
              kit::FileManager::removeItem(uploadPath);
            else
              kit::FileManager::moveItem(uploadPath, RQPathTool::headImagePath());
          });
    });
  });
}

void PXMUserSettingController::finishUpload(const std::string& uploadPath, bool success,
                                            std::optional<std::string> message) {
  uploading_ = false;
  if (!success) {
    kit::FileManager::removeItem(uploadPath);
    LoadingClass::shared().showContent(message.value_or(kNetworkErrorText), 1);
    // The local copy has not been touched yet, so this brings back the avatar shown before the
    // pick.
    reSetupHeadImage();
    return;
  }
  const std::string headPath = RQPathTool::headImagePath();
  // The older copy is removed first, so that the move finds its destination free.
  if (kit::FileManager::fileExists(headPath)) kit::FileManager::removeItem(headPath);
  kit::FileManager::moveItem(uploadPath, headPath);
  // The file has to be in place before this, because the notification makes the page read it
  // through reSetupHeadImage. If the login is not renewed, there is no message and no reload, and
  // the button keeps the picked picture. The block captures nothing, so it works the same after
  // the page has closed.
  PXMDBToNetManager::autoLogin([](bool renewed) {
    if (!renewed) return;
    LoadingClass::shared().showContent(kAvatarSavedText, 1);
    kit::NotificationCenter::defaultCenter().post(kPXMUserHeadImageResetNotifaction);
  });
}
