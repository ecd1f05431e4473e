// What a web page may reach and what a web view shows, without the engine: which addresses are the
// machine's own, which requests and navigations of a page may go to them, which responses are
// shown and which navigations are the user's.

#include <gtest/gtest.h>

#include <string>

#include "kit/web/EnginePage.h"
#include "kit/web/process/LoopbackAddress.h"

namespace {

bool hostIsLoopback(const std::string& host) { return kit_host_is_loopback(host.data(), host.size()); }

// The machine's own addresses, in every form the URL parser folds into them; and names and
// addresses that only look like them.
TEST(LoopbackAddressTest, TheMachinesOwnAddressesInEveryFormTheParserFolds) {
  struct Case {
    const char* host;
    bool loopback;
  };
  const Case cases[] = {
      {"127.0.0.1", true},
      {"127.255.3.4", true},
      {"127.1", true},             // the last number fills the bytes left
      {"0x7f.1", true},            // hexadecimal
      {"0177.0.0.1", true},        // octal
      {"2130706433", true},        // one number
      {"0x7F000001", true},
      {"127.0.0.1.", true},        // a final dot
      {"0.0.0.0", true},           // the unspecified address connects to the machine
      {"0", true},
      {"localhost", true},
      {"LocalHost", true},
      {"localhost.", true},
      {"downloads.localhost", true},
      {"%6cocalhost", true},       // escapes decoded
      {"[::1]", true},
      {"[0:0:0:0:0:0:0:1]", true},
      {"[::]", true},
      {"[::ffff:127.0.0.1]", true},  // IPv4 written as IPv6
      {"[::ffff:7f00:1]", true},
      {"[::127.0.0.1]", true},
      {"[::1%25lo]", true},        // with a zone
      {"128.0.0.1", false},
      {"126.255.255.255", false},
      {"10.0.0.1", false},
      {"192.168.1.2", false},
      {"0.0.0.1", false},
      {"127.0.0.256", false},      // no address: a name
      {"1.2.3.4.5", false},
      {"127..1", false},
      {"localhost.example.com", false},
      {"notlocalhost", false},
      {"example.com", false},
      {"[::2]", false},
      {"[::ffff:10.0.0.1]", false},
      {"[2001:db8::1]", false},
      {"[::1", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(hostIsLoopback(c.host), c.loopback) << c.host;
}

TEST(LoopbackAddressTest, TheHostOfAnAddressIsFoundPastItsUserAndBeforeItsPort) {
  struct Case {
    const char* uri;
    const char* host;  // null: none
  };
  const Case cases[] = {
      {"http://127.0.0.1:54321/title/movie.mp4", "127.0.0.1"},
      {"https://user:secret@localhost/x", "localhost"},
      {"http://a@b@127.0.0.1/", "127.0.0.1"},
      {"ws://[::1]:8080/socket", "[::1]"},
      {"http://example.com?q=http://127.0.0.1/", "example.com"},
      {"http://example.com#@127.0.0.1", "example.com"},
      {"HTTP://EXAMPLE.COM", "EXAMPLE.COM"},
      {"data:text/html,<p>", nullptr},
      {"about:blank", nullptr},
      {"blob:http://127.0.0.1/3f1c", nullptr},
      {"/relative", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const char* host = nullptr;
    size_t length = 0;
    const bool found = kit_uri_host(c.uri, &host, &length);
    ASSERT_EQ(found, c.host != nullptr) << c.uri;
    if (found) EXPECT_EQ(std::string(host, length), c.host) << c.uri;
  }
  EXPECT_FALSE(kit_uri_is_loopback(nullptr));
}

// Every request of a page's documents: an address of the machine only from a page, and a
// document, of the machine, and never through an outside address's redirect; the page's own
// navigation (its main frame's request, as the engine names the page while it loads) is the
// view's to decide.
TEST(LoopbackAddressTest, APageFromOutsideReachesNoAddressOfTheMachine) {
  const char* outside = "http://example.com/page.html";
  const char* local = "http://127.0.0.1:38080/static/devices/device-17.html";
  const char* download = "http://127.0.0.1:54321/title/movie.mp4";
  struct Case {
    const char* name;
    const char* page;
    const char* document;
    const char* request;
    const char* redirectedFrom;
    bool allowed;
  };
  const Case cases[] = {
      {"an outside page asks for a download", outside, outside, download, nullptr, false},
      {"... by another form of the address", outside, outside, "http://0x7f.1:54321/title/movie.mp4", nullptr,
       false},
      {"... through a redirect of its own server", outside, outside, download, "http://example.com/go", false},
      {"an outside page asks for an outside address", outside, outside, "http://cdn.example.com/a.png", nullptr,
       true},
      {"a page of the machine asks for an address of it", local, local, download, nullptr, true},
      {"a redirect within the machine", local, local, download, "http://127.0.0.1:38080/go", true},
      {"a redirect from outside, even on a page of the machine", local, local, download,
       "http://example.com/go", false},
      {"an outside document while the owner loads a page of the machine", local, outside, download, nullptr,
       false},
      {"the owner's load of a page of the machine, after an outside page", local, outside, local, nullptr, true},
      {"... redirected within the machine", "http://127.0.0.1:38080/go", outside, local,
       "http://127.0.0.1:38080/go", true},
      {"an outside page's own load that redirects to the machine", "http://example.com/go", outside, local,
       "http://example.com/go", false},
      {"a page of no address (an HTML text)", "about:blank", "about:blank", download, nullptr, false},
      {"no page yet", nullptr, nullptr, download, nullptr, false},
      {"a request with no host", outside, outside, "data:image/png;base64,AAAA", nullptr, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kit_page_may_request(c.page, c.document, c.request, c.redirectedFrom), c.allowed) << c.name;
}

// Navigations the page or a tap begins: to an address of the machine only from a document of it.
TEST(LoopbackAddressTest, APageNavigatesToTheMachineOnlyFromIt) {
  EXPECT_FALSE(kit::pageMayNavigate("http://example.com/", "http://127.0.0.1:54321/t/movie.mp4"));
  EXPECT_FALSE(kit::pageMayNavigate("http://example.com/", "http://[::1]:38080/"));
  EXPECT_FALSE(kit::pageMayNavigate("", "http://localhost/")) << "no document yet";
  EXPECT_TRUE(kit::pageMayNavigate("http://127.0.0.1:38080/a.html", "http://127.0.0.1:38080/b.html"));
  EXPECT_TRUE(kit::pageMayNavigate("http://example.com/", "https://example.org/"));
}

// A web view shows what the engine can show, except attachments, PDFs (the engine's own viewer)
// and empty answers (the page shown stays).
TEST(WebPagePolicyTest, AResponseIsShownWhenItIsAPageWithContent) {
  struct Case {
    unsigned status;
    const char* type;
    const char* disposition;
    bool engineShows;
    bool shown;
  };
  const Case cases[] = {
      {200, "text/html", "", true, true},
      {200, "image/png", "inline", true, true},
      {404, "text/html", "", true, true},  // a server's own error page is a page
      {200, "application/octet-stream", "", false, false},
      {200, "text/html", "attachment; filename=\"a.html\"", true, false},
      {200, "application/pdf", "", true, false},
      {200, "Application/PDF", "", true, false},
      {200, "text/pdf", "", true, false},
      {204, "text/html", "", true, false},
      {205, "text/plain", "", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kit::webViewShowsResponse(c.status, c.type, c.disposition, c.engineShows), c.shown)
        << c.status << " " << c.type << " " << c.disposition;
}

// A frame made of the page's own text is drawn; any other address of no web scheme is not.
TEST(WebPagePolicyTest, FramesOfThePagesOwnTextAreDrawn) {
  for (const char* own : {"about:srcdoc", "data:text/html,<p>x</p>", "DATA:image/png;base64,AA"})
    EXPECT_TRUE(kit::isPagesOwnFrame(own)) << own;
  for (const char* other : {"about:srcdoc2", "about:blank", "blob:http://example.com/1", "http://example.com/",
                            "javascript:1", "file:///etc/passwd", "xdata:,x"})
    EXPECT_FALSE(kit::isPagesOwnFrame(other)) << other;
}

// A link followed or a form sent is the user's kind only when a tap began it; other kinds are
// told as they are.
TEST(WebPagePolicyTest, OnlyATapsLinkOrFormIsToldAsTheUsers) {
  using Type = kit::WebViewNavigationType;
  struct Case {
    Type engine;
    bool byUser;
    Type told;
  };
  const Case cases[] = {
      {Type::LinkClicked, true, Type::LinkClicked},     {Type::LinkClicked, false, Type::Other},
      {Type::FormSubmitted, true, Type::FormSubmitted}, {Type::FormSubmitted, false, Type::Other},
      {Type::FormResubmitted, false, Type::Other},      {Type::BackForward, false, Type::BackForward},
      {Type::Reload, false, Type::Reload},              {Type::Other, false, Type::Other},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kit::navigationTypeFor(int(c.engine), c.byUser), c.told) << int(c.engine) << " " << c.byUser;
}

}  // namespace
