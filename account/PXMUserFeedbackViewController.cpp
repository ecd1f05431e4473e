/*
 * Shows a feedback form, checks what was entered and sends it to the server. The page is built
 * once on loading, and its controls then write into three values: the text, the contact and the
 * kind, where 0 stands for no kind chosen. Submitting reads both texts again from their controls,
 * stops at the first failed check, and otherwise passes the values to PXMDBToNetManager as JSON.
 * The reply comes back through a weak handle, so the page may be gone by then.
 */
#include "account/PXMUserFeedbackViewController.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "account/PXMTextView.h"
#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/RMUUid.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/controls/SortView.h"
#include "app/feedback/LoadingClass.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/PXMFont.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextField.h"

namespace {

const kit::Color kFeedbackLineGrey = kit::Color::rgb(184, 184, 184);
const kit::Color kFeedbackKindTitleGrey = kit::Color::rgb(55, 55, 55);
const kit::Color kFeedbackSubmitOrange = kit::Color::rgb(254, 126, 0);

}  // namespace

std::shared_ptr<PXMUserFeedbackViewController>
PXMUserFeedbackViewController::userFeedbackViewController() {
  return std::make_shared<PXMUserFeedbackViewController>();
}

PXMUserFeedbackViewController::PXMUserFeedbackViewController() = default;
PXMUserFeedbackViewController::~PXMUserFeedbackViewController() = default;

void PXMUserFeedbackViewController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  // The form is placed by fixed offsets from the top of the scroll view, so insets added
  // automatically would push it down.
  setAutomaticallyAdjustsScrollViewInsets(false);
  buildForm();
  navigationItem().setTitle(kTitle);
  rightItem_ = kit::BarButtonItem::withTitle(kSubmitTitle);
  rightItem_->setTintColor(kFeedbackSubmitOrange);
  rightItem_->setTarget(this, &PXMUserFeedbackViewController::submit);
  navigationItem().setRightBarButtonItem(rightItem_);
}

// The bar belongs to the navigation controller, not to this page, so its look is set again at each
// appearance.
void PXMUserFeedbackViewController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    bar.setBackgroundImage(kit::Image::named("white_nav_color"), kit::BarMetrics::Default);
    bar.setTitleTextAttributes({kit::Font::systemFont(17), kit::Color::rgb(84, 84, 84)});
  }
}

void PXMUserFeedbackViewController::viewDidAppear(bool animated) {
  PXMBaseViewController::viewDidAppear(animated);
  if (kit::NavigationController* nav = navigationController())
    UINavigationBar_Extension::setEt_bootomLineColor(nav->navigationBar(),
                                                     kit::Color::rgb(203, 203, 203));
  if (textView_) textView_->becomeFirstResponder();
}

// Builds the form, top to bottom.
void PXMUserFeedbackViewController::buildForm() {
  const kit::Size screen = kit::Screen::main().bounds().size;
  // The view may have no width yet while it loads; the screen's width then stands in, so that no
  // control gets a zero or negative width.
  const double W = view()->bounds().size.width > 0 ? view()->bounds().size.width : screen.width;
  PXMFont& fonts = PXMFont::shareFont();

  scrollView_ = std::make_shared<kit::ScrollView>(kit::Rect{0, 0, screen.width, screen.height});
  scrollView_->setContentSize(screen);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setBounces(false);
  scrollView_->setScrollEnabled(false);
  scrollView_->setBackgroundColor(kit::Color::whiteColor());
  view()->setBackgroundColor(kit::Color::whiteColor());
  view()->addSubview(scrollView_);

  topLabel_ = std::make_shared<kit::Label>(kit::Rect{0, 77, W, 15});
  topLabel_->setTextAlignment(kit::TextAlignment::Center);
  topLabel_->setTextColor(kFeedbackLineGrey);
  topLabel_->setFont(fonts.playGameHeadTitleFont());
  topLabel_->setText(kTopText);
  scrollView_->addSubview(topLabel_);

  // Each block is placed from the bottom edge of the one above, so the order of these steps
  // matters. The top label ends at 77 + 15 = 92, which puts this heading at 119.
  auto textSection = SortView::sortView_Y(topLabel_->frame().maxY() + 27, kTextSection);
  scrollView_->addSubview(textSection);

  const double boxWidth = W - 20;
  // The box keeps a 355 to 160 shape at any width: a page 375 wide gives a box of 355 by 160, and
  // one 320 wide gives 300 by about 135.
  textView_ = std::make_shared<PXMTextView>(
      kit::Rect{10, textSection->frame().maxY() + 17, boxWidth, boxWidth * 160 / 355});
  textView_->setViewController(kit::Weak<kit::ViewController>(this));
  // The controller owns the text box and the box holds this block, so a strong handle here would
  // keep both alive for good.
  kit::Weak<PXMUserFeedbackViewController> weak(this);
  textView_->setEndEditingBlock([weak](const std::string& text) {
    if (auto* self = weak.get()) self->content_ = text;
  });
  textView_->showInView(scrollView_.get());

  auto kindSection = SortView::sortView_Y(textView_->frame().maxY() + 24, kKindSection);
  scrollView_->addSubview(kindSection);
  const double buttonsY = kindSection->frame().maxY() + 19;
  // Left, centred and right-aligned. On a page 375 wide the buttons cover 10 to 66, 142.5 to 232.5
  // and 275 to 365.
  setButton(kKindTitles[0], {10, buttonsY, 56, 30}, kKindTags[0]);
  setButton(kKindTitles[1], {W / 2 - 45, buttonsY, 90, 30}, kKindTags[1]);
  setButton(kKindTitles[2], {W - 100, buttonsY, 90, 30}, kKindTags[2]);

  // 30 is the height of the buttons, 31 the gap below them.
  auto contactSection = SortView::sortView_Y(buttonsY + 30 + 31, kContactSection);
  scrollView_->addSubview(contactSection);

  textField_ = std::make_shared<kit::TextField>(
      kit::Rect{10, contactSection->frame().maxY() + 18, W - 20, 34});
  textField_->setBorderStyle(kit::TextBorderStyle::None);
  textField_->layer().borderWidth = 0.5;
  textField_->layer().borderColor = kFeedbackLineGrey;
  // An empty view 6 points wide keeps the text off the border.
  textField_->setLeftView(std::make_shared<kit::View>(kit::Rect{0, 0, 6, 30}));
  textField_->setLeftViewMode(kit::TextFieldViewMode::Always);
  textField_->setTextColor(kit::Color::black());
  textField_->setFont(fonts.playGameHeadTitleFont());
  textField_->setPlaceholder(kContactPlaceholder);
  textField_->setDelegate(kit::Weak<kit::TextFieldDelegate>(this));
  scrollView_->addSubview(textField_);

  bottomLabel_ =
      std::make_shared<kit::Label>(kit::Rect{10, textField_->frame().maxY() + 27, W - 20, 15});
  bottomLabel_->setTextAlignment(kit::TextAlignment::Center);
  bottomLabel_->setTextColor(kFeedbackLineGrey);
  bottomLabel_->setFont(fonts.playGameHeadTitleFont());
  char bottom[128];
  std::snprintf(bottom, sizeof bottom, kBottomFormat, kChatGroupNumber);
  bottomLabel_->setText(bottom);
  scrollView_->addSubview(bottomLabel_);
}

// Adds one kind button to the scroll view, which must exist by now and keeps the button alive. The
// tag is what clickButton later uses to find the button and to work out the kind, so it has to be
// one of kKindTags.
std::shared_ptr<kit::Button> PXMUserFeedbackViewController::setButton(const std::string& title,
                                                                      const kit::Rect& frame,
                                                                      int tag) {
  auto button = kit::Button::create();
  button->setFrame(frame);
  button->setTag(tag);
  button->setTitle(title, kit::ControlState::Normal);
  button->setImage(kit::Image::named(kCheckOffImage), kit::ControlState::Normal);
  button->setImage(kit::Image::named(kCheckOnImage), kit::ControlState::Selected);
  button->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
  button->setTitleEdgeInsets({0, 7, 0, 0});
  button->titleLabel()->setFont(PXMFont::shareFont().playGameHeadTitleFont());
  button->setTitleColor(kFeedbackKindTitleGrey, kit::ControlState::Normal);
  button->addTarget(this, &PXMUserFeedbackViewController::clickButton,
                    kit::ControlEvent::TouchUpInside);
  scrollView_->addSubview(button);
  return button;
}

void PXMUserFeedbackViewController::clickButton(kit::Button* sender) {
  if (!sender) return;
  // Works as a radio group: the tapped button is selected and the other two are cleared, so a
  // second tap on the same button does not clear the choice.
  for (int i = 0; i < 3; ++i)
    if (auto* button = dynamic_cast<kit::Button*>(scrollView_->viewWithTag(kKindTags[i])))
      button->setSelected(button == sender);
  // The kind is the position in kKindTags plus one, which leaves 0 free for "none chosen". Tag 20
  // is at index 1 and gives type 2.
  for (int i = 0; i < 3; ++i)
    if (sender->tag() == kKindTags[i]) type_ = i + 1;
}

void PXMUserFeedbackViewController::textFieldDidEndEditing(kit::TextField* field) {
  PXMBaseViewController::textFieldDidEndEditing(field);
  if (field == textField_.get()) contant_ = field->text();
}

bool PXMUserFeedbackViewController::judgeSubmitConditions() {
  // Editing is ended first, so that any end-of-editing handlers have run before the texts are read
  // straight from the controls.
  view()->endEditing(true);
  textView_->didEndEditing();
  // The box reports its text when editing ends; one that never began editing reports nothing.
  content_ = textView_->text();
  if (textField_) contant_ = textField_->text();
  auto& loading = LoadingClass::shared();
  // Both limits are allowed values: 10 and 500 units pass, 9 and 501 do not. A character outside
  // the basic plane, as many emoji are, counts as two, so five of those already reach the minimum.
  const size_t length = kit::utf16Length(content_);
  if (content_.empty() || length < kMinText || length > kMaxText) {
    loading.showContent(kBadTextText, 1);
    return false;
  }
  if (type_ == 0) {
    loading.showContent(kNoKindText, 1);
    return false;
  }
  // The contact is optional, so an empty one passes; the length limits apply only once something
  // has been typed.
  if (contant_.empty()) return true;
  const size_t contact = kit::utf16Length(contant_);
  if (contact < kMinContact || contact > kMaxContact) {
    loading.showContent(kBadContactText, 1);
    return false;
  }
  return true;
}

void PXMUserFeedbackViewController::submit() {
  if (!judgeSubmitConditions()) return;
  // Disabled only after the checks pass, so a rejected form can be sent again at once. It then
  // blocks a second tap while the request runs, and after a success it stays disabled until the
  // page leaves.
  rightItem_->setEnabled(false);
  auto& state = PXMUserAccountViewModel::shareUserAccount();
  nlohmann::json params = {
      {"system", "2"}, {"imei", RMUUid::getUUid()}, {"contact", contant_},
      {"type", type_}, {"content", content_},
  };
  auto account = state.account();
  // The account is read only when a user is logged in. A login whose account has no id also sends
  // the number 0.
  if (state.isUserLogin() && account->user_id())
    params["user_id"] = *account->user_id();
  else
    params["user_id"] = 0;
  kit::Weak<PXMUserFeedbackViewController> weak(this);
  // The message is shown whether or not the page still exists; only the button needs a live page.
  PXMDBToNetManager::feedback(params, [weak](bool success, std::optional<std::string> message) {
    auto* self = weak.get();
    if (!success) {
      LoadingClass::shared().showContent(message.value_or(kNetworkErrorText), 1);
      if (self) self->rightItem_->setEnabled(true);
      return;
    }
    LoadingClass::shared().showContent(kSentText, 1);
    // The user may leave during the delay, so the page and its navigation controller are looked up
    // again when it ends.
    kit::dispatchAfter(kLeaveDelay, [weak] {
      if (auto* screen = weak.get())
        if (kit::NavigationController* nav = screen->navigationController())
          nav->popToRootViewController(true);
    });
  });
}
