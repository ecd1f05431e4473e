// The API client against the local sandbox over real loopback HTTP, with the real cipher.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ApiTestSupport.h"
#include "api/transport/PXMNetworkTools.h"
#include "api/transport/PXMSecurityTools.h"
#include "api/transport/PXMServerModel.h"
#include "api/transport/PXMServerReply.h"
#include "api/transport/RMUUid.h"
#include "api/transport/RQCache.h"
#include "kit/core/Bundle.h"
#include "kit/core/Nesting.h"
#include "kit/core/DeviceIdentity.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Settings.h"
#include "kit/core/ThreadTrail.h"
#include "kit/net/HttpClient.h"
#include "kit/net/Reachability.h"
#include "kit/testing/Barriers.h"
#include "kit/ui/Device.h"
#include "tools/api-sandbox/ApiSandbox.h"

using nlohmann::json;
using sandbox::Reply;

namespace {

struct Outcome {
  int calls = 0;
  std::shared_ptr<PXMServerModel> reply;
  std::optional<kit::Error> error;
  bool onMainThread = true;
};

class NetworkToolsTest : public api_test::SandboxTest {
 protected:
  void SetUp() override {
    api_test::SandboxTest::SetUp();
    kit::Settings::shared().set("api.payloadKey", api_test::kTestPayloadKey);
    sandbox::Options options;
    options.key = api_test::kTestPayloadKey;
    options.dataDir = root_ / "data";  // no data files: only scripted answers
    options.staticDir = root_ / "static";
    std::filesystem::create_directories(options.dataDir);
    std::filesystem::create_directories(options.staticDir);
    server_ = std::make_unique<sandbox::ApiSandbox>(options);
    ASSERT_TRUE(server_->start()) << server_->lastError();
    kit::Settings::shared().set("api.baseURL", server_->baseURL());
    PXMNetworkTools::resetForTesting();
    RQCache::resetShareCache();
    RMUUid::resetForTesting();
  }
  void TearDown() override {
    server_->stop();
    RQCache::shareCache().removeAllObjects();
    RQCache::resetShareCache();
    PXMNetworkTools::resetForTesting();
    kit::net::NetworkMonitor::shared().resetForTesting();
    kit::net::Reachability::setOverride(std::nullopt);
    kit::Settings::shared().reload();
    api_test::SandboxTest::TearDown();
  }

  PXMNetworkTools& tools() { return PXMNetworkTools::shareNeworTools(); }

  // Sends one request and runs the main loop until it completes, then settles, so that a second
  // completion would be seen.
  Outcome request(bool cache, int64_t method, const std::optional<std::string>& path, const json& params) {
    auto out = std::make_shared<Outcome>();
    auto mainThread = std::this_thread::get_id();
    tools().requestWithCache(cache, method, path, params,
                             [out, mainThread](std::shared_ptr<PXMServerModel> reply, std::optional<kit::Error> error) {
                               out->calls++;
                               out->reply = reply;
                               out->error = error;
                               out->onMainThread = out->onMainThread && std::this_thread::get_id() == mainThread;
                             });
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return out->calls > 0; }, 20));
    settle();
    return *out;
  }
  // Runs the main loop until no request is on its way and what the replies posted has run.
  void settle() { EXPECT_TRUE(kit::testing::httpBarrier()); }

  std::unique_ptr<sandbox::ApiSandbox> server_;
};

TEST_F(NetworkToolsTest, WireFormOfGetAndPost) {
  const json params = {{"id", "12"}, {"title", "全景 + 视频/=?&"}, {"page", 1}};
  struct Case {
    int64_t method;
    const char* httpMethod;
  } cases[] = {{PXMNetworkTools::kPOST, "POST"}, {PXMNetworkTools::kGET, "GET"}};
  for (auto c : cases) {
    SCOPED_TRACE(c.httpMethod);
    server_->clearRequests();
    server_->setReply("video/detail", Reply::envelope(1, json::array({{{"id", "12"}}})));
    auto out = request(false, c.method, "video/detail", params);
    ASSERT_EQ(out.calls, 1);
    EXPECT_TRUE(out.onMainThread);
    ASSERT_TRUE(out.reply);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.reply->status(), 1);
    EXPECT_EQ((*out.reply->content())[0]["id"], "12");

    auto seen = server_->requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.httpMethod);
    EXPECT_EQ(seen[0].path, "video/detail");
    ASSERT_TRUE(seen[0].params);
    EXPECT_EQ(*seen[0].params, params);
    EXPECT_EQ(seen[0].fields.size(), 1u);
    EXPECT_TRUE(seen[0].fields.count("content"));
    if (c.method == PXMNetworkTools::kGET) {
      EXPECT_NE(seen[0].query.find("content="), std::string::npos);
      EXPECT_TRUE(seen[0].rawBody.empty());
    } else {
      EXPECT_EQ(seen[0].query, "");
      EXPECT_EQ(seen[0].headers["Content-Type"].rfind("application/x-www-form-urlencoded", 0), 0u);
    }
    EXPECT_EQ(seen[0].headers["RozeroZA"], "2");
    EXPECT_EQ(seen[0].headers["User-Agent"], PXMNetworkTools::userAgentString());
  }
}

TEST_F(NetworkToolsTest, NullParametersSendTheCipherOfAnEmptyObject) {
  server_->setReply("slideshow-list", Reply::envelope(1));
  auto out = request(true, PXMNetworkTools::kPOST, "slideshow-list", nullptr);
  ASSERT_EQ(out.calls, 1);
  auto seen = server_->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].fields["content"], PXMSecurityTools::encryptWithText("{}"));
  EXPECT_EQ(PXMNetworkTools::cacheKey(1, "slideshow-list", nullptr),
            PXMNetworkTools::cacheKey(1, "slideshow-list", json::object()));
}

TEST_F(NetworkToolsTest, RepliesAndErrors) {
  struct Case {
    const char* name;
    Reply reply;
    bool expectReply;
    std::optional<int64_t> errorCode;
    const char* message;  // the table text or the client's own text
  };
  std::vector<Case> cases = {
      {"status 1", Reply::envelope(1, json::array({1, 2})), true, std::nullopt, ""},
      {"status 37 keeps the envelope", Reply::envelope(37), true, 37, "此用户被禁止分享内容"},
      {"status 3", Reply::envelope(3), false, 3, "用户过期,请重新登录"},
      {"status 31", Reply::envelope(31), false, 31, "内容不存在或无限访问"},
      {"unknown status", Reply::envelope(42), false, 42, "网络错误"},
      {"HTTP 500", Reply::http(500, "oops"), false, kit::net::kNetBadServerResponse, "网络错误"},
      {"HTTP 404", Reply::http(404), false, kit::net::kNetBadServerResponse, "网络错误"},
      {"garbage body", Reply::raw("<html>not the protocol</html>"), false, kPXMUndecodableReplyCode,
       kPXMUndecodableReplyText},
      {"plain JSON body", Reply::raw(R"({"status":1})"), false, kPXMUndecodableReplyCode, kPXMUndecodableReplyText},
      {"empty body", Reply::raw(""), false, kPXMEmptyReplyCode, kPXMEmptyReplyText},
      {"dropped connection", Reply::drop(), false, kit::net::kNetConnectionLost, "网络错误"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->setReply("video/detail", c.reply);
    auto out = request(true, PXMNetworkTools::kPOST, "video/detail", {{"case", c.name}});
    ASSERT_EQ(out.calls, 1);
    EXPECT_EQ(bool(out.reply), c.expectReply);
    ASSERT_EQ(out.error.has_value(), c.errorCode.has_value());
    if (!out.error) continue;
    EXPECT_EQ(out.error->domain, kPXMErrorDomain);
    EXPECT_EQ(out.error->code, *c.errorCode);
    auto text = out.error->info(kPXMErrorUserInfoDesKey);
    if (!text) text = out.error->info(kPXMErrorUserDefineKey);
    EXPECT_EQ(text.value_or("<none>"), c.message);
  }
}

TEST_F(NetworkToolsTest, CacheAnswersRepeatsWithoutTrafficAndStoresOnlySuccess) {
  server_->setReply("video/list", Reply::envelope(1, json::array({"a"})));
  const json page1 = {{"page", 1}};

  auto first = request(true, PXMNetworkTools::kPOST, "video/list", page1);
  ASSERT_TRUE(first.reply);
  EXPECT_EQ(server_->requests().size(), 1u);

  server_->setReply("video/list", Reply::envelope(1, json::array({"changed"})));
  auto hit = request(true, PXMNetworkTools::kPOST, "video/list", page1);
  EXPECT_EQ(hit.calls, 1);
  ASSERT_TRUE(hit.reply);
  EXPECT_FALSE(hit.error);
  EXPECT_EQ(*hit.reply->content(), json::array({"a"})) << "a hit is not refreshed from the server";
  EXPECT_EQ(server_->requests().size(), 1u);

  // Other parameters, another method or no cache flag are other requests.
  request(true, PXMNetworkTools::kPOST, "video/list", {{"page", 2}});
  request(true, PXMNetworkTools::kGET, "video/list", page1);
  request(false, PXMNetworkTools::kPOST, "video/list", page1);
  EXPECT_EQ(server_->requests().size(), 4u);

  // Errors and status 37 are not stored.
  server_->clearRequests();
  server_->script("share/add", {Reply::envelope(37), Reply::http(500), Reply::envelope(1)});
  for (int i = 0; i < 3; ++i) request(true, PXMNetworkTools::kPOST, "share/add", page1);
  EXPECT_EQ(server_->requests().size(), 3u);
  auto stored = request(true, PXMNetworkTools::kPOST, "share/add", page1);
  EXPECT_TRUE(stored.reply);
  EXPECT_EQ(server_->requests().size(), 3u);

  // With no completion the request is sent even though the cache holds the key.
  tools().requestWithCache(true, PXMNetworkTools::kPOST, "share/add", page1, nullptr);
  EXPECT_TRUE(server_->waitForRequests(4, 10));
}

// A reply arriving again with the same bytes leaves the cached archive as it is (the file is
// not replaced, in this launch or the next); a reply with other bytes replaces it.
TEST_F(NetworkToolsTest, SameReplyIsNotArchivedAgain) {
  const json params = {{"page_type", 1}};
  const std::string key =
      PXMNetworkTools::cacheKey(PXMNetworkTools::kPOST, "slideshow-list", params);
  const std::string file = RQCache::shareCache().folder() + "/" + key;
  auto inode = [&]() -> ino_t {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  auto sendAndStore = [&] {
    const size_t before = server_->requests().size();
    tools().requestWithCache(true, PXMNetworkTools::kPOST, "slideshow-list", params, nullptr);
    EXPECT_TRUE(server_->waitForRequests(before + 1, 10));
    settle();
    EXPECT_TRUE(
        kit::RunLoop::main().runUntil([] { return kit::Cache::pendingOperations() == 0; }, 10));
  };
  server_->setReply("slideshow-list", Reply::envelope(1, json::array({{{"id", "1"}}})));
  sendAndStore();
  const ino_t first = inode();
  ASSERT_NE(first, 0u);
  sendAndStore();
  EXPECT_EQ(inode(), first);
  RQCache::resetShareCache();  // the next launch
  sendAndStore();
  EXPECT_EQ(inode(), first);

  server_->setReply("slideshow-list", Reply::envelope(1, json::array({{{"id", "2"}}})));
  sendAndStore();
  EXPECT_NE(inode(), first);
  RQCache::resetShareCache();
  auto stored = RQCache::shareCache().objectForKey<PXMServerModel>(key);
  ASSERT_TRUE(stored && stored->content());
  EXPECT_EQ(*stored->content(), json::array({{{"id", "2"}}}));
}

// A cached request asked again while it is on its way (a screen built anew) waits for its one
// reply; one asked from a completion gets the reply just stored. A failure is handed to those
// who waited for it only: asking again sends the request anew.
TEST_F(NetworkToolsTest, RepeatsOfARequestOnItsWayShareItsReply) {
  const json params = {{"page_type", 1}};
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a failure" : "a reply");
    server_->clearRequests();
    RQCache::shareCache().removeAllObjects();
    if (fails)
      server_->script("slideshow-list", {Reply::http(500), Reply::envelope(1, json::array({"b"}))});
    else
      server_->setReply("slideshow-list", Reply::envelope(1, json::array({"a"})));
    std::vector<Outcome> outs(3);
    auto record = [&outs](size_t i) {
      return [&outs, i](std::shared_ptr<PXMServerModel> reply, std::optional<kit::Error> error) {
        ++outs[i].calls;
        outs[i].reply = std::move(reply);
        outs[i].error = std::move(error);
      };
    };
    tools().requestWithCache(true, PXMNetworkTools::kPOST, "slideshow-list", params,
                             [&, first = record(0)](std::shared_ptr<PXMServerModel> reply,
                                                    std::optional<kit::Error> error) {
                               first(reply, error);
                               // Asked again from the completion.
                               tools().requestWithCache(true, PXMNetworkTools::kPOST,
                                                        "slideshow-list", params, record(2));
                             });
    tools().requestWithCache(true, PXMNetworkTools::kPOST, "slideshow-list", params, record(1));
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return outs[0].calls && outs[1].calls && outs[2].calls; }, 20));
    settle();
    for (auto& out : outs) EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(outs[1].reply, outs[0].reply);
    EXPECT_EQ(outs[1].error.has_value(), fails);
    ASSERT_TRUE(outs[2].reply);
    EXPECT_FALSE(outs[2].error);
    EXPECT_EQ(*outs[2].reply->content(), json::array({fails ? "b" : "a"}));
    EXPECT_EQ(server_->requests().size(), fails ? 2u : 1u);
  }
}

TEST_F(NetworkToolsTest, CachedRepliesSurviveARestart) {
  server_->setReply("topic/list", Reply::envelope(1, json::array({{{"name", "话题"}}})));
  ASSERT_TRUE(request(true, PXMNetworkTools::kPOST, "topic/list", nullptr).reply);
  RQCache::resetShareCache();  // a new process: memory is empty, the disk part is not
  auto out = request(true, PXMNetworkTools::kPOST, "topic/list", nullptr);
  ASSERT_TRUE(out.reply);
  EXPECT_EQ((*out.reply->content())[0]["name"], "话题");
  EXPECT_EQ(server_->requests().size(), 1u);
}

// The threads a request's work goes through from the ask on the main thread to its completion
// there (kit::ThreadTrail). A reply of the server changes threads three times: to the HTTP
// worker, the reply queue, the main queue. A stored one changes twice, to the reply queue and
// back, from memory or disk alike. A reply the cache's index lists but the disk no longer holds
// is asked for from the reply queue.
TEST_F(NetworkToolsTest, ARequestChangesThreadsOnlyOnItsWay) {
  using Places = std::vector<std::string>;
  const Places fromServer = {"main", "http", "api.replies", "main"};
  const Places stored = {"main", "api.replies", "main"};
  enum class Before { Nothing, InMemory, OnDiskOnly, ListedButGone };
  struct Case {
    const char* name;
    bool cache;
    Before before;
    Reply reply;
    Places trail;
    size_t sent;  // requests the server gets for the traced ask
  };
  const Case cases[] = {
      {"without the cache", false, Before::Nothing, Reply::envelope(1), fromServer, 1},
      {"not in the cache", true, Before::Nothing, Reply::envelope(1), fromServer, 1},
      {"a failure", true, Before::Nothing, Reply::http(500), fromServer, 1},
      {"in memory", true, Before::InMemory, Reply::envelope(1), stored, 0},
      {"on disk only", true, Before::OnDiskOnly, Reply::envelope(1), stored, 0},
      {"listed but gone from disk", true, Before::ListedButGone, Reply::envelope(1),
       {"main", "api.replies", "http", "api.replies", "main"}, 1},
  };
  RQCache::shareCache();
  settle();  // the cache has listed its disk: until then any reply may be stored there
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->setReply("video/list", c.reply);
    const json params = {{"case", c.name}};
    if (c.before != Before::Nothing) {
      ASSERT_TRUE(request(true, PXMNetworkTools::kPOST, "video/list", params).reply);
      if (c.before != Before::InMemory) {
        RQCache::resetShareCache();  // a new process: the reply is on disk only
        RQCache::shareCache();
        settle();  // the new cache has listed its disk
      }
      if (c.before == Before::ListedButGone) {
        const std::string key = PXMNetworkTools::cacheKey(PXMNetworkTools::kPOST, "video/list", params);
        ASSERT_TRUE(std::filesystem::remove(RQCache::shareCache().folder() + "/" + key));
      }
    }
    server_->clearRequests();
    Places trail;
    int calls = 0;
    bool replied = false;
    {
      kit::ThreadTrail ask("main");
      tools().requestWithCache(c.cache, PXMNetworkTools::kPOST, "video/list", params,
                               [&](std::shared_ptr<PXMServerModel> reply, std::optional<kit::Error>) {
                                 ++calls;
                                 replied = bool(reply);
                                 trail = kit::ThreadTrail::current();
                               });
    }
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(replied, c.reply.kind == Reply::Kind::Envelope);
    EXPECT_EQ(trail, c.trail) << (trail.empty() ? 0 : trail.size() - 1) << " changes of thread";
    EXPECT_EQ(server_->requests().size(), c.sent);
  }
}

// Replies are answered on the main queue in the order they came, failures included and whatever
// their decoding takes; a stored reply, in memory or on disk, answers before the requests asked
// before it that are still on their way.
TEST_F(NetworkToolsTest, CompletionsComeInTheOrderTheRepliesCame) {
  json longList = json::array();
  for (int i = 0; i < 3000; ++i) longList.push_back({{"id", std::to_string(i)}, {"title", "全景视频 " + std::to_string(i)}});
  const std::string slow = "video/list", failing = "video/detail";
  const std::string inMemory = "topic/list", onDisk = "slideshow-list";
  auto scriptReplies = [&] {
    server_->clearScripts();
    server_->setReply(slow, Reply::envelope(1, longList).heldBack());
    server_->setReply(failing, Reply::http(500).heldBack());
    server_->setReply(inMemory, Reply::envelope(1, json::array({"in memory"})));
    server_->setReply(onDisk, Reply::envelope(1, json::array({"on disk"})));
  };
  scriptReplies();
  ASSERT_TRUE(request(true, PXMNetworkTools::kPOST, inMemory, nullptr).reply);
  ASSERT_TRUE(request(true, PXMNetworkTools::kPOST, onDisk, nullptr).reply);

  struct Case {
    const char* name;
    std::vector<std::string> replies;  // the order the server lets them go
  };
  const Case cases[] = {{"the long reply first", {slow, failing}}, {"the failure first", {failing, slow}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scriptReplies();
    RQCache::resetShareCache();  // a new process: both stored replies are on disk only
    RQCache::shareCache();
    settle();
    ASSERT_TRUE(request(true, PXMNetworkTools::kPOST, inMemory, nullptr).reply);  // read into memory

    std::vector<std::string> order;
    auto note = [&order](const std::string& name) {
      return [&order, name](std::shared_ptr<PXMServerModel>, std::optional<kit::Error>) { order.push_back(name); };
    };
    const json params = {{"case", c.name}};
    tools().requestWithCache(true, PXMNetworkTools::kPOST, slow, params, note(slow));
    tools().requestWithCache(false, PXMNetworkTools::kPOST, failing, params, note(failing));
    tools().requestWithCache(true, PXMNetworkTools::kPOST, inMemory, nullptr, note(inMemory));
    tools().requestWithCache(true, PXMNetworkTools::kPOST, onDisk, nullptr, note(onDisk));
    ASSERT_TRUE(kit::testing::httpBarrierBeside([&] { return server_->heldCount(); }));
    EXPECT_EQ(order, (std::vector<std::string>{inMemory, onDisk}));

    // Both replies come while the main thread is busy: they wait for it in the order they came.
    size_t onTheirWay = 2;
    for (const auto& path : c.replies) {
      server_->release(path);
      --onTheirWay;
      ASSERT_TRUE(kit::testing::waitWithoutTurningTheLoop(
          [&] { return kit::net::HttpClient::shared().pendingCount() == onTheirWay; }));
    }
    settle();
    EXPECT_EQ(order, (std::vector<std::string>{inMemory, onDisk, c.replies[0], c.replies[1]}));
  }
}

// A reply nested some 30,000 levels deep (60 kB) once overflowed the stack of the thread that
// stored it in the cache. Beyond the nesting limit a reply is as bad as one that does not
// decrypt to JSON, and nothing of it is cached; at the limit it is a reply like any other,
// kept in memory, though the disk file, whose entry record is one level more, refuses it.
TEST_F(NetworkToolsTest, RepliesNestedBeyondTheLimitAreBadAndNotCached) {
  struct Case {
    int depth;  // of the whole reply: its envelope is the first level
    bool good;
    bool onDisk;
  } cases[] = {{kit::kMaxNestingDepth - 1, true, true},
               {kit::kMaxNestingDepth, true, false},
               {kit::kMaxNestingDepth + 1, false, false},
               {30000, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    const int inner = c.depth - 1;
    const std::string text = R"({"status":1,"status_desc":"成功","content":)" +
                             std::string(size_t(inner), '[') + std::string(size_t(inner), ']') +
                             "}";
    server_->setReply("video/list", Reply::raw(PXMSecurityTools::encryptWithText(text)));
    const json params = {{"depth", c.depth}};
    auto first = request(true, PXMNetworkTools::kPOST, "video/list", params);
    EXPECT_EQ(bool(first.reply), c.good);
    if (!c.good) {
      ASSERT_TRUE(first.error);
      EXPECT_EQ(first.error->code, kPXMUndecodableReplyCode);
    }
    // Asked again: only a cached reply comes without a request.
    server_->clearRequests();
    auto again = request(true, PXMNetworkTools::kPOST, "video/list", params);
    EXPECT_EQ(bool(again.reply), c.good);
    EXPECT_EQ(server_->requests().size(), c.good ? 0u : 1u);
    // On disk: a new process asks the server unless the file holds the reply.
    RQCache::resetShareCache();
    server_->clearRequests();
    request(true, PXMNetworkTools::kPOST, "video/list", params);
    EXPECT_EQ(server_->requests().size(), c.onDisk ? 0u : 1u);
  }
}

TEST_F(NetworkToolsTest, RequestsThatCannotBeSentStillCompleteOnce) {
  struct Case {
    const char* name;
    int64_t method;
    std::optional<std::string> path;
  } cases[] = {{"method 2", 2, "video/detail"}, {"method -1", -1, "video/detail"}, {"no path", 1, std::nullopt}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool cache : {false, true}) {
      auto out = request(cache, c.method, c.path, {{"a", 1}});
      EXPECT_EQ(out.calls, 1);
      EXPECT_FALSE(out.reply);
      ASSERT_TRUE(out.error);
      EXPECT_EQ(out.error->info(kPXMErrorUserInfoDesKey), "网络错误");
    }
  }
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(NetworkToolsTest, TransportFailures) {
  // A time-out: the reply is held back for as long as the sandbox runs.
  server_->setReply("slow", Reply::envelope(1).heldBack());
  tools().setTimeoutIntervalForTesting(0.3);
  auto slow = request(false, PXMNetworkTools::kPOST, "slow", nullptr);
  tools().setTimeoutIntervalForTesting(PXMNetworkTools::kRequestTimeout);
  ASSERT_TRUE(slow.error);
  EXPECT_EQ(slow.error->code, kit::net::kNetTimedOut);
  EXPECT_EQ(slow.error->message, "网络错误");

  // A reply longer than the client reads (a server that sends without end, or a gigabyte) is a
  // failure, and the same reply within the limit is read.
  server_->setReply("long", Reply::raw(std::string(4096, 'A')));
  tools().setReplyLimitForTesting(4095);
  auto tooLong = request(false, PXMNetworkTools::kPOST, "long", nullptr);
  tools().setReplyLimitForTesting(4096);
  auto withinLimit = request(false, PXMNetworkTools::kPOST, "long", nullptr);
  tools().setReplyLimitForTesting(PXMNetworkTools::kMaxReplyBytes);
  ASSERT_TRUE(tooLong.error);
  EXPECT_EQ(tooLong.error->code, kit::net::kNetDataLengthExceedsMaximum);
  EXPECT_EQ(tooLong.error->message, "网络错误");
  ASSERT_TRUE(withinLimit.error);  // read, and refused as no envelope
  EXPECT_NE(withinLimit.error->code, kit::net::kNetDataLengthExceedsMaximum);

  // Nobody listens any more: the connection is refused.
  server_->stop();
  auto refused = request(false, PXMNetworkTools::kPOST, "video/detail", nullptr);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code, kit::net::kNetCannotConnect);
  EXPECT_EQ(refused.error->message, "网络错误");
}

// Files another local process put in place of the app's photos (a sparse file of 2 GB, a file a
// byte longer than an upload sends, a pipe with no writer, a link to /dev/zero) are left out
// unread, like a missing one; a file of the bound's length is sent.
TEST_F(NetworkToolsTest, MultipartUploadSendsTheCipherFirstThenTheReadableFiles) {
  namespace fs = std::filesystem;
  const std::string a = root_ / "a photo.jpg";
  const std::string b = root_ / "b.png";
  const std::string full = root_ / "full.jpg";
  std::ofstream(a, std::ios::binary) << std::string("\xff\xd8jpeg", 6);
  std::ofstream(b, std::ios::binary) << "png!";
  std::ofstream(full, std::ios::binary) << std::string(PXMNetworkTools::kMaxUploadFileBytes, 'f');
  const std::string sparse = root_ / "sparse.jpg", longer = root_ / "longer.jpg",
                    pipe = root_ / "pipe.jpg", zero = root_ / "zero.jpg";
  std::ofstream(sparse).close();
  fs::resize_file(sparse, uint64_t(2) << 30);
  std::ofstream(longer, std::ios::binary)
      << std::string(PXMNetworkTools::kMaxUploadFileBytes + 1, 'l');
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", zero);
  server_->setReply("share/upload", Reply::envelope(1, json::array({{{"url", "http://x/y.png"}}})));

  auto out = std::make_shared<Outcome>();
  double timeoutDuringUpload = 0;
  tools().uploadImageUrlStr("share/upload", {{"title", "我的分享"}}, "imgs[]",
                            {"file://" + a, root_ / "missing.jpg", sparse, longer, pipe, zero, b,
                             full},
                            [out](std::shared_ptr<PXMServerModel> reply, std::optional<kit::Error> error) {
                              out->calls++;
                              out->reply = reply;
                              out->error = error;
                            });
  timeoutDuringUpload = tools().timeoutInterval();
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return out->calls > 0; }, 20));
  settle();
  EXPECT_EQ(timeoutDuringUpload, PXMNetworkTools::kUploadTimeout);
  EXPECT_EQ(tools().timeoutInterval(), PXMNetworkTools::kRequestTimeout);
  EXPECT_EQ(out->calls, 1);
  ASSERT_TRUE(out->reply) << (out->error ? out->error->message : "");
  EXPECT_EQ((*out->reply->content())[0]["url"], "http://x/y.png");

  auto seen = server_->requests();
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_TRUE(seen[0].params);
  EXPECT_EQ((*seen[0].params)["title"], "我的分享");
  ASSERT_EQ(seen[0].files.size(), 3u);
  EXPECT_EQ(seen[0].files[0].name, "imgs[]");
  EXPECT_EQ(seen[0].files[0].fileName, "a photo.jpg");
  EXPECT_EQ(seen[0].files[0].contentType, "image/jpeg");
  EXPECT_EQ(seen[0].files[0].data, std::string("\xff\xd8jpeg", 6));
  EXPECT_EQ(seen[0].files[1].fileName, "b.png");
  EXPECT_EQ(seen[0].files[1].contentType, "image/png");
  EXPECT_EQ(seen[0].files[2].fileName, "full.jpg");
  EXPECT_EQ(seen[0].files[2].data.size(), PXMNetworkTools::kMaxUploadFileBytes);
}

TEST_F(NetworkToolsTest, UploadRepliesAreParsedAsTheyAre) {
  // An escaped quote survives; only a reply that is no JSON fails.
  struct Case {
    const char* name;
    Reply reply;
    std::optional<int64_t> errorCode;
  } cases[] = {
      {"escaped quote and slash", Reply::envelope(1, json::array({"say \"hi\" http:\\/\\/a"})), std::nullopt},
      {"garbage", Reply::raw("%%%"), kPXMUndecodableReplyCode},
      {"empty", Reply::raw(""), kPXMEmptyReplyCode},
      {"HTTP 500", Reply::http(500), kit::net::kNetBadServerResponse},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->setReply("user/avatar", c.reply);
    Outcome out;
    tools().uploadImageUrlStr("user/avatar", json::object(), "avatar", {},
                              [&out](std::shared_ptr<PXMServerModel> reply, std::optional<kit::Error> error) {
                                out.calls++;
                                out.reply = reply;
                                out.error = error;
                              });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return out.calls > 0; }, 20));
    settle();
    EXPECT_EQ(out.calls, 1);
    ASSERT_EQ(out.error.has_value(), c.errorCode.has_value());
    if (out.error) {
      EXPECT_EQ(out.error->code, *c.errorCode);
    }
  }
}

TEST_F(NetworkToolsTest, FileTransfers) {
  std::filesystem::create_directories(root_ / "static/img");
  std::ofstream(root_ / "static/img/launch.png", std::ios::binary) << "new image bytes";
  std::filesystem::create_directories(root_ / "out");
  const std::string target = root_ / "out/launch.png";

  struct Result {
    int calls = 0;
    bool ok = false;
    std::string url;
    std::optional<kit::Error> error;
  };
  auto transfer = [&](bool database, const std::string& url, int64_t maxBytes = 0) {
    auto r = std::make_shared<Result>();
    auto done = [r](bool ok, std::string fileURL, std::optional<kit::Error> error) {
      r->calls++;
      r->ok = ok;
      r->url = fileURL;
      r->error = error;
    };
    if (database)
      tools().requestDatabaseMethod(url, target, done);
    else
      tools().requestAdLaunchImageMethod(url, target, maxBytes, done);
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return r->calls > 0; }, 20));
    settle();
    return *r;
  };
  auto contents = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };

  // A file already there is replaced.
  std::ofstream(target) << "old";
  auto ok = transfer(false, server_->baseURL() + "static/img/launch.png");
  EXPECT_EQ(ok.calls, 1);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.url, "file://" + target);
  EXPECT_EQ(contents(target), "new image bytes");
  EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));

  // A failed transfer reports once and leaves the old file removed, no temporary behind.
  auto failed = transfer(false, server_->baseURL() + "static/img/missing.png");
  EXPECT_EQ(failed.calls, 1);
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.error);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));

  // The database transfer removes a folder in the way too.
  std::filesystem::create_directories(target + "/inner");
  auto db = transfer(true, server_->baseURL() + "static/img/launch.png");
  EXPECT_TRUE(db.ok);
  EXPECT_EQ(contents(target), "new image bytes");

  // An advertisement image longer than its limit is dropped: the old file goes, nothing lands.
  std::ofstream(target) << "old";
  auto tooLong = transfer(false, server_->baseURL() + "static/img/launch.png", 8);
  EXPECT_FALSE(tooLong.ok);
  ASSERT_TRUE(tooLong.error);
  EXPECT_EQ(tooLong.error->code, kit::net::kNetDataLengthExceedsMaximum);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));
  auto atLimit = transfer(false, server_->baseURL() + "static/img/launch.png", 15);
  EXPECT_TRUE(atLimit.ok);
  EXPECT_EQ(contents(target), "new image bytes");

  // File transfers carry none of the API headers.
  auto seen = server_->requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().headers.count("RozeroZA"), 0u);
}

TEST_F(NetworkToolsTest, UserAgentNamesTheBuildOnlyForTheFourPhoneClasses) {
  kit::Bundle::main().setInfoOverride(kit::Value::Dictionary{{"DTPlatformBuild", kit::Value("13E230")}});
  struct Case {
    const char* model;
    const char* buildPart;
  } cases[] = {
      {"iPhone3,1", " iPhone4 Build/13E230;"},   {"iPhone4,1", " iPhone4 Build/13E230;"},
      {"iPhone5,3", " iPhone5 Build/13E230;"},   {"iPhone7,2", " iPhone6 Build/13E230;"},
      {"iPhone7,1", " iPhone6Plus Build/13E230;"}, {"iPhone8,1", ""},
  };
  const std::string uuid = RMUUid::getUUid();
  auto& device = kit::Device::current();
  const std::string savedModel = device.modelIdentifier();
  for (auto c : cases) {
    SCOPED_TRACE(c.model);
    ASSERT_TRUE(device.setModelIdentifier(c.model));
    std::string expected = "RozeroZA IOS V" + kit::Bundle::main().shortVersion() + "(iOS; iOS " +
                           kit::DeviceIdentity::current().systemVersion() + "; iPhone;" + c.buildPart + uuid + ")";
    EXPECT_EQ(PXMNetworkTools::userAgentString(), expected);
  }
  device.setModelIdentifier(savedModel);
  kit::Bundle::main().setInfoOverride(std::nullopt);
}

TEST_F(NetworkToolsTest, PlainVersionCheckClient) {
  server_->setReply("rozeroza/app/checkapk", Reply::raw(R"({"version":"2.4.0","force":0})"));
  int calls = 0;
  std::optional<json> parsed;
  std::optional<kit::Error> failure;
  PXMNetworkTools::noEntryNetworkTool().POST("rozeroza/app/checkapk", {{"pack", "ios.plist"}},
                                             [&](const json* reply, std::optional<kit::Error> error) {
                                               calls++;
                                               if (reply) parsed = *reply;
                                               failure = error;
                                             });
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return calls > 0; }, 20));
  // The sandbox answers raw replies as text/html, one of the accepted types.
  ASSERT_TRUE(parsed) << (failure ? failure->message : "");
  EXPECT_EQ((*parsed)["version"], "2.4.0");
  auto seen = server_->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].fields["pack"], "ios.plist");
  EXPECT_FALSE(seen[0].params);
}

TEST_F(NetworkToolsTest, StatusWatchReportsToEveryBlockInOrder) {
  kit::net::NetworkMonitor::shared().resetForTesting();
  kit::net::Reachability::setOverride(kit::net::NetworkStatus::ReachableViaWiFi);
  EXPECT_EQ(tools().networkStatus(), -1);

  std::vector<std::string> heard;
  PXMNetworkTools::checkNetWorkStatus([&](int64_t s) { heard.push_back("a" + std::to_string(s)); });
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return heard.size() == 1; }, 5));
  EXPECT_EQ(heard, (std::vector<std::string>{"a2"}));
  EXPECT_EQ(tools().networkStatus(), 2);

  // A second block makes the first hear the current status again; both in registration order.
  PXMNetworkTools::checkNetWorkStatus([&](int64_t s) { heard.push_back("b" + std::to_string(s)); });
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return heard.size() == 3; }, 5));
  kit::net::Reachability::setOverride(kit::net::NetworkStatus::ReachableViaWWAN);
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return heard.size() == 5; }, 5));
  kit::net::Reachability::setOverride(kit::net::NetworkStatus::NotReachable);
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return heard.size() == 7; }, 5));
  settle();
  EXPECT_EQ(heard, (std::vector<std::string>{"a2", "a2", "b2", "a1", "b1", "a0", "b0"}));
}

}  // namespace
