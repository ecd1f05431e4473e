#pragma once

#include <string>

// Where a link tapped in a web page of the app goes. A link inside the API server's base
// address (same scheme, host and port, and a path under the base's path) loads in the page that
// shows it; any other http or https link opens in the in-app browser; every other scheme
// (weixin:, tel:, javascript:, a relative or broken address) is refused. Addresses are compared
// parsed, not as text prefixes: "http://api.example.com.evil.net/" is not inside
// "http://api.example.com/", and "HTTP://API.example.com:80/x" is. The same rule holds for
// addresses handed to the system: only http and https go.
namespace PXMLinkPolicy {

enum class LinkAction {
  LoadInPlace,    // inside the API base
  OpenInBrowser,  // another web address: the in-app browser
  Refuse,         // not a web address
};

// The parts of an absolute http(s) address that the policy compares: the scheme and host in
// lower case, the port (80 or 443 when none is written) and the path ("/" when none).
struct WebAddress {
  std::string scheme;
  std::string host;
  int port = 0;
  std::string path;
};

// Parses an absolute http or https address; false for anything else (another scheme, no
// host, a bad port, spaces or control characters).
bool parseWebAddress(const std::string& url, WebAddress* out);

// Whether `url` lies inside `baseURL` (both parsed; false when either is not a web address).
bool isInsideBase(const std::string& url, const std::string& baseURL);

// What a tapped link to `url` does on a page whose own server is `baseURL`.
LinkAction actionForLink(const std::string& url, const std::string& baseURL);

// Whether an address may be handed to the system (opened outside the app): http and https
// only.
bool mayOpenWithSystem(const std::string& url);

}  // namespace PXMLinkPolicy
