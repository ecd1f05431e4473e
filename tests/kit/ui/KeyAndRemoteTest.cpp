// Keys that the screen on top uses itself (Space, Escape) and remote-control events: both go
// to the window's topmost controller, through containers to the screen they show.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/testing/UiTest.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Touch.h"
#include "kit/ui/ViewController.h"

namespace kit {
namespace {

using testing::UiTest;

// Writes down the keys and remote-control events it gets, as "name:key" and "name:type/subtype".
struct Recorder : ViewController {
  Recorder(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}
  std::string name;
  std::vector<std::string>* log;
  void keyCommand(const std::string& key) override { log->push_back(name + ":" + key); }
  void remoteControlReceivedWithEvent(const Event& event) override {
    log->push_back(name + ":" + std::to_string(int(event.type())) + "/" + std::to_string(int(event.subtype())));
  }
};

class KeyAndRemoteTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_->makeKeyAndVisible();
    list_ = std::make_shared<Recorder>("list", &log_);
    window_->setRootViewController(std::make_shared<NavigationController>(list_));
    driver().pump();
  }
  std::shared_ptr<Recorder> present(const std::string& name) {
    auto screen = std::make_shared<Recorder>(name, &log_);
    list_->presentViewController(screen, false);
    driver().pump();
    return screen;
  }
  std::vector<std::string> take() { return std::exchange(log_, {}); }

  std::vector<std::string> log_;
  std::shared_ptr<Recorder> list_;
};

TEST_F(KeyAndRemoteTest, KeysReachTheTopmostControllerUnlessATextControlTakesThem) {
  // Through the navigation container to the screen it shows.
  EXPECT_TRUE(driver().pressKey(kKeySpace));
  EXPECT_EQ(take(), std::vector<std::string>{"list:space"});

  auto player = present("player");
  EXPECT_TRUE(driver().pressKey(kKeyEscape));
  EXPECT_TRUE(driver().pressKey(kKeySpace));
  EXPECT_EQ(take(), (std::vector<std::string>{"player:escape", "player:space"}));

  // A field being edited keeps the keys; once it ends editing they reach the screen again.
  auto field = make<TextField>(Rect{20, 100, 300, 40});
  player->view()->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_FALSE(driver().pressKey(kKeySpace));
  EXPECT_FALSE(driver().pressKey(kKeyEscape));
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(field->text(), "");
  field->resignFirstResponder();
  EXPECT_TRUE(driver().pressKey(kKeySpace));
  EXPECT_EQ(take(), std::vector<std::string>{"player:space"});

  // Dismissed: the list is on top again.
  player->dismissViewController(false);
  driver().pump();
  EXPECT_TRUE(driver().pressKey(kKeyEscape));
  EXPECT_EQ(take(), std::vector<std::string>{"list:escape"});

  window_->setRootViewController(nullptr);
  EXPECT_FALSE(driver().pressKey(kKeySpace));
}

TEST_F(KeyAndRemoteTest, RemoteControlEventsReachTheTopmostControllerOnlyWhileReceived) {
  Application& app = Application::shared();
  EXPECT_FALSE(driver().remoteControl(EventSubtype::RemoteControlTogglePlayPause));
  EXPECT_TRUE(take().empty());

  auto player = present("player");
  app.beginReceivingRemoteControlEvents();
  app.beginReceivingRemoteControlEvents();
  const struct {
    EventSubtype subtype;
    const char* expected;
  } buttons[] = {
      {EventSubtype::RemoteControlTogglePlayPause, "player:2/103"},
      {EventSubtype::RemoteControlNextTrack, "player:2/104"},
      {EventSubtype::RemoteControlPreviousTrack, "player:2/105"},
      {EventSubtype::RemoteControlBeginSeekingBackward, "player:2/106"},
      {EventSubtype::RemoteControlEndSeekingBackward, "player:2/107"},
      {EventSubtype::RemoteControlBeginSeekingForward, "player:2/108"},
      {EventSubtype::RemoteControlEndSeekingForward, "player:2/109"},
  };
  for (const auto& b : buttons) {
    EXPECT_TRUE(driver().remoteControl(b.subtype));
    EXPECT_EQ(take(), std::vector<std::string>{b.expected});
  }

  // Not counted: one end stops them.
  app.endReceivingRemoteControlEvents();
  EXPECT_FALSE(app.isReceivingRemoteControlEvents());
  EXPECT_FALSE(driver().remoteControl(EventSubtype::RemoteControlTogglePlayPause));
  EXPECT_TRUE(take().empty());

  // Received again after the player closed: the screen below gets them.
  app.beginReceivingRemoteControlEvents();
  player->dismissViewController(false);
  driver().pump();
  EXPECT_TRUE(driver().remoteControl(EventSubtype::RemoteControlNextTrack));
  EXPECT_EQ(take(), std::vector<std::string>{"list:2/104"});
}

}  // namespace
}  // namespace kit
