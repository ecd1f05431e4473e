#include "kit/net/HttpClient.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "NetTestSupport.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Launch.h"
#include "kit/core/ThreadTrail.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/ProcessThreads.h"
#include "kit/testing/SpecialFiles.h"

namespace {

using kit::RunLoop;
using kit::net::HttpRequest;
using kit::net::MultipartPart;
using kit::testing::ScriptedReply;
using namespace kit::net;
using net_test::closedPort;
namespace fs = std::filesystem;

using Fields = std::vector<std::pair<std::string, std::string>>;

class HttpClientTest : public net_test::HttpTest {};

TEST(FormEncoding, EscapesEverythingButUnreservedCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a+b/c=d", "a%2Bb%2Fc%3Dd"},  // Base64 text reaches the server intact
      {"x&y z", "x%26y%20z"},
      {"中文", "%E4%B8%AD%E6%96%87"},
      {std::string("\0\xff", 2), "%00%FF"},
      {"", ""},
  };
  for (auto& [text, encoded] : cases) {
    EXPECT_EQ(percentEncodeFormValue(text), encoded);
    EXPECT_EQ(percentDecodeFormValue(encoded), text);
  }
  EXPECT_EQ(formEncode({{"content", "q+/="}, {"名", "值"}}),
            "content=q%2B%2F%3D&%E5%90%8D=%E5%80%BC");
  // Decoding accepts what forms and other encoders send.
  EXPECT_EQ(formDecode("a=1+2&b=%zz&c&&d=%41"),
            (Fields{{"a", "1 2"}, {"b", "%zz"}, {"c", ""}, {"d", "A"}}));
}

TEST_F(HttpClientTest, FormFieldsTravelInTheQueryOrTheBody) {
  const Fields fields = {{"content", "ab+/cd=="}, {"name", "中文 值&x=1"}, {"empty", ""}};
  struct Case {
    std::string method;
    std::string path;  // with a query of its own for GET
    Fields expectQuery;
  };
  const Case cases[] = {
      {"GET", "/q", fields},
      {"GET", "/q?page=2", {{"page", "2"}, fields[0], fields[1], fields[2]}},
      {"POST", "/q?page=2", {{"page", "2"}}},
  };
  server_->setDefault(kit::testing::ScriptedHttpServer::kAnyMethod, "/q",
                      ScriptedReply::text(200, "ok"));
  for (auto& c : cases) {
    server_->clearRequests();
    HttpRequest r = get(server_->url(c.path));
    r.method = c.method;
    r.formFields = fields;
    auto out = run(r);
    EXPECT_EQ(out.code(), 0) << c.method << " " << c.path;
    ASSERT_EQ(server_->requestCount(), 1u);
    auto seen = server_->requests()[0];
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.queryParams, c.expectQuery);
    if (c.method == "POST") {
      EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded");
      EXPECT_EQ(seen.body, formEncode(fields));
      EXPECT_EQ(seen.formFields, fields);
    } else {
      EXPECT_TRUE(seen.body.empty());
    }
  }
}

TEST_F(HttpClientTest, SendsTheGivenHeadersAndRawBodies) {
  server_->setDefault("POST", "/raw", ScriptedReply::text(200, "ok"));
  HttpRequest r = post(server_->url("/raw"));
  r.headers = {{"User-Agent", "RozeroZA IOS V1.0(iOS; iOS 9.0; iPhone;abc)"}, {"RozeroZA", "2"}};
  r.body = std::string(4000, 'b');  // large enough for curl to ask for 100-continue by default
  r.contentType = "application/json";
  auto out = run(r);
  EXPECT_EQ(out.code(), 0);
  auto seen = server_->requests().at(0);
  EXPECT_EQ(seen.header("User-Agent"), "RozeroZA IOS V1.0(iOS; iOS 9.0; iPhone;abc)");
  EXPECT_EQ(seen.header("RozeroZA"), "2");
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
  EXPECT_EQ(seen.header("Expect"), std::nullopt);
  EXPECT_EQ(seen.body, r.body);
}

TEST_F(HttpClientTest, MultipartPartsArriveInOrderWithTheirNamesAndTypes) {
  server_->setDefault("POST", "/upload", ScriptedReply::text(200, "ok"));
  HttpRequest r = post(server_->url("/upload"));
  r.formFields = {{"content", "c+/="}};
  std::string png = net_test::someBytes(3000, 1), jpg = net_test::someBytes(500, 2);
  r.multipart = std::vector<MultipartPart>{
      {"imgs[]", "b.png", "image/png", png},
      {"imgs[]", "图.jpg", "image/jpeg", jpg},
      {"avatar", "a.bin", "", "x"},
  };
  auto out = run(r);
  EXPECT_EQ(out.code(), 0);
  auto seen = server_->requests().at(0);
  EXPECT_TRUE(seen.header("Content-Type")->starts_with("multipart/form-data; boundary="));
  ASSERT_EQ(seen.parts.size(), 4u);
  struct Expect {
    std::string name, fileName, contentType, data;
  };
  const Expect expected[] = {{"content", "", "", "c+/="},
                             {"imgs[]", "b.png", "image/png", png},
                             {"imgs[]", "图.jpg", "image/jpeg", jpg},
                             {"avatar", "a.bin", "", "x"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(seen.parts[i].name, expected[i].name) << i;
    EXPECT_EQ(seen.parts[i].fileName, expected[i].fileName) << i;
    EXPECT_EQ(seen.parts[i].contentType, expected[i].contentType) << i;
    EXPECT_TRUE(seen.parts[i].data == expected[i].data) << i;
  }
}

TEST_F(HttpClientTest, StatusesOutside2xxFailWithTheReplyStillHandedOver) {
  struct Case {
    int status;
    std::string body;
    bool acceptAnyStatus;
    int64_t code;
  };
  const Case cases[] = {
      {200, "ok", false, 0},
      {204, "", false, 0},
      {299, "edge", false, 0},
      {404, "missing", false, kNetBadServerResponse},
      {500, "boom", false, kNetBadServerResponse},
      {500, "boom", true, 0},
  };
  for (auto& c : cases) {
    ScriptedReply reply = ScriptedReply::text(c.status, c.body);
    reply.headers = {{"X-Reply", "yes"}};
    server_->enqueue("GET", "/s", reply);
    HttpRequest r = get(server_->url("/s"));
    r.acceptAnyStatus = c.acceptAnyStatus;
    auto out = run(r);
    SCOPED_TRACE(c.status);
    EXPECT_EQ(out.code(), c.code);
    if (out.error) {
      EXPECT_EQ(out.error->domain, kNetErrorDomain);
    }
    EXPECT_EQ(out.response.status, c.status);
    ASSERT_TRUE(out.response.body.has_value());  // a reply of zero bytes is still a body
    EXPECT_EQ(*out.response.body, c.body);
    EXPECT_EQ(out.response.header("x-reply"), "yes");
  }
}

TEST_F(HttpClientTest, TransportFailuresMapToTheirCodesWithoutABody) {
  server_->enqueue("GET", "/slow", [] {
    ScriptedReply r = ScriptedReply::text(200, "late");
    r.delay = 5;
    return r;
  }());
  server_->enqueue("GET", "/drop", ScriptedReply::drop());
  server_->enqueue("GET", "/cut", [] {
    ScriptedReply r = ScriptedReply::text(200, std::string(1000, 'x'));
    r.action = ScriptedReply::Action::Drop;
    r.partialBody = 100;
    return r;
  }());
  server_->setDefault("GET", "/loop", ScriptedReply::redirect(302, "/loop"));
  server_->enqueue("GET", "/to-ftp", ScriptedReply::redirect(302, "ftp://127.0.0.1/file"));

  struct Case {
    std::string url;
    double timeout;
    int64_t code;
  };
  const Case cases[] = {
      {server_->url("/slow"), 0.2, kNetTimedOut},
      {"http://127.0.0.1:" + std::to_string(closedPort()) + "/x", 10, kNetCannotConnect},
      {server_->url("/drop"), 10, kNetConnectionLost},
      {server_->url("/cut"), 10, kNetConnectionLost},
      {server_->url("/loop"), 10, kNetTooManyRedirects},
      {server_->url("/to-ftp"), 10, kNetUnsupportedURL},
  };
  for (auto& c : cases) {
    HttpRequest r = get(c.url);
    r.timeout = c.timeout;
    r.maxRedirects = 3;
    auto out = run(r);
    SCOPED_TRACE(c.url);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code, c.code) << out.error->message;
    EXPECT_EQ(out.error->domain, kNetErrorDomain);
    EXPECT_FALSE(out.error->message.empty());
    EXPECT_FALSE(out.response.body.has_value());
  }
  // The redirect limit: the first request and three redirects, no more.
  size_t loops = 0;
  for (auto& seen : server_->requests()) loops += seen.path == "/loop";
  EXPECT_EQ(loops, 4u);
}

// The server keeps the connection of a first request and closes it just as the POST that
// follows arrives, without answering: it may have acted on the POST, so the POST must be reported
// as lost, never sent once more on a new connection.
TEST_F(HttpClientTest, APostCutOffWithoutAReplyIsReportedNotSentAgain) {
  server_->setKeepAlive(true);
  server_->setDefault("GET", "/read", ScriptedReply::text(200, "ok"));
  server_->enqueue("POST", "/write", ScriptedReply::drop());
  server_->setDefault("POST", "/write", ScriptedReply::text(200, "applied twice"));
  ASSERT_EQ(run(get(server_->url("/read"))).code(), 0);  // leaves a kept-alive connection

  HttpRequest r = post(server_->url("/write"));
  r.formFields = {{"content", "first!"}};
  auto out = run(r);
  EXPECT_EQ(out.code(), kNetConnectionLost);
  EXPECT_FALSE(out.response.body.has_value());
  auto seen = server_->requests();
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](auto& s) { return s.path == "/write"; }), 1);
}

// Not sending a POST twice costs no connection: POSTs and GETs reuse kept-alive connections,
// also after a redirect.
TEST_F(HttpClientTest, RequestsOfEveryMethodReuseKeptAliveConnections) {
  server_->setKeepAlive(true);
  server_->setDefault(kit::testing::ScriptedHttpServer::kAnyMethod, "/x",
                      ScriptedReply::text(200, "ok"));
  server_->setDefault(kit::testing::ScriptedHttpServer::kAnyMethod, "/moved",
                      ScriptedReply::redirect(307, "/x"));  // the method stays
  for (const char* path : {"/x", "/moved", "/x"}) {
    for (const char* method : {"GET", "POST"}) {
      HttpRequest r = get(server_->url(path));
      r.method = method;
      auto out = run(r);
      EXPECT_EQ(out.code(), 0) << method << " " << path;
      EXPECT_EQ(out.response.body, "ok") << method << " " << path;
    }
  }
  EXPECT_EQ(server_->connectionCount(), 1u);
}

TEST_F(HttpClientTest, RefusesWhatItMustNotSendWithoutTouchingTheNetwork) {
  struct Case {
    std::string method;
    std::string url;
    bool multipart;
    int64_t code;
  };
  const Case cases[] = {
      {"GET", "", false, kNetBadURL},
      {"GET", "no scheme at all", false, kNetBadURL},
      {"GET", "ftp://127.0.0.1:" + std::to_string(server_->port()) + "/f", false,
       kNetUnsupportedURL},
      {"GET", "file:///etc/passwd", false, kNetUnsupportedURL},
      {"PUT", server_->url("/x"), false, kNetBadURL},
      {"GET", server_->url("/x"), true, kNetBadURL},
  };
  for (auto& c : cases) {
    HttpRequest r = get(c.url);
    r.method = c.method;
    if (c.multipart) r.multipart = std::vector<MultipartPart>{};
    auto out = run(r);
    EXPECT_EQ(out.code(), c.code) << c.method << " " << c.url;
    EXPECT_EQ(out.response.status, 0);
  }
  EXPECT_EQ(server_->requestCount(), 0u);
}

TEST_F(HttpClientTest, NoNetworkOverrideFailsWithoutSending) {
  Reachability::setOverride(NetworkStatus::NotReachable);
  auto out = run(get(server_->url("/x")));
  EXPECT_EQ(out.code(), kNetNotConnected);
  Reachability::setOverride(NetworkStatus::ReachableViaWWAN);
  EXPECT_EQ(run(get(server_->url("/x"))).response.status, 404);  // the catch-all
  EXPECT_EQ(server_->requestCount(), 1u);
}

TEST_F(HttpClientTest, FollowsRedirectsAndReportsTheFinalReply) {
  ScriptedReply first = ScriptedReply::redirect(301, "/b?x=1");
  first.headers.emplace_back("X-First", "1");
  server_->enqueue("GET", "/a", first);
  ScriptedReply last = ScriptedReply::text(200, "there");
  last.headers = {{"X-Last", "1"}};
  server_->enqueue("GET", "/b", last);
  auto out = run(get(server_->url("/a")));
  EXPECT_EQ(out.code(), 0);
  EXPECT_EQ(out.response.body, "there");
  EXPECT_EQ(out.response.effectiveURL, server_->url("/b?x=1"));
  EXPECT_EQ(out.response.header("X-Last"), "1");
  EXPECT_EQ(out.response.header("X-First"), std::nullopt);
}

TEST_F(HttpClientTest, DownloadStreamsToTmpThenMovesIntoPlace) {
  std::string bytes = net_test::someBytes(300 * 1024);
  server_->serveFile("/file.bin", bytes);
  std::string path = temp_ / "file.bin";
  net_test::writeFile(path + ".tmp", "left by an earlier transfer");
  HttpRequest r = get(server_->url("/file.bin"));
  r.downloadPath = path;
  auto out = run(r);
  ASSERT_EQ(out.code(), 0) << out.error->message;
  EXPECT_EQ(out.response.downloadedPath, path);
  EXPECT_FALSE(out.response.body.has_value());
  EXPECT_TRUE(net_test::readFile(path) == bytes);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(HttpClientTest, FailedDownloadsLeaveNoFileBehind) {
  ScriptedReply cut = ScriptedReply::text(200, net_test::someBytes(50000));
  cut.action = ScriptedReply::Action::Drop;
  cut.partialBody = 20000;
  server_->enqueue("GET", "/cut", cut);
  struct Case {
    std::string url;
    int64_t code;
  };
  const Case cases[] = {
      {server_->url("/cut"), kNetConnectionLost},
      {server_->url("/missing"), kNetBadServerResponse},  // a 404 page is not the file
  };
  for (auto& c : cases) {
    std::string path = temp_ / "target";
    HttpRequest r = get(c.url);
    r.downloadPath = path;
    auto out = run(r);
    EXPECT_EQ(out.code(), c.code) << c.url;
    EXPECT_TRUE(out.response.downloadedPath.empty());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
  }
}

TEST_F(HttpClientTest, DownloadIntoAMissingFolderFailsBeforeSending) {
  HttpRequest r = get(server_->url("/file"));
  r.downloadPath = temp_ / "no/such/folder/file";
  auto out = run(r);
  EXPECT_EQ(out.code(), kNetCannotCreateFile);
  EXPECT_EQ(server_->requestCount(), 0u);
}

TEST_F(HttpClientTest, AFailedMoveKeepsTheTmpFileAndSaysWhere) {
  server_->serveFile("/file", "payload");
  // A folder in the file's place, which cannot be moved aside: the name it would be kept under
  // is longer than a name may be.
  std::string path = temp_ / std::string(NAME_MAX - 20, 'f');
  fs::create_directories(path + "/inside");
  HttpRequest r = get(server_->url("/file"));
  r.downloadPath = path;
  auto out = run(r);
  EXPECT_EQ(out.code(), kNetCannotMoveFile);
  EXPECT_EQ(out.response.downloadedPath, path + ".tmp");
  EXPECT_EQ(net_test::readFile(path + ".tmp"), "payload");
}

// What stands in place of a download's file, or of its temporary file, and is no regular file
// (a pipe nothing reads would hold the client's one worker for ever) is moved aside; the
// download goes on into a new file.
TEST_F(HttpClientTest, ADownloadMakesWayForWhatIsNoRegularFile) {
  const std::string bytes = net_test::someBytes(100 * 1024);  // more than a pipe holds
  server_->serveFile("/file.bin", bytes);
  const std::string path = temp_ / "file.bin";
  auto download = [&] {
    HttpRequest r = get(server_->url("/file.bin"));
    r.downloadPath = path;
    auto out = start(r);
    // Longer than the hang guard's bound, which lets a waiting download go.
    ASSERT_TRUE(waitFor(out, 120));
    EXPECT_EQ(out->code(), 0) << out->error->message;
  };
  auto check = [&] { EXPECT_TRUE(net_test::readFile(path) == bytes); };
  {
    SCOPED_TRACE("the file");
    kit::testing::checkWritesMakeWay(path, download, check);
  }
  {
    SCOPED_TRACE("its temporary file");
    kit::testing::checkWritesMakeWay(path + ".tmp", download, check,
                                     kit::testing::Leaves::Nothing);
  }
}

// Sends one reply whose body has no stated length (it would end when the connection closes)
// and keeps the connection open until the client goes away.
class UnsizedReplyPeer {
 public:
  explicit UnsizedReplyPeer(std::string body) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, body = std::move(body)] {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      std::string request;
      char buffer[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, size_t(n));
      }
      std::string reply = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
      ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
      ::close(fd);
    });
  }
  ~UnsizedReplyPeer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/unsized"; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(HttpClientTest, ABodyOverItsLimitStopsTheTransfer) {
  const std::string big = net_test::someBytes(64 * 1024);
  server_->setDefault("GET", "/big", ScriptedReply::text(200, big, "image/png"));
  server_->setDefault("GET", "/exact", ScriptedReply::text(200, big.substr(0, 16 * 1024)));
  UnsizedReplyPeer unsized(big);
  struct Case {
    std::string url;
    bool download;
    int64_t code;
  };
  const Case cases[] = {
      {server_->url("/big"), false, kNetDataLengthExceedsMaximum},  // stated length, refused
      {server_->url("/big"), true, kNetDataLengthExceedsMaximum},
      {server_->url("/exact"), false, 0},  // the limit itself is allowed
      // No stated length, and the peer never closes: only counting ends it.
      {unsized.url(), false, kNetDataLengthExceedsMaximum},
  };
  for (auto& c : cases) {
    std::string path = temp_ / "body";
    HttpRequest r = get(c.url);
    r.maxBodyBytes = 16 * 1024;
    r.timeout = 20;
    if (c.download) r.downloadPath = path;
    auto out = run(r);
    EXPECT_EQ(out.code(), c.code) << c.url;
    if (c.code != 0) {
      EXPECT_FALSE(out.response.body.has_value()) << c.url;
      EXPECT_FALSE(fs::exists(path));
      EXPECT_FALSE(fs::exists(path + ".tmp"));
    } else {
      EXPECT_EQ(out.response.body->size(), 16u * 1024);
    }
  }
}

// A bound told by the body's first bytes (a picture's header) stops a longer body as
// maxBodyBytes does: at once when the reply announces a longer length (here the server stalls
// after the first 4 kB, so only the announced length can end it), else once more has arrived.
// Until it answers it is asked again as the body grows, each time it has at least doubled.
TEST_F(HttpClientTest, ABodyLongerThanItsHeadAllowsStopsTheTransfer) {
  const std::string big = net_test::someBytes(64 * 1024);
  ScriptedReply stalled = ScriptedReply::text(200, big);
  stalled.action = ScriptedReply::Action::Stall;
  stalled.partialBody = 4 * 1024;
  server_->setDefault("GET", "/stalled", stalled);
  server_->setDefault("GET", "/big", ScriptedReply::text(200, big));
  UnsizedReplyPeer unsized(big);
  struct Case {
    const char* name;
    std::string url;
    size_t tellsAt;  // the head tells its bound once this much has come
    int64_t bound;   // 0: no bound
    int64_t code;
  };
  const Case cases[] = {
      {"an announced length past the bound", server_->url("/stalled"), 1, 32 * 1024,
       kNetDataLengthExceedsMaximum},
      {"no announced length", unsized.url(), 20 * 1024, 32 * 1024, kNetDataLengthExceedsMaximum},
      {"a body within the bound", server_->url("/big"), 20 * 1024, 64 * 1024, 0},
      {"no bound", server_->url("/big"), 20 * 1024, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto asked = std::make_shared<std::vector<size_t>>();  // on the worker, then read here
    HttpRequest r = get(c.url);
    r.timeout = 20;
    r.maxBodyBytesFromHead = [asked, c](std::string_view received) {
      asked->push_back(received.size());
      return received.size() < c.tellsAt ? std::nullopt : std::optional<int64_t>(c.bound);
    };
    auto out = run(r);
    EXPECT_EQ(out.code(), c.code);
    if (c.code != 0) {
      EXPECT_FALSE(out.response.body.has_value());
    } else {
      ASSERT_TRUE(out.response.body.has_value());
      EXPECT_EQ(*out.response.body, big);
    }
    ASSERT_FALSE(asked->empty());
    EXPECT_GE(asked->back(), c.tellsAt) << "asked until it answered, and no more";
    for (size_t i = 1; i < asked->size(); ++i) EXPECT_GE((*asked)[i], 2 * (*asked)[i - 1]);
  }
}

// A body whose first bytes say where it ends (a picture followed by bytes past its end) stops
// there, as a success whose body is those bytes: also when the server then stalls (only the end
// can finish it), or sends no length. Until it answers it is asked again as the body grows, each
// time it has at least doubled; a body it finds no end in is taken whole.
TEST_F(HttpClientTest, ABodyEndsWhereItsHeadSays) {
  const std::string big = net_test::someBytes(64 * 1024);
  ScriptedReply stalled = ScriptedReply::text(200, big);
  stalled.action = ScriptedReply::Action::Stall;
  stalled.partialBody = 4 * 1024;
  server_->setDefault("GET", "/stalled", stalled);
  server_->setDefault("GET", "/big", ScriptedReply::text(200, big));
  UnsizedReplyPeer unsized(big);
  struct Case {
    const char* name;
    std::string url;
    std::optional<size_t> end;  // where the head says the body ends (none: it never says)
  };
  const Case cases[] = {
      {"a server that stalls past the end", server_->url("/stalled"), 3000},
      {"no announced length", unsized.url(), 20 * 1024},
      {"no end", server_->url("/big"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto asked = std::make_shared<std::vector<size_t>>();  // on the worker, then read here
    HttpRequest r = get(c.url);
    r.timeout = 20;
    r.bodyEndFromHead = [asked, c](std::string_view received) -> std::optional<size_t> {
      asked->push_back(received.size());
      if (!c.end || received.size() < *c.end) return std::nullopt;
      return *c.end;
    };
    auto out = run(r);
    EXPECT_EQ(out.code(), 0);
    EXPECT_EQ(out.response.status, 200);
    ASSERT_TRUE(out.response.body.has_value());
    EXPECT_EQ(*out.response.body, big.substr(0, c.end.value_or(big.size())));
    ASSERT_FALSE(asked->empty());
    for (size_t i = 1; i < asked->size(); ++i) EXPECT_GE((*asked)[i], 2 * (*asked)[i - 1]);
  }
}

TEST_F(HttpClientTest, CancelEndsARequestInFlightOnce) {
  ScriptedReply stalled = ScriptedReply::text(200, net_test::someBytes(100000));
  stalled.action = ScriptedReply::Action::Stall;
  stalled.partialBody = 30000;
  server_->enqueue("GET", "/stall", stalled);
  server_->enqueue("GET", "/hang", ScriptedReply::stall());

  std::string path = temp_ / "partial";
  HttpRequest download = get(server_->url("/stall"));
  download.downloadPath = path;
  uint64_t downloadId = 0, plainId = 0;
  auto first = start(download, &downloadId);
  auto second = start(get(server_->url("/hang")), &plainId);
  ASSERT_TRUE(server_->waitForRequests(2));
  // Part of the body reached the .tmp file before the cancel.
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] { return fs::exists(path + ".tmp") && fs::file_size(path + ".tmp") > 0; }));

  client_->cancel(downloadId);
  client_->cancel(plainId);
  ASSERT_TRUE(waitFor(first));
  ASSERT_TRUE(waitFor(second));
  for (auto& out : {first, second}) {
    EXPECT_EQ(out->code(), kNetCancelled);
    EXPECT_EQ(out->response.status, 0);
  }
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  EXPECT_FALSE(fs::exists(path));

  // Cancelling again, or an id that finished, changes nothing (TearDown counts the calls).
  auto done = run(get(server_->url("/x")));
  EXPECT_EQ(done.response.status, 404);
  client_->cancel(downloadId);
  client_->cancel(plainId + 1);
  client_->cancel(12345678);
}

// While the launch's first frame is drawn a new client holds its requests (libcurl is not
// opened yet) and sends them once the frame is on screen; one shut down meanwhile ends at once,
// its request cancelled. A client that was running before the frame goes on meanwhile.
TEST_F(HttpClientTest, AClientMadeDuringTheLaunchFrameSendsOnceTheFrameEnds) {
  server_->setDefault("GET", "/x", ScriptedReply::text(200, "ok"));
  EXPECT_EQ(run(get(server_->url("/x"))).response.status, 200);  // client_ is running
  kit::beginLaunchFrame();
  struct EndFrame {
    ~EndFrame() { kit::endLaunchFrame(); }
  } endFrame;

  auto dropped = track();
  {
    HttpClient early;
    early.send(get(server_->url("/x")), recordInto(dropped));
    early.shutdown();
  }
  ASSERT_TRUE(waitFor(dropped));
  EXPECT_EQ(dropped->code(), kNetCancelled);

  HttpClient late;
  auto held = track();
  late.send(get(server_->url("/x")), recordInto(held));
  // Round trips of the running client, while the new one's request stays in its queue.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(run(get(server_->url("/x"))).response.status, 200);
  EXPECT_EQ(server_->requestCount(), 4u);
  EXPECT_EQ(held->calls, 0);
  kit::endLaunchFrame();
  ASSERT_TRUE(waitFor(held));
  EXPECT_EQ(held->response.status, 200);
  EXPECT_EQ(server_->requestCount(), 5u);
}

TEST_F(HttpClientTest, CompletionsRunOnceOnTheMainQueueForSendsFromAnyThread) {
  server_->setDefault("POST", "/echo", ScriptedReply::text(200, "ok"));
  constexpr int kThreads = 4, kEach = 8;
  std::vector<std::shared_ptr<net_test::Outcome>> outcomes;
  for (int i = 0; i < kThreads * kEach; ++i) outcomes.push_back(track());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        HttpRequest r = post(server_->url("/echo"));
        r.formFields = {{"n", std::to_string(t * kEach + i)}};
        client_->send(r, recordInto(outcomes[t * kEach + i]));
      }
    });
  for (auto& t : threads) t.join();
  ASSERT_TRUE(RunLoop::main().runUntil([&] {
    return std::all_of(outcomes.begin(), outcomes.end(), [](auto& o) { return o->calls > 0; });
  }));
  for (auto& o : outcomes) {
    EXPECT_TRUE(o->onMainThread);
    EXPECT_EQ(o->code(), 0);
    EXPECT_EQ(o->response.body, "ok");
  }
  std::set<std::string> numbers;
  for (auto& seen : server_->requests()) numbers.insert(*seen.formField("n"));
  EXPECT_EQ(numbers.size(), size_t(kThreads * kEach));
}

TEST_F(HttpClientTest, ADeliveryOtherThanTheMainQueueIsUsed) {
  std::atomic<int> delivered{0};
  client_->setCompletionDelivery([&](std::function<void()> task) {
    ++delivered;
    task();  // inline, on the worker
  });
  auto outcome = start(get(server_->url("/x")));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return delivered.load() == 1; }));
  EXPECT_FALSE(outcome->onMainThread);
  EXPECT_EQ(outcome->response.status, 404);
  client_->setCompletionDelivery(nullptr);
}

// A request sent with a queue of the caller's: the worker hands its completion straight to that
// queue, past the delivery of send(), and the task the completion returns runs on the main
// queue. From the hand-over until that task has run the request counts as a hand-off on its
// way, so that a wait for the client's count and the hand-offs to be zero never sees it done
// early. A cancelled request takes the same way.
TEST_F(HttpClientTest, ACompletionHandedToTheCallersQueueRunsThereThenOnTheMainQueue) {
  server_->setDefault("GET", "/a", ScriptedReply::text(200, "a"));
  server_->enqueue("GET", "/hang", ScriptedReply::stall());
  std::atomic<int> delivered{0};
  client_->setCompletionDelivery([&](std::function<void()> task) {
    ++delivered;
    task();
  });
  kit::SerialQueue queue("test.replies");
  std::promise<void> gate;
  queue.async([open = gate.get_future().share()] { open.wait(); });  // busy until the test opens it

  struct Seen {
    int calls = 0;
    bool onQueue = false;
    std::optional<std::string> body;
    int64_t code = 0;
    int answered = 0;
    bool answeredOnMain = false;
  };
  auto completion = [&queue](std::shared_ptr<Seen> seen) -> HttpQueueCompletion {
    return [&queue, seen](HttpResponse response, std::optional<kit::Error> error) -> std::function<void()> {
      ++seen->calls;
      seen->onQueue = queue.isCurrent();
      seen->body = response.body;
      seen->code = error ? error->code : 0;
      return [seen] {
        ++seen->answered;
        seen->answeredOnMain = kit::isMainThread();
      };
    };
  };
  auto replied = std::make_shared<Seen>(), cancelled = std::make_shared<Seen>();
  const size_t handoffs = kit::pendingMainHandoffs();
  client_->sendThenMain(get(server_->url("/a")), queue, completion(replied));
  const uint64_t hanging = client_->sendThenMain(get(server_->url("/hang")), queue, completion(cancelled));
  // The reply of /a leaves the client for the held queue: on its way still.
  ASSERT_TRUE(kit::testing::waitWithoutTurningTheLoop([&] { return client_->pendingCount() == 1; }));
  EXPECT_EQ(kit::pendingMainHandoffs(), handoffs + 1);
  gate.set_value();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return replied->answered > 0; }));
  ASSERT_TRUE(server_->waitForRequests(2));
  client_->cancel(hanging);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return cancelled->answered > 0; }));
  EXPECT_EQ(kit::pendingMainHandoffs(), handoffs);

  for (auto& seen : {replied, cancelled}) {
    EXPECT_EQ(seen->calls, 1);
    EXPECT_EQ(seen->answered, 1);
    EXPECT_TRUE(seen->onQueue);
    EXPECT_TRUE(seen->answeredOnMain);
  }
  EXPECT_EQ(replied->body, "a");
  EXPECT_EQ(cancelled->code, kNetCancelled);
  EXPECT_EQ(delivered.load(), 0) << "the delivery of send() is not their way";
  client_->setCompletionDelivery(nullptr);
}

// The trail of the work that sent a request (kit::ThreadTrail) goes on through the worker to the
// completion, wherever that runs.
TEST_F(HttpClientTest, ARequestCarriesItsSendersTrailThroughTheWorker) {
  server_->setDefault("GET", "/x", ScriptedReply::text(200, "x"));
  kit::SerialQueue queue("test.replies");
  using Places = std::vector<std::string>;
  Places viaMain, viaQueue, thenMain;
  {
    kit::ThreadTrail trail("test");
    client_->send(get(server_->url("/x")),
                  [&](HttpResponse, std::optional<kit::Error>) { viaMain = kit::ThreadTrail::current(); });
    client_->sendThenMain(get(server_->url("/x")), queue,
                          [&](HttpResponse, std::optional<kit::Error>) -> std::function<void()> {
                            viaQueue = kit::ThreadTrail::current();
                            return [&] { thenMain = kit::ThreadTrail::current(); };
                          });
  }
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !viaMain.empty() && !thenMain.empty(); }));
  EXPECT_EQ(viaMain, (Places{"test", "http", "main"}));
  EXPECT_EQ(viaQueue, (Places{"test", "http", "test.replies"}));
  EXPECT_EQ(thenMain, (Places{"test", "http", "test.replies", "main"}));
}

TEST_F(HttpClientTest, ShutdownCancelsWhatIsInFlightAndRefusesLaterSends) {
  server_->enqueue("GET", "/hang", ScriptedReply::stall());
  auto inFlight = start(get(server_->url("/hang")));
  ASSERT_TRUE(server_->waitForRequests(1));
  client_->shutdown();
  auto late = start(get(server_->url("/x")));
  ASSERT_TRUE(waitFor(inFlight));
  ASSERT_TRUE(waitFor(late));
  EXPECT_EQ(inFlight->code(), kNetCancelled);
  EXPECT_EQ(late->code(), kNetCancelled);
}

TEST_F(HttpClientTest, TheSharedClientCompletesOnTheMainQueue) {
  server_->enqueue("GET", "/shared", ScriptedReply::text(200, "hi"));
  bool done = false, onMain = false;
  std::optional<std::string> body;
  HttpClient::shared().send(get(server_->url("/shared")),
                            [&](HttpResponse response, std::optional<kit::Error> error) {
                              done = true;
                              onMain = kit::isMainThread();
                              body = response.body;
                              EXPECT_FALSE(error);
                            });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }));
  EXPECT_TRUE(onMain);
  EXPECT_EQ(body, "hi");
}

}  // namespace

namespace {

// The activity observer hears "busy" while a request is under way and "idle" once every
// completion is handed over, on the main thread.
TEST_F(HttpClientTest, ActivityObserverFollowsTheRequestsUnderWay) {
  std::vector<bool> reports;
  bool onMain = true;
  client_->setActivityObserver([&](bool busy) {
    reports.push_back(busy);
    onMain = onMain && kit::isMainThread();
  });
  server_->setDefault("GET", "/hang", kit::testing::ScriptedReply::stall());
  uint64_t id = 0;
  auto hanging = start(get(server_->url("/hang")), &id);
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !reports.empty(); }, 10));
  EXPECT_EQ(reports, std::vector<bool>{true});
  client_->cancel(id);
  ASSERT_TRUE(waitFor(hanging));
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return reports.back() == false; }, 10));
  EXPECT_EQ(reports, (std::vector<bool>{true, false}));
  EXPECT_TRUE(onMain);
}

constexpr const char* kExitReportVariable = "VRV_HTTP_EXIT_REPORT";

// Run by SharedHttpClientExit.JoinsTheWorkerEvenWhileItIsStillStarting in a process of its own:
// the first use of the shared client, and the process ends at once, while the worker may still
// be initialising curl and the TLS library under it. The exit handler registered first runs
// last, after the client's, and writes which threads are left.
TEST(SharedHttpClientExit, DISABLED_ChildUsesTheClientAndExitsAtOnce) {
  ASSERT_TRUE(std::getenv(kExitReportVariable));
  std::atexit([] {
    std::ofstream report(std::getenv(kExitReportVariable));
    for (const std::string& name : kit::testing::threadNames()) report << name << "\n";
  });
  HttpClient::shared();
}

// A process that ends right after its first request was made ends the client's worker first,
// whether or not the worker had finished initialising curl: a worker left initialising the TLS
// library while that library's exit handler tears it down lost that thread's state (the leak
// checker's report) and could touch freed memory.
TEST(SharedHttpClientExit, JoinsTheWorkerEvenWhileItIsStillStarting) {
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    kit::testing::TempDir dir;
    const std::string report = dir / "threads.txt";
    const std::string command = std::string(kExitReportVariable) + "='" + report + "' '" + self +
                                "' --gtest_also_run_disabled_tests "
                                "--gtest_filter=SharedHttpClientExit.DISABLED_* >'" +
                                (dir / "child.log") + "' 2>&1";
    const int status = std::system(command.c_str());
    std::stringstream childLog;
    childLog << std::ifstream(dir / "child.log").rdbuf();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << childLog.str();
    std::stringstream left;
    left << std::ifstream(report).rdbuf();
    ASSERT_FALSE(left.str().empty()) << childLog.str();
    EXPECT_EQ(left.str().find("kit.net.http"), std::string::npos) << left.str();
  }
}

}  // namespace
