/*
 * Runs the login form from building its views to leaving the screen. An edit in either field
 * decides anew whether the login button is usable; a tap checks the fields again, sends them, and
 * a successful answer schedules finishLogin, which pops or dismisses. loadView has to run before
 * viewDidLoad, which dereferences the fields and constraints set up there. Leaving by the back
 * button or the swipe, and a login finished in dismiss mode, all meet in reportDismiss, whose flag
 * lets the first outcome win.
 */
#include "account/PXMLogAndRegViewController.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

#include "account/PXMAboutUsViewController.h"
#include "account/PXMAccountForm.h"
#include "account/PXMAgreementViewController.h"
#include "account/PXMFindPWDAndBindPhoneController.h"
#include "account/PXMLogAndRegStoryboard.h"
#include "account/PXMRegisterViewController.h"
#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/feedback/LoadingClass.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/CoBaseUtils.h"
#include "kit/core/Dispatch.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Text.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/KeyboardManager.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TextField.h"

namespace {

constexpr double kLoginFirstFieldTop = 104;  // below the bar
constexpr double kLoginButtonTop = 40;
constexpr double kLoginButtonHeight = 44;

}  // namespace

// The unchecked cast holds because instantiateInitialViewController makes exactly this class;
// returning another screen there would make it undefined behaviour.
std::shared_ptr<PXMLogAndRegViewController> PXMLogAndRegViewController::logAndRegVC() {
  return std::static_pointer_cast<PXMLogAndRegViewController>(
      PXMLogAndRegStoryboard::instantiateInitialViewController());
}

void PXMLogAndRegViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMLogAndRegViewController>(
      PXMScreenNames::kLogAndReg,
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        // Both arguments are optional: without the flag the screen keeps its own isDismiss value,
        // and without `done` no callback is set, so reportDismiss has nothing to run.
        auto login = logAndRegVC();
        if (auto dismiss = args.flag(kScreenArgIsDismiss)) login->setIsDismiss(*dismiss);
        if (args.done) login->setDismissCallBackBlock(args.done);
        return login;
      });
  registry.registerScreenClass<PXMRegisterViewController>([] {
    return PXMLogAndRegStoryboard::instantiateViewControllerWithIdentifier(
        PXMLogAndRegStoryboard::kRegisterID);
  });
  registry.registerScreenClass<PXMFindPWDAndBindPhoneController>(
      [] { return PXMFindPWDAndBindPhoneController::forgetPWDAndBindingViewController(); });
  registry.registerScreenClass<PXMAboutUsViewController>(
      [] { return PXMAboutUsViewController::aboutUsViewController(); });
  registry.registerScreenClass<PXMAgreementViewController>(
      [] { return std::make_shared<PXMAgreementViewController>(); });
}

PXMLogAndRegViewController::PXMLogAndRegViewController() = default;
PXMLogAndRegViewController::~PXMLogAndRegViewController() = default;

// The phone and password fields, each with its line below, the login button and, under it on
// the right, "忘记密码", which pushes the password-recovery screen.
void PXMLogAndRegViewController::loadView() {
  auto root = std::make_shared<kit::View>();
  setView(root);
  using namespace PXMAccountForm;
  phoneOrNickNameFiled_ = makeField(kPhonePlaceholder, 0);
  phoneOrNickNameFiled_->setKeyboardType(kit::KeyboardType::NumberPad);
  passWordFiled_ = makeField(kPasswordPlaceholder, 0);
  // Hidden text pairs with an unselected show-password button; clickShowPasBtn flips the two
  // together, so both have to start in matching states.
  passWordFiled_->setSecureTextEntry(true);
  line1_ = makeLine();
  line2_ = makeLine();
  logInButton_ = makeMainButton(kLoginTitle);
  forgetButton_ = kit::Button::create();
  forgetButton_->setTitle(std::string(kForgetTitle), kit::ControlState::Normal);
  forgetButton_->setTitleColor(codeGrey(), kit::ControlState::Normal);
  forgetButton_->titleLabel()->setFont(kit::Font::systemFont(14));
  forgetButton_->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Right);

  // The fields' delegate and editing-changed actions, the buttons' actions.
  phoneOrNickNameFiled_->setDelegate(kit::Weak<kit::TextFieldDelegate>(this));
  passWordFiled_->setDelegate(kit::Weak<kit::TextFieldDelegate>(this));
  phoneOrNickNameFiled_->addTarget(this, &PXMLogAndRegViewController::changePhoneNumber,
                                   kit::ControlEvent::EditingChanged);
  passWordFiled_->addTarget(this, &PXMLogAndRegViewController::changePassword,
                            kit::ControlEvent::EditingChanged);
  logInButton_->addTarget(this, &PXMLogAndRegViewController::loginButtonClick,
                          kit::ControlEvent::TouchUpInside);
  // The button belongs to the screen's own views, so a strong pointer in its action would form a
  // cycle and keep the screen alive. The weak one is tested at each tap.
  kit::Weak<PXMLogAndRegViewController> weak(this);
  forgetButton_->addTarget(
      this,
      [weak](kit::Control*) {
        if (auto* self = weak.get())
          PXMLogAndRegStoryboard::pushScene(*self, PXMLogAndRegStoryboard::kForgetAndBandingID);
      },
      kit::ControlEvent::TouchUpInside);

  // layoutRows receives the addresses of the two line constraint members. Nothing else in this
  // class assigns them, and viewDidLoad uses them without a null check. The returned last line
  // anchors the login button below the form.
  kit::View* lastLine =
      layoutRows(*root,
                 {Row{phoneOrNickNameFiled_, line1_, &line1Constraint_, nullptr, {}},
                  Row{passWordFiled_, line2_, &line2Constraint_, nullptr, {}}},
                 kLoginFirstFieldTop);
  placeBelow(*root, *logInButton_, *lastLine, kLoginButtonTop, kLoginButtonHeight);
  forgetButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(forgetButton_);
  // The right offset is negative because a positive constant would move the edge outwards, past
  // the root view. No left edge or width is fixed, so the button grows leftwards with its title.
  kit::LayoutConstraint::activate({
      forgetButton_->topAnchor().constraintEqualToAnchor(logInButton_->bottomAnchor(), 12),
      forgetButton_->rightAnchor().constraintEqualToAnchor(root->rightAnchor(), -kSideMargin),
      forgetButton_->heightAnchor().constraintEqualToConstant(30),
  });
}

void PXMLogAndRegViewController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  kit::KeyboardManager::sharedManager().setEnabled(true);
  view()->setBackgroundColor(kit::Color::whiteColor());
  setNavTitle();
  using namespace PXMAccountForm;
  phoneOrNickNameFiled_->setLeftView(buttonOfNormalImg(kPhoneIconNormal, kPhoneIconSelected));
  phoneOrNickNameFiled_->setLeftViewMode(kit::TextFieldViewMode::Always);
  passWordFiled_->setLeftView(buttonOfNormalImg(kLockIconNormal, kLockIconSelected));
  passWordFiled_->setLeftViewMode(kit::TextFieldViewMode::Always);
  // Called for its side effect: it creates showPawBtn_, which the next line passes on. In the
  // other order the right view would be set from a null pointer. loadRightView relies on
  // registerBtn in the same way.
  showPawBtn();
  passWordFiled_->setRightView(showPawBtn_);
  passWordFiled_->setRightViewMode(kit::TextFieldViewMode::Always);
  line1Constraint_->setConstant(PXMAccountForm::kHairline);
  line2Constraint_->setConstant(PXMAccountForm::kHairline);
  loadRightView();
  setLineHeight();
  setAutomaticallyAdjustsScrollViewInsets(false);
  // Both fields start empty, so the button starts disabled; judgePasswordAndPhoneNum enables it
  // once the input qualifies.
  setFormButtonEnabled(*logInButton_, false);
  prepareSwipeGesture();
}

void PXMLogAndRegViewController::prepareSwipeGesture() {
  auto swipe = std::make_shared<kit::SwipeGestureRecognizer>();
  swipe->direction = kit::SwipeDown;
  kit::Weak<PXMLogAndRegViewController> weak(this);
  swipe->addTarget(
      [weak](kit::GestureRecognizer& g) {
        // Other gesture states are ignored, so one swipe leaves once. Going through
        // backButtonClick keeps the swipe and the back button alike, including the report to the
        // dismiss callback.
        if (g.state() != kit::kGestureRecognized) return;
        if (auto* self = weak.get()) self->backButtonClick();
      },
      this);
  view()->addGestureRecognizer(swipe);
}

std::shared_ptr<kit::Button> PXMLogAndRegViewController::buttonOfNormalImg(
    const std::string& normalImage, const std::string& selectedImage) {
  return PXMAccountForm::iconButton(normalImage, selectedImage);
}

void PXMLogAndRegViewController::viewDidAppear(bool animated) {
  PXMBaseViewController::viewDidAppear(animated);
  // Runs at each appearance, so the phone field also takes the focus again when the user comes
  // back from the registration or recovery screen.
  phoneOrNickNameFiled_->becomeFirstResponder();
  if (kit::NavigationController* nav = navigationController())
    UINavigationBar_Extension::setEt_bootomLineColor(nav->navigationBar(),
                                                     kit::Color::rgb(208, 208, 208));
}

void PXMLogAndRegViewController::setLineHeight() {
  line1Constraint_->setConstant(PXMAccountForm::kHairline);
  line2Constraint_->setConstant(PXMAccountForm::kHairline);
}

void PXMLogAndRegViewController::setNavTitle() {
  navigationItem().setTitle(kTitle);
}

void PXMLogAndRegViewController::loadRightView() {
  registerBtn();
  navigationItem().setRightBarButtonItem(kit::BarButtonItem::withCustomView(registerBtn_));
}

kit::Button* PXMLogAndRegViewController::registerBtn() {
  // Built once and kept, so its action is added a single time however often the getter is called.
  if (!registerBtn_) {
    registerBtn_ = std::make_shared<kit::Button>(kit::Rect{0, 0, 60, 40});
    registerBtn_->setTitle(std::string(kRegisterTitle), kit::ControlState::Normal);
    registerBtn_->titleLabel()->setFont(kit::Font::systemFont(15));
    registerBtn_->setTitleColor(PXMAccountForm::registerOrange(), kit::ControlState::Normal);
    // The left inset pushes the title to the bar's outer edge: of the 60 points of width, 30
    // remain, about what two full-width characters take at font size 15.
    registerBtn_->setTitleEdgeInsets({0, 30, 0, 0});
    registerBtn_->addTarget(this, &PXMLogAndRegViewController::clickRegisterButton,
                            kit::ControlEvent::TouchUpInside);
  }
  return registerBtn_.get();
}

kit::Button* PXMLogAndRegViewController::showPawBtn() {
  if (!showPawBtn_) {
    showPawBtn_ = PXMAccountForm::showPasswordButton(kShowPasswordSize, kShowPasswordSize);
    showPawBtn_->addTarget(this, &PXMLogAndRegViewController::clickShowPasBtn,
                           kit::ControlEvent::TouchUpInside);
  }
  return showPawBtn_.get();
}

void PXMLogAndRegViewController::backButtonClick() {
  // The keyboard and the loading indicator go first, then false is reported, and only then does
  // the base class leave, so the callback runs before the screen goes. If a login is still under
  // way, its later true is dropped, because reportDismiss has already spent its one call.
  view()->endEditing(true);
  LoadingClass::shared().hideLoading();
  reportDismiss(false);
  PXMBaseViewController::backButtonClick();
}

void PXMLogAndRegViewController::clickRegisterButton(kit::Button*) {
  PXMLogAndRegStoryboard::pushScene(*this, PXMLogAndRegStoryboard::kRegisterID);
}

void PXMLogAndRegViewController::clickShowPasBtn(kit::Button* sender) {
  // Uses the selected state from before the tap, so it must come ahead of the toggle. First tap:
  // selected is false, secure entry becomes false and the password is readable, then selected
  // turns true; the second tap reverses both.
  passWordFiled_->setSecureTextEntry(sender->isSelected());
  sender->setSelected(!sender->isSelected());
}

void PXMLogAndRegViewController::changePhoneNumber(kit::TextField*) {
  judgePasswordAndPhoneNum();
}
void PXMLogAndRegViewController::changePassword(kit::TextField*) {
  judgePasswordAndPhoneNum();
}

void PXMLogAndRegViewController::judgePasswordAndPhoneNum() {
  // Both conditions must hold: a valid phone number with a password of 5 units keeps the button
  // disabled, a sixth unit enables it. Length is counted in UTF-16 units, so a character outside
  // the basic plane, such as most emoji, counts as 2.
  const bool ready = CoBaseUtils::isChinaPhoneNumber(phoneOrNickNameFiled_->text()) &&
                     kit::utf16Length(passWordFiled_->text()) >= kMinPasswordLength;
  PXMAccountForm::setFormButtonEnabled(*logInButton_, ready);
}

void PXMLogAndRegViewController::textFieldDidBeginEditing(kit::TextField* field) {
  // Only the two form fields have this screen as delegate, so a field that is not the phone field
  // is the password field. A third field would need its own case here and in
  // textFieldDidEndEditing.
  PXMAccountForm::fieldDidBeginEditing(*field,
                                       field == phoneOrNickNameFiled_.get() ? *line1_ : *line2_);
}

void PXMLogAndRegViewController::textFieldDidEndEditing(kit::TextField* field) {
  PXMAccountForm::fieldDidEndEditing(*field,
                                     field == phoneOrNickNameFiled_.get() ? *line1_ : *line2_);
}

void PXMLogAndRegViewController::loginButtonClick(kit::Button* sender) {
  // Disabled before anything else so that a second tap cannot send a second request. Each early
  // return below therefore has to enable it again; a new check that forgets this leaves the form
  // stuck.
  sender->setEnabled(false);
  const std::string phone = phoneOrNickNameFiled_->text();
  const std::string password = passWordFiled_->text();
  if (phone.empty() || password.empty()) {
    LoadingClass::shared().showContent(kEmptyFieldsText, 1);
    sender->setEnabled(true);
    return;
  }
  if (!CoBaseUtils::isChinaPhoneNumber(phone)) {
    LoadingClass::shared().showContent(PXMAccountForm::kBadPhoneText, 1);
    sender->setEnabled(true);
    return;
  }
  LoadingClass::shared().showWaitingCircle();
  // The strong pointer keeps the screen alive until the answer has arrived and the delayed step
  // has run, so the members used there stay valid even if the user has left.
  auto self = shared<PXMLogAndRegViewController>();
  PXMDBToNetManager::userManualLogin(
      {{"phone", phone}, {"password", password}},
      [self](bool success, std::optional<std::string> message) {
        // Done ahead of the success test so that both outcomes release the button disabled at the
        // tap.
        self->logInButton_->setEnabled(true);
        if (!success) {
          // A missing message and an empty one are treated alike: both show the general network
          // error text.
          LoadingClass::shared().showContent(
              message && !message->empty() ? *message : std::string(kNetworkErrorText), 1);
          return;
        }
        LoadingClass::shared().showContent(kLoggedInText, 1);
        kit::dispatchAfter(kLeaveDelay, [self] { self->finishLogin(); });
      });
}

bool PXMLogAndRegViewController::isStillShown() const {
  kit::NavigationController* nav = navigationController();
  if (!nav) return false;
  // Searches the whole stack, not just its top, so a login screen covered by the registration
  // screen still counts as shown.
  for (const auto& controller : nav->viewControllers())
    if (controller.get() == this) return true;
  return false;
}

void PXMLogAndRegViewController::finishLogin() {
  // Posted ahead of the check below, so listeners learn of the login even when the user has
  // already left the screen.
  kit::NotificationCenter::defaultCenter().post(kPXMUserHeadImageResetNotifaction);
  // A user who left in the meantime is not followed: nothing else is popped or dismissed.
  if (!isStillShown()) return;
  kit::NavigationController* nav = navigationController();
  if (isDismiss()) {
    // With no presenter, or with the container already on its way out, there is nothing to
    // dismiss, and a second dismissal is not started. The navigation controller is not null here,
    // as isStillShown has just found this screen on its stack.
    if (!presentingViewController() || nav->isBeingDismissed()) return;
    auto self = shared<PXMLogAndRegViewController>();
    // True is reported from the completion, so a callback that opens another screen does not
    // collide with the running dismissal.
    dismissViewController(true, [self] { self->reportDismiss(true); });
    return;
  }
  // Pops the login screen and whatever the user pushed on it since.
  const auto& stack = nav->viewControllers();
  // Starts at 1 because the target is the screen one below, and a root at index 0 has none; a
  // login screen at the root stays. With the stack home, login, registration, the match is i = 1
  // and the pop goes to home, removing both others.
  for (size_t i = 1; i < stack.size(); ++i)
    if (stack[i].get() == this) {
      nav->popToViewController(stack[i - 1].get(), true);
      return;
    }
}

void PXMLogAndRegViewController::reportDismiss(bool loggedIn) {
  // The flag is set before the callback runs, so a callback that leads back here cannot run twice.
  // Without a callback the flag stays false, and one set later can still be called.
  if (dismissReported_ || !dismissBlock_) return;
  dismissReported_ = true;
  dismissBlock_(loggedIn);
}
