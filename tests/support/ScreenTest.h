#pragma once

// The fixture of every screen test. On kit::testing::DriverTest (a key window, a manual clock,
// a fresh home and user defaults, the keyboard down), it adds what screens of the app stand on:
//
// - the screens of the libraries, registered through each library's one entry
//   (registerAppUiScreens, registerPlayerScreens, and registerFeatureScreens in
//   FeatureScreenTest), as main does;
// - the shared objects set back before and after each test in one call
//   (kit::runResetHooks): every owner registers its hook when it is first created or set, so
//   no fixture lists them and none is forgotten;
// - the player stopped after each test (stopPlayer);
// - a keychain of the test's own, and the server's and web pages' addresses refusing on the
//   loopback, so that no test sees another test process's files or reaches the network;
// - what the test sent answered before the next test starts;
// - the API sandbox on loopback with the API stack pointed at it, for the tests that start it
//   (startSandbox), stopped after the work that may still talk to it and before the stack is
//   set back;
// - a failure for every "Unable to satisfy constraints" line logged during the test: a screen
//   whose constraints conflict is faulty.
//
// A fixture on it calls ScreenTest::SetUp first and ScreenTest::TearDown last. Include from
// tests only.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/AppUiScreens.h"
#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMBaseViewController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/feedback/PXMNoNetworkView.h"
#include "app/feedback/UIView+PXMAnimation.h"
#include "util/NSObject+PXMExtend.h"
#include "kit/core/LogListener.h"
#include "kit/core/ResetHooks.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Settings.h"
#include "kit/media/MediaPlayer.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/services/SecureStore.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/DriverTest.h"
#include "kit/testing/TempDir.h"
#include "kit/testing/UIDriver.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScrollView.h"
#include "kit/widgets/ProgressOverlay.h"
#include "kit/widgets/RefreshFooter.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "player/PXMVideoPlayViewController.h"
#include "player/PlayerScreens.h"
#include "tests/support/ApiStackTestSupport.h"
#include "tools/api-sandbox/ApiSandbox.h"
#include "vr/player/PlayerManager.h"

namespace test_support {

// The line the layout engine logs when it has to break a constraint.
inline constexpr const char* kUnsatisfiableConstraints = "Unable to satisfy constraints";
// The line it logs for a view that its constraints leave free on an axis.
inline constexpr const char* kAmbiguousLayout = "Ambiguous layout";

// Collects the log lines that contain one of `patterns` (by default: those that name
// conflicting constraints), from any thread, while it lives.
class ConstraintLogWatch {
 public:
  explicit ConstraintLogWatch(std::vector<std::string> patterns = {kUnsatisfiableConstraints}) {
    // The engine logs its faults as warnings: keep warnings on for the test.
    savedLevel_ = kit::logLevel();
    if (savedLevel_ > kit::LogLevel::Warn) kit::setLogLevel(kit::LogLevel::Warn);
    auto lines = lines_;
    listener_ = kit::addLogListener(
        [lines, patterns = std::move(patterns)](kit::LogLevel, const std::string& line) {
          for (const std::string& pattern : patterns) {
            if (line.find(pattern) == std::string::npos) continue;
            std::lock_guard lock(lines->mutex);
            lines->text.push_back(line);
            return;
          }
        });
  }
  ~ConstraintLogWatch() {
    kit::removeLogListener(listener_);
    kit::setLogLevel(savedLevel_);
  }
  ConstraintLogWatch(const ConstraintLogWatch&) = delete;
  ConstraintLogWatch& operator=(const ConstraintLogWatch&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(lines_->mutex);
    return lines_->text;
  }

 private:
  struct Lines {
    std::mutex mutex;
    std::vector<std::string> text;
  };
  std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
  int listener_ = 0;
  kit::LogLevel savedLevel_ = kit::LogLevel::Warn;
};

// An address on this machine where nothing listens: a request to it is refused at once.
inline constexpr const char* kRefusingURL = "http://127.0.0.1:9/";

class ScreenTest : public kit::testing::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (HasFatalFailure()) return;
    // What a test on another fixture may have left.
    kit::runResetHooks();
    // Nothing a test does reaches another test process or leaves the machine: the keychain (the
    // device identifier's store, outside the home) is a file of this test's own, and the server's
    // and the web pages' addresses refuse at once on the loopback until a test starts the sandbox.
    kit::SecureStore::setPath(sandboxRoot_ / "keychain.json");
    kit::Settings::shared().set("api.baseURL", kRefusingURL);
    kit::Settings::shared().set("web.baseURL", kRefusingURL);
    logWatch_ = std::make_unique<ConstraintLogWatch>();
    registerScreens(PXMScreenRegistry::shared());
  }

  void TearDown() override {
    closeScreens();
    first_.reset();
    navigation_.reset();
    stopPlayer();
    resetSharedObjects();
    DriverTest::TearDown();
    if (logWatch_) {
      for (const std::string& line : logWatch_->lines())
        ADD_FAILURE() << "the screen logged conflicting constraints: " << line;
      logWatch_.reset();
    }
  }

  // The screens this test executable links, through each library's entry.
  virtual void registerScreens(PXMScreenRegistry& registry) {
    registerAppUiScreens(registry);
    registerPlayerScreens(registry);
  }

  // Starts the API sandbox with `options` and points the API stack at it (see ApiStack::start;
  // the keychain file is made in a temporary folder). A failure to start is fatal: check
  // HasFatalFailure() after it.
  sandbox::ApiSandbox* startSandbox(sandbox::Options options) {
    // Held through type-erased handles, so that an executable whose tests never start the
    // sandbox need not link it.
    auto stack = std::make_shared<ApiStack>();
    stack->start(std::move(options), sandboxRoot_ / "keychain.json");
    stopSandbox_ = [stack] { stack->stop(); };
    sandboxStack_ = stack;
    sandboxServer_ = stack->server();
    return sandboxServer_;
  }
  sandbox::ApiSandbox* sandbox() const { return sandboxServer_; }
#if defined(VRV_SANDBOX_DATA_DIR) && defined(VRV_SANDBOX_STATIC_DIR)
  // The sandbox answering from its data files, with its static files (the pictures).
  sandbox::ApiSandbox* startDataSandbox() {
    sandbox::Options options;
    options.dataDir = VRV_SANDBOX_DATA_DIR;
    options.staticDir = VRV_SANDBOX_STATIC_DIR;
    return startSandbox(std::move(options));
  }
#endif

  // Sets the manual clock's wall time to the real time (the sandbox dates its sample records
  // from it; the screens read the manual clock).
  void setWallClockToRealTime() {
    const double realNow =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    clock_->advance(realNow - clock_->wallTime());
  }

  // Takes every screen off the window (a presented player included) and lets what their going
  // posts run.
  void closeScreens() {
    if (!window_) return;
    if (auto root = window_->rootViewController()) stopPlayersUnder(*root);
    if (auto root = window_->rootViewController(); root && root->presentedViewController()) {
      root->dismissViewController(false);
      kit::RunLoop::main().drain();
    }
    window_->setRootViewController(nullptr);
    kit::RunLoop::main().drain();
  }

  // Stops the player: every player screen under the window torn down, the shared engine let
  // go and its media threads' last reports taken. Safe to call when nothing plays.
  void stopPlayer() {
    if (window_)
      if (auto root = window_->rootViewController()) stopPlayersUnder(*root);
    auto manager = PlayerManager::shareManager();
    manager->releasePlayer();
    manager->setDelegate({});
    manager->removeAllObservers();
    kit::MediaPlayer::waitForReports();
    kit::RunLoop::main().drain();
  }

  // Sets back every shared object that registered a reset hook: first the work on other
  // threads (downloads, sockets, the player) while the sandbox still answers, then the sandbox
  // is stopped, then the shared state and the settings.
  void resetSharedObjects() {
    kit::runResetHooks(kit::ResetStage::Work);
    kit::testing::mainQueueBarrier();
    // The replies to what the test sent (a launch's requests among them) come back within the
    // test, never at the start of the next one.
    EXPECT_TRUE(kit::testing::httpBarrier()) << "a request is still on its way";
    if (stopSandbox_) stopSandbox_();
    kit::RunLoop::main().drain();
    kit::runResetHooks(kit::ResetStage::State);
    kit::runResetHooks(kit::ResetStage::Settings);
  }

  // The requests of `path` the sandbox received.
  std::vector<sandbox::RecordedRequest> requestsOf(const std::string& path) const {
    std::vector<sandbox::RecordedRequest> out;
    if (!sandboxServer_) return out;
    for (auto& r : sandboxServer_->requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  // The parameters of every request of `path` the sandbox received (null for one without).
  std::vector<nlohmann::json> paramsOf(const std::string& path) const {
    std::vector<nlohmann::json> out;
    for (const auto& r : requestsOf(path)) out.push_back(r.params.value_or(nlohmann::json()));
    return out;
  }

  // --- Pages pushed over a first screen in the app's navigation container ---

  // A fresh stack [first screen] as the window's root.
  PXMBaseNavigationController* showStack() {
    first_ = std::make_shared<PXMBaseViewController>();
    navigation_ = std::make_shared<PXMBaseNavigationController>(first_);
    show(navigation_);
    return navigation_.get();
  }
  // Pushes `page` (its bottom bar hidden, as the app's pages are pushed) onto the stack of the
  // first screen (showStack's, made when there is none, or one a test set in first_); the push
  // is animated and still under way on return.
  void pushOnStack(const std::shared_ptr<kit::ViewController>& page) {
    if (!first_) showStack();
    page->setHidesBottomBarWhenPushed(true);
    first_->navigationController()->pushViewController(page, true);
  }
  // Pushes `page` as pushOnStack does and lets the push end (settleTransition).
  void push(const std::shared_ptr<kit::ViewController>& page) {
    pushOnStack(page);
    settleTransition();
  }

  // --- Letting the screens settle ---

  // Lets a push, pop or presentation end: the transition and `extra` seconds more for what the
  // screens start as it ends.
  void settleTransition(double extra = 0.3) {
    driver().advance(kit::NavigationController::kTransitionDuration + extra);
  }
  // Lets the requests on their way and the pictures asked for arrive, three rounds deep (an
  // answer may ask for more); then lets `thenRun` seconds of the clock run, or with none
  // turns the run loop once.
  void settleLoads(double thenRun = 0) {
    for (int i = 0; i < 3; ++i) {
      kit::testing::httpBarrier();
      driver().pump();
      driver().runUntil([] { return kit::RemoteImageLoader::shared().pendingCount() == 0; }, 10);
      kit::testing::mainQueueBarrier();
    }
    if (thenRun > 0) driver().advance(thenRun);
    else driver().pump();
  }

  // --- Screens by class ---

  // A screen the test expects of class T: the presented one, the top of a navigation stack, the
  // top of a presented stack (the login screen in its container), the one the registry makes.
  // When there is none, or one of another class, the test fails at the caller's line, naming
  // what was found instead, and the answer is null: assert on it before using it. A screen the
  // test only asks about (waiting for one, checking that none is there) is asked for with
  // presented() or top() below, which never fail.
  template <class T>
  static T* presentedAs(const kit::ViewController& presenter, const char* file = __builtin_FILE(),
                        int line = __builtin_LINE()) {
    return screenAs<T>(presenter.presentedViewController(), "the presented screen", file, line);
  }
  template <class T>
  static T* topAs(const kit::NavigationController& stack, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE()) {
    return screenAs<T>(stack.topViewController(), "the top of the stack", file, line);
  }
  template <class T>
  static T* presentedTopAs(const kit::ViewController& presenter,
                           const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    auto* stack = presentedAs<kit::NavigationController>(presenter, file, line);
    return stack ? screenAs<T>(stack->topViewController(), "the top of the presented stack", file,
                               line)
                 : nullptr;
  }
  // The screen the registry makes under `className` with `args`, as a T.
  template <class T>
  static std::shared_ptr<T> madeAs(const std::string& className, const PXMScreenArgs& args = {},
                                   const char* file = __builtin_FILE(),
                                   int line = __builtin_LINE()) {
    auto made = PXMScreenRegistry::shared().make(className, args);
    auto typed = std::dynamic_pointer_cast<T>(made);
    if (!typed) screenAs<T>(made.get(), ("the screen made as " + className).c_str(), file, line);
    return typed;
  }
  // `found` as a T; `where` names it in the failure.
  template <class T>
  static T* screenAs(kit::ViewController* found, const char* where,
                     const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (auto* typed = dynamic_cast<T*>(found)) return typed;
    ADD_FAILURE_AT(file, line) << "expected " << where << " to be a "
                               << NSObject_PXMExtend::className(typeid(T)) << ", found "
                               << (found ? "a " + NSObject_PXMExtend::className(typeid(*found))
                                         : std::string("none"));
    return nullptr;
  }

  // The questions beside them, which never fail: over the test's stack (shownStack()), the
  // screen presented (the top of it when it is a stack, as the login screen comes in its
  // container) and the top of the stack, as a T; null when there is none or it is of another
  // class. For waiting on a screen (runUntil) and for checking that none is there.
  template <class T = kit::ViewController>
  T* presented() const {
    kit::NavigationController* shown = shownStack();
    kit::ViewController* over = shown ? shown->presentedViewController() : nullptr;
    if (auto* stack = dynamic_cast<kit::NavigationController*>(over))
      return dynamic_cast<T*>(stack->topViewController());
    return dynamic_cast<T*>(over);
  }
  template <class T = kit::ViewController>
  T* top() const {
    kit::NavigationController* shown = shownStack();
    return shown ? dynamic_cast<T*>(shown->topViewController()) : nullptr;
  }
  // The stack that presented() and top() look at: showStack()'s. A fixture that shows a stack
  // of its own answers that one.
  virtual kit::NavigationController* shownStack() const { return navigation_.get(); }

  // --- A failed load's no-network view ---

  // The no-network view that `page` shows over its content (a failed load lays it in the page's
  // root view, UIViewController_PXMAnimation), or null when it shows none; one still fading out
  // counts as shown.
  static PXMNoNetworkView* noNetworkViewOf(kit::ViewController& page) {
    auto view = UIViewController_PXMAnimation::animation_noNetView(page);
    const bool shown = view && page.isViewLoaded() && view->superview() == page.view().get();
    return shown ? view.get() : nullptr;
  }
  // The same for a part of a page that loads on its own (UIView_PXMAnimation on `host`).
  static PXMNoNetworkView* noNetworkViewOf(kit::View& host) {
    auto view = UIView_PXMAnimation::animation_noNetworkView(host);
    return view && view->superview() == &host ? view.get() : nullptr;
  }
  // Whether `page` (or the part of a page) shows its no-network view.
  template <class Host>
  static bool noNetworkShown(Host& host) {
    return noNetworkViewOf(host) != nullptr;
  }
  // Taps "重新加载" on the no-network view that `page` (or the part of a page) shows, as a user
  // does; false when it shows none or the button is not on screen.
  template <class Host>
  bool tapRetry(Host& host) {
    PXMNoNetworkView* view = noNetworkViewOf(host);
    return view && driver().tap(view->refreshButton());
  }

  // --- Lists and grids ---

  // How far pullFooter's finger moves up: a list follows a finger past its end by half, which
  // is then well over a footer's height.
  static constexpr double kFooterPullDistance = 160;

  // Pulls the load-more footer of `list` as a user does and lets what that starts run: the list
  // is scrolled to its end, a finger put down in the middle of it drags it up past its end and
  // lets go there without a fling; the footer slides in and asks for the next page, the answer
  // is shown and the footer (or the one that took its place) rests again, at once when the pull
  // set nothing off (a footer that says "啊,没啦!"); then the pictures of the new rows arrive and
  // the list's inset settles.
  void pullFooter(kit::ScrollView& list) {
    // Rows measured as they come into view lengthen the list: to its end until it stays there.
    for (int round = 0; round < 5 && list.contentOffset().y != list.maximumContentOffset().y;
         ++round) {
      list.setContentOffset({list.contentOffset().x, list.maximumContentOffset().y}, false);
      driver().pump();
    }
    const std::optional<kit::Rect> shown = driver().visibleRect(&list);
    ASSERT_TRUE(shown.has_value()) << "the list is not on screen";
    const kit::Point from{shown->midX(), shown->midY()};
    const kit::Point held = driver().pressAndHold(from, {from.x, from.y - kFooterPullDistance});
    driver().touch(1, kit::TouchPhase::Ended, held);
    driver().advance(1);
    settleLoads();
    // The footer says when the answer has been shown (also for a page answered by a test's own
    // fake, which the HTTP barrier does not see).
    EXPECT_TRUE(driver().runUntil(
        [&] {
          driver().advance(kit::testing::UIDriver::kFrame);
          const auto& footer = list.refreshFooter();
          return !footer || !footer->isRefreshing();
        },
        10))
        << "the footer is still refreshing";
    settleLoads(0.5);
  }

  // The frame of the item at `indexPath` as the layout of `grid` places it (laid out first);
  // empty when the layout has no such item.
  static kit::Rect itemFrame(kit::CollectionView& grid, kit::IndexPath indexPath) {
    grid.layoutIfNeeded();
    auto attributes = grid.layoutAttributesForItem(indexPath);
    return attributes ? attributes->frame : kit::Rect{};
  }

  // --- Toasts ---

  // The text of the toast showing on `host` (its label may be empty), or empty.
  static std::string toastOn(kit::View& host) {
    auto overlay = kit::ProgressOverlay::overlayForView(host);
    return overlay && overlay->alpha() > 0 ? overlay->label().text() : "";
  }
  // The text of a toast showing on the window or else in `view`, or empty.
  std::string toast(kit::View* view = nullptr) {
    for (kit::View* host : {static_cast<kit::View*>(window_.get()), view})
      if (host)
        if (std::string text = toastOn(*host); !text.empty()) return text;
    return "";
  }

 private:
  static void stopPlayersUnder(kit::ViewController& controller) {
    if (auto* player = dynamic_cast<PXMVideoPlayViewController*>(&controller)) player->uninit();
    for (const auto& child : controller.childViewControllers())
      if (child) stopPlayersUnder(*child);
    if (auto* presented = controller.presentedViewController()) stopPlayersUnder(*presented);
  }

  kit::testing::TempDir sandboxRoot_{"vrv-screen-test"};
  sandbox::ApiSandbox* sandboxServer_ = nullptr;
  std::function<void()> stopSandbox_;
  std::shared_ptr<void> sandboxStack_;
  std::unique_ptr<ConstraintLogWatch> logWatch_;

 protected:
  // The stack of showStack() and its first screen, null until it is made.
  std::shared_ptr<PXMBaseViewController> first_;
  std::shared_ptr<PXMBaseNavigationController> navigation_;
};

}  // namespace test_support
