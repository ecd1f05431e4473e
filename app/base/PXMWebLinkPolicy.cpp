#include "app/base/PXMWebLinkPolicy.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "api/transport/PXMNetworkTools.h"

namespace PXMWebLinkPolicy {

namespace {

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

}  // namespace

std::optional<WebAddress> parseWebAddress(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos) return std::nullopt;
  WebAddress address;
  address.scheme = lowered(url.substr(0, colon));
  int defaultPort = 0;
  if (address.scheme == "http") {
    defaultPort = 80;
  } else if (address.scheme == "https") {
    defaultPort = 443;
  } else {
    return std::nullopt;
  }
  if (url.compare(colon + 1, 2, "//") != 0) return std::nullopt;
  const size_t authorityStart = colon + 3;
  const size_t authorityEnd = url.find_first_of("/?#", authorityStart);
  std::string authority = url.substr(authorityStart, authorityEnd == std::string::npos
                                                         ? std::string::npos
                                                         : authorityEnd - authorityStart);
  // Whatever precedes the last "@" is user information, not the host.
  if (size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  std::string host;
  std::string port;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    std::string rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
    }
  } else {
    const size_t portColon = authority.find(':');
    host = authority.substr(0, portColon);
    if (portColon != std::string::npos) port = authority.substr(portColon + 1);
  }
  if (host.empty()) return std::nullopt;
  address.host = lowered(host);
  address.port = defaultPort;
  if (!port.empty()) {
    int value = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc() || end != port.data() + port.size() || value <= 0 || value > 65535)
      return std::nullopt;
    address.port = value;
  }
  if (authorityEnd == std::string::npos || url[authorityEnd] != '/') {
    address.path = "/";
  } else {
    const size_t pathEnd = url.find_first_of("?#", authorityEnd);
    address.path = url.substr(authorityEnd, pathEnd == std::string::npos ? std::string::npos
                                                                          : pathEnd - authorityEnd);
  }
  return address;
}

bool isInsideBase(const std::string& url, const std::string& baseURL) {
  const auto address = parseWebAddress(url);
  const auto base = parseWebAddress(baseURL);
  if (!address || !base) return false;
  if (address->scheme != base->scheme || address->host != base->host ||
      address->port != base->port)
    return false;
  return address->path.compare(0, base->path.size(), base->path) == 0;
}

Action actionForNavigation(const std::string& url, kit::WebViewNavigationType type,
                           const std::string& baseURL) {
  if (!parseWebAddress(url)) return Action::Refuse;
  if (type == kit::WebViewNavigationType::LinkClicked && !isInsideBase(url, baseURL))
    return Action::OpenInBrowser;
  return Action::LoadInPlace;
}

Action actionForNavigation(const std::string& url, kit::WebViewNavigationType type) {
  return actionForNavigation(url, type, PXMNetworkTools::shareNeworTools().baseURL());
}

}  // namespace PXMWebLinkPolicy
