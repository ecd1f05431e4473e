/*
 * Splits a web address into comparable parts and decides from them where a link may go. The parser
 * is the gate for every decision: text it rejects is neither inside a base nor fit for the system.
 * The containment test parses link and base alike, then compares origin first and path second, and
 * the tap action builds on both steps.
 */
#include "util/PXMLinkPolicy.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace PXMLinkPolicy {

namespace {

std::string lower(std::string text) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // bytes above 0x7F would be as a signed char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

}  // namespace

bool parseWebAddress(const std::string& url, WebAddress* out) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  const size_t colon = url.find("://");
  if (colon == std::string::npos) return false;
  WebAddress address;
  address.scheme = lower(url.substr(0, colon));
  if (address.scheme != "http" && address.scheme != "https") return false;
  const size_t authorityStart = colon + 3;
  const size_t authorityEnd = url.find_first_of("/?#", authorityStart);
  std::string authority =
      url.substr(authorityStart, authorityEnd == std::string::npos ? std::string::npos
                                                                   : authorityEnd - authorityStart);
  // User information never names the host.
  if (size_t at = authority.rfind('@'); at != std::string::npos)
    authority = authority.substr(at + 1);
  std::string host = authority;
  std::string port;
  // Brackets enclose an IPv6 literal, whose own colons must not be taken for the port's:
  // "[::1]:8080" gives host "[::1]" and port 8080.
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    host = authority.substr(0, close + 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      port = authority.substr(close + 2);
    }
  } else if (size_t portColon = authority.find(':'); portColon != std::string::npos) {
    host = authority.substr(0, portColon);
    port = authority.substr(portColon + 1);
  }
  if (host.empty()) return false;
  address.host = lower(host);
  address.port = address.scheme == "https" ? 443 : 80;
  if (!port.empty()) {
    int value = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first non-digit, so the end check is what refuses "80x"; a number
    // too large for int comes back as an error.
    if (error != std::errc() || end != port.data() + port.size() || value <= 0 || value > 65535)
      return false;
    address.port = value;
  }
  if (authorityEnd == std::string::npos || url[authorityEnd] != '/') {
    address.path = "/";
  } else {
    const size_t pathEnd = url.find_first_of("?#", authorityEnd);
    address.path = url.substr(
        authorityEnd, pathEnd == std::string::npos ? std::string::npos : pathEnd - authorityEnd);
  }
  // `out` is written only on success, so a failed parse leaves the caller's value untouched; null
  // asks for the verdict alone.
  if (out) *out = std::move(address);
  return true;
}

bool isInsideBase(const std::string& url, const std::string& baseURL) {
  WebAddress link, base;
  if (!parseWebAddress(url, &link) || !parseWebAddress(baseURL, &base)) return false;
  if (link.scheme != base.scheme || link.host != base.host || link.port != base.port) return false;
  // The base's path as a folder: "/api" holds "/api" and "/api/x", not "/apix".
  std::string folder = base.path;
  if (folder.empty() || folder.back() != '/') {
    if (link.path == folder) return true;
    folder += '/';
  }
  return link.path.compare(0, folder.size(), folder) == 0;
}

LinkAction actionForLink(const std::string& url, const std::string& baseURL) {
  // This test must come first, since isInsideBase answers false both for a broken link and for a
  // foreign one, and only the latter may open in the browser.
  if (!parseWebAddress(url, nullptr)) return LinkAction::Refuse;
  return isInsideBase(url, baseURL) ? LinkAction::LoadInPlace : LinkAction::OpenInBrowser;
}

bool mayOpenWithSystem(const std::string& url) {
  return parseWebAddress(url, nullptr);
}

}  // namespace PXMLinkPolicy
