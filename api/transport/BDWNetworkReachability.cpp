#include "api/transport/BDWNetworkReachability.h"

#include <mutex>

#include "kit/net/Reachability.h"

namespace {
// Watched only when a monitor of the general route cannot be made.
constexpr const char* kFallbackHost = "example.com";
}  // namespace

std::shared_ptr<kit::net::Reachability> BDWNetworkReachability::shareReachability() {
  static std::shared_ptr<kit::net::Reachability> shared;
  static std::once_flag once;
  std::call_once(once, [] {
    shared = kit::net::Reachability::reachabilityForInternetConnection();
    if (!shared) shared = kit::net::Reachability::reachabilityWithHostName(kFallbackHost);
  });
  return shared;
}
