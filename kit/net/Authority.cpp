/*
 * Splits "host:port" text into a lowercased host and an optional port, and tells whether such a
 * host is a loopback one. authorityOfUrl checks the scheme, cuts out the authority and hands it to
 * parseAuthority, then fills in the scheme's port. The byte tests compare ASCII ranges directly,
 * so the locale has no effect. No state is kept between calls, and rejected input gives nullopt.
 */
#include "kit/net/Authority.h"

#include <algorithm>

#include "kit/core/LoopbackAddress.h"

namespace kit::net {

namespace {

bool isDecimalByte(char c) {
  return c >= '0' && c <= '9';
}

char lowerByte(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isHostNameByte(char c) {
  return isDecimalByte(c) || (lowerByte(c) >= 'a' && lowerByte(c) <= 'z') || c == '-' || c == '.' ||
         c == '_';
}

bool isBracketedAddressByte(char c) {  // inside the brackets of an IPv6 address
  return isDecimalByte(c) || (lowerByte(c) >= 'a' && lowerByte(c) <= 'f') || c == ':' || c == '.';
}

std::optional<uint16_t> portOfDigits(std::string_view digits) {
  // The length limit also keeps the sum below from overflowing: five digits reach at most 99999.
  // Leading zeros count towards it, so "00080" is 80 but "000080" is refused.
  if (digits.empty() || digits.size() > 5 ||
      !std::all_of(digits.begin(), digits.end(), isDecimalByte))
    return std::nullopt;
  unsigned value = 0;
  for (char c : digits) value = value * 10 + unsigned(c - '0');
  if (value > 65535) return std::nullopt;
  return uint16_t(value);
}

std::string loweredText(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lowerByte);
  return out;
}

}  // namespace

std::optional<Authority> parseAuthority(std::string_view text) {
  Authority authority;
  std::string_view rest;
  if (text.starts_with('[')) {
    const size_t close = text.find(']');
    // A bracket closing at index 1 is "[]", an empty address.
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    std::string_view address = text.substr(1, close - 1);
    if (!std::all_of(address.begin(), address.end(), isBracketedAddressByte)) return std::nullopt;
    authority.host = loweredText(address);
    rest = text.substr(close + 1);
  } else {
    const size_t colon = text.find(':');
    std::string_view name = text.substr(0, colon);
    if (name.empty() || !std::all_of(name.begin(), name.end(), isHostNameByte)) return std::nullopt;
    authority.host = loweredText(name);
    // The colon stays in `rest`, so both branches leave the same form: "localhost:8080" and
    // "[::1]:8080" each leave ":8080".
    rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
  }
  if (!rest.empty()) {
    if (rest.front() != ':') return std::nullopt;
    authority.port = portOfDigits(rest.substr(1));  // a second colon is no digit
    // A colon with no digits after it ("localhost:") is refused, not read as a missing port.
    if (!authority.port) return std::nullopt;
  }
  return authority;
}

bool isLoopbackHost(std::string_view host) {
  // The definition the web view judges pages by (an IPv6 address in brackets there).
  if (host.find(':') != std::string_view::npos) {
    // parseAuthority cuts a name at its first colon, so a host that holds one came from brackets:
    // "::1" becomes "[::1]" again.
    const std::string bracketed = "[" + std::string(host) + "]";
    return kit_host_is_loopback(bracketed.data(), bracketed.size());
  }
  return kit_host_is_loopback(host.data(), host.size());
}

std::optional<Authority> authorityOfUrl(std::string_view url) {
  const size_t separator = url.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  std::string_view scheme = url.substr(0, separator);
  uint16_t schemePort;
  if (loweredText(scheme) == "http")
    schemePort = 80;
  else if (loweredText(scheme) == "https")
    schemePort = 443;
  else
    return std::nullopt;
  std::string_view rest = url.substr(separator + 3);
  // Without a delimiter find_first_of gives npos, and substr keeps the whole rest.
  auto authority = parseAuthority(rest.substr(0, rest.find_first_of("/?#")));
  if (authority && !authority->port) authority->port = schemePort;
  return authority;
}

}  // namespace kit::net
