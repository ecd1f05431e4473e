/*
 * Checks how a host and optional port are read, either from a bare host field or out of a whole
 * http or https address. Both parsers return an optional Authority, which shown() flattens to one
 * string, so that a table row can state a refusal the same way as a result. The loopback verdict
 * is taken from the parsed host, not from the raw text.
 */
#include "kit/net/Authority.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using kit::net::Authority;

// The brackets of an IPv6 host are not put back, so "[::1]:8080" reads "::1:8080" here; the string
// serves comparison only and cannot be parsed again.
std::string shown(const std::optional<Authority>& authority) {
  if (!authority) return "(none)";
  return authority->host + (authority->port ? ":" + std::to_string(*authority->port) : "");
}

TEST(Authority, ReadsAHostFieldOrAnAddressAndTellsLoopback) {
  struct Case {
    const char* text;
    const char* authority;  // as shown(): "(none)" for malformed
    bool loopback;
  };
  const Case cases[] = {
      {"127.0.0.1:54321", "127.0.0.1:54321", true},
      {"LocalHost:80", "localhost:80", true},
      {"localhost", "localhost", true},
      {"127.255.0.9", "127.255.0.9", true},
      {"[::1]:8080", "::1:8080", true},
      {"[::1]", "::1", true},
      {"example.com:443", "example.com:443", false},
      {"127.0.0.1.example.com", "127.0.0.1.example.com", false},
      {"localhost.", "localhost.", true},
      {"foo.localhost", "foo.localhost", true},  // as the web view judges it
      {"128.0.0.1", "128.0.0.1", false},
      {"127.0.0", "127.0.0", true},  // 127.0.0.0, as the URL parser folds it
      {"127.1", "127.1", true},
      {"0x7f.1", "0x7f.1", true},
      {"0.0.0.0", "0.0.0.0", true},
      {"[::]", "::", true},
      {"[::ffff:127.0.0.1]", "::ffff:127.0.0.1", true},
      {"a.localhost.example", "a.localhost.example", false},
      {"127.0.0.256", "127.0.0.256", false},
      {"127.0.0.1.1", "127.0.0.1.1", false},
      {"[::2]", "::2", false},
      // Not an authority.
      {"", "(none)", false},
      {":80", "(none)", false},
      {"a@127.0.0.1", "(none)", false},
      {"127.0.0.1:", "(none)", false},
      {"127.0.0.1:65536", "(none)", false},
      {"127.0.0.1:123456", "(none)", false},
      {"127.0.0.1:8x", "(none)", false},
      {"127.0.0.1:80:81", "(none)", false},
      {"::1", "(none)", false},
      {"[::1", "(none)", false},
      {"[]:80", "(none)", false},
      {"[::1]x", "(none)", false},
      {"[zz::1]", "(none)", false},
      {"a b", "(none)", false},
      {"a/b", "(none)", false},
      {"a%2e", "(none)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto authority = kit::net::parseAuthority(c.text);
    EXPECT_EQ(shown(authority), c.authority);
    // The && keeps a refused text from being dereferenced and yields false, so each "(none)" row
    // must expect false.
    EXPECT_EQ(authority && kit::net::isLoopbackHost(authority->host), c.loopback);
  }
}

TEST(Authority, ReadsTheAuthorityOfAnHttpAddress) {
  // A missing port comes from the scheme, 80 for http and 443 for https, so unlike a bare host
  // field these results carry a port whenever there is one to show.
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:8000/page.html", "127.0.0.1:8000"},
      {"HTTPS://Example.com/a?b#c", "example.com:443"},
      {"http://localhost", "localhost:80"},
      {"http://[::1]:3000?x", "::1:3000"},
      {"http://h#frag", "h:80"},
      {"null", "(none)"},
      {"file:///home/user/page.html", "(none)"},
      {"ftp://127.0.0.1/", "(none)"},
      {"//127.0.0.1/", "(none)"},
      {"http://user@127.0.0.1/", "(none)"},
      {"http:///path", "(none)"},
  };
  for (const auto& [url, authority] : cases)
    EXPECT_EQ(shown(kit::net::authorityOfUrl(url)), authority) << url;
}

}  // namespace
