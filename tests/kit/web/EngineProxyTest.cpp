#include "kit/web/EngineProxy.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/LoopbackAddress.h"
#include "kit/testing/QuietListener.h"
#include "kit/testing/ScriptedHttpServer.h"

namespace {

using kit::EngineProxy;
using kit::testing::ScriptedHttpServer;
using kit::testing::ScriptedReply;

EngineProxy::Address ipAddress(const std::string& text, uint16_t port = 0) {
  EngineProxy::Address a;
  if (text.find(':') != std::string::npos) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(a.storage);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr), 1) << text;
    a.length = sizeof v6;
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(a.storage);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    EXPECT_EQ(inet_pton(AF_INET, text.c_str(), &v4.sin_addr), 1) << text;
    a.length = sizeof v4;
  }
  return a;
}

std::string textOf(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  else if (address->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  return text;
}

// The machine's own addresses that are not loopback ones (its network's, link-local ones).
std::vector<std::string> ownInterfaceAddresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6)) continue;
    const std::string text = textOf(i->ifa_addr);
    if (text.rfind("127.", 0) == 0 || text == "::1") continue;
    out.push_back(text);
  }
  freeifaddrs(list);
  return out;
}

bool isMachines(const std::string& text) {
  const auto a = ipAddress(text);
  return kit_socket_address_is_machines(reinterpret_cast<const sockaddr*>(&a.storage));
}

// The machine's addresses are its loopback and unspecified ones and those of its interfaces, in
// either family and also written as IPv6; other addresses are not (none is connected to here).
TEST(MachineAddressTest, LoopbackUnspecifiedAndEveryInterfaceAddressInEitherFamily) {
  struct Case {
    const char* address;
    bool machines;
  };
  const Case cases[] = {
      {"127.0.0.1", true},        {"127.9.8.7", true},         {"0.0.0.0", true},
      {"::1", true},              {"::", true},                {"::ffff:127.0.0.1", true},
      {"::ffff:127.3.2.1", true}, {"::127.0.0.1", true},       {"::ffff:0.0.0.0", true},
      {"203.0.113.9", false},     {"198.51.100.20", false},    {"2001:db8::5", false},
      {"::ffff:203.0.113.9", false}, {"128.0.0.1", false},     {"126.255.255.255", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isMachines(c.address), c.machines) << c.address;
  for (const std::string& own : ownInterfaceAddresses()) {
    EXPECT_TRUE(isMachines(own)) << own;
    if (own.find(':') == std::string::npos) EXPECT_TRUE(isMachines("::ffff:" + own)) << own;
  }
  EXPECT_FALSE(kit_socket_address_is_machines(nullptr));
}

using Listener = kit::testing::QuietListener;

class EngineProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names a page could use: one that resolves to the machine, one whose answers hold an outside
    // address and a loopback one, one that resolves to an IPv4 loopback address written as IPv6,
    // one to each address of the machine's interfaces.
    proxy.setResolver([this](const std::string& host) -> std::vector<EngineProxy::Address> {
      if (host == "service.test") return {ipAddress("127.0.0.1")};
      if (host == "rebound.test") return {ipAddress("203.0.113.9"), ipAddress("127.0.0.1")};
      if (host == "mapped.test") return {ipAddress("::ffff:127.0.0.1")};
      if (host == "own.test" && !own.empty()) return {ipAddress(own.front())};
      if (host == "nowhere.test") return {};
      return EngineProxy::systemResolve(host);
    });
    ASSERT_TRUE(proxy.start());
    const std::string uri = proxy.uri();
    port = uint16_t(std::stoi(uri.substr(uri.rfind(':') + 1)));
  }

  // Sends `request` to the proxy and reads until it closes the connection.
  std::string exchange(const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    std::string answer;
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 30'000) == 1) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      answer.append(buffer, size_t(n));
    }
    close(fd);
    return answer;
  }

  const std::vector<std::string> own = ownInterfaceAddresses();
  EngineProxy proxy;
  uint16_t port = 0;
};

// Nothing reaches the machine but by a loopback spelling, and that only from the machine: a name
// that resolves to it (also among other addresses, also as IPv6), an address of its own
// interfaces, a tunnel to it, a loopback request carrying an outside page's Origin (even with the
// mark), one that names no Origin and bears no mark or another one (what a worker or a
// connection opened ahead sends). Each is closed without an answer, as an address that does not
// answer would be, and no connection is made to the service; so is whatever is no proxy's
// request.
TEST_F(EngineProxyTest, NothingReachesTheMachineButALoopbackSpellingFromTheMachine) {
  Listener loopback("127.0.0.1");
  ASSERT_TRUE(loopback.ok());
  const std::string p = std::to_string(loopback.port());
  const std::string mark = std::string(EngineProxy::kMarkField) + ": " + proxy.mark() + "\r\n";
  std::string wrong = proxy.mark();
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  std::vector<std::unique_ptr<Listener>> ownListeners;
  struct Case {
    std::string what, request;
  };
  std::vector<Case> cases = {
      {"a name that resolves to 127.0.0.1", "GET http://service.test:" + p + "/ HTTP/1.1\r\nHost: service.test:" + p + "\r\n\r\n"},
      {"a name with an outside address and a loopback one", "GET http://rebound.test:" + p + "/a HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"a name that resolves to ::ffff:127.0.0.1", "GET http://mapped.test:" + p + "/ HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"a WebSocket by a name of the machine",
       "GET ws://service.test:" + p + "/ HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n"},
      {"a tunnel to a name of the machine", "CONNECT service.test:" + p + " HTTP/1.1\r\nHost: service.test:" + p + "\r\n\r\n"},
      {"a tunnel to a loopback address", "CONNECT 127.0.0.1:" + p + " HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n\r\n"},
      {"a tunnel to localhost", "CONNECT localhost:" + p + " HTTP/1.1\r\n\r\n"},
      {"a loopback request with an outside page's Origin",
       "POST http://127.0.0.1:" + p + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://outside.example\r\nContent-Length: 0\r\n\r\n"},
      {"a WebSocket of an outside page to loopback",
       "GET ws://127.0.0.1:" + p + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
       "Origin: http://outside.example\r\n\r\n"},
      {"an opaque Origin to loopback", "GET http://localhost:" + p + "/ HTTP/1.1\r\nHost: localhost\r\nOrigin: null\r\n\r\n"},
      {"no Origin and no mark", "GET http://127.0.0.1:" + p + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
      {"a WebSocket with no Origin and no mark",
       "GET ws://localhost:" + p + "/ HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n"},
      {"another mark", "GET http://127.0.0.1:" + p + "/ HTTP/1.1\r\n" + EngineProxy::kMarkField + ": " + wrong + "\r\n\r\n"},
      {"the mark as another field's value", "GET http://127.0.0.1:" + p + "/ HTTP/1.1\r\nX-Other: " + proxy.mark() + "\r\n\r\n"},
      {"an empty mark", "GET http://127.0.0.1:" + p + "/ HTTP/1.1\r\n" + EngineProxy::kMarkField + ":\r\n\r\n"},
      {"the mark with an outside page's Origin",
       "GET http://127.0.0.1:" + p + "/ HTTP/1.1\r\n" + mark + "Origin: http://outside.example\r\n\r\n"},
      {"the mark with an opaque Origin", "GET http://127.0.0.1:" + p + "/ HTTP/1.1\r\n" + mark + "Origin: null\r\n\r\n"},
      {"the mark by a name of the machine", "GET http://service.test:" + p + "/ HTTP/1.1\r\n" + mark + "\r\n"},
      {"a tunnel to loopback with the mark", "CONNECT 127.0.0.1:" + p + " HTTP/1.1\r\n" + mark + "\r\n"},
      {"https without a tunnel", "GET https://127.0.0.1:" + p + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
      {"a server's own form of request", "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n\r\n"},
      {"a folded field", "GET http://127.0.0.1:" + p + "/ HTTP/1.1\r\nHost: a\r\n b\r\n\r\n"},
      {"a bare line feed", "GET http://127.0.0.1:" + p + "/ HTTP/1.1\nHost: a\r\n\r\n"},
      {"no port", "GET http://127.0.0.1:/ HTTP/1.1\r\n\r\n"},
      {"a name that does not resolve", "GET http://nowhere.test:" + p + "/ HTTP/1.1\r\n\r\n"},
  };
  for (const std::string& address : own) {
    ownListeners.push_back(std::make_unique<Listener>(address));
    if (!ownListeners.back()->ok()) continue;  // a link-local address needs its interface named
    const std::string q = std::to_string(ownListeners.back()->port());
    const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    cases.push_back({"the machine's own address " + address, "GET http://" + host + ":" + q + "/ HTTP/1.1\r\nHost: " + host + "\r\n\r\n"});
    cases.push_back({"a tunnel to the machine's own address " + address, "CONNECT " + host + ":" + q + " HTTP/1.1\r\n\r\n"});
    if (address == own.front())
      cases.push_back({"a name that resolves to " + address, "GET http://own.test:" + q + "/ HTTP/1.1\r\n\r\n"});
  }
  for (const Case& c : cases) {
    const uint64_t refused = proxy.refused();
    EXPECT_EQ(exchange(c.request), "") << c.what;
    EXPECT_EQ(proxy.refused(), refused + 1) << c.what;
    EXPECT_EQ(loopback.connections(), 0) << c.what;
    for (auto& l : ownListeners)
      if (l->ok()) EXPECT_EQ(l->connections(), 0) << c.what;
  }
  EXPECT_EQ(proxy.forwarded(), 0u);
}

// A request for a loopback spelling, with the mark and no Origin, or with an Origin of the machine,
// goes to the loopback interface in the form a server takes: its path alone, the proxy's fields
// and the mark dropped, closed after its answer, whose own keep-alive is replaced by a close; the
// body goes both ways. The answer varies by the mark too, beside what it varies by itself.
TEST_F(EngineProxyTest, ALoopbackSpellingFromTheMachineGoesOnOnAConnectionOfItsOwn) {
  ScriptedHttpServer server;
  server.setDefault("GET", "/page", ScriptedReply::text(200, "the page", "text/html"));
  ScriptedReply kept = ScriptedReply::text(201, "stored", "text/plain");
  kept.headers = {{"Connection", "keep-alive"}, {"Keep-Alive", "timeout=5"}, {"Vary", "Accept-Encoding"}};
  server.setDefault("POST", "/store", kept);
  const std::string p = std::to_string(server.port());
  const std::string mark = std::string(EngineProxy::kMarkField) + ": " + proxy.mark() + "\r\n";
  const std::string lowerMark = "kit-machine-pass: " + proxy.mark() + "\r\n";
  struct Case {
    std::string what, request, path, status, body;
    std::string vary = "Vary: Kit-Machine-Pass";
  };
  const Case cases[] = {
      {"127.0.0.1 with a query", "GET http://127.0.0.1:" + p + "/page?a=1 HTTP/1.1\r\nHost: 127.0.0.1:" + p +
       "\r\nProxy-Connection: keep-alive\r\n" + mark + "Connection: keep-alive\r\n\r\n", "/page", "200", "the page"},
      {"localhost, an Origin of the machine",
       "GET http://localhost:" + p + "/page HTTP/1.1\r\nHost: localhost:" + p + "\r\nOrigin: http://127.0.0.1:38080\r\n\r\n",
       "/page", "200", "the page"},
      {"a subdomain of localhost, no Host field, the mark's field named in lower case and twice",
       "GET http://app.localhost:" + p + "/page HTTP/1.1\r\n" + lowerMark + mark + "\r\n", "/page", "200", "the page"},
      {"the mark and an Origin of the machine",
       "GET http://127.0.0.1:" + p + "/page HTTP/1.1\r\nOrigin: http://localhost:8000\r\n" + mark + "\r\n",
       "/page", "200", "the page"},
      {"a body, and an answer that would keep its connection",
       "POST http://127.0.0.1:" + p + "/store HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n" + mark +
       "Content-Length: 4\r\n\r\ndata",
       "/store", "201", "stored", "Vary: Accept-Encoding, Kit-Machine-Pass"},
  };
  for (const Case& c : cases) {
    server.clearRequests();
    const std::string answer = exchange(c.request);
    ASSERT_EQ(answer.rfind("HTTP/1.1 " + c.status, 0), 0u) << c.what << ": " << answer;
    const std::string head = answer.substr(0, answer.find("\r\n\r\n") + 4);
    EXPECT_NE(head.find("\r\nConnection: close\r\n"), std::string::npos) << c.what << ": " << head;
    EXPECT_EQ(head.find("keep-alive"), std::string::npos) << c.what << ": " << head;
    EXPECT_EQ(head.find("Keep-Alive"), std::string::npos) << c.what << ": " << head;
    EXPECT_NE(head.find("\r\n" + c.vary + "\r\n"), std::string::npos) << c.what << ": " << head;
    EXPECT_EQ(answer.substr(head.size()), c.body) << c.what;
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u) << c.what;
    EXPECT_EQ(requests[0].path, c.path) << c.what;
    bool closes = false;
    for (const auto& [name, value] : requests[0].headers) {
      EXPECT_NE(name, "Proxy-Connection") << c.what;
      EXPECT_NE(strcasecmp(name.c_str(), EngineProxy::kMarkField), 0) << c.what;
      EXPECT_EQ(value.find(proxy.mark()), std::string::npos) << c.what << ": " << name;
      if (name == "Connection") closes = value == "close";
      if (name == "Host") EXPECT_NE(value, "") << c.what;
    }
    EXPECT_TRUE(closes) << c.what;
    if (c.path == "/store") EXPECT_EQ(requests[0].body, "data");
  }
  EXPECT_EQ(proxy.forwarded(), std::size(cases));
  EXPECT_EQ(proxy.refused(), 0u);
}

// A stopped proxy ends its connections, an idle one waiting for its request included, and
// listens no more.
TEST_F(EngineProxyTest, StopEndsEveryConnection) {
  const int idle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(idle, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  proxy.stop();
  char byte;
  pollfd p{idle, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 30'000), 1);
  EXPECT_LE(recv(idle, &byte, 1, 0), 0);  // closed, or reset when it was still in the queue
  close(idle);
  EXPECT_EQ(proxy.uri(), "");
}

}  // namespace
