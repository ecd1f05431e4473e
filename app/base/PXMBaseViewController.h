#pragma once

#include <memory>

#include "app/base/PXMBaseControllerProtocol.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"

namespace kit {
class Button;
class GestureRecognizer;
class Image;
}  // namespace kit
class PXMFailureBarVeil;

// The base of every pushed or presented screen: grey background, a translucent bar with a grey
// title and a "back" button, the back behaviour (dismiss a presented stack, else pop), portrait
// only, and the flags screens set while loading and after commenting. Screens with a comment
// bar answer the protocol's hooks; keyboard avoidance is switched on for every other screen and
// a comment screen only exempts its own class.
//
// The comment bar: a white 50-point bar with a field and "发送" that waits below the screen,
// rides up on the keyboard while the screen says the user is writing a comment (dimming the
// rest), limits the text to 200 UTF-16 units and posts it through the API facade. A user who
// is not logged in gets the login screen instead. One send at a time per bar; the text is
// cleared only when the comment was taken.
//
// A page whose bar items are white (it asks for a light status bar: the items stand over its
// picture) puts a dark veil under its bar while it shows a failure in place of its content
// (PXMFailureBarVeil), so that the status bar, the back arrow and the title read.
class PXMBaseViewController : public kit::ViewController,
                              public PXMBaseControllerProtocol,
                              public kit::TextFieldDelegate {
 public:
  static constexpr const char* kBackImageName = "back";
  static constexpr const char* kBarImageName = "translucent";
  static constexpr const char* kSendTitle = "发送";
  static constexpr const char* kTooLongText = "输入文字过长";
  static constexpr const char* kSentText = "发表成功";
  static constexpr const char* kNoTargetText = "网络错误";
  static constexpr size_t kMaxCommentLength = 200;  // UTF-16 units
  static constexpr double kBarHeight = 50;

  PXMBaseViewController() = default;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // Ends editing, then dismisses the presented stack when the screen was presented (or lies in
  // a presented stack) or `isDismiss` is set; otherwise pops.
  void backButtonClick() override;

  // True after a comment was sent (reset only when the view loads).
  bool isUpdateComment() const { return updateComment_; }
  void setUpdateComment(bool value) { updateComment_ = value; }
  bool isDismiss() const { return isDismiss_; }
  void setIsDismiss(bool value) { isDismiss_ = value; }
  bool isLoading() const { return loading_; }
  void setLoading(bool value) { loading_ = value; }
  bool canPresent() const { return canPresent_; }
  void setCanPresent(bool value) { canPresent_ = value; }

  unsigned supportedInterfaceOrientations() const override {
    return kit::InterfaceOrientationMask::Portrait;
  }
  kit::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
    return kit::InterfaceOrientation::Portrait;
  }
  bool shouldAutorotate() const override { return false; }

  // The comment bar.
  void setupComment();
  void handleKeyboardWillChangeFrame(const kit::Notification& notification);
  void handleKeyboardWillAppear(const kit::Notification& notification);
  void handleKeyboardWillHide(const kit::Notification& notification);
  void handleTapGesture(kit::GestureRecognizer* recognizer);
  // From the button (its sender) or the return key (none).
  void handleSendButtonClick(kit::Button* sender);
  bool textFieldShouldReturn(kit::TextField* field) override;
  void textFieldDidChange(const kit::Notification& notification);

  // --- The bar of a failed page ---
  // Whether the page shows a failure in place of its content: by default while its no-network
  // view covers it.
  virtual bool showsFailure() const;
  // The picture the bar shows under its veil while the page fails (none: dark grey).
  virtual std::shared_ptr<const kit::Image> failureBarPicture() const { return nullptr; }
  // Lays the veil in the bar while the page, on top of its navigation stack, shows a failure
  // with white bar items, and takes it out otherwise. Runs at every layout of the page's view
  // (the no-network view comes and goes there) and as the page appears; a page whose failure
  // or picture changes otherwise calls it.
  void followFailureInBar();
  // Null until the page first failed.
  PXMFailureBarVeil* failureBarVeil() const { return failureBarVeil_.get(); }

  kit::View* backgroundView() const { return backgroundView_.get(); }
  kit::View* shadowView() const { return shadowView_.get(); }
  kit::TextField* inputTextFiled() const { return inputTextFiled_.get(); }
  kit::Button* sendButton() const { return sendButton_.get(); }

 private:
  void stopObservingComment();

  std::shared_ptr<kit::View> backgroundView_;
  std::shared_ptr<kit::View> shadowView_;
  std::shared_ptr<kit::TextField> inputTextFiled_;
  std::shared_ptr<kit::Button> sendButton_;
  bool sending_ = false;
  std::shared_ptr<PXMFailureBarVeil> failureBarVeil_;

  bool updateComment_ = false;
  bool isDismiss_ = false;
  bool loading_ = false;
  bool canPresent_ = false;
};
