/*
 * Runs the life cycle that screens share: background, back button and keyboard exemptions are set
 * once at load, while the look of the navigation bar is set again on appearing, because the
 * screens of a stack share one bar. On a screen with comments, viewDidAppear registers the
 * keyboard observer and calls setupComment, and viewWillDisappear drops the observers. Keyboard
 * frame changes go through handleKeyboardWillChangeFrame, which raises or lowers the comment bar.
 * The send button and the return key both end in handleSendButtonClick, where sending_ stays set
 * from the request until its answer. Independently of that, followFailureInBar matches the veil in
 * the bar to the state of the page.
 */
#include "app/base/PXMBaseViewController.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <typeindex>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMFailureBarVeil.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/controls/PXMBackButton.h"
#include "app/feedback/LoadingClass.h"
#include "app/feedback/PXMNoNetworkView.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/PXMFont.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/KeyboardManager.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"
#include "records/PXMSendCommentModel.h"

namespace {
const kit::Color kScreenGrey = kit::Color::rgb(239, 239, 239);
const kit::Color kTitleGrey = kit::Color::rgb(84, 84, 84);
}  // namespace

void PXMBaseViewController::viewDidLoad() {
  kit::ViewController::viewDidLoad();
  if (kit::NavigationController* nav = navigationController())
    nav->navigationBar().setTranslucent(true);

  // The comment bar moves itself above the keyboard: a comment screen exempts its own class
  // from the shared keyboard avoidance; every other screen switches it on.
  kit::KeyboardManager& keyboard = kit::KeyboardManager::sharedManager();
  // typeid of the dereferenced pointer yields the class of the actual screen, not this base, so an
  // exemption covers just the subclass that asked for it.
  const std::type_index self(typeid(*this));
  if (isHaveComment()) {
    keyboard.disabledDistanceHandlingClasses().insert(self);
    keyboard.disabledToolbarClasses().insert(self);
  } else {
    // The sets belong to the shared manager and outlive this screen, so an entry left for the same
    // class is taken out. A subclass that wants the exemption without a comment bar must insert
    // itself after calling this method.
    keyboard.disabledDistanceHandlingClasses().erase(self);
    keyboard.disabledToolbarClasses().erase(self);
    keyboard.setEnabled(true);
  }

  updateComment_ = false;
  view()->setBackgroundColor(kScreenGrey);
  // The arrow as a bar image shows it: a system button as wide as the picture, the picture
  // pulled 5 points towards the bar's edge.
  std::shared_ptr<kit::Image> arrow = kit::Image::named(kBackImageName);
  // Rounded up so that a fractional width does not clip the picture: 12.4 points give a button of
  // 13. Without the image the width is 0.
  const double arrowWidth = arrow ? std::ceil(arrow->size().width) : 0;
  auto back = PXMBackButton::create({0, 0, arrowWidth, kit::NavigationBar::kHeight},
                                    kit::ButtonType::System);
  back->setImage(arrow, kit::ControlState::Normal);
  back->setImageEdgeInsets({0, -10, 0, 0});
  back->addTarget(this, &PXMBaseViewController::backButtonClick, kit::ControlEvent::TouchUpInside);
  navigationItem().setLeftBarButtonItem(back->barButtonItem());
}

void PXMBaseViewController::viewWillAppear(bool animated) {
  kit::ViewController::viewWillAppear(animated);
  kit::NavigationController* nav = navigationController();
  // A page shown inside a container screen (the video tab's pages) leaves the bar to that
  // screen: the container is what the stack shows, and its bar look holds.
  if (!nav || parentViewController() != nav) return;
  // The screen shown before may have hidden the bar, and the hiding belongs to the stack, so it is
  // undone here.
  nav->setNavigationBarHidden(false, true);
  kit::NavigationBar& bar = nav->navigationBar();
  // Set on appearing and not at load, since another screen of the stack may have changed the
  // shared bar in the meantime. Subclasses with a look of their own have to apply it after this
  // call.
  bar.setBackgroundImage(kit::Image::named(kBarImageName), kit::BarMetrics::Default);
  UINavigationBar_Extension::setTitleTextColor(bar, kTitleGrey,
                                               PXMFont::shareFont().navigationLeftTitleFont());
  followFailureInBar();
}

void PXMBaseViewController::viewDidAppear(bool animated) {
  kit::ViewController::viewDidAppear(animated);
  followFailureInBar();
  // Brings the shared bar back to full opacity in case the previous screen left it faded.
  if (kit::NavigationController* nav = navigationController()) nav->navigationBar().setAlpha(1);
  if (!isHaveComment()) return;
  auto& center = kit::NotificationCenter::defaultCenter();
  // Removed before it is added, so that a screen that appears again does not handle a keyboard
  // change twice.
  center.removeObserver(this, kit::kKeyboardWillChangeFrameNotification);
  center.addObserver(this, kit::kKeyboardWillChangeFrameNotification, nullptr,
                     [this](const kit::Notification& n) { handleKeyboardWillChangeFrame(n); });
  // Both views are detached first. setupComment then adds the bar again as the topmost subview,
  // and the shadow stays out until the keyboard comes up.
  if (shadowView_) shadowView_->removeFromSuperview();
  if (backgroundView_) backgroundView_->removeFromSuperview();
  setupComment();
}

void PXMBaseViewController::viewWillDisappear(bool animated) {
  kit::ViewController::viewWillDisappear(animated);
  // The observers call into this object through a bare pointer and would also react to keyboards
  // of other screens, so they last only while the screen is showing.
  stopObservingComment();
  // The bar goes on to the page shown next.
  if (failureBarVeil_) failureBarVeil_->takeOut();
}

void PXMBaseViewController::viewDidLayoutSubviews() {
  kit::ViewController::viewDidLayoutSubviews();
  followFailureInBar();
}

// --- The bar of a failed page ------------------------------------------------------------

bool PXMBaseViewController::showsFailure() const {
  // Asked first because a mere query should not reach for the view before it has been loaded.
  if (!isViewLoaded()) return false;
  auto& self = const_cast<PXMBaseViewController&>(*this);
  auto noNetwork = UIViewController_PXMAnimation::animation_noNetView(self);
  // Existing is not enough: the no-network view must sit directly in this page's view and be
  // visible, so one that is kept but hidden or taken out does not count.
  return noNetwork && noNetwork->superview() == self.view().get() && !noNetwork->isHidden();
}

void PXMBaseViewController::followFailureInBar() {
  kit::NavigationController* nav = navigationController();
  // Only the page the stack shows owns the bar (not one inside a container screen).
  const bool owner = nav && parentViewController() == nav && nav->topViewController() == this;
  // The checks run from cheap to costly: showsFailure, which looks up the no-network view, is
  // asked only of a page that owns the bar and wants light items.
  const bool veiled = owner && preferredStatusBarStyle() == kit::StatusBarStyle::LightContent &&
                      showsFailure();
  if (!veiled) {
    if (failureBarVeil_) failureBarVeil_->takeOut();
    return;
  }
  // The veil is made at the first failure and kept for later ones. The picture is passed on every
  // run, so a page whose picture has changed needs only another call of followFailureInBar.
  if (!failureBarVeil_) failureBarVeil_ = kit::make<PXMFailureBarVeil>();
  failureBarVeil_->layIn(nav->navigationBar(), failureBarPicture());
}

void PXMBaseViewController::stopObservingComment() {
  auto& center = kit::NotificationCenter::defaultCenter();
  // Named one by one so that other observers a subclass registered on the same object stay in
  // place.
  center.removeObserver(this, kit::kTextFieldTextDidChangeNotification);
  center.removeObserver(this, kit::kKeyboardWillChangeFrameNotification);
}

// --- The comment bar ---------------------------------------------------------------------

void PXMBaseViewController::setupComment() {
  // Can run repeatedly: the views are built on the first call and kept, while observers, frames
  // and the place in the view are renewed. A text typed but not sent therefore survives leaving
  // the screen and coming back.
  auto& center = kit::NotificationCenter::defaultCenter();
  center.removeObserver(this, kit::kTextFieldTextDidChangeNotification);
  center.addObserver(this, kit::kTextFieldTextDidChangeNotification, nullptr,
                     [this](const kit::Notification& n) { textFieldDidChange(n); });
  const kit::Rect screen = kit::Screen::main().bounds();
  if (!shadowView_) {
    shadowView_ = std::make_shared<kit::View>();
    shadowView_->setBackgroundColor(kit::Color::white(0, 0.5));
    // A tap on the dimmed area ends editing; the keyboard then goes down, and that frame change
    // lowers the bar and removes the shadow.
    auto tap = std::make_shared<kit::TapGestureRecognizer>();
    tap->addTarget(this, &PXMBaseViewController::handleTapGesture);
    shadowView_->addGestureRecognizer(tap);
  }
  shadowView_->setFrame(screen);
  if (!backgroundView_) {
    backgroundView_ = std::make_shared<kit::View>();
    backgroundView_->setBackgroundColor(kit::Color::whiteColor());
    backgroundView_->setUserInteractionEnabled(true);
    inputTextFiled_ = std::make_shared<kit::TextField>();
    inputTextFiled_->setDelegate(this);
    inputTextFiled_->setReturnKeyType(kit::ReturnKeyType::Send);
    inputTextFiled_->setBorderStyle(kit::TextBorderStyle::RoundedRect);
    inputTextFiled_->setFont(kit::Font::systemFont(17));
    inputTextFiled_->setTextAlignment(kit::TextAlignment::Left);
    inputTextFiled_->setTranslatesAutoresizingMaskIntoConstraints(false);
    sendButton_ = std::make_shared<kit::Button>();
    sendButton_->setTitle(std::string(kSendTitle));
    sendButton_->setTitleColor(kit::Color::white(127.0 / 255));
    sendButton_->setBackgroundColor(kit::Color::clear());
    sendButton_->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Center);
    sendButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
    sendButton_->addTarget(this, &PXMBaseViewController::handleSendButtonClick,
                           kit::ControlEvent::TouchUpInside);
    backgroundView_->addSubview(inputTextFiled_);
    backgroundView_->addSubview(sendButton_);
    const std::map<std::string, kit::View*> views = {{"backgroundView", backgroundView_.get()},
                                                     {"inputTextFiled", inputTextFiled_.get()},
                                                     {"sendButton", sendButton_.get()}};
    // On a screen 375 points wide the field gets 375 - 10 - 8 - 50 - 8 = 299 points. In the
    // 50-point bar it is 50 - 8 - 8 = 34 high, while the button keeps its 30 and leaves 12 below.
    // The names in the formats must match the keys of the map.
    for (const char* format : {"H:|-10-[inputTextFiled]-8-[sendButton(50)]-8-|",
                               "V:|-8-[inputTextFiled]-8-|", "V:|-8-[sendButton(30)]"})
      backgroundView_->addConstraints(kit::LayoutConstraint::visualFormat(format, {}, views));
  }
  // Parked with its top edge at the bottom of the screen: for a height of 667 it covers 667 to
  // 717, out of sight until the keyboard rises.
  backgroundView_->setFrame({0, screen.height(), screen.width(), kBarHeight});
  view()->addSubview(backgroundView_);
}

void PXMBaseViewController::handleKeyboardWillChangeFrame(const kit::Notification& notification) {
  const kit::Rect* end = notification.info<kit::Rect>(kit::kKeyboardFrameEndUserInfoKey);
  if (!end) return;
  const double screenHeight = kit::Screen::main().bounds().height();
  // The keyboard counts as leaving when at least half of it ends below the screen. With a screen
  // of 667 and a keyboard of 258 the limit is 667 - 129 = 538: an end at 409 raises the bar, one
  // at 667 lowers it. Lowering does not ask isCommentting, so the bar also goes down when that
  // state has already ended, while a keyboard opened for another purpose does not raise it.
  if (end->y() >= screenHeight - end->height() / 2) {
    handleKeyboardWillHide(notification);
  } else if (isCommentting()) {
    handleKeyboardWillAppear(notification);
  }
}

namespace {

// How the keyboard moves, so that the bar can move in step with it. The initial values hold for
// whatever a notification does not carry.
struct KeyboardMotion {
  double duration = kit::Keyboard::kAnimationDuration;
  unsigned curve = 0;
  double height = 0;
};

KeyboardMotion motionOf(const kit::Notification& n) {
  KeyboardMotion m;
  if (const double* d = n.info<double>(kit::kKeyboardAnimationDurationUserInfoKey)) m.duration = *d;
  if (const int* c = n.info<int>(kit::kKeyboardAnimationCurveUserInfoKey)) m.curve = unsigned(*c);
  if (const kit::Rect* end = n.info<kit::Rect>(kit::kKeyboardFrameEndUserInfoKey))
    m.height = end->height();
  return m;
}

}  // namespace

void PXMBaseViewController::handleKeyboardWillAppear(const kit::Notification& notification) {
  // Checked when the keyboard comes up, before the user has typed anything. The bar stays down in
  // this case, even if the registry makes no login screen.
  if (isHaveComment() && isCommentting() &&
      !PXMUserAccountViewModel::shareUserAccount().isUserLogin()) {
    PXMScreenArgs args;
    args.values[kScreenArgIsDismiss] = true;
    if (auto login = PXMScreenRegistry::shared().make(PXMScreenNames::kLogAndReg, args)) {
      login->setHidesBottomBarWhenPushed(true);
      presentViewController(std::make_shared<PXMBaseNavigationController>(login), true);
    }
    return;
  }
  if (!backgroundView_) return;
  backgroundView_->setHidden(false);
  // Directly beneath the bar, so that the shadow dims the page and catches its taps while the
  // field and button stay bright and usable.
  view()->insertSubviewBelow(shadowView_, backgroundView_.get());
  // The keyboard may have come up for another field; the focus moves to the bar's own so that the
  // typing lands there.
  if (!inputTextFiled_->isFirstResponder()) inputTextFiled_->becomeFirstResponder();
  const KeyboardMotion motion = motionOf(notification);
  kit::Rect frame = backgroundView_->frame();
  // In the coordinates of the view: with a height of 667, a keyboard of 258 and a bar of 50, y is
  // 359, and the bar ends at 409 where the keyboard begins.
  frame.origin.y = view()->bounds().height() - motion.height - frame.height();
  // The animation holds its own reference to the bar, not to the screen.
  auto bar = backgroundView_;
  kit::View::animate(motion.duration, 0, motion.curve, [bar, frame] { bar->setFrame(frame); });
}

void PXMBaseViewController::handleKeyboardWillHide(const kit::Notification& notification) {
  if (shadowView_) shadowView_->removeFromSuperview();
  if (!backgroundView_) return;
  const KeyboardMotion motion = motionOf(notification);
  kit::Rect frame = backgroundView_->frame();
  frame.origin.y = view()->bounds().height();
  auto bar = backgroundView_;
  kit::View::animate(motion.duration, 0, motion.curve, [bar, frame] { bar->setFrame(frame); });
}

void PXMBaseViewController::handleTapGesture(kit::GestureRecognizer*) { view()->endEditing(true); }

void PXMBaseViewController::handleSendButtonClick(kit::Button* sender) {
  // One send at a time, whatever starts it (the button or the return key).
  if (sending_) return;
  // Disabled before the checks, so each early return below has to enable it again. The return key
  // passes no sender; then sending_ alone holds back a second send.
  if (sender) sender->setEnabled(false);
  view()->endEditing(true);
  if (inputTextFiled_) inputTextFiled_->resignFirstResponder();
  const std::shared_ptr<PXMSendCommentModel> target = baseSendCommentModel();
  const std::string text = inputTextFiled_ ? inputTextFiled_->text() : std::string();
  // A text of nothing but white space (spaces, line breaks, ideographic spaces) is as empty.
  if (!target || kit::trimWhitespace(text).empty()) {
    if (sender) sender->setEnabled(true);
    return;
  }
  // Both ids are optional and are dereferenced for the request below, so a target lacking either
  // must stop here.
  if (!target->cate_id() || !target->item_id()) {
    LoadingClass::shared().showContent(kNoTargetText, 1);
    if (sender) sender->setEnabled(true);
    return;
  }
  const int64_t type = target->type();
  // An article goes out with 0 stars, any other type with 5. The comment is sent as typed:
  // trimming only served the test for emptiness.
  nlohmann::json params = {{"type", type},
                           {"star", type == PXMSendCommentModel::kTypeArticle ? 0 : 5},
                           {"comment", text},
                           {"cate_id", *target->cate_id()},
                           {"item_id", *target->item_id()},
                           {"page", target->pageNum()}};
  // Set after the last early return, because only the answer clears it; set sooner, a rejected
  // text would block later sends.
  sending_ = true;
  // The answer may come after the screen is gone, so it holds the screen weakly and does nothing
  // then.
  kit::Weak<PXMBaseViewController> weak(this);
  PXMDBToNetManager::sendComment(params, [weak](bool success, std::optional<std::string> message) {
    PXMBaseViewController* self = weak.get();
    if (!self) return;
    self->sending_ = false;
    self->view()->endEditing(true);
    if (self->sendButton_) self->sendButton_->setEnabled(true);
    if (success) {
      // The text is kept when the comment was not taken, so that it can be sent again.
      if (self->inputTextFiled_) self->inputTextFiled_->setText("");
      LoadingClass::shared().showContent(kSentText, 1);
      // The flag is set before the reload so that reloadComments already finds it set.
      self->setUpdateComment(true);
      self->reloadComments();
    } else {
      LoadingClass::shared().showContent(message.value_or(""), 1);
    }
  });
}

bool PXMBaseViewController::textFieldShouldReturn(kit::TextField*) {
  handleSendButtonClick(nullptr);
  return true;
}

void PXMBaseViewController::textFieldDidChange(const kit::Notification& notification) {
  // The observer is registered without a sender and so hears other text fields too; only changes
  // of the bar's own field go on.
  if (!inputTextFiled_ || notification.object != inputTextFiled_.get()) return;
  // The limit waits while a Chinese input method composes; it applies once the text is
  // committed.
  if (inputTextFiled_->textInputMode().primaryLanguage == "zh-Hans" &&
      inputTextFiled_->markedTextRange())
    return;
  const std::string& text = inputTextFiled_->text();
  // Counted in UTF-16 units, so an emoji outside the basic plane takes two. A text of 205 units
  // loses its last 5, and the shortened one passes this test if the change is announced again.
  if (kit::utf16Length(text) <= kMaxCommentLength) return;
  LoadingClass::shared().showContent(kTooLongText, 1);
  inputTextFiled_->setText(kit::utf16Prefix(text, kMaxCommentLength));
}

void PXMBaseViewController::backButtonClick() {
  view()->endEditing(true);
  if (isDismiss_ || presentingViewController()) {
    dismissViewController(true);
    return;
  }
  if (kit::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}
