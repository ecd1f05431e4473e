/*
 * Works out whether a default route leads off the machine and over which kind of link, and tells
 * listeners when that changes. The status is computed afresh from the interface list, the route
 * tables and sysfs; a watcher thread repeats this after kernel routing messages and passes the
 * result to one process-wide hub. The hub lets an override win, drops repeats and posts changes to
 * the main queue, where the two monitor classes at the end turn them into notifications. Direct
 * status queries skip the watcher and classify on the caller's thread. The hub's lock guards its
 * state but is never held while a listener runs.
 */
#include "kit/net/Reachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/ResetHooks.h"

namespace kit::net {

namespace {

// Route flags of <linux/route.h> (not included: it clashes with <net/route.h> users).
constexpr unsigned kRouteUp = 0x0001;
constexpr unsigned kRouteReject = 0x0200;
#ifndef ARPHRD_RAWIP
#define ARPHRD_RAWIP 519
#endif

// The metric is stored as a plain number because the two route tables write it differently:
// decimal for IPv4, hexadecimal for IPv6.
struct DefaultRoute {
  std::string interface;
  unsigned long metric = 0;
};

// An unreadable file reads as empty text, so a missing route table means no routes and a missing
// sysfs entry means no hint.
std::string readSmallFile(const std::string& path) {
  return FileManager::readText(path).value_or("");
}

std::vector<DefaultRoute> ipv4DefaultRoutes(const std::string& procNet) {
  // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT (hex except counts)
  std::vector<DefaultRoute> routes;
  std::istringstream in(readSmallFile(procNet + "/route"));
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags, refCount, use, metric, mask;
    if (!(fields >> iface >> destination >> gateway >> flags >> refCount >> use >> metric >> mask))
      continue;
    unsigned f = std::strtoul(flags.c_str(), nullptr, 16);
    if (std::strtoul(destination.c_str(), nullptr, 16) != 0 ||
        std::strtoul(mask.c_str(), nullptr, 16) != 0)
      continue;
    // Flags 0003 (up, with a gateway) pass; 0201 is up but has the reject bit 0200 set, so it
    // carries no traffic and is dropped.
    if (!(f & kRouteUp) || (f & kRouteReject)) continue;
    routes.push_back({iface, std::strtoul(metric.c_str(), nullptr, 10)});
  }
  return routes;
}

std::vector<DefaultRoute> ipv6DefaultRoutes(const std::string& procNet) {
  // destination prefix-length source prefix-length next-hop metric refcount use flags device
  std::vector<DefaultRoute> routes;
  // Unlike the IPv4 table this one has no header line, so reading starts with the first route.
  std::istringstream in(readSmallFile(procNet + "/ipv6_route"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string destination, prefix, source, sourcePrefix, nextHop, metric, refCount, use, flags,
        iface;
    if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >>
          refCount >> use >> flags >> iface))
      continue;
    // The destination is 32 hex digits, too long for strtoul, so it is tested as text: any digit
    // other than 0 rules it out. The prefix length must be 0 as well.
    if (destination.find_first_not_of('0') != std::string::npos ||
        std::strtoul(prefix.c_str(), nullptr, 16) != 0)
      continue;
    unsigned f = std::strtoul(flags.c_str(), nullptr, 16);
    if (!(f & kRouteUp) || (f & kRouteReject) || iface == "lo") continue;
    // The metric is hexadecimal here: 00000400 is 1024.
    routes.push_back({iface, std::strtoul(metric.c_str(), nullptr, 16)});
  }
  return routes;
}

bool startsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// Hints are tried from the most to the least specific: the wireless folders, the device type in
// uevent, the name, then the link type. An eth0 of type 1 matches none of them and ends as Wi-Fi,
// the default for local links.
NetworkStatus linkKind(const std::string& sysClassNet, const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string folder = sysClassNet + "/" + name;
  // With an error code passed in, a failed lookup counts as "not there" instead of throwing on the
  // watcher thread.
  if (fs::exists(folder + "/wireless", ec) || fs::exists(folder + "/phy80211", ec))
    return NetworkStatus::ReachableViaWiFi;
  std::string uevent = readSmallFile(folder + "/uevent");
  if (uevent.find("DEVTYPE=wlan") != std::string::npos) return NetworkStatus::ReachableViaWiFi;
  if (uevent.find("DEVTYPE=wwan") != std::string::npos) return NetworkStatus::ReachableViaWWAN;
  for (const char* prefix : {"wwan", "rmnet", "ppp", "wwp"})
    if (startsWith(name, prefix)) return NetworkStatus::ReachableViaWWAN;
  // strtol stops at the newline, so "519\n" gives 519; a missing file gives 0, which matches
  // neither modem type.
  long type = std::strtol(readSmallFile(folder + "/type").c_str(), nullptr, 10);
  if (type == ARPHRD_PPP || type == ARPHRD_RAWIP) return NetworkStatus::ReachableViaWWAN;
  return NetworkStatus::ReachableViaWiFi;
}

std::optional<NetworkStatus> parseOverride(const char* text) {
  // Unset and empty both mean no override, without a warning; only an unknown word is logged.
  if (!text || !*text) return std::nullopt;
  std::string value(text);
  if (value == "wifi") return NetworkStatus::ReachableViaWiFi;
  if (value == "cellular") return NetworkStatus::ReachableViaWWAN;
  if (value == "none") return NetworkStatus::NotReachable;
  kit::log(kit::LogLevel::Warn, "VRV_NETWORK=%s is not wifi, cellular or none; ignored", text);
  return std::nullopt;
}

NetworkStatus realStatusNow() {
  return classifyNetwork(listInterfaces());
}

// Watches the kernel's routing messages and reports the classified status after each burst.
class Watcher {
 public:
  // Without a netlink socket the watcher still works, by classifying at intervals. The thread
  // starts last, when the descriptors it polls are already set.
  explicit Watcher(std::function<void(NetworkStatus)> report) : report_(std::move(report)) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    netlink_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (netlink_ >= 0) {
      sockaddr_nl address{};
      address.nl_family = AF_NETLINK;
      address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR |
                          RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
      if (::bind(netlink_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(netlink_);
        netlink_ = -1;
      }
    }
    if (netlink_ < 0)
      kit::log(kit::LogLevel::Warn, "reachability: no netlink socket (errno %d); polling instead",
               errno);
    thread_ = std::thread([this] { run(); });
  }

  // The write to the eventfd ends the poll, and the descriptors are closed only after the join, as
  // the thread may still be using them until then.
  ~Watcher() {
    uint64_t one = 1;
    if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    if (netlink_ >= 0) ::close(netlink_);
    if (wake_ >= 0) ::close(wake_);
  }

 private:
  static constexpr auto kSettle = std::chrono::milliseconds(100);
  static constexpr int kFallbackPollMs = 2000;

  void run() {
    pthread_setname_np(pthread_self(), "kit.net.reach");
    using Clock = std::chrono::steady_clock;
    // Set while a burst is being collected: the moment at which it gets classified.
    std::optional<Clock::time_point> due;
    char buffer[8192];
    for (;;) {
      // With netlink the thread sleeps until a message or the wake-up arrives; without it, poll's
      // timeout is the polling interval. A pending classification shortens the wait to what is
      // left of its delay.
      int timeout = netlink_ >= 0 ? -1 : kFallbackPollMs;
      if (due) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now()).count();
        timeout = int(std::max<long long>(0, left));
      }
      pollfd fds[2] = {{wake_, POLLIN, 0}, {netlink_, POLLIN, 0}};
      int n = ::poll(fds, netlink_ >= 0 ? 2 : 1, timeout);
      if (n < 0 && errno != EINTR) return;
      // The wake-up is looked at before netlink, so a stop is not held up by a stream of routing
      // messages.
      if (n > 0 && (fds[0].revents & POLLIN)) return;
      if (n > 0 && netlink_ >= 0 && fds[1].revents) {
        // Only that something changed matters, not what: read the burst and classify later.
        while (::recv(netlink_, buffer, sizeof buffer, MSG_DONTWAIT) > 0 || errno == ENOBUFS) {
        }
        // Later messages do not move the deadline. With messages at 0 and 60 ms, the second wait
        // lasts about 40 ms and one report follows at 100 ms; steady traffic cannot postpone it
        // for ever.
        if (!due) due = Clock::now() + kSettle;
      }
      bool settled = due && Clock::now() >= *due;
      // The second case is the polling fallback, where a timeout is itself the signal to classify.
      // The status is reported even if unchanged; the hub filters out repeats.
      if (settled || (netlink_ < 0 && n == 0)) {
        due.reset();
        report_(realStatusNow());
      }
    }
  }

  std::function<void(NetworkStatus)> report_;
  int wake_ = -1;
  int netlink_ = -1;
  std::thread thread_;
};

// The one source of reports: the real watch or the override, changes only, delivered to the
// listeners on the main queue in the order they happened.
class Hub {
 public:
  using Listener = std::function<void(NetworkStatus)>;

  static Hub& shared() {
    static Hub* hub = new Hub();  // lives for the process; the watcher posts to it
    return *hub;
  }

  std::optional<NetworkStatus> overrideStatus() {
    std::lock_guard lock(mutex_);
    return override_;
  }

  // Classifies anew instead of returning the stored status, so it is right even before the first
  // listener has started the watcher.
  NetworkStatus current() {
    if (auto o = overrideStatus()) return *o;
    return realStatusNow();
  }

  // Adds `listener`, called on the main queue with every change from now on; with
  // `reportCurrent`, first once with the current status.
  uint64_t add(Listener listener, bool reportCurrent) {
    bool classified;
    {
      std::lock_guard lock(mutex_);
      classified = real_.has_value();
    }
    // Classified without the lock; when two first listeners race, either value is current.
    std::optional<NetworkStatus> real;
    if (!classified) real = realStatusNow();

    // One lock covers the rest, so the current status is queued before any later change. real_ is
    // never cleared once set, so it has a value here whichever thread classified first.
    std::lock_guard lock(mutex_);
    if (!real_) real_ = real;
    if (!reported_) reported_ = override_.value_or(*real_);
    uint64_t id = nextId_++;
    // Suppose seq_ is 4 and change 4 is still queued: the listener gets since = 4 and is skipped
    // for it, as reported_ already includes that change. Change 5 is the first to reach it.
    listeners_[id] = std::make_shared<Entry>(Entry{std::move(listener), seq_});
    if (reportCurrent) {
      NetworkStatus now = *reported_;
      kit::dispatchMain([this, id, now] { deliverTo(id, now); });
    }
    if (!watcher_) {
      watcher_ = std::make_unique<Watcher>([this](NetworkStatus s) { realChanged(s); });
      // The hub is never destroyed, so this exit handler is what stops and joins the thread.
      std::atexit([] { Hub::shared().stopWatching(); });
    }
    return id;
  }

  // Erasing stops future deliveries; the flag also stops one that has already copied the entry
  // into its list of targets.
  void remove(uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = listeners_.find(id);
    if (it == listeners_.end()) return;
    it->second->removed = true;
    listeners_.erase(it);
  }

  void setOverride(std::optional<NetworkStatus> status) {
    std::lock_guard lock(mutex_);
    override_ = status;
    if (!reported_) return;  // nobody has listened yet: the first listener takes it as it is
    if (status)
      publishLocked(*status);
    else if (real_)
      publishLocked(*real_);
  }

 private:
  struct Entry {
    Listener listener;
    uint64_t since;  // changes numbered after this one reach the listener
    bool removed = false;
  };

  Hub() : override_(parseOverride(std::getenv("VRV_NETWORK"))) {}

  void realChanged(NetworkStatus status) {
    std::lock_guard lock(mutex_);
    real_ = status;
    if (!override_) publishLocked(status);
  }

  // Call with mutex_ held: posting under the lock makes the order on the main queue match the
  // sequence numbers.
  void publishLocked(NetworkStatus status) {
    if (reported_ == status) return;
    reported_ = status;
    uint64_t seq = ++seq_;
    kit::dispatchMain([this, seq, status] { deliver(seq, status); });
  }

  void deliver(uint64_t seq, NetworkStatus status) {
    std::vector<std::shared_ptr<Entry>> targets;
    {
      std::lock_guard lock(mutex_);
      for (auto& [id, entry] : listeners_)
        if (entry->since < seq) targets.push_back(entry);
    }
    // Listeners run without the lock, so they may add or remove listeners. The flag is read again
    // before each call because an earlier listener in this loop may have removed a later one.
    for (auto& entry : targets) {
      bool removed;
      {
        std::lock_guard lock(mutex_);
        removed = entry->removed;
      }
      if (!removed) entry->listener(status);
    }
  }

  void deliverTo(uint64_t id, NetworkStatus status) {
    // The shared pointer keeps the entry alive if the listener removes itself while it runs.
    std::shared_ptr<Entry> entry;
    {
      std::lock_guard lock(mutex_);
      auto it = listeners_.find(id);
      if (it == listeners_.end()) return;
      entry = it->second;
    }
    entry->listener(status);
  }

  void stopWatching() {
    std::unique_ptr<Watcher> watcher;
    {
      std::lock_guard lock(mutex_);
      watcher = std::move(watcher_);
    }
    watcher.reset();  // joins; the watcher takes the lock to report
  }

  std::mutex mutex_;
  std::map<uint64_t, std::shared_ptr<Entry>> listeners_;
  uint64_t nextId_ = 1;
  uint64_t seq_ = 0;
  std::optional<NetworkStatus> override_;
  std::optional<NetworkStatus> real_;      // last real classification
  std::optional<NetworkStatus> reported_;  // last status published
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace

// Classification

std::vector<InterfaceState> listInterfaces() {
  // getifaddrs returns an entry per address, so an interface can appear several times; the entries
  // are merged by name. If the call fails the list is empty, which classifies as not reachable.
  std::vector<InterfaceState> result;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return result;
  std::map<std::string, InterfaceState> byName;
  // The map sorts by name; this keeps the system's order, on which "first interface" in
  // wifiIPv4Address depends.
  std::vector<std::string> order;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    auto [it, added] = byName.try_emplace(a->ifa_name);
    InterfaceState& s = it->second;
    if (added) {
      s.name = a->ifa_name;
      order.push_back(s.name);
    }
    s.up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
    s.loopback = a->ifa_flags & IFF_LOOPBACK;
    // An interface without an address is still listed, with both address flags false.
    if (!a->ifa_addr) continue;
    if (a->ifa_addr->sa_family == AF_INET) {
      s.hasIPv4 = true;
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      auto* v6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
      if (!IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr)) s.hasIPv6 = true;
    }
  }
  ::freeifaddrs(list);
  for (auto& name : order) result.push_back(byName[name]);
  return result;
}

NetworkStatus classifyNetwork(const std::vector<InterfaceState>& interfaces,
                              const std::string& sysClassNet, const std::string& procNet) {
  auto usable = [&](const DefaultRoute& route, bool v4) {
    for (auto& i : interfaces)
      if (i.name == route.interface) return i.up && !i.loopback && (v4 ? i.hasIPv4 : i.hasIPv6);
    return false;
  };
  auto best = [&](const std::vector<DefaultRoute>& routes, bool v4) -> const DefaultRoute* {
    const DefaultRoute* chosen = nullptr;
    // The comparison is strict, so the first of two routes with equal metrics wins. With eth0 at
    // 100 and wlan0 at 600, eth0 decides; if eth0 loses its carrier it is no longer usable and
    // wlan0 does.
    for (auto& r : routes)
      if (usable(r, v4) && (!chosen || r.metric < chosen->metric)) chosen = &r;
    return chosen;
  };
  auto v4 = ipv4DefaultRoutes(procNet);
  const DefaultRoute* route = best(v4, true);
  // Declared outside the block because `route` may point into it afterwards. IPv6 is also
  // consulted when IPv4 default routes exist but none is usable.
  std::vector<DefaultRoute> v6;
  if (!route) {
    v6 = ipv6DefaultRoutes(procNet);
    route = best(v6, false);
  }
  if (!route) return NetworkStatus::NotReachable;
  return linkKind(sysClassNet, route->interface);
}

NetworkStatus currentNetworkStatus() {
  return Hub::shared().current();
}

std::optional<std::string> interfaceIPv4Address(const std::string& name) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> found;
  for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
    if (!a->ifa_name || name != a->ifa_name || !a->ifa_addr) continue;
    if (a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    auto* v4 = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text)) found = text;
  }
  ::freeifaddrs(list);
  return found;
}

std::optional<std::string> wifiIPv4Address() {
  // An "en0" with an address is taken as it is, without checking its state or link kind.
  if (auto en0 = interfaceIPv4Address("en0")) return en0;
  for (auto& i : listInterfaces()) {
    if (!i.up || i.loopback || !i.hasIPv4) continue;
    if (linkKind("/sys/class/net", i.name) != NetworkStatus::ReachableViaWiFi) continue;
    // The addresses are read a second time here, so one may have gone since the listing; the
    // search then moves on to the next interface.
    if (auto address = interfaceIPv4Address(i.name)) return address;
  }
  return std::nullopt;
}

// Reachability

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
  return std::shared_ptr<Reachability>(new Reachability(""));
}

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(const std::string& hostName) {
  if (hostName.empty()) return nullptr;
  return std::shared_ptr<Reachability>(new Reachability(hostName));
}

void Reachability::setOverride(std::optional<NetworkStatus> status) {
  // Registered once, on the first call. The reset passes nullopt, which also drops an override
  // taken from VRV_NETWORK, since the environment is read only when the hub is created.
  static const bool hooked =
      kit::registerResetHook("kit::net::Reachability.override", kit::ResetStage::Settings,
                             [] { setOverride(std::nullopt); });
  (void)hooked;
  Hub::shared().setOverride(status);
}

std::optional<NetworkStatus> Reachability::overrideStatus() {
  return Hub::shared().overrideStatus();
}

Reachability::~Reachability() {
  stopNotifier();
}

NetworkStatus Reachability::currentReachabilityStatus() const {
  return Hub::shared().current();
}

bool Reachability::startNotifier() {
  if (listener_) return true;
  // The hub holds the listener, so a strong reference here would keep the monitor alive and its
  // destructor, which unregisters it, would not run. The locked pointer keeps the object alive
  // during the post.
  std::weak_ptr<Reachability> weak = weak_from_this();
  listener_ = Hub::shared().add(
      [weak](NetworkStatus) {
        auto self = weak.lock();
        if (!self || !self->listener_) return;
        kit::NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, self.get());
      },
      false);
  return true;
}

void Reachability::stopNotifier() {
  if (!listener_) return;
  Hub::shared().remove(listener_);
  listener_ = 0;
}

// NetworkMonitor

NetworkMonitor& NetworkMonitor::shared() {
  static const bool hooked = kit::registerResetHook(
      "kit::net::NetworkMonitor", kit::ResetStage::Settings, [] { shared().resetForTesting(); });
  (void)hooked;
  static NetworkMonitor* monitor = new NetworkMonitor();  // reports may arrive at any time
  return *monitor;
}

int64_t NetworkMonitor::status() const {
  return status_.load();
}

void NetworkMonitor::start() {
  std::lock_guard lock(mutex_);
  if (listener_) Hub::shared().remove(listener_);
  // Each report carries its run number: after a restart from run 1 to run 2, a report of run 1
  // still on its way no longer matches and is dropped. A report that comes early waits on mutex_
  // until listener_ is set.
  uint64_t run = ++run_;
  listener_ = Hub::shared().add([this, run](NetworkStatus s) { report(run, s); }, true);
}

// status_ keeps its last value after a stop; only resetForTesting returns it to -1.
void NetworkMonitor::stop() {
  std::lock_guard lock(mutex_);
  if (listener_) Hub::shared().remove(listener_);
  listener_ = 0;
  ++run_;
}

void NetworkMonitor::setStatusChangeHandler(std::function<void(int64_t)> handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void NetworkMonitor::report(uint64_t run, NetworkStatus status) {
  std::function<void(int64_t)> handler;
  {
    std::lock_guard lock(mutex_);
    if (run != run_ || !listener_) return;
    status_ = int64_t(status);
    // Copied so that it can be called without the lock; the handler may then call start, stop or
    // setStatusChangeHandler without deadlock.
    handler = handler_;
  }
  if (handler) handler(int64_t(status));
  kit::NotificationCenter::defaultCenter().post(kNetworkMonitorDidChangeNotification, this,
                                                {{kNetworkMonitorStatusKey, int64_t(status)}});
}

void NetworkMonitor::resetForTesting() {
  // Comes before the lock because stop takes the same non-recursive mutex.
  stop();
  std::lock_guard lock(mutex_);
  status_ = -1;
  handler_ = nullptr;
}

}  // namespace kit::net
