#include "app/feedback/LoadingClass.h"

#include <algorithm>
#include <mutex>

#include "kit/core/Log.h"
#include "kit/core/ResetHooks.h"
#include "kit/render/Image.h"
#include "kit/ui/Application.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/widgets/ProgressOverlay.h"
#include "kit/ui/Window.h"

namespace {

std::mutex instanceMutex;
std::unique_ptr<LoadingClass> instance;

// The two-frame loading animation, sized to its first frame and already running.
std::shared_ptr<kit::ImageView> makeAnimationView() {
  std::shared_ptr<const kit::Image> first = kit::Image::named(LoadingClass::kFirstFrameName);
  std::shared_ptr<const kit::Image> second = kit::Image::named(LoadingClass::kSecondFrameName);
  auto view = std::make_shared<kit::ImageView>(first);
  view->setAnimationImages({first, second});
  view->setAnimationDuration(LoadingClass::kFrameCycleSeconds);
  view->setAnimationRepeatCount(0);
  view->startAnimating();
  return view;
}

// The in-view overlay's content: the animation centred above the orange "正在加载...".
std::shared_ptr<kit::View> makeInViewContent() {
  auto animation = makeAnimationView();
  auto label = std::make_shared<kit::Label>();
  label->setFont(kit::Font::systemFont(LoadingClass::kInViewFontSize));
  label->setTextColor(kit::Color::rgb(255, 159, 56));
  label->setText(LoadingClass::kLoadingText);
  label->sizeToFit();

  const kit::Size image = animation->frame().size;
  const kit::Size text = label->frame().size;
  const double width = std::max(image.width, text.width);
  animation->setFrame({(width - image.width) / 2, 0, image.width, image.height});
  label->setFrame({(width - text.width) / 2, image.height + LoadingClass::kInViewTextGap,
                   text.width, text.height});
  auto container = std::make_shared<kit::View>(
      kit::Rect{0, 0, width, text.height + image.height + LoadingClass::kInViewTextGap});
  container->addSubview(animation);
  container->addSubview(label);
  return container;
}

}  // namespace

LoadingClass& LoadingClass::shared() {
  static const bool hooked =
      kit::registerResetHook("LoadingClass", kit::ResetStage::State, [] { resetForTesting(); });
  (void)hooked;
  std::lock_guard<std::mutex> lock(instanceMutex);
  if (!instance) instance.reset(new LoadingClass());
  return *instance;
}

void LoadingClass::resetForTesting() {
  std::unique_ptr<LoadingClass> old;
  {
    std::lock_guard<std::mutex> lock(instanceMutex);
    old = std::move(instance);
  }
}

// The window is taken once, here: a window made key later does not move the overlays.
LoadingClass::LoadingClass() {
  const auto& windows = kit::Application::shared().windows();
  if (!windows.empty())
    window_ = std::static_pointer_cast<kit::Window>(windows.front()->weak_from_this().lock());
  if (!window_) {
    kit::log(kit::LogLevel::Warn, "LoadingClass: no window yet; window overlays will not show");
    return;
  }
  HUD_ = std::make_shared<kit::ProgressOverlay>(*window_);
}

LoadingClass::~LoadingClass() = default;

void LoadingClass::show() {
  showLoading("");
}

void LoadingClass::showLoading(const std::string& text) {
  kit::ProgressOverlay* hud = replaceHUD(window_.get());
  if (!hud) return;
  hud->setLabelText(text);
  hud->setBackgroundColor(kit::Color::white(0.3, 0.6));
  hud->setColor(kit::Color::clear());
  hud->setSquare(true);
  hud->setMode(kit::ProgressOverlayMode::CustomView);
  hud->setCustomView(makeAnimationView());
  window_->addSubview(HUD_);
  hud->show(true);
  addTapRecognizer(*hud);
}

void LoadingClass::hideLoading() {
  // A toast is a message of its own time: it leaves when that has passed, or for the next
  // request, never with the end of a loading (another screen's, say, which ends its own as it
  // reloads behind the one that shows the message).
  if (HUDIsToast_) return;
  hideSlot();
}

void LoadingClass::hideSlot() {
  HUDIsToast_ = false;
  if (!HUD_) return;
  // The host keeps a shown overlay until its fade has ended.
  HUD_->hide(true);
  HUD_.reset();
}

void LoadingClass::showInView(kit::View* view) {
  if (!view) return;
  if (auto previous = kit::ProgressOverlay::overlayForView(*view)) previous->hide(true);
  auto hud = std::make_shared<kit::ProgressOverlay>(*view);
  view->addSubview(hud);
  hud->setBackgroundColor(kit::Color::clear());
  hud->setColor(kit::Color::clear());
  hud->setSquare(true);
  hud->setMode(kit::ProgressOverlayMode::CustomView);
  hud->setCustomView(makeInViewContent());
  addTapRecognizer(*hud);
  hud->show(true);
}

void LoadingClass::hideInView(kit::View* view) {
  if (!view) return;
  auto hud = kit::ProgressOverlay::overlayForView(*view);
  if (!hud) return;
  hud->setRemoveFromSuperViewOnHide(true);
  hud->hide(true);
}

bool LoadingClass::isShowingInView(kit::View* view) const {
  return view && kit::ProgressOverlay::overlayForView(*view) != nullptr;
}

void LoadingClass::showContent(const std::string& text, int time) {
  showToast(text, time, window_.get());
}

void LoadingClass::showContent(const std::string& text, int time, kit::View* view) {
  showToast(text, time, view);
}

void LoadingClass::showWaitingCircle() {
  showSpinner(window_.get());
}

void LoadingClass::showWaitingCircleInView(kit::View* view) {
  showSpinner(view);
}

void LoadingClass::tapGestureClick(kit::TapGestureRecognizer*) {}

kit::ProgressOverlay* LoadingClass::replaceHUD(kit::View* host) {
  hideSlot();
  if (!host) return nullptr;
  HUD_ = std::make_shared<kit::ProgressOverlay>(*host);
  HUD_->setRemoveFromSuperViewOnHide(true);
  return HUD_.get();
}

void LoadingClass::showToast(const std::string& text, int time, kit::View* host) {
  kit::ProgressOverlay* hud = replaceHUD(host);
  if (!hud) return;
  hud->setLabelText(text);
  hud->setMode(kit::ProgressOverlayMode::Text);
  hud->setUserInteractionEnabled(false);
  host->addSubview(HUD_);
  hud->show(true);
  HUDIsToast_ = true;
  // The slot keeps the toast after this hide; the next request hides it again, unseen.
  hud->hide(true, static_cast<double>(time));
}

void LoadingClass::showSpinner(kit::View* host) {
  kit::ProgressOverlay* hud = replaceHUD(host);
  if (!hud) return;
  hud->setMode(kit::ProgressOverlayMode::Indeterminate);
  hud->setUserInteractionEnabled(false);
  host->addSubview(HUD_);
  hud->show(true);
}

void LoadingClass::addTapRecognizer(kit::ProgressOverlay& overlay) {
  auto tap = std::make_shared<kit::TapGestureRecognizer>();
  tap->numberOfTapsRequired = 1;
  tap->numberOfTouchesRequired = 1;
  tap->addTarget(this, &LoadingClass::tapGestureClick);
  overlay.addGestureRecognizer(tap);
}
