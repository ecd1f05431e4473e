#pragma once

// Whom a request is addressed to, and where the page that made it came from: what a server on
// the loopback interface looks at before it answers. A page whose name was rebound to 127.0.0.1
// reaches such a server with its own name in the Host header; a page from outside the machine
// that makes its browser ask names itself in Origin or Referer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit::net {

struct Authority {
  std::string host;  // in lower case; an IPv6 address without its brackets
  std::optional<uint16_t> port;
};

// "host[:port]", as a Host header or the authority of a URL has it. Null for anything else: an
// empty host, user information ("a@b"), a port that is not 1 to 5 digits up to 65535, an IPv6
// address outside brackets, or a byte that no host name has (spaces, "/", "?", "#", "%"...).
std::optional<Authority> parseAuthority(std::string_view text);

// Whether `host` (as parseAuthority gives it) names this machine's own addresses, as the web view
// judges pages (kit/core/LoopbackAddress.h, one definition): localhost and its subdomains, an
// address of 127.0.0.0/8 in any form the URL parser folds ("127.1", "0x7f.1"), ::1, and the
// unspecified 0.0.0.0 and ::, also written as IPv6 (::ffff:127.0.0.1).
bool isLoopbackHost(std::string_view host);

// The authority of an absolute http or https URL ("http://host:port/path?query"), its port the
// scheme's own (80, 443) when the URL names none. Null for another scheme, a relative or
// malformed URL, or Origin's "null".
std::optional<Authority> authorityOfUrl(std::string_view url);

}  // namespace kit::net
