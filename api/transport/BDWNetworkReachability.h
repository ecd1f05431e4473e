#pragma once

#include <memory>

namespace kit::net {
class Reachability;
}

// The shared reachability monitor, for the general route to the internet (or, where that monitor
// cannot be made, for a well-known host). It is not started here: its user starts its notifier and
// then hears "kReachabilityChangedNotification" on every change.
class BDWNetworkReachability {
 public:
  static std::shared_ptr<kit::net::Reachability> shareReachability();
};
