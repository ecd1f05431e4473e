/*
 * Checks the scripted server from the client's side, through the kit's HTTP client and, where it
 * matters when bytes arrive, through a plain socket. Each test scripts replies by method and path,
 * sends requests, then compares the answers and often the server's own record of what came in.
 * Replies that stall, wait or trickle are ended with stop(), which has to cut them and not wait
 * for them.
 */
#include "kit/testing/ScriptedHttpServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "../net/NetTestSupport.h"
#include "kit/testing/HangGuard.h"

namespace {

using kit::net::HttpRequest;
using kit::testing::ScriptedHttpServer;
using kit::testing::ScriptedReply;

class ScriptedHttpServerTest : public net_test::HttpTest {
 protected:
  std::string fetch(const std::string& method, const std::string& path) {
    HttpRequest r = get(server_->url(path));
    r.method = method;
    r.acceptAnyStatus = true;
    auto out = run(r);
    return std::to_string(out.response.status) + " " + out.response.body.value_or("<none>");
  }
};

TEST_F(ScriptedHttpServerTest, QueuedRepliesComeFirstThenTheDefaultThenNotFound) {
  EXPECT_EQ(server_->baseURL(), "http://127.0.0.1:" + std::to_string(server_->port()) + "/");
  server_->enqueue("GET", "/a", ScriptedReply::text(201, "first"));
  server_->enqueue("GET", "/a", ScriptedReply::text(202, "second"));
  server_->setDefault("GET", "/a", ScriptedReply::text(200, "default"));
  // Scripted after the default yet used before it: the kind of entry decides the order, not the
  // time it was added.
  server_->enqueue(ScriptedHttpServer::kAnyMethod, "/a", ScriptedReply::text(203, "any"));
  server_->setHandler("POST", "/h", [](const kit::testing::RecordedRequest& request) {
    return ScriptedReply::text(200, "n=" + request.formField("n").value_or("?"));
  });

  EXPECT_EQ(fetch("GET", "/a"), "201 first");
  EXPECT_EQ(fetch("GET", "/a"), "202 second");
  EXPECT_EQ(fetch("GET", "/a"), "203 any");  // the exact method's queue is empty
  EXPECT_EQ(fetch("GET", "/a"), "200 default");
  // The one reply for any method went to the third GET, and the default belongs to GET alone, so
  // nothing is left for a POST.
  EXPECT_EQ(fetch("POST", "/a"), "404 Not Found");
  EXPECT_EQ(fetch("GET", "/elsewhere"), "404 Not Found");

  // The new variable hides the fixture's function of the same name, hence `this->`.
  HttpRequest post = this->post(server_->url("/h"));
  post.formFields = {{"n", "7"}};
  EXPECT_EQ(run(post).response.body, "n=7");
  // Six fetches and one form post: requests answered with 404 are counted too.
  EXPECT_EQ(server_->requestCount(), 7u);
}

TEST_F(ScriptedHttpServerTest, ServesByteRangesOfAFile) {
  std::string bytes = net_test::someBytes(1000);
  server_->serveFile("/f", bytes);
  server_->serveFile("/whole", bytes, /*acceptRanges=*/false);
  struct Case {
    std::string path, range;
    int status;
    std::string body, contentRange;
  };
  // An end past the file is cut to its last byte, so 995-5000 gives 995-999. "-3" asks for the
  // last three bytes, 997-999. A start of 1000 equals the size and leaves nothing to send, hence
  // 416 with only the length. The file served without ranges ignores the header and comes whole
  // with 200.
  const Case cases[] = {
      {"/f", "", 200, bytes, ""},
      {"/f", "bytes=0-9", 206, bytes.substr(0, 10), "bytes 0-9/1000"},
      {"/f", "bytes=990-", 206, bytes.substr(990), "bytes 990-999/1000"},
      {"/f", "bytes=995-5000", 206, bytes.substr(995), "bytes 995-999/1000"},
      {"/f", "bytes=-3", 206, bytes.substr(997), "bytes 997-999/1000"},
      {"/f", "bytes=1000-", 416, "", "bytes */1000"},
      {"/whole", "bytes=0-9", 200, bytes, ""},
  };
  for (auto& c : cases) {
    HttpRequest r = get(server_->url(c.path));
    if (!c.range.empty()) r.headers = {{"Range", c.range}};
    r.acceptAnyStatus = true;
    auto out = run(r);
    SCOPED_TRACE(c.path + " " + c.range);
    EXPECT_EQ(out.response.status, c.status);
    // Compared inside EXPECT_TRUE so that a failure does not print the bodies.
    EXPECT_TRUE(out.response.body == c.body);
    EXPECT_EQ(out.response.header("Content-Range").value_or(""), c.contentRange);
    // The header depends on the file alone: it is there for "/f" even with the plain 200 and the
    // 416.
    EXPECT_EQ(out.response.header("Accept-Ranges").has_value(), c.path == "/f");
  }
}

TEST_F(ScriptedHttpServerTest, APacedReplyArrivesWhole) {
  std::string bytes = net_test::someBytes(3000);
  ScriptedReply paced = ScriptedReply::text(200, bytes, "application/octet-stream");
  // At this pace the 3000 bytes take about 0.05 seconds.
  paced.bytesPerSecond = 60000;
  server_->enqueue("GET", "/paced", paced);
  EXPECT_EQ(fetch("GET", "/paced"), "200 " + bytes);
}

TEST_F(ScriptedHttpServerTest, ADropFailsTheRequestAlsoAfterEarlierRequests) {
  server_->setDefault("GET", "/ok", ScriptedReply::text(200, "ok"));
  server_->enqueue("GET", "/drop", ScriptedReply::drop());
  // An answered request comes first because a client may resend when a connection it used before
  // breaks; the count of two below shows that the drop was not retried.
  EXPECT_EQ(fetch("GET", "/ok"), "200 ok");
  EXPECT_EQ(run(get(server_->url("/drop"))).code(), kit::net::kNetConnectionLost);
  EXPECT_EQ(server_->requestCount(), 2u);  // not sent again on another connection
}

TEST_F(ScriptedHttpServerTest, StopCutsStalledAndIdleConnectionsAtOnce) {
  server_->setKeepAlive(true);
  server_->enqueue("GET", "/hang", ScriptedReply::stall());
  ScriptedReply slow = ScriptedReply::text(200, "late");
  slow.delay = 600;
  server_->enqueue("GET", "/slow", slow);
  ScriptedReply trickle = ScriptedReply::text(200, net_test::someBytes(100000));
  trickle.bytesPerSecond = 50;  // half an hour for the body
  server_->enqueue("GET", "/trickle", trickle);
  EXPECT_EQ(fetch("GET", "/idle"), "404 Not Found");  // leaves a kept-alive connection
  auto hanging = start(get(server_->url("/hang")));
  auto waiting = start(get(server_->url("/slow")));
  auto paced = start(get(server_->url("/trickle")));
  // Counts the idle request and the three pending ones. Without this wait, stop() could come
  // before they reach the server, and nothing would be cut.
  ASSERT_TRUE(server_->waitForRequests(4));

  server_->stop();  // a hang here is the failure
  ASSERT_TRUE(waitFor(hanging));
  ASSERT_TRUE(waitFor(waiting));
  ASSERT_TRUE(waitFor(paced));
  // Part of this reply may have arrived before the cut, so any error will do here.
  EXPECT_NE(paced->code(), 0);
  // curl sends a request again when a reused connection is cut before any reply; that
  // attempt then finds the port closed.
  for (auto& out : {hanging, waiting})
    EXPECT_THAT(out->code(),
                ::testing::AnyOf(kit::net::kNetConnectionLost, kit::net::kNetCannotConnect));
}

// A plain socket client, so that the test sees bytes as they come.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // When the limit passes, recv fails, and the reading loop below ends as it does for a closed
    // connection.
    timeval limit{20, 0};  // a safety net against a hang, not a wait
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connection is only noted here; get() then returns false, which the tests assert on.
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  bool get(const std::string& path) {
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
    // MSG_NOSIGNAL turns a send to a closed connection into an error; otherwise SIGPIPE could end
    // the whole test program.
    return connected_ && ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) ==
                             ssize_t(request.size());
  }
  // Reads until the body (after the headers) holds `count` bytes, or the connection ends.
  std::string bodyUntil(size_t count) {
    // What was received stays in received_ from call to call, so a later call reads on from there
    // and still returns the body from its first byte. The result can be longer than `count`, as
    // recv takes what has come, or shorter if the connection ends.
    while (true) {
      auto end = received_.find("\r\n\r\n");
      // The 4 is the length of the blank line's "\r\n\r\n", which belongs to neither headers nor
      // body.
      if (end != std::string::npos && received_.size() - end - 4 >= count) break;
      char buffer[4096];
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received_.append(buffer, size_t(n));
    }
    // Searched again because the loop may also end before the headers were complete; the body is
    // then empty.
    auto end = received_.find("\r\n\r\n");
    return end == std::string::npos ? "" : received_.substr(end + 4);
  }
  bool endedByPeer() {
    char byte;
    return ::recv(fd_, &byte, 1, 0) == 0;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string received_;
};

TEST_F(ScriptedHttpServerTest, AGatedStallHoldsTheRestOfTheBodyUntilTheGateOpens) {
  const std::string bytes = net_test::someBytes(5000);
  auto gate = std::make_shared<kit::testing::ReplyGate>();
  ScriptedReply held = ScriptedReply::text(200, bytes, "application/octet-stream");
  held.action = ScriptedReply::Action::Stall;
  // The first 1000 bytes go out at once, and the other 4000 wait for the gate.
  held.partialBody = 1000;
  held.gate = gate;
  server_->setDefault("GET", "/held", held);

  RawClient client(server_->port());
  ASSERT_TRUE(client.get("/held"));
  // Compared for equality, not as a prefix: a single byte sent past the cut and read along with
  // the rest would fail this.
  EXPECT_EQ(client.bodyUntil(1000), bytes.substr(0, 1000));
  // Held at the cut: the body stops there while the gate is shut.
  EXPECT_FALSE(gate->isOpen());
  gate->open();
  EXPECT_TRUE(client.bodyUntil(bytes.size()) == bytes);
  EXPECT_EQ(server_->requestCount(), 1u);

  // A later request passes the opened gate at once; one held when stop() comes is cut.
  RawClient again(server_->port());
  ASSERT_TRUE(again.get("/held"));
  EXPECT_TRUE(again.bodyUntil(bytes.size()) == bytes);
  // A gate once opened stays open, so holding another reply takes a new one.
  held.gate = std::make_shared<kit::testing::ReplyGate>();
  server_->setDefault("GET", "/held", held);
  RawClient cut(server_->port());
  ASSERT_TRUE(cut.get("/held"));
  EXPECT_EQ(cut.bodyUntil(1000).size(), 1000u);
  server_->stop();  // a hang here is the failure
  // The read ends with the connection, and the body has not grown: stop() does not send the held
  // rest on its way out.
  EXPECT_EQ(cut.bodyUntil(bytes.size()).size(), 1000u);
}

// A paced reply with a first part: the part comes at once (paced, it would take a quarter of an
// hour), the rest at the pace, so that a stop finds it still coming.
TEST_F(ScriptedHttpServerTest, APacedReplySendsItsFirstPartAtOnce) {
  const std::string bytes = net_test::someBytes(100000);
  ScriptedReply trickle = ScriptedReply::text(200, bytes, "application/octet-stream");
  // At 50 bytes a second each half of the body would take 1000 seconds.
  trickle.bytesPerSecond = 50;
  trickle.partialBody = 50000;
  server_->setDefault("GET", "/trickle", trickle);

  RawClient client(server_->port());
  ASSERT_TRUE(client.get("/trickle"));
  std::string head;
  // If the first part did not come at once, the helper would stop the server; that ends the
  // client's read, and the test fails without hanging.
  EXPECT_TRUE(kit::testing::returnsWhileHeldBack([&] { head = client.bodyUntil(50000); },
                                                 [&] { server_->stop(); }));
  // Some of the paced bytes may have been read along with the first part, so only the first 50000
  // are compared.
  EXPECT_TRUE(head.substr(0, 50000) == bytes.substr(0, 50000));
  server_->stop();
  EXPECT_LT(client.bodyUntil(bytes.size()).size(), bytes.size());
}

TEST_F(ScriptedHttpServerTest, RecordsWhatTheClientSent) {
  // The query has a repeated name and an encoded character: `query` must keep it as sent, while
  // queryParams holds it decoded, with both values of "a" in their order.
  HttpRequest r = post(server_->url("/p?a=1&b=%E4%B8%AD&a=2"));
  r.headers = {{"X-Trace", "t1"}};
  r.body = "raw";
  r.contentType = "text/plain";
  r.acceptAnyStatus = true;
  run(r);
  ASSERT_EQ(server_->requestCount(), 1u);
  auto seen = server_->requests()[0];
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.path, "/p");
  EXPECT_EQ(seen.query, "a=1&b=%E4%B8%AD&a=2");
  EXPECT_EQ(seen.queryParams, (kit::testing::HeaderList{{"a", "1"}, {"b", "中"}, {"a", "2"}}));
  // The header was sent as "X-Trace": the lookup does not depend on case.
  EXPECT_EQ(seen.header("x-trace"), "t1");
  EXPECT_EQ(seen.header("REMOTE_ADDR"), std::nullopt);  // the server's own notes are left out
  EXPECT_EQ(seen.body, "raw");
  // The body was sent as text/plain, so it is not taken apart into form fields.
  EXPECT_TRUE(seen.formFields.empty());
  server_->clearRequests();
  EXPECT_EQ(server_->requestCount(), 0u);
}

}  // namespace
