#include "kit/core/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CoreTestSupport.h"
#include "kit/core/Object.h"

namespace {

using kit::Notification;
using kit::NotificationCenter;

class NotificationCenterTest : public ::testing::Test {
 protected:
  void TearDown() override { center.reset(); }
  NotificationCenter& center = NotificationCenter::defaultCenter();
  int senderA = 0, senderB = 0;  // addresses stand for senders
};

struct FilterCase {
  const char* observedName;  // "" = any
  int observedSender;        // 0 = any, 1 = A, 2 = B
  const char* postedName;
  int postedSender;
  bool delivered;

  std::string name() const {
    const char* observed[] = {"FromAny", "FromA", "FromB"};
    const char* posted[] = {"ByNone", "ByA", "ByB"};
    return std::string(*observedName ? observedName : "AnyName") + "_" + observed[observedSender] +
           "_" + postedName + "_" + posted[postedSender];
  }
};
void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.name();
}

class NotificationFilterTest : public NotificationCenterTest,
                               public ::testing::WithParamInterface<FilterCase> {
 protected:
  const void* sender(int which) { return which == 1 ? &senderA : which == 2 ? &senderB : nullptr; }
};

TEST_P(NotificationFilterTest, DeliversByNameAndSender) {
  const auto& c = GetParam();
  int calls = 0;
  center.addObserver(nullptr, c.observedName, sender(c.observedSender),
                     [&](const Notification&) { ++calls; });
  center.post(c.postedName, sender(c.postedSender));
  EXPECT_EQ(calls, c.delivered ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, NotificationFilterTest,
                         ::testing::Values(FilterCase{"Login", 0, "Login", 0, true},
                                           FilterCase{"Login", 0, "Logout", 0, false},
                                           FilterCase{"Login", 0, "Login", 1, true},
                                           FilterCase{"Login", 1, "Login", 1, true},
                                           FilterCase{"Login", 1, "Login", 2, false},
                                           FilterCase{"Login", 1, "Login", 0, false},
                                           FilterCase{"", 0, "Anything", 2, true},
                                           FilterCase{"", 2, "Anything", 1, false}),
                         [](const auto& info) { return info.param.name(); });

TEST_F(NotificationCenterTest, UserInfoReadsByType) {
  std::string name;
  const int* count = nullptr;
  const std::string* wrongType = nullptr;
  center.addObserver(nullptr, "Changed", nullptr, [&](const Notification& n) {
    name = n.name;
    count = n.info<int>("count");
    wrongType = n.info<std::string>("count");
    EXPECT_NE(count, nullptr);
    EXPECT_EQ(*count, 3);
  });
  center.post("Changed", nullptr, {{"count", 3}});
  EXPECT_EQ(name, "Changed");
  EXPECT_EQ(wrongType, nullptr);
}

TEST_F(NotificationCenterTest, ObserverRemovedDuringDeliveryIsNotCalled) {
  std::vector<std::string> calls;
  NotificationCenter::Id second = 0;
  NotificationCenter::Id first =
      center.addObserver(nullptr, "N", nullptr, [&](const Notification&) {
        calls.push_back("first");
        center.removeObserver(second);
        center.removeObserver(first);  // and itself
      });
  second = center.addObserver(nullptr, "N", nullptr,
                              [&](const Notification&) { calls.push_back("second"); });
  center.post("N");
  center.post("N");
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
  EXPECT_EQ(center.observerCount(), 0u);
}

// An owner that reads its own state when notified: calling it after its destruction would be
// a use after free, which the sanitizer reports.
struct Listener : kit::Object {
  explicit Listener(int* calls) : calls(calls) {
    NotificationCenter::defaultCenter().addObserver(
        this, "Ping", nullptr, [this](const Notification&) { ++*this->calls; });
  }
  int* calls;
};

TEST_F(NotificationCenterTest, OwnerDestroyedWithoutRemovingIsNeverCalled) {
  int calls = 0;
  {
    auto listener = std::make_unique<Listener>(&calls);
    center.post("Ping");
    EXPECT_EQ(calls, 1);
  }
  center.post("Ping");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(center.observerCount(), 0u);
}

TEST_F(NotificationCenterTest, OwnerDestroyedByAnEarlierObserverOfTheSamePostIsSkipped) {
  int calls = 0;
  std::unique_ptr<Listener> listener;
  center.addObserver(nullptr, "Ping", nullptr, [&](const Notification&) { listener.reset(); });
  listener = std::make_unique<Listener>(&calls);
  center.post("Ping");
  EXPECT_EQ(calls, 0);
}

TEST_F(NotificationCenterTest, RemoveByOwnerAndName) {
  struct Owner : kit::Object {
  } owner;
  int a = 0, b = 0;
  center.addObserver(&owner, "A", nullptr, [&](const Notification&) { ++a; });
  center.addObserver(&owner, "B", nullptr, [&](const Notification&) { ++b; });
  center.removeObserver(&owner, "A");
  center.post("A");
  center.post("B");
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  center.removeObserver(&owner);
  center.post("B");
  EXPECT_EQ(b, 1);
}

// Removing an observation releases its block; what the block held may remove observers in
// its destructor. That must not dead-lock the centre.
struct RemovesWhenDestroyed {
  ~RemovesWhenDestroyed() { NotificationCenter::defaultCenter().removeObserver(id); }
  NotificationCenter::Id id = 0;
};

TEST_F(NotificationCenterTest, BlockCapturesMayRemoveObserversWhenReleased) {
  auto other = std::make_shared<RemovesWhenDestroyed>();
  other->id = center.addObserver(nullptr, "Other", nullptr, [](const Notification&) {});
  auto id = center.addObserver(nullptr, "N", nullptr, [other](const Notification&) {});
  other.reset();
  center.removeObserver(id);
  EXPECT_EQ(center.observerCount(), 0u);

  other = std::make_shared<RemovesWhenDestroyed>();
  center.addObserver(nullptr, "N", nullptr, [other](const Notification&) {});
  other.reset();
  center.reset();
  EXPECT_EQ(center.observerCount(), 0u);
}

TEST_F(NotificationCenterTest, PostsFromWorkersWhileObserversComeAndGo) {
  std::atomic<int> delivered{0};
  std::atomic<bool> wrongThread{false};
  center.addObserver(nullptr, "Tick", nullptr, [&](const Notification&) {
    if (kit::isMainThread()) wrongThread = true;  // delivered on the posting thread
    ++delivered;
  });
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&] {
      for (int i = 0; i < 250; ++i) center.post("Tick");
    });
  for (int i = 0; i < 200; ++i) {
    auto id = center.addObserver(nullptr, "Tick", nullptr, [](const Notification&) {});
    center.removeObserver(id);
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(delivered.load(), 1000);
  EXPECT_FALSE(wrongThread);
  EXPECT_EQ(center.observerCount(), 1u);
}

}  // namespace
