#pragma once

#include <optional>
#include <string>

#include "kit/web/WebView.h"

// What the pages that show the API server's web pages in place (the article and post page, the
// VR device page) do with a navigation their web view is about to start:
//
// - http and https: a link the user clicked that leads outside the API server opens in the
//   in-app browser; every other navigation (a link into the API server, a redirect, a script,
//   a load the page started itself) loads in place;
// - any other scheme (javascript:, file:, mailto:, about:, custom ones): refused, nothing loads
//   and nothing opens.
//
// "Inside the API server" compares the parsed scheme, host and port of both addresses (a
// missing port is the scheme's default; names are compared without case), then requires the
// base's path as a prefix of the address's path, so "http://api.host.evil/" or
// "http://api.host@evil/" are outside "http://api.host/".
namespace PXMWebLinkPolicy {

enum class Action {
  LoadInPlace,
  OpenInBrowser,
  Refuse,
};

// The parts of an http or https address that the comparison needs; nothing for another scheme
// or an address without a host.
struct WebAddress {
  std::string scheme;  // lower case
  std::string host;    // lower case, IPv6 without brackets
  int port = 0;        // the scheme's default when none is written
  std::string path;    // "/" when none is written; without query and fragment
};
std::optional<WebAddress> parseWebAddress(const std::string& url);

// Whether `url` lies under `baseURL` (same scheme, host and port; the base's path a prefix of
// the address's path). NO when either is not an http or https address.
bool isInsideBase(const std::string& url, const std::string& baseURL);

// The action for a navigation to `url` caused by `type`, with `baseURL` the API server's base.
Action actionForNavigation(const std::string& url, kit::WebViewNavigationType type,
                           const std::string& baseURL);

// The same with the API client's base URL (PXMNetworkTools).
Action actionForNavigation(const std::string& url, kit::WebViewNavigationType type);

}  // namespace PXMWebLinkPolicy
