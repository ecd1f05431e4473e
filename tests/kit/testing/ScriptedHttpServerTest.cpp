#include "kit/testing/ScriptedHttpServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../net/NetTestSupport.h"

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
  server_->enqueue(ScriptedHttpServer::kAnyMethod, "/a", ScriptedReply::text(203, "any"));
  server_->setHandler("POST", "/h", [](const kit::testing::RecordedRequest& request) {
    return ScriptedReply::text(200, "n=" + request.formField("n").value_or("?"));
  });

  EXPECT_EQ(fetch("GET", "/a"), "201 first");
  EXPECT_EQ(fetch("GET", "/a"), "202 second");
  EXPECT_EQ(fetch("GET", "/a"), "203 any");  // the exact method's queue is empty
  EXPECT_EQ(fetch("GET", "/a"), "200 default");
  EXPECT_EQ(fetch("POST", "/a"), "404 Not Found");
  EXPECT_EQ(fetch("GET", "/elsewhere"), "404 Not Found");

  HttpRequest post = this->post(server_->url("/h"));
  post.formFields = {{"n", "7"}};
  EXPECT_EQ(run(post).response.body, "n=7");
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
    EXPECT_TRUE(out.response.body == c.body);
    EXPECT_EQ(out.response.header("Content-Range").value_or(""), c.contentRange);
    EXPECT_EQ(out.response.header("Accept-Ranges").has_value(), c.path == "/f");
  }
}

TEST_F(ScriptedHttpServerTest, APacedReplyArrivesWhole) {
  std::string bytes = net_test::someBytes(3000);
  ScriptedReply paced = ScriptedReply::text(200, bytes, "application/octet-stream");
  paced.bytesPerSecond = 60000;
  server_->enqueue("GET", "/paced", paced);
  EXPECT_EQ(fetch("GET", "/paced"), "200 " + bytes);
}

TEST_F(ScriptedHttpServerTest, ADropFailsTheRequestAlsoAfterEarlierRequests) {
  server_->setDefault("GET", "/ok", ScriptedReply::text(200, "ok"));
  server_->enqueue("GET", "/drop", ScriptedReply::drop());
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
  ASSERT_TRUE(server_->waitForRequests(4));

  server_->stop();  // a hang here is the failure
  ASSERT_TRUE(waitFor(hanging));
  ASSERT_TRUE(waitFor(waiting));
  ASSERT_TRUE(waitFor(paced));
  EXPECT_NE(paced->code(), 0);
  // curl sends a request again when a reused connection is cut before any reply; that
  // attempt then finds the port closed.
  for (auto& out : {hanging, waiting})
    EXPECT_THAT(out->code(),
                ::testing::AnyOf(kit::net::kNetConnectionLost, kit::net::kNetCannotConnect));
}

TEST_F(ScriptedHttpServerTest, RecordsWhatTheClientSent) {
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
  EXPECT_EQ(seen.header("x-trace"), "t1");
  EXPECT_EQ(seen.header("REMOTE_ADDR"), std::nullopt);  // the server's own notes are left out
  EXPECT_EQ(seen.body, "raw");
  EXPECT_TRUE(seen.formFields.empty());
  server_->clearRequests();
  EXPECT_EQ(server_->requestCount(), 0u);
}

}  // namespace
