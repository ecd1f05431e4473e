// The application's state changes reach its delegate and, after it, the notification centre,
// in the platform's order.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/core/NotificationCenter.h"
#include "kit/ui/Application.h"

namespace {

// Logs each delegate call into a list owned by the test. The list is held by reference, so it must
// outlive the recorder's use as delegate.
class Recorder : public kit::ApplicationDelegate {
 public:
  explicit Recorder(std::vector<std::string>& log) : log_(log) {}
  void willResignActive() override { log_.emplace_back("delegate resign"); }
  void didEnterBackground() override { log_.emplace_back("delegate background"); }
  void willEnterForeground() override { log_.emplace_back("delegate foreground"); }
  void didBecomeActive() override { log_.emplace_back("delegate active"); }
  void willTerminate() override { log_.emplace_back("delegate terminate"); }

 private:
  std::vector<std::string>& log_;
};

TEST(ApplicationLifeCycleTest, DelegateFirstThenTheNotification) {
  // Delegate and observers write to this one list, so its order is the order in which the calls
  // arrived.
  std::vector<std::string> log;
  auto& app = kit::Application::shared();
  // The application object is shared, so the test starts by resetting it and does so again at the
  // end.
  app.reset();
  app.setDelegate(std::make_shared<Recorder>(log));
  auto& center = kit::NotificationCenter::defaultCenter();
  std::vector<kit::NotificationCenter::Id> ids;
  for (const char* name :
       {kit::kApplicationWillResignActiveNotification,
        kit::kApplicationDidEnterBackgroundNotification,
        kit::kApplicationWillEnterForegroundNotification,
        kit::kApplicationDidBecomeActiveNotification, kit::kApplicationWillTerminateNotification})
    ids.push_back(center.addObserver(
        nullptr, name, &app, [&log](const kit::Notification& note) { log.push_back(note.name); }));

  // One request passes through two steps: going to the background first resigns active, and the
  // return to active first enters the foreground. Each step's notification follows its delegate
  // call before the next step begins.
  app.setApplicationState(kit::ApplicationState::Background);
  app.setApplicationState(kit::ApplicationState::Active);
  app.terminate();
  EXPECT_EQ(log, (std::vector<std::string>{
                     "delegate resign", "UIApplicationWillResignActiveNotification",
                     "delegate background", "UIApplicationDidEnterBackgroundNotification",
                     "delegate foreground", "UIApplicationWillEnterForegroundNotification",
                     "delegate active", "UIApplicationDidBecomeActiveNotification",
                     "delegate terminate", "UIApplicationWillTerminateNotification"}));

  // Without a delegate the notifications still go out.
  log.clear();
  app.setDelegate(nullptr);
  // Going inactive is a single step, so only the resign notification is expected, with no
  // background entry after it.
  app.setApplicationState(kit::ApplicationState::Inactive);
  EXPECT_EQ(log, (std::vector<std::string>{"UIApplicationWillResignActiveNotification"}));
  // The observers hold a reference to the local log while the centre is shared, so they must be
  // removed before the test returns.
  for (auto id : ids) center.removeObserver(id);
  app.reset();
}

}  // namespace
