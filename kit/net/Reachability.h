#pragma once

// Whether the network can be reached, and over which kind of link.
//
// The rule, on Linux:
// - Only interfaces that carry a default route count: an IPv4 default route in
//   /proc/net/route, or, when there is none, an IPv6 default route in /proc/net/ipv6_route
//   (reject routes excluded). The interface must be up with a carrier (IFF_UP and
//   IFF_RUNNING), not the loopback, and hold an address of the route's family (for IPv6 one
//   that is not link-local).
// - Of those, the route with the lowest metric decides, as it carries the traffic.
// - Its interface is Wi-Fi when /sys/class/net/<if>/ has "wireless" or "phy80211" or its
//   uevent says DEVTYPE=wlan; cellular when its name starts with wwan, rmnet, ppp or wwp, its
//   uevent says DEVTYPE=wwan, or its link type is that of a modem (PPP or raw IP); any other
//   link (wired Ethernet, a bridge, a tunnel) counts as Wi-Fi: a local link without mobile
//   charges.
// - No such route: not reachable.
//
// Changes are watched with a netlink socket on a thread of its own (links, addresses, routes);
// a burst of messages is classified once, 100 ms after its first message, and only a changed
// status is reported.
//
// An override (setOverride, or VRV_NETWORK=wifi|cellular|none read at first use) replaces the
// real status for tests and the app's command line; while it is set the real watch is ignored.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kit::net {

enum class NetworkStatus { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

// Posted through kit::NotificationCenter, on the main queue, with the monitor as the object.
inline constexpr const char* kReachabilityChangedNotification = "kReachabilityChangedNotification";

// What the classifier needs to know of one interface (from getifaddrs).
struct InterfaceState {
  std::string name;
  bool up = false;  // IFF_UP and IFF_RUNNING
  bool loopback = false;
  bool hasIPv4 = false;
  bool hasIPv6 = false;  // an address that is not link-local
};

// The interfaces of the machine, one entry per name.
std::vector<InterfaceState> listInterfaces();
// The rule above, over `interfaces`, reading the link kinds under `sysClassNet` and the
// routes under `procNet` (folders of the same shape as /sys/class/net and /proc/net).
NetworkStatus classifyNetwork(const std::vector<InterfaceState>& interfaces,
                              const std::string& sysClassNet = "/sys/class/net",
                              const std::string& procNet = "/proc/net");
// The override when set, else the machine's status now.
NetworkStatus currentNetworkStatus();

// The dotted IPv4 address of the first entry of interface `name` that has one (loopback
// interfaces excluded), or nullopt.
std::optional<std::string> interfaceIPv4Address(const std::string& name);
// The machine's counterpart of the phone's Wi-Fi address: the IPv4 address of "en0" when
// there is such an interface, else of the first interface that is up, not the loopback, and of
// the Wi-Fi kind by the rule above (wireless or wired); nullopt when there is none.
std::optional<std::string> wifiIPv4Address();

// The platform's reachability monitor. Monitors are made for the general internet route or
// for a host name (which is reachable when the general route is; no name is looked up).
class Reachability : public std::enable_shared_from_this<Reachability> {
 public:
  static std::shared_ptr<Reachability> reachabilityForInternetConnection();
  // nullptr for an empty host name.
  static std::shared_ptr<Reachability> reachabilityWithHostName(const std::string& hostName);

  // Replaces the real status (nullopt: back to the real one). A change of the resulting status
  // is reported to running notifiers and to NetworkMonitor as a real change would be.
  static void setOverride(std::optional<NetworkStatus> status);
  static std::optional<NetworkStatus> overrideStatus();

  ~Reachability();
  Reachability(const Reachability&) = delete;
  Reachability& operator=(const Reachability&) = delete;

  NetworkStatus currentReachabilityStatus() const;
  bool isReachable() const { return currentReachabilityStatus() != NetworkStatus::NotReachable; }
  bool isReachableViaWiFi() const {
    return currentReachabilityStatus() == NetworkStatus::ReachableViaWiFi;
  }
  bool isReachableViaWWAN() const {
    return currentReachabilityStatus() == NetworkStatus::ReachableViaWWAN;
  }
  const std::string& hostName() const { return hostName_; }

  // From now on every change posts kReachabilityChangedNotification on the main queue.
  // Returns true (also when already started). Call on the main thread.
  bool startNotifier();
  void stopNotifier();

 private:
  explicit Reachability(std::string hostName) : hostName_(std::move(hostName)) {}
  std::string hostName_;
  uint64_t listener_ = 0;  // 0: notifier stopped
};

// Posted through kit::NotificationCenter on the main queue after every report of the shared
// NetworkMonitor (object: the monitor), with the status (int64_t, as status() answers it)
// under kNetworkMonitorStatusKey.
inline constexpr const char* kNetworkMonitorDidChangeNotification =
    "NetworkMonitorDidChangeNotification";
inline constexpr const char* kNetworkMonitorStatusKey = "NetworkMonitorStatusItem";

// The HTTP client library's shared network-status monitor.
class NetworkMonitor {
 public:
  static NetworkMonitor& shared();

  // -1 until started and reported, then 0 (not reachable), 1 (mobile) or 2 (Wi-Fi).
  int64_t status() const;
  // (Re)starts the monitor: the current status is reported once, on the main queue, then every
  // change. Reports of a run that was stopped or restarted are dropped.
  void start();
  void stop();
  // Called on the main queue with every report, after status() took its value; the report is
  // then also posted as kNetworkMonitorDidChangeNotification.
  void setStatusChangeHandler(std::function<void(int64_t)> handler);

  // Tests: stopped, status -1, no handler.
  void resetForTesting();

 private:
  NetworkMonitor() = default;
  void report(uint64_t run, NetworkStatus status);

  mutable std::mutex mutex_;
  std::atomic<int64_t> status_{-1};
  std::function<void(int64_t)> handler_;
  uint64_t listener_ = 0;  // 0: stopped
  uint64_t run_ = 0;       // counts starts and stops; a report carries the run it belongs to
};

}  // namespace kit::net
