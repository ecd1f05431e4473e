/*
 * Runs FileTransfer::run against a scripted HTTP server and checks what comes back: the final
 * reply, the error and transport code, and the pieces handed to the body handler. Each server test
 * follows one path: script the replies for a path, build a TransferRequest, run it with handlers,
 * then compare the result with what the server recorded. Replies must be scripted before the run
 * that asks for them. The last three tests need no server and feed tables of text to the
 * Content-Range, HTTP date and URL resolving functions.
 */
#include "kit/net/FileTransfer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "kit/net/HttpClient.h"
#include "kit/testing/ScriptedHttpServer.h"

namespace {

using namespace kit::net;
using kit::testing::RecordedRequest;
using kit::testing::ScriptedHttpServer;
using kit::testing::ScriptedReply;

// What a transfer handed its sink, piece by piece.
struct Sink {
  std::string bytes;
  int pieces = 0;
  std::vector<int64_t> statuses;  // the reply's status at each piece
  // Overwritten at each piece, so after a run it holds the range seen with the last one, and stays
  // empty if no piece came.
  std::optional<ContentRange> range;

  // The body handler captures this Sink by pointer, so the Sink must stay in place and outlive the
  // transfer. Returning the full size tells the transfer that the piece was taken; a smaller
  // number would stop it, as TheCallerStopsATransferAtOnce shows.
  FileTransfer::Handlers handlers() {
    FileTransfer::Handlers h;
    h.body = [this](const TransferReply& reply, const char* data, size_t size) {
      ++pieces;
      statuses.push_back(reply.status);
      range = reply.contentRange();
      bytes.append(data, size);
      return size;
    };
    return h;
  }
};

// GoogleTest builds a new fixture for each test, so scripted replies, recorded requests and the
// connection count start afresh with each server_.
class FileTransferTest : public ::testing::Test {
 protected:
  TransferRequest request(const std::string& path) const {
    TransferRequest r;
    r.url = server_.url(path);
    r.connectTimeout = 5;
    r.timeout = 20;  // a hung transfer fails the test instead of holding it
    return r;
  }

  ScriptedHttpServer server_;
};

TEST_F(FileTransferTest, RangedGetsReportTheReplyForTheCallerToJudge) {
  const std::string file = net_test::someBytes(50000);
  server_.serveFile("/ranges", file, true);
  server_.serveFile("/whole", file, false);
  struct Case {
    const char* name;
    std::string path;
    int64_t from;
    // Compared with the recorded Range header; nullopt means that the request must carry none, as
    // when starting from 0.
    std::optional<std::string> rangeSent;
    int64_t status;
    std::optional<int64_t> rangeFirst, rangeTotal;  // of the reply's Content-Range
    int64_t contentLength;
    std::string body;
  };
  // For the offset 20000 in a file of 50000 bytes, the 206 reply has a content length of 50000 -
  // 20000 = 30000, while the total of its Content-Range stays 50000.
  const Case cases[] = {
      {"from the start", "/ranges", 0, std::nullopt, 200, std::nullopt, std::nullopt, 50000, file},
      {"from an offset", "/ranges", 20000, "bytes=20000-", 206, 20000, 50000, 30000,
       file.substr(20000)},
      // The caller sees that the server ignored the range and restarts from 0 itself.
      {"range ignored", "/whole", 20000, "bytes=20000-", 200, std::nullopt, std::nullopt, 50000,
       file},
      // Nothing left to send: the reply says how long the whole file is.
      {"at the end", "/ranges", 50000, "bytes=50000-", 416, std::nullopt, 50000, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the requests of the case before, so that the count of exactly one below holds for
    // each case.
    server_.clearRequests();
    TransferRequest r = request(c.path);
    r.rangeFrom = c.from;
    r.headers = {{"User-Agent", "Agent/1.0"}, {"X-Kind", "probe"}};
    Sink sink;
    auto result = FileTransfer::run(r, sink.handlers());
    // GoogleTest evaluates the streamed message only when the check fails, so the empty error is
    // not dereferenced on success.
    EXPECT_FALSE(result.error) << result.error->message;
    EXPECT_EQ(result.transportCode, 0);
    EXPECT_EQ(result.reply.status, c.status);
    auto range = result.reply.contentRange();
    EXPECT_EQ(range ? range->first : std::nullopt, c.rangeFirst);
    EXPECT_EQ(range ? range->total : std::nullopt, c.rangeTotal);
    // The length and body given in the table for the 416 case are only fillers and are not
    // compared.
    if (c.status != 416) {
      EXPECT_EQ(result.reply.contentLength, c.contentLength);
      // Compared with == inside EXPECT_TRUE so that a failure prints a size and not 50000 raw
      // bytes.
      EXPECT_TRUE(sink.bytes == c.body) << sink.bytes.size() << " bytes";
    }
    // Every piece came with the final reply's status and range.
    for (int64_t status : sink.statuses) EXPECT_EQ(status, c.status);
    if (c.status == 206) {
      EXPECT_EQ(sink.range ? sink.range->first : std::nullopt, c.from);
    }

    auto seen = server_.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].header("Range"), c.rangeSent);
    EXPECT_EQ(seen[0].header("User-Agent"), "Agent/1.0");
    EXPECT_EQ(seen[0].header("X-Kind"), "probe");
  }
}

TEST_F(FileTransferTest, HeadProbesFollowRedirectsAndReportOnlyTheFinalReply) {
  server_.serveFile("/file", std::string(1234, 'f'));
  // Scripted for any method because the probe arrives as HEAD. The lambda is called on the spot to
  // add a header that marks the redirect's own reply.
  server_.setDefault(ScriptedHttpServer::kAnyMethod, "/old", [] {
    ScriptedReply r = ScriptedReply::redirect(301, "/file");
    r.headers.emplace_back("X-Hop", "1");
    return r;
  }());

  TransferRequest r = request("/old");
  r.headOnly = true;
  Sink sink;
  auto result = FileTransfer::run(r, sink.handlers());
  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.reply.status, 200);
  EXPECT_EQ(result.reply.contentLength, 1234);
  EXPECT_EQ(result.reply.header("content-length"), "1234");
  // X-Hop and Location belong to the 301 only. Finding either here would mean that headers of an
  // earlier hop leak into the final reply.
  EXPECT_FALSE(result.reply.header("X-Hop"));
  EXPECT_FALSE(result.reply.header("Location"));
  EXPECT_EQ(result.effectiveURL, server_.url("/file"));
  EXPECT_EQ(sink.pieces, 0);
  auto seen = server_.requests();
  // One request for the redirect and one for its target; both must be HEAD, as a GET on the second
  // hop would fetch the body.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "HEAD");
  EXPECT_EQ(seen[1].method, "HEAD");
  EXPECT_EQ(seen[1].path, "/file");
}

// A transfer that the caller may stop waits on the connection itself between two questions to
// its progress handler; the connection still goes back to the process's pool for the next one.
TEST_F(FileTransferTest, TransfersOneMayStopReuseOneConnection) {
  const std::string file = net_test::someBytes(40000);
  server_.setKeepAlive(true);
  server_.serveFile("/file", file);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Sink sink;
    FileTransfer::Handlers h = sink.handlers();
    // Checked to be above zero at the end, so that the test cannot pass without the progress
    // handler having been in use.
    int asked = 0;
    h.progress = [&](const TransferProgress&) {
      ++asked;
      return true;
    };
    auto result = FileTransfer::run(request("/file"), h);
    EXPECT_FALSE(result.error) << result.error->message;
    EXPECT_EQ(result.reply.status, 200);
    EXPECT_TRUE(sink.bytes == file) << sink.bytes.size() << " bytes";
    EXPECT_GT(asked, 0);
  }
  // Three transfers over one connection. This needs setKeepAlive(true) above, and a transfer that
  // did not give its connection back would raise the count.
  EXPECT_EQ(server_.connectionCount(), 1u);
}

TEST_F(FileTransferTest, TheCallerStopsATransferAtOnce) {
  // Part of the body arrives, then the server goes quiet until it is stopped.
  ScriptedReply stalled = ScriptedReply::text(200, net_test::someBytes(100000));
  stalled.action = ScriptedReply::Action::Stall;
  stalled.partialBody = 30000;
  server_.setDefault("GET", "/stall", stalled);

  struct Case {
    const char* name;
    bool stopInProgress;  // else the sink takes half of its second piece
    int64_t code;
  };
  const Case cases[] = {
      {"progress says stop", true, kNetCancelled},
      {"the sink takes less", false, kNetCannotWriteToFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    bool refused = false;
    int piecesAfterRefusal = 0;
    int progressCalls = 0;
    FileTransfer::Handlers h;
    // In the sink case the first piece is taken whole, which makes bytes non-empty; the second is
    // answered with half its size, which ends the transfer with kNetCannotWriteToFile. A further
    // call would be counted in piecesAfterRefusal, which must stay 0.
    h.body = [&](const TransferReply&, const char* data, size_t size) -> size_t {
      if (refused) {
        ++piecesAfterRefusal;
        return 0;
      }
      if (!c.stopInProgress && !bytes.empty()) {
        refused = true;
        return size / 2;
      }
      bytes.append(data, size);
      return size;
    };
    // Stops once some bytes arrived, while the server still holds the rest back.
    h.progress = [&](const TransferProgress&) {
      ++progressCalls;
      // False means stop. In the sink case this stays true throughout, so only the short count
      // from the body handler can end the transfer.
      return !(c.stopInProgress && !bytes.empty());
    };
    TransferRequest r = request("/stall");
    r.receiveBufferSize = 1024;  // several pieces for the 30000 bytes
    auto result = FileTransfer::run(r, h);
    // An assertion, not an expectation: the lines below dereference the error.
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, c.code) << result.error->message;
    EXPECT_EQ(result.error->domain, kNetErrorDomain);
    EXPECT_NE(result.transportCode, 0);
    // The status line had arrived before the stop, so the reply keeps its 200 beside the error.
    EXPECT_EQ(result.reply.status, 200);
    EXPECT_EQ(piecesAfterRefusal, 0);
    EXPECT_GT(bytes.size(), 0u);
    // The server sends no more than 30000 of the 100000 bytes, so a larger count would mean that
    // data was handed over twice.
    EXPECT_LE(bytes.size(), 30000u);
    EXPECT_GT(progressCalls, 0);
  }

  // Stopped before any reply: nothing waits for the quiet server.
  server_.setDefault("GET", "/hang", ScriptedReply::stall());
  // Without a body handler, progress alone decides, and it refuses from its first call. The status
  // stays 0 because no reply had begun.
  FileTransfer::Handlers h;
  h.progress = [](const TransferProgress&) { return false; };
  auto result = FileTransfer::run(request("/hang"), h);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->code, kNetCancelled);
  EXPECT_EQ(result.reply.status, 0);
}

TEST_F(FileTransferTest, TransportFailuresMapToTheNetCodes) {
  server_.setDefault("GET", "/hang", ScriptedReply::stall());
  server_.setDefault("GET", "/quiet", [] {
    ScriptedReply r = ScriptedReply::text(200, std::string(1000, 't'));
    r.action = ScriptedReply::Action::Stall;
    r.partialBody = 0;  // the status and headers, then nothing
    return r;
  }());
  server_.setDefault("GET", "/cut", [] {
    ScriptedReply r = ScriptedReply::text(200, std::string(1000, 'x'));
    r.action = ScriptedReply::Action::Drop;
    r.partialBody = 100;
    return r;
  }());

  struct Case {
    const char* name;
    std::string url;
    double timeout;
    // Both 0 in the cases that do not test the low-speed rule.
    int64_t lowSpeedLimit, lowSpeedTime;
    int64_t code;
    int64_t status;
  };
  // Two cases share kNetTimedOut and differ in status: /hang never answers, so it stays 0, while
  // /quiet sent its headers, so it is 200. The 20 seconds given to /quiet keep the whole-transfer
  // limit out of the way, leaving the one-second low-speed rule to end it.
  const Case cases[] = {
      {"whole-transfer time-out", server_.url("/hang"), 0.3, 0, 0, kNetTimedOut, 0},
      {"below the low-speed limit for a second", server_.url("/quiet"), 20, 1, 1, kNetTimedOut,
       200},
      {"connection refused", "http://127.0.0.1:" + std::to_string(net_test::closedPort()) + "/x",
       20, 0, 0, kNetCannotConnect, 0},
      {"cut mid-body", server_.url("/cut"), 20, 0, 0, kNetConnectionLost, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built from scratch and not with request(), since one URL points at a closed port instead of
    // server_ and the time-outs differ by case.
    TransferRequest r;
    r.url = c.url;
    r.timeout = c.timeout;
    r.lowSpeedLimit = c.lowSpeedLimit;
    r.lowSpeedTime = c.lowSpeedTime;
    // Runs with no handlers at all, so a transfer must cope with an absent body and progress
    // handler.
    auto result = FileTransfer::run(r, {});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, c.code) << result.error->message;
    EXPECT_EQ(result.error->domain, kNetErrorDomain);
    EXPECT_NE(result.transportCode, 0);
    EXPECT_EQ(result.reply.status, c.status);
  }
}

TEST(ContentRangeParsing, ReadsTheThreeFormsAndNothingElse) {
  struct Case {
    std::string value;
    bool parses;
    std::optional<int64_t> first, last, total;
  };
  // Surrounding blanks and the line end are accepted, and "*" leaves its side empty. Another unit,
  // a missing total, a missing or non-numeric bound and a negative total are refused. The last
  // number has 20 digits, more than an int64_t can hold (at most 9223372036854775807), and must be
  // refused, not wrapped or clamped.
  const Case cases[] = {
      {"bytes 100-199/1000", true, 100, 199, 1000},
      {"bytes 100-199/*", true, 100, 199, std::nullopt},
      {"bytes */1000", true, std::nullopt, std::nullopt, 1000},
      {"  bytes 0-0/1\r\n", true, 0, 0, 1},
      {"items 0-1/2", false, {}, {}, {}},
      {"bytes 0-1", false, {}, {}, {}},
      {"bytes a-1/2", false, {}, {}, {}},
      {"bytes 0-/2", false, {}, {}, {}},
      {"bytes 0-1/-2", false, {}, {}, {}},
      {"bytes 0-1/99999999999999999999", false, {}, {}, {}},
      {"", false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto range = parseContentRange(c.value);
    // Stops the test on a mismatch; the next line then skips the refused values, which have no
    // fields to compare.
    ASSERT_EQ(range.has_value(), c.parses);
    if (!range) continue;
    EXPECT_EQ(range->first, c.first);
    EXPECT_EQ(range->last, c.last);
    EXPECT_EQ(range->total, c.total);
  }
}

TEST(HttpDateParsing, ReadsTheFormsHttpAllows) {
  // The three spellings name one instant and must give the same count of seconds since 1970:
  // 1704067200 for midnight plus 8 * 3600 = 28800 makes 1704096000. The third names no zone and is
  // still read as GMT.
  const std::pair<std::string, std::optional<int64_t>> cases[] = {
      {"Mon, 01 Jan 2024 08:00:00 GMT", 1704096000},
      {"Monday, 01-Jan-24 08:00:00 GMT", 1704096000},
      {"Mon Jan  1 08:00:00 2024", 1704096000},
      {"", std::nullopt},
      {"not a date", std::nullopt},
  };
  for (const auto& [text, seconds] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseHttpDate(text), seconds);
  }
}

TEST(URLResolution, ResolvesReferencesAgainstABase) {
  // Resolving drops the last segment and the query, which leaves /a/b/. So "../c/./seg1.ts" climbs
  // to /a/, skips the "." and gives /a/c/seg1.ts.
  const std::string base = "http://cdn.test/a/b/list.m3u8?x=1";
  struct Case {
    std::string base, reference;
    std::optional<std::string> resolved;
  };
  // A reference with a scheme of its own replaces the base entirely, while a base that is no URL
  // gives nullopt even for a plain relative name.
  const Case cases[] = {
      {base, "seg0.ts", "http://cdn.test/a/b/seg0.ts"},
      {base, "../c/./seg1.ts", "http://cdn.test/a/c/seg1.ts"},
      {base, "/root.ts", "http://cdn.test/root.ts"},
      {base, "https://other.test/s.ts", "https://other.test/s.ts"},
      {"not a url", "seg0.ts", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(resolveURL(c.base, c.reference), c.resolved);
  }
}

}  // namespace
