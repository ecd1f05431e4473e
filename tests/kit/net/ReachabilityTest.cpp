/*
 * These tests cover how network interfaces and routing tables become a NetworkStatus, and how
 * changes of that status reach observers. The classifier part builds fake sys and proc folders for
 * each table row and compares classifyNetwork's answer with the expected kind. The monitor part
 * never waits for a real network change: Reachability::setOverride supplies the status, and
 * draining the main run loop delivers the queued reports. The override, the shared NetworkMonitor,
 * the run loop and the default notification center outlive a single test, so the fixture resets
 * them around each one.
 */
#include "kit/net/Reachability.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "NetTestSupport.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/RunLoop.h"

namespace {

using kit::RunLoop;
using namespace kit::net;
namespace fs = std::filesystem;

// Classifier: a fake /sys/class/net and /proc/net

struct Link {
  // Not explicit, so a table row can write {"eth0"} for a plain link: no marker folder, no DEVTYPE
  // line and type 1.
  Link(std::string name, std::string marker = "", std::string devType = "", int type = 1)
      : name(std::move(name)), marker(std::move(marker)), devType(std::move(devType)), type(type) {}
  std::string name;
  std::string marker;   // "wireless" or "phy80211": a folder of that name in the link's folder
  std::string devType;  // DEVTYPE of the uevent
  int type;             // ARPHRD_*; 1 is Ethernet
};

// One row in the column order of the header the test writes. The zero destination and zero mask
// make it a default route; the metric is decimal here, unlike in the IPv6 table.
std::string v4Default(const std::string& iface, int metric) {
  return iface + "\t00000000\t0102A8C0\t0003\t0\t0\t" + std::to_string(metric) +
         "\t00000000\t0\t0\t0\n";
}
// The nonzero destination and mask limit this row to one network, so it must not count as a way
// out even though its interface is up and has an address.
std::string v4Subnet(const std::string& iface) {
  return iface + "\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
}
// The IPv6 table has no header row and writes its metric as eight hex digits: the default
// "00000400" is 1024. The destination and its prefix length come first, and both being zero makes
// this a default route.
std::string v6Default(const std::string& iface, const char* metricHex = "00000400",
                      const char* flags = "00450003") {
  return std::string(
             "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
             "fe800000000000000000000000000001 ") +
         metricHex + " 00000001 00000000 " + flags + " " + iface + "\n";
}
// It has the same zero destination and prefix as v6Default, so matching on the destination alone
// would take it for a usable route. It differs in its flags, its highest possible metric and its
// interface, lo.
const std::string kV6LoopbackReject =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";

// The two fixed values are the up flag (true) and the loopback flag (false); the last two say
// whether the interface has a usable IPv4 or IPv6 address.
InterfaceState up(const std::string& name, bool v4 = true, bool v6 = false) {
  return InterfaceState{name, true, false, v4, v6};
}

TEST(NetworkClassifier, FollowsTheDefaultRouteToTheKindOfItsLink) {
  // Up and with both address families, so only its loopback flag can rule it out.
  const InterfaceState loopback{"lo", true, true, true, true};
  // It keeps an IPv4 address, so that the "interface down" row fails for the down state alone.
  const InterfaceState ethDown{"eth0", false, false, true, false};
  struct Case {
    const char* label;
    std::vector<InterfaceState> interfaces;
    std::vector<Link> links;
    std::string route, ipv6Route;
    NetworkStatus expected;
  };
  using enum NetworkStatus;
  // Wired Ethernet is expected as ReachableViaWiFi, since the status has no kind of its own for
  // it. With several default routes of one family the lowest metric wins: eth0 at 600 against
  // wwan0 at 100 gives WWAN. Metrics are not compared across families: in the "IPv4 decides over
  // IPv6" row, wwan0 wins at 900 although the IPv6 route has metric 1.
  const Case cases[] = {
      {"wireless folder",
       {loopback, up("wlan0")},
       {{"wlan0", "wireless"}},
       v4Default("wlan0", 600),
       "",
       ReachableViaWiFi},
      {"phy80211 link",
       {up("wlp2s0")},
       {{"wlp2s0", "phy80211"}},
       v4Default("wlp2s0", 600),
       "",
       ReachableViaWiFi},
      {"wlan uevent",
       {up("radio0")},
       {{"radio0", "", "wlan"}},
       v4Default("radio0", 600),
       "",
       ReachableViaWiFi},
      {"wired ethernet",
       {up("eth0")},
       {{"eth0"}},
       v4Subnet("eth0") + v4Default("eth0", 100),
       "",
       ReachableViaWiFi},
      {"wwan by name", {up("wwan0")}, {{"wwan0"}}, v4Default("wwan0", 100), "", ReachableViaWWAN},
      {"rmnet by name",
       {up("rmnet_data0")},
       {{"rmnet_data0", "", "", 519}},
       v4Default("rmnet_data0", 0),
       "",
       ReachableViaWWAN},
      {"ppp by name",
       {up("ppp0")},
       {{"ppp0", "", "", 512}},
       v4Default("ppp0", 0),
       "",
       ReachableViaWWAN},
      {"wwan uevent",
       {up("mbim0")},
       {{"mbim0", "", "wwan"}},
       v4Default("mbim0", 0),
       "",
       ReachableViaWWAN},
      {"raw-ip modem link",
       {up("usb0")},
       {{"usb0", "", "", 519}},
       v4Default("usb0", 0),
       "",
       ReachableViaWWAN},
      {"only a subnet route", {up("eth0")}, {{"eth0"}}, v4Subnet("eth0"), "", NotReachable},
      {"interface down", {ethDown}, {{"eth0"}}, v4Default("eth0", 100), "", NotReachable},
      {"no IPv4 address",
       {up("eth0", false)},
       {{"eth0"}},
       v4Default("eth0", 100),
       "",
       NotReachable},
      {"loopback route", {loopback}, {}, v4Default("lo", 0), "", NotReachable},
      {"unknown interface", {up("eth0")}, {{"eth0"}}, v4Default("eth9", 0), "", NotReachable},
      {"cheaper wwan route",
       {up("eth0"), up("wwan0")},
       {{"eth0"}, {"wwan0"}},
       v4Default("eth0", 600) + v4Default("wwan0", 100),
       "",
       ReachableViaWWAN},
      {"cheaper wifi route",
       {up("wwan0"), up("wlan0")},
       {{"wwan0"}, {"wlan0", "wireless"}},
       v4Default("wwan0", 700) + v4Default("wlan0", 600),
       "",
       ReachableViaWiFi},
      {"IPv6 only",
       {up("wlan0", false, true)},
       {{"wlan0", "wireless"}},
       "",
       v6Default("wlan0") + kV6LoopbackReject,
       ReachableViaWiFi},
      {"IPv6 link-local only",
       {up("wlan0", false, false)},
       {{"wlan0", "wireless"}},
       "",
       v6Default("wlan0"),
       NotReachable},
      {"IPv6 reject route", {loopback}, {}, "", kV6LoopbackReject, NotReachable},
      {"IPv4 decides over IPv6",
       {InterfaceState{"wwan0", true, false, true, false}, up("wlan0", false, true)},
       {{"wwan0"}, {"wlan0", "wireless"}},
       v4Default("wwan0", 900),
       v6Default("wlan0", "00000001"),
       ReachableViaWWAN},
      {"nothing at all", {}, {}, "", "", NotReachable},
  };
  for (auto& c : cases) {
    // A new root for each row, so that link folders of an earlier row cannot influence a later
    // one.
    net_test::TempDir root;
    std::string sys = root / "sys", proc = root / "proc";
    fs::create_directories(sys);
    fs::create_directories(proc);
    for (auto& link : c.links) {
      std::string folder = sys + "/" + link.name;
      fs::create_directories(folder);
      if (!link.marker.empty()) fs::create_directories(folder + "/" + link.marker);
      net_test::writeFile(folder + "/uevent",
                          "INTERFACE=" + link.name + "\nIFINDEX=3\n" +
                              (link.devType.empty() ? "" : "DEVTYPE=" + link.devType + "\n"));
      net_test::writeFile(folder + "/type", std::to_string(link.type) + "\n");
    }
    // The header is written even when the row has no routes, so the classifier has to skip it and
    // cope with a table that holds nothing else.
    net_test::writeFile(
        proc + "/route",
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n" +
            c.route);
    net_test::writeFile(proc + "/ipv6_route", c.ipv6Route);
    EXPECT_EQ(classifyNetwork(c.interfaces, sys, proc), c.expected) << c.label;
  }
}

// This reads the interfaces of the machine running the test, so it fixes no address. Where
// loopback is the only interface with IPv4, the loop checks nothing.
TEST(NetworkInterfaces, AddressesAreDottedIPv4OfNonLoopbackInterfaces) {
  EXPECT_EQ(interfaceIPv4Address("lo"), std::nullopt);
  EXPECT_EQ(interfaceIPv4Address("no-such-if0"), std::nullopt);
  for (auto& i : listInterfaces()) {
    if (i.loopback || !i.hasIPv4) continue;
    auto address = interfaceIPv4Address(i.name);
    ASSERT_TRUE(address) << i.name;
    in_addr parsed{};
    EXPECT_EQ(inet_pton(AF_INET, address->c_str(), &parsed), 1) << *address;
  }
  if (auto wifi = wifiIPv4Address()) {
    EXPECT_NE(*wifi, "127.0.0.1");
  }
}

// Monitors, driven by the override

class ReachabilityTest : public ::testing::Test {
 protected:
  // The override is set before the drain so that whatever it queues is delivered here and not
  // counted by the test. Each test therefore begins with WiFi as the current status and a monitor
  // that has reported nothing.
  void SetUp() override {
    NetworkMonitor::shared().resetForTesting();
    Reachability::setOverride(NetworkStatus::ReachableViaWiFi);
    RunLoop::main().drain();
  }
  // Handlers and observers in these tests capture locals by reference, so the shared monitor and
  // the notification center are reset before another test can trigger them.
  void TearDown() override {
    NetworkMonitor::shared().resetForTesting();
    Reachability::setOverride(std::nullopt);
    RunLoop::main().reset();
    kit::NotificationCenter::defaultCenter().reset();
  }

  // Statuses posted for `monitor`, read when the notification arrives.
  void observe(const std::shared_ptr<Reachability>& monitor, std::vector<NetworkStatus>& posted) {
    // Passing the monitor as the object limits this observer to its posts. `posted` is held by
    // reference and must outlive the observer.
    kit::NotificationCenter::defaultCenter().addObserver(
        nullptr, kReachabilityChangedNotification, monitor.get(),
        [&posted](const kit::Notification& note) {
          EXPECT_TRUE(kit::isMainThread());
          posted.push_back(
              static_cast<const Reachability*>(note.object)->currentReachabilityStatus());
        });
  }
};

TEST_F(ReachabilityTest, ChangesReachStartedMonitorsInOrderOnTheMainQueue) {
  auto& monitor = NetworkMonitor::shared();
  std::vector<int64_t> handled;
  monitor.setStatusChangeHandler([&](int64_t status) {
    EXPECT_TRUE(kit::isMainThread());
    // The monitor stores the new status before it calls the handler, so both agree here.
    EXPECT_EQ(monitor.status(), status);
    handled.push_back(status);
  });
  // Every report is also posted, after the handler, with the status in the user info.
  std::vector<int64_t> monitorPosts;
  kit::NotificationCenter::defaultCenter().addObserver(
      nullptr, kNetworkMonitorDidChangeNotification, &monitor, [&](const kit::Notification& note) {
        EXPECT_TRUE(kit::isMainThread());
        const auto* status = note.info<int64_t>(kNetworkMonitorStatusKey);
        // A failed ASSERT leaves only this lambda, which is enough to protect the dereference and
        // the back() below.
        ASSERT_NE(status, nullptr);
        ASSERT_FALSE(handled.empty());
        EXPECT_EQ(handled.back(), *status);  // the handler has run
        monitorPosts.push_back(*status);
      });
  auto reachability = Reachability::reachabilityForInternetConnection();
  std::vector<NetworkStatus> posted;
  observe(reachability, posted);

  EXPECT_EQ(monitor.status(), -1);
  monitor.start();
  EXPECT_TRUE(reachability->startNotifier());
  EXPECT_EQ(monitor.status(), -1);  // reported on the main queue, not inside start()
  RunLoop::main().drain();
  // The 2 is ReachableViaWiFi, the override from SetUp; 1 is WWAN and 0 is NotReachable.
  EXPECT_EQ(handled, (std::vector<int64_t>{2}));
  EXPECT_TRUE(posted.empty());  // a notifier reports changes only

  using enum NetworkStatus;
  const NetworkStatus steps[] = {ReachableViaWWAN, ReachableViaWWAN, NotReachable,
                                 ReachableViaWiFi};
  // The drain after each step matters for `posted`, because its observer reads the status on
  // delivery. The repeated WWAN is no change, so four steps yield three reports.
  for (auto step : steps) {
    Reachability::setOverride(step);
    RunLoop::main().drain();
  }
  EXPECT_EQ(handled, (std::vector<int64_t>{2, 1, 0, 2}));
  EXPECT_EQ(posted, (std::vector<NetworkStatus>{ReachableViaWWAN, NotReachable, ReachableViaWiFi}));

  // Changes that pile up before the main queue runs arrive one by one, in order.
  handled.clear();
  Reachability::setOverride(ReachableViaWWAN);
  Reachability::setOverride(NotReachable);
  RunLoop::main().drain();
  EXPECT_EQ(handled, (std::vector<int64_t>{1, 0}));
  EXPECT_EQ(monitor.status(), 0);
  // Unlike `handled`, this list was not cleared: four posts from the first part, then the two that
  // piled up.
  EXPECT_EQ(monitorPosts, (std::vector<int64_t>{2, 1, 0, 2, 1, 0}));
}

// Starting again repeats the report even without a change, whereas setting the same override twice
// does not.
TEST_F(ReachabilityTest, EveryStartReportsTheCurrentStatusAgainAndStopSilencesTheMonitor) {
  auto& monitor = NetworkMonitor::shared();
  std::vector<int64_t> handled;
  monitor.setStatusChangeHandler([&](int64_t status) { handled.push_back(status); });
  Reachability::setOverride(NetworkStatus::ReachableViaWWAN);
  monitor.start();
  RunLoop::main().drain();
  monitor.start();
  RunLoop::main().drain();
  EXPECT_EQ(handled, (std::vector<int64_t>{1, 1}));

  monitor.start();
  // The report from start() is still queued at this point, as nothing has drained the loop since.
  monitor.stop();  // the report of that run is dropped
  Reachability::setOverride(NetworkStatus::ReachableViaWiFi);
  RunLoop::main().drain();
  EXPECT_EQ(handled, (std::vector<int64_t>{1, 1}));
  // The override is WiFi (2) by now, but a stopped monitor keeps the WWAN (1) it last reported.
  EXPECT_EQ(monitor.status(), 1);  // the last reported value stays

  monitor.resetForTesting();
  EXPECT_EQ(monitor.status(), -1);
}

TEST_F(ReachabilityTest, StoppedOrDestroyedNotifiersPostNothing) {
  int posted = 0;
  // A null object makes this observer hear the notification from every Reachability, so one
  // counter covers both notifiers.
  kit::NotificationCenter::defaultCenter().addObserver(nullptr, kReachabilityChangedNotification,
                                                       nullptr,
                                                       [&](const kit::Notification&) { ++posted; });
  auto stopped = Reachability::reachabilityForInternetConnection();
  stopped->startNotifier();
  stopped->stopNotifier();
  auto destroyed = Reachability::reachabilityWithHostName("api.example.com");
  destroyed->startNotifier();
  Reachability::setOverride(NetworkStatus::NotReachable);  // queued for the main queue, then:
  // The change was made while this notifier was still running, so its delivery has to cope with an
  // object that is gone by the time the loop drains.
  destroyed.reset();
  RunLoop::main().drain();
  EXPECT_EQ(posted, 0);

  // The counter check: the same observer does count a post from a live notifier, so the zero above
  // is not due to a deaf observer.
  auto running = Reachability::reachabilityForInternetConnection();
  running->startNotifier();
  Reachability::setOverride(NetworkStatus::ReachableViaWWAN);
  RunLoop::main().drain();
  EXPECT_EQ(posted, 1);
}

TEST_F(ReachabilityTest, QueriesFollowTheOverride) {
  EXPECT_EQ(Reachability::reachabilityWithHostName(""), nullptr);
  auto internet = Reachability::reachabilityForInternetConnection();
  auto host = Reachability::reachabilityWithHostName("www.example.com");
  EXPECT_EQ(host->hostName(), "www.example.com");
  struct Case {
    NetworkStatus status;
    bool reachable, wifi, wwan;
  };
  const Case cases[] = {{NetworkStatus::NotReachable, false, false, false},
                        {NetworkStatus::ReachableViaWWAN, true, false, true},
                        {NetworkStatus::ReachableViaWiFi, true, true, false}};
  for (auto& c : cases) {
    Reachability::setOverride(c.status);
    EXPECT_EQ(Reachability::overrideStatus(), c.status);
    EXPECT_EQ(currentNetworkStatus(), c.status);
    for (auto& m : {internet, host}) {
      EXPECT_EQ(m->currentReachabilityStatus(), c.status);
      EXPECT_EQ(m->isReachable(), c.reachable);
      EXPECT_EQ(m->isReachableViaWiFi(), c.wifi);
      EXPECT_EQ(m->isReachableViaWWAN(), c.wwan);
    }
  }
  Reachability::setOverride(std::nullopt);
  EXPECT_EQ(Reachability::overrideStatus(), std::nullopt);
  // With no override, the current status is what the classifier makes of the machine's real
  // interfaces and its default folders.
  EXPECT_EQ(currentNetworkStatus(), classifyNetwork(listInterfaces()));
}

}  // namespace
