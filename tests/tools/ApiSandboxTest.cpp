/*
 * Tests a local HTTP sandbox from both ends: requests go in over real loopback connections, and
 * the replies, the recorded requests and the log are compared with what was sent. Most tests share
 * a fixture that writes its data files before it starts the server, since a request is answered by
 * a scripted reply first, then a fixed reply, then the data file of its path. Recorded requests
 * and scripts outlive a single request, so loops clear the records before each round and use a new
 * client each time. Where an answer is held or a client stalls, the test first waits until that
 * state is reached, and only then releases or stops. Later tests start sandboxes of their own for
 * time-outs, start failures, and the data and clips that ship with the sandbox.
 */
#include "tools/api-sandbox/ApiSandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "kit/core/Bundle.h"
#include "kit/testing/HangGuard.h"
#include "tests/tools/SandboxTestSupport.h"

using namespace sandbox_test;
using sandbox::ApiSandbox;
using sandbox::Reply;
using json = nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A sandbox over a small data folder of its own and a static folder with one file of known
// bytes; a secret file lies next to the static folder, where no request may reach it.
class ApiSandboxTest : public ::testing::Test {
 protected:
  // Lays out the folders first and starts the sandbox last. An assertion that fails here keeps the
  // test body from running, so tests may use server_ and its port without checking them.
  void SetUp() override {
    // The top-level content is the answer when no case matches. The cases cover a match on one
    // key, a status of its own with no description, a match that needs two keys, and a record that
    // gets filled up. "fill_from_records" names the key by which a record is looked up in the
    // other data files: id 3001 is absent here and found in video/list.json.
    dir_.write("data/video/detail.json", R"({
      "status": 1, "status_desc": "成功", "fill_from_records": "video_id",
      "content": [{"video_id": "12", "name": "航拍张家界", "img": "${BASE_URL}static/a.png"}],
      "cases": [
        {"when": {"video_id": "13"}, "content": [{"video_id": "13", "name": "深海潜水"}]},
        {"when": {"video_id": "404"}, "status": 31, "content": []},
        {"when": {"cate_id": "1", "sort": "2"}, "content": ["both keys"]},
        {"when": {"type": "5"}, "content": [{"video_id": "18", "name": "专题视频", "topic": {"id": "7"}}]}
      ]})");
    // Has no status_desc, so a reply from it shows the text that the sandbox supplies for status
    // 1.
    dir_.write("data/slideshow-list.json", R"({"status": 1, "content": [{"id": "31"}]})");
    // Video 3001 has a numeric id, an empty summary and a name: it may fill a detail record, but
    // the empty summary must not appear there. Video 3002 has no name and must leave the default
    // record as it is.
    dir_.write("data/video/list.json", R"({"status": 1, "content": [{"cate_id": "6",
      "videos": [{"video_id": 3001, "name": "平遥古城", "img": "${BASE_URL}static/p.png",
                  "summary": "", "tags": ["VR"]}, {"video_id": "3002"}]}]})");
    // JSON cut off in the middle, which must give the error envelope.
    dir_.write("data/broken.json", R"({"status": 1, "content": [)");
    // "plain" marks a route whose "reply" object goes out as bare JSON, neither encrypted nor
    // wrapped in an envelope.
    dir_.write("data/rozeroza/app/checkapk.json",
               R"({"plain": true, "reply": {"version_code": 230, "version": "2.3.0"}})");
    dir_.write("static/media/clip.bin", clipBytes());
    dir_.write("secret.txt", "do not serve");
    // The link can be made only once static/ exists, which writing the clip has seen to. Through
    // it static/outside/secret.txt names the real secret.txt, so a check of the path's text alone
    // would let it out.
    std::filesystem::create_directory_symlink(dir_.path(), dir_.path() + "/static/outside");

    // No port is chosen here: each test asks port() or baseURL() for the one in use.
    sandbox::Options options;
    options.dataDir = dir_.path() + "/data";
    options.staticDir = dir_.path() + "/static";
    options.key = kKey;
    options.logFile = dir_.path() + "/requests.log";
    server_ = std::make_unique<ApiSandbox>(options);
    ASSERT_TRUE(server_->start()) << server_->lastError();
    ASSERT_GT(server_->port(), 0);
  }

  // Byte i is the letter 'a' + i % 26, so a slice can be told from its neighbours: bytes 0 to 9
  // are "abcdefghij", and byte 990 is 'c' because 990 - 38 * 26 = 2.
  static std::string clipBytes() {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += char('a' + i % 26);
    return bytes;
  }

  // Reads the log file anew at each call, so lines written since the last call are seen. The
  // result is empty when the file cannot be opened.
  std::string logText() const {
    std::ifstream in(dir_.path() + "/requests.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Checks that the request got through with HTTP 200 and that its body decrypts, and returns the
  // envelope. On a failure it records that and returns a null json instead of stopping: indexing a
  // null json by key or position gives null again, so a caller's chained lookups then fail their
  // comparison and do not crash.
  json envelopeOf(const httplib::Result& result) {
    EXPECT_TRUE(result) << httplib::to_string(result.error());
    if (!result) return nullptr;
    EXPECT_EQ(result->status, 200);
    auto envelope = decryptReply(result->body);
    EXPECT_TRUE(envelope) << "reply did not decrypt: " << result->body;
    return envelope.value_or(nullptr);
  }

  // Declared before server_, so it is destroyed after it: the sandbox is gone before the folder it
  // reads from and logs to.
  TempDir dir_;
  std::unique_ptr<ApiSandbox> server_;
};

// The closing slash matters: the data files write "${BASE_URL}static/a.png" with no slash between
// the two parts.
TEST_F(ApiSandboxTest, BaseURLNamesTheLoopbackPort) {
  EXPECT_EQ(server_->baseURL(), "http://127.0.0.1:" + std::to_string(server_->port()) + "/");
}

// The two wire forms of an encrypted request: each decrypts to its parameters, is recorded
// with the app's headers, and is answered with the data file's encrypted envelope.
TEST_F(ApiSandboxTest, EncryptedRequestsAreDecryptedRecordedAndAnswered) {
  // `method` is the one expected in the record; `send` is the helper that puts the parameters on
  // the wire in that form.
  struct Case {
    const char* name;
    const char* method;
    std::function<httplib::Result(httplib::Client&, const std::string&, const json&)> send;
  };
  const Case cases[] = {{"POST form", "POST", postParams}, {"GET query", "GET", getParams}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the second round would find the first round's request too, and the count of one
    // would fail.
    server_->clearRequests();
    auto client = clientFor(server_->port());
    // "+" and "/" in the cipher text must survive the form encoding: Chinese text gives both.
    json params = {{"system", "2"}, {"video_id", "13"}, {"cate_id", 1}, {"search", "张家界 云海"}};
    // video_id 13 selects the first case of the data file although other parameters come with it:
    // a case looks only at the keys it names.
    json envelope = envelopeOf(c.send(client, "video/detail", params));
    EXPECT_EQ(envelope["status"], 1);
    EXPECT_EQ(envelope["content"][0]["name"], "深海潜水");

    auto recorded = server_->requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, c.method);
    EXPECT_EQ(recorded[0].path, "video/detail");
    ASSERT_TRUE(recorded[0].params);
    // The comparison is by JSON type as well: cate_id was sent as the number 1 and must not come
    // back as the text "1".
    EXPECT_EQ(*recorded[0].params, params);
    // The field is compared in its encrypted form, after form decoding. A "+" turned into a space
    // would show here even if the decryption overlooked it.
    EXPECT_EQ(recorded[0].fields.at("content"), contentField(params));
    EXPECT_EQ(recorded[0].headers.at("RozeroZA"), "2");
    EXPECT_THAT(recorded[0].headers.at("User-Agent"), HasSubstr("RozeroZA IOS V2.3.0"));
    // The client sent no such header. httplib's server can add the peer's address under this name,
    // and the record must hold just what the client sent.
    EXPECT_EQ(recorded[0].headers.count("REMOTE_ADDR"), 0u);
  }
}

TEST_F(ApiSandboxTest, DataFilesAnswerByPathAndCases) {
  // The port differs from run to run, so the expected picture addresses are built from the running
  // server.
  const std::string base = server_->baseURL();
  struct Case {
    const char* name;
    std::string path;
    json params;
    int status;
    std::string statusDesc;
    json content;
  };
  // Expected envelopes, traced through the files of SetUp. {"cate_id": "1"} alone misses the case
  // that also wants "sort", so the default record 12 answers. {"video_id": "3001", "type": "5"}
  // matches the "type" case, whose record 18 takes id, name and picture from the list and keeps
  // its own topic. Status 31 has no text in its case and gets the sandbox's text for that status,
  // not the file's top-level one.
  const Case cases[] = {
      {"top-level answer",
       "video/detail",
       {{"video_id", "12"}},
       1,
       "成功",
       json::array({{{"video_id", "12"}, {"name", "航拍张家界"}, {"img", base + "static/a.png"}}})},
      {"case matched as text",
       "video/detail",
       {{"video_id", 13}},
       1,
       "成功",
       json::array({{{"video_id", "13"}, {"name", "深海潜水"}}})},
      {"case with its own status",
       "video/detail",
       {{"video_id", "404"}},
       31,
       "内容不存在或无限访问",
       json::array()},
      {"case needs every key",
       "video/detail",
       {{"cate_id", "1"}, {"sort", "2"}},
       1,
       "成功",
       json::array({"both keys"})},
      {"partial match falls back",
       "video/detail",
       {{"cate_id", "1"}},
       1,
       "成功",
       json::array({{{"video_id", "12"}, {"name", "航拍张家界"}, {"img", base + "static/a.png"}}})},
      // A video that only a list has opens as itself: its members over the default record's
      // (empty texts and lists left out); a record without a name, or none, leaves the default.
      {"record from a list",
       "video/detail",
       {{"video_id", "3001"}},
       1,
       "成功",
       json::array({{{"video_id", "3001"}, {"name", "平遥古城"}, {"img", base + "static/p.png"}}})},
      {"record from a list, id as a number",
       "video/detail",
       {{"video_id", 3001}},
       1,
       "成功",
       json::array({{{"video_id", "3001"}, {"name", "平遥古城"}, {"img", base + "static/p.png"}}})},
      {"a case's record filled too",
       "video/detail",
       {{"video_id", "3001"}, {"type", "5"}},
       1,
       "成功",
       json::array({{{"video_id", "3001"}, {"name", "平遥古城"}, {"topic", {{"id", "7"}}},
                     {"img", base + "static/p.png"}}})},
      {"record without a name",
       "video/detail",
       {{"video_id", "3002"}},
       1,
       "成功",
       json::array({{{"video_id", "12"}, {"name", "航拍张家界"}, {"img", base + "static/a.png"}}})},
      {"id found nowhere",
       "video/detail",
       {{"video_id", "999"}},
       1,
       "成功",
       json::array({{{"video_id", "12"}, {"name", "航拍张家界"}, {"img", base + "static/a.png"}}})},
      {"missing status_desc", "slideshow-list", json::object(), 1, "成功",
       json::array({{{"id", "31"}}})},
      {"unknown path", "member/no-such-thing", json::object(), 2, "加载失败", json::array()},
      {"broken data file", "broken", json::object(), 2, "加载失败", json::array()},
      {"path leaving the data folder", "../secret", json::object(), 2, "加载失败", json::array()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = clientFor(server_->port());
    json envelope = envelopeOf(postParams(client, c.path, c.params));
    // The whole envelope is compared, so a member too many fails as well, such as the list
    // record's empty summary.
    EXPECT_EQ(envelope,
              json({{"status", c.status}, {"status_desc", c.statusDesc}, {"content", c.content}}));
    // envelopeFor works out the same answer without HTTP or encryption; later tests rely on the
    // two agreeing.
    EXPECT_EQ(server_->envelopeFor(c.path, c.params), envelope);
  }
  EXPECT_THAT(logText(), HasSubstr("member/no-such-thing"));
  EXPECT_THAT(logText(), HasSubstr("unknown path"));
}

// One client and one running server throughout: each rewritten file must show in the very next
// answer, with no restart.
TEST_F(ApiSandboxTest, DataFilesAreReadAgainOnEveryRequest) {
  auto client = clientFor(server_->port());
  EXPECT_EQ(envelopeOf(postParams(client, "slideshow-list", {}))["content"][0]["id"], "31");
  dir_.write("data/slideshow-list.json", R"({"status": 1, "content": [{"id": "77"}]})");
  EXPECT_EQ(envelopeOf(postParams(client, "slideshow-list", {}))["content"][0]["id"], "77");
  // Rewritten at once with a text of the same length: answered from the new text.
  dir_.write("data/slideshow-list.json", R"({"status": 1, "content": [{"id": "78"}]})");
  EXPECT_EQ(envelopeOf(postParams(client, "slideshow-list", {}))["content"][0]["id"], "78");
  // A file that turned unreadable gives the error status. The last good content must not be served
  // in its place.
  dir_.write("data/slideshow-list.json", "not json");
  EXPECT_EQ(envelopeOf(postParams(client, "slideshow-list", {}))["status"], 2);
}

TEST_F(ApiSandboxTest, ScriptedAnswersComeFirstThenTheFixedReplyThenTheDataFile) {
  // The path is given with a leading slash here and without one further down; both name the same
  // route. Scripted replies are used up in order, one for each request.
  server_->script("/video/detail", {Reply::envelope(3), Reply::envelope(1, {{{"id", "x"}}}, "好")});
  auto client = clientFor(server_->port());
  json params = {{"video_id", "12"}};

  // A reply made from a status alone is completed with the sandbox's text for that status and an
  // empty content list.
  json first = envelopeOf(postParams(client, "video/detail", params));
  EXPECT_EQ(
      first,
      json({{"status", 3}, {"status_desc", "用户过期,请重新登录"}, {"content", json::array()}}));
  json second = envelopeOf(postParams(client, "video/detail", params));
  EXPECT_EQ(second, json({{"status", 1}, {"status_desc", "好"}, {"content", {{{"id", "x"}}}}}));
  // Both scripted replies are spent and no fixed reply is set, so the data file answers again.
  EXPECT_EQ(envelopeOf(postParams(client, "video/detail", params))["content"][0]["video_id"], "12");

  // The fixed reply is set before the script, yet the script goes first: 30 once, then 4 for as
  // long as it stays set.
  server_->setReply("video/detail", Reply::envelope(4));
  server_->script("video/detail", {Reply::envelope(30)});
  EXPECT_EQ(envelopeOf(postParams(client, "video/detail", params))["status"], 30);
  EXPECT_EQ(envelopeOf(postParams(client, "video/detail", params))["status"], 4);
  EXPECT_EQ(envelopeOf(postParams(client, "video/detail", params))["status"], 4);
  // Other paths are not affected.
  EXPECT_EQ(envelopeOf(postParams(client, "slideshow-list", {}))["status"], 1);

  // Clears the fixed reply as well as the scripts, so the data file's status 1 is back.
  server_->clearScripts();
  EXPECT_EQ(envelopeOf(postParams(client, "video/detail", params))["status"], 1);
}

// The faults a client must survive: an HTTP error, a body that is not the protocol, an empty
// body, a connection closed without an answer, and an answer later than the client waits (held
// back until the sandbox stops).
TEST_F(ApiSandboxTest, ScriptedFaults) {
  // `answered` tells whether the client gets an HTTP response at all; httpStatus and body are
  // looked at only when it does. clientTimeout is in seconds.
  struct Case {
    const char* name;
    Reply reply;
    double clientTimeout;
    bool answered;
    int httpStatus;
    std::string body;
  };
  // The held reply is never released, so the client's 0.2 seconds run out however slow the machine
  // is. The unencrypted JSON must arrive byte for byte: a raw reply is not wrapped or encrypted on
  // its way.
  const Case cases[] = {
      {"http 500", Reply::http(500, "Internal Server Error"), 10, true, 500,
       "Internal Server Error"},
      {"raw garbage", Reply::raw("<html>502 Bad Gateway</html>"), 10, true, 200,
       "<html>502 Bad Gateway</html>"},
      {"raw empty body", Reply::raw(""), 10, true, 200, ""},
      {"raw unencrypted json", Reply::raw(R"({"status":1})"), 10, true, 200, R"({"status":1})"},
      {"drop", Reply::drop(), 10, false, 0, ""},
      {"held beyond the client's time-out", Reply::envelope(1).heldBack(), 0.2, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One scripted reply for one request: each round uses up its own, and nothing is left over for
    // the request after the loop.
    server_->script("video/detail", {c.reply});
    auto client = clientFor(server_->port(), c.clientTimeout);
    auto result = postParams(client, "video/detail", {{"video_id", "12"}});
    // Stops the test on a mismatch, because the lines below read through `result`, which is empty
    // when no response came.
    ASSERT_EQ(bool(result), c.answered) << httplib::to_string(result.error());
    if (c.answered) {
      EXPECT_EQ(result->status, c.httpStatus);
      EXPECT_EQ(result->body, c.body);
    }
  }
  // The sandbox still answers after the faults.
  auto client = clientFor(server_->port());
  // The last round's reply is still being held at this point, so this also shows that a pending
  // answer does not block the route.
  EXPECT_EQ(envelopeOf(postParams(client, "video/detail", {{"video_id", "12"}}))["status"], 1);
}

TEST_F(ApiSandboxTest, DelayedAnswerArrivesAfterItsDelay) {
  server_->script("video/detail", {Reply::envelope(1, {"late"}).after(0.3)});
  auto client = clientFor(server_->port());
  // Taken before the request is sent, so the measured time covers the whole delay. Only a lower
  // bound is checked; a slow machine can make the answer later but cannot fail the test.
  auto started = std::chrono::steady_clock::now();
  json envelope = envelopeOf(postParams(client, "video/detail", {}));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
  EXPECT_EQ(envelope["content"], json::array({"late"}));
}

// A held reply is sent once the test releases its path, and the path's held replies that come
// later are sent at once, until the scripts are cleared; other paths are answered meanwhile.
TEST_F(ApiSandboxTest, HeldRepliesGoOnceTheirPathIsReleased) {
  // Sends the request on a thread of its own, since the call blocks until the path is released.
  // The thread writes `envelope` through a reference: the caller must join before reading it and
  // must keep it alive until then.
  auto heldRequest = [this](std::thread& request, json& envelope) {
    request = std::thread([this, &envelope, port = server_->port()] {
      auto client = clientFor(port, 120);
      envelope = envelopeOf(postParams(client, "video/detail", {}));
    });
  };
  // Set as the fixed reply, not scripted, so that the same held reply also meets the second
  // request, the one sent after the release.
  server_->setReply("video/detail", Reply::envelope(1, {"held"}).heldBack());
  json first;
  std::thread request;
  heldRequest(request, first);
  // Wait until the answer is really being held; the count, the log line and the release below
  // would otherwise race with the request.
  ASSERT_TRUE(server_->waitForHeld(1, 30));
  auto client = clientFor(server_->port(), 30);
  EXPECT_EQ(envelopeOf(postParams(client, "slideshow-list", {}))["content"][0]["id"], "31");
  EXPECT_EQ(server_->heldCount(), 1u);
  // The request is logged while its answer is still held, not when it is finally sent.
  EXPECT_THAT(logText(), HasSubstr("POST video/detail headers="));
  EXPECT_THAT(logText(), HasSubstr("-> scripted status 1 once released"));

  // Released with a leading slash although the reply was set without one.
  server_->release("/video/detail");
  request.join();
  EXPECT_EQ(first["content"], json::array({"held"}));
  EXPECT_EQ(server_->heldCount(), 0u);
  // Sent from this thread with no further release: if the reply were held again, the call would
  // fail at the client's 30 seconds.
  EXPECT_EQ(envelopeOf(postParams(client, "video/detail", {}))["content"], json::array({"held"}));
  EXPECT_EQ(server_->heldCount(), 0u);

  // Cleared scripts forget the release: a held reply set again waits for the next one.
  server_->clearScripts();
  server_->setReply("video/detail", Reply::envelope(1, {"held again"}).heldBack());
  json second;
  heldRequest(request, second);
  ASSERT_TRUE(server_->waitForHeld(1, 30));
  server_->release("video/detail");
  request.join();
  EXPECT_EQ(second["content"], json::array({"held again"}));
}

// A stop drops the answers still to come, delayed or held, instead of waiting for them.
TEST_F(ApiSandboxTest, StopReturnsPromptlyWithAnAnswerPending) {
  struct Case {
    const char* name;
    Reply reply;
  };
  const Case cases[] = {{"delayed", Reply::envelope(1).after(120)},
                        {"held", Reply::envelope(1).heldBack()}};
  // Each round needs a running sandbox. In the first, SetUp has already started it, and start()
  // has to succeed on a running one; in the second, the round before has stopped it. The port is
  // read after this start because it may have changed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!server_->start()) FAIL() << server_->lastError();
    // Makes the wait below count this round's request, not the one from the round before.
    server_->clearRequests();
    server_->script("video/detail", {c.reply});
    // Starts as true, so the final check holds only if the thread came back with no answer.
    bool answered = true;
    std::thread request([&, port = server_->port()] {
      auto client = clientFor(port, 600);
      answered = bool(postParams(client, "video/detail", {}));
    });
    // The stop must meet a request that the sandbox already has; stopping earlier would prove
    // nothing about pending answers.
    ASSERT_TRUE(server_->waitForRequests(1, 30));
    // That a request is recorded does not tell that its answer is already held, so the held case
    // waits for that too.
    if (c.reply.held) {
      ASSERT_TRUE(server_->waitForHeld(1, 30));
    }
    // The answer is not due before the hang guard's bound: a stop that waited for it would
    // still be waiting then (and the guard lets a held one go).
    EXPECT_TRUE(kit::testing::returnsWhileHeldBack([&] { server_->stop(); },
                                                   [&] { server_->release("video/detail"); }));
    // `answered` is written by the thread and may be read only after the join.
    request.join();
    EXPECT_FALSE(answered);
    EXPECT_EQ(server_->heldCount(), 0u);
  }
}

TEST_F(ApiSandboxTest, MultipartUploadRecordsTheContentAndTheFiles) {
  json params = {{"user_id", "1001"}, {"title", "我的观影心得"}, {"cate_id", 5}};
  // Each item is field name, data, file name and content type. Two files share the field "imgs[]",
  // as in an upload of several pictures. The first begins with a byte outside ASCII, which shows
  // that file data is kept as bytes; its length is 10: that byte, "PNG", a space and "first".
  httplib::MultipartFormDataItems items = {
      {"content", contentField(params), "", ""},
      {"imgs[]", std::string("\x89PNG first", 10), "1.png", "image/png"},
      {"imgs[]", "second image", "2.jpg", "image/jpeg"},
  };
  auto client = clientFor(server_->port());
  auto result = client.Post("/share/add", appHeaders(), items);
  json envelope = envelopeOf(result);
  EXPECT_EQ(envelope["status"], 2);  // no data file for share/add

  auto recorded = server_->requests();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].path, "share/add");
  ASSERT_TRUE(recorded[0].params);
  EXPECT_EQ(*recorded[0].params, params);
  // The encrypted "content" part has no file name and counts as a field, so two files remain, in
  // the order they were sent.
  ASSERT_EQ(recorded[0].files.size(), 2u);
  EXPECT_EQ(recorded[0].files[0].name, "imgs[]");
  EXPECT_EQ(recorded[0].files[0].fileName, "1.png");
  EXPECT_EQ(recorded[0].files[0].contentType, "image/png");
  EXPECT_EQ(recorded[0].files[0].data, std::string("\x89PNG first", 10));
  EXPECT_EQ(recorded[0].files[1].fileName, "2.jpg");
  EXPECT_EQ(recorded[0].files[1].data, "second image");
  EXPECT_EQ(recorded[0].headers.at("RozeroZA"), "2");
}

TEST_F(ApiSandboxTest, PlainVersionCheckAnswersPlainJson) {
  auto client = clientFor(server_->port());
  // A form with no "content" field. On an encrypted route that would be an error; a plain route
  // does not ask for it.
  auto result = client.Post("/rozeroza/app/checkapk", appHeaders(), "pack=ios.plist",
                            "application/x-www-form-urlencoded");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_THAT(result->get_header_value("Content-Type"), HasSubstr("application/json"));
  // The data file's "reply" object alone: neither its "plain" mark nor a status may be in the
  // answer.
  EXPECT_EQ(json::parse(result->body), json({{"version_code", 230}, {"version", "2.3.0"}}));

  auto recorded = server_->requests();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].fields.at("pack"), "ios.plist");
  EXPECT_EQ(recorded[0].rawBody, "pack=ios.plist");
  // Fields are parsed for a plain route too, but with no encrypted content there are no decrypted
  // parameters.
  EXPECT_FALSE(recorded[0].params);
}

// A request of an encrypted route that the server cannot read is answered with an error
// envelope naming the problem, never with the route's data; it is still recorded.
TEST_F(ApiSandboxTest, UnreadableContentGetsAnErrorEnvelope) {
  const std::string good = contentField({{"video_id", "12"}});
  const std::string otherKey = contentField({{"video_id", "12"}}, "otherKey");
  // Encrypted with the right key but holding form text, so decryption succeeds and only the JSON
  // parsing can refuse it.
  const std::string notJson =
      kit::crypto::base64Encode(*kit::crypto::desCbcEncrypt("video_id=12", kKey));
  struct Case {
    const char* name;
    std::string body;
    std::string statusDesc;
    std::string logged;
  };
  // Each row gets one step further than a simpler check would stop. Dropping the last four Base64
  // characters leaves valid Base64 but takes one to three bytes, so the length is no multiple of
  // DES's 8-byte block. Keeping the first 8 bytes leaves one whole block, so the length passes and
  // the decryption itself has to fail.
  const Case cases[] = {
      {"no content field", "video_id=12", "缺少参数 content", "no content field"},
      {"empty content", "content=", "缺少参数 content", "no content field"},
      {"not Base64", "content=" + percentEncode("not base64!"), "参数 content 不是 Base64 文本",
       "content is not Base64"},
      {"another key", "content=" + percentEncode(otherKey),
       "参数 content 无法解密(密钥不符或密文损坏)", "content did not decrypt"},
      {"cipher text cut short", "content=" + percentEncode(good.substr(0, good.size() - 4)),
       "参数 content 的密文不完整", "not a whole number of cipher blocks"},
      {"cipher text without its last block",
       "content=" +
           percentEncode(kit::crypto::base64Encode(kit::crypto::base64Decode(good)->substr(0, 8))),
       "参数 content 无法解密(密钥不符或密文损坏)", "content did not decrypt"},
      {"not JSON", "content=" + percentEncode(notJson), "参数 content 解密后不是 JSON",
       "did not decrypt to JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->clearRequests();
    auto client = clientFor(server_->port());
    auto result =
        client.Post("/video/detail", appHeaders(), c.body, "application/x-www-form-urlencoded");
    // envelopeOf also demands HTTP 200: the problem is reported inside an encrypted envelope, not
    // by the HTTP status.
    EXPECT_EQ(envelopeOf(result),
              json({{"status", 2}, {"status_desc", c.statusDesc}, {"content", json::array()}}));
    auto recorded = server_->requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].path, "video/detail");
    EXPECT_FALSE(recorded[0].params);
    // The log gives the reason in words of its own, apart from the description sent to the client.
    EXPECT_THAT(logText(), HasSubstr(c.logged));
  }
  // The same route still answers a request it can read, and a plain route needs no content.
  auto client = clientFor(server_->port());
  EXPECT_EQ(envelopeOf(postParams(client, "video/detail", {{"video_id", "12"}}))["status"], 1);
  auto plain = client.Post("/rozeroza/app/checkapk", appHeaders(), "pack=ios.plist",
                           "application/x-www-form-urlencoded");
  // The plain reply is not encrypted, so it is parsed directly; envelopeOf would fail on it.
  ASSERT_TRUE(plain);
  EXPECT_TRUE(json::parse(plain->body).contains("version_code"));
}

// Methods that no path takes are refused with the methods the path does take.
TEST_F(ApiSandboxTest, OtherMethodsGet405WithAllow) {
  struct Case {
    const char* name;
    std::function<httplib::Result(httplib::Client&)> send;
    std::string allow;
  };
  // The Allow header depends on the kind of path: API paths take POST as well, static files only
  // GET and HEAD. That makes POST itself one of the refused methods under /static/.
  const Case cases[] = {
      {"PUT on an API path",
       [](httplib::Client& c) { return c.Put("/video/detail", "content=x", "text/plain"); },
       "GET, HEAD, POST"},
      {"DELETE on an API path", [](httplib::Client& c) { return c.Delete("/video/detail"); },
       "GET, HEAD, POST"},
      {"OPTIONS on an API path", [](httplib::Client& c) { return c.Options("/slideshow-list"); },
       "GET, HEAD, POST"},
      {"POST on a static file",
       [](httplib::Client& c) { return c.Post("/static/media/clip.bin", "x", "text/plain"); },
       "GET, HEAD"},
      {"PATCH on a static file",
       [](httplib::Client& c) { return c.Patch("/static/media/clip.bin", "x", "text/plain"); },
       "GET, HEAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = clientFor(server_->port());
    auto result = c.send(client);
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 405);
    EXPECT_EQ(result->get_header_value("Allow"), c.allow);
    // The refusal must not look like an answer of the protocol: its body does not decrypt to an
    // envelope.
    EXPECT_FALSE(decryptReply(result->body));
  }
  EXPECT_THAT(logText(), HasSubstr("PUT video/detail"));
}

// A body that does not arrive whole is answered with an HTTP error and no envelope; the limit
// itself is accepted.
TEST_F(ApiSandboxTest, BodiesThatDoNotArriveWholeAreRefused) {
  // A complete, readable parameter, so a body that arrives whole is answered with status 1 and a
  // refusal can only come from the size or the missing rest.
  const std::string content = "content=" + percentEncode(contentField({{"video_id", "12"}}));
  // Builds a body of exactly `size` bytes: the content, the 5 characters of "&pad=", and x's for
  // the rest. `size` must be at least content.size() + 5, as the unsigned subtraction would wrap
  // below that.
  auto padded = [&](size_t size) {
    return content + "&pad=" + std::string(size - content.size() - 5, 'x');
  };
  struct Case {
    const char* name;
    std::function<httplib::Result(httplib::Client&)> send;
    int httpStatus;
  };
  const Case cases[] = {
      {"a body of the largest size",
       [&](httplib::Client& c) {
         return c.Post("/video/detail", padded(sandbox::kMaxBodyBytes),
                       "application/x-www-form-urlencoded");
       },
       200},
      {"one byte more",
       [&](httplib::Client& c) {
         return c.Post("/video/detail", padded(sandbox::kMaxBodyBytes + 1),
                       "application/x-www-form-urlencoded");
       },
       413},
      {"a chunked body past the limit",
       [&](httplib::Client& c) {
         // Counts the bytes given out so far. It is shared with the provider below, which httplib
         // calls repeatedly while it sends the request.
         auto sent = std::make_shared<size_t>(0);
         return c.Post(
             "/video/detail",
             [sent](size_t, httplib::DataSink& sink) {
               // A chunked body announces no length, so the server can find the limit passed only
               // by counting. The provider therefore sends 1 MiB blocks until its count is above
               // the limit and then ends the body.
               if (*sent > sandbox::kMaxBodyBytes) {
                 // Ends the chunked body. Returning true tells httplib that the provider did not
                 // fail, which would break off the request.
                 sink.done();
                 return true;
               }
               std::string block(1 << 20, 'x');
               *sent += block.size();
               return sink.write(block.data(), block.size());
             },
             "application/x-www-form-urlencoded");
       },
       413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->clearRequests();
    auto client = clientFor(server_->port(), 30);
    auto result = c.send(client);
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, c.httpStatus);
    auto envelope = decryptReply(result->body);
    // The accepted body must give an envelope of status 1, and the refused ones must not. An
    // absent envelope counts as "not status 1".
    EXPECT_EQ(envelope && (*envelope)["status"] == 1, c.httpStatus == 200);
    // A refused request is recorded too, once.
    ASSERT_EQ(server_->requests().size(), 1u);
  }

  // A body shorter than its Content-Length: the client stops sending after half of it.
  RawConnection connection(server_->port());
  // The head announces content.size() bytes and half of them follow, so the server is left waiting
  // for the rest.
  ASSERT_TRUE(connection.send(formPostHead(server_->port(), "video/detail", content.size()) +
                              content.substr(0, content.size() / 2)));
  // Ends the sending side before reading the reply. The server then sees the end of the data at
  // once and need not wait for its read time-out; the reply can still be received.
  connection.finishSending();
  auto reply = connection.receiveAll(std::chrono::seconds(10));
  ASSERT_TRUE(reply);
  EXPECT_THAT(*reply, HasSubstr("HTTP/1.1 400"));
  // The body begins after the blank line that ends the head; the 4 skips its "\r\n\r\n".
  size_t headEnd = reply->find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos);
  EXPECT_FALSE(decryptReply(reply->substr(headEnd + 4)));
  EXPECT_THAT(logText(), HasSubstr("400 body shorter"));
}

// The recorded requests are the latest ones, bounded by count and by the bytes of their bodies.
TEST_F(ApiSandboxTest, RecordedRequestsAreBounded) {
  // Twenty more than are kept, so that exactly the requests numbered 0 to 19 have to go.
  const size_t count = sandbox::kKeptRequests + 20;
  for (size_t i = 0; i < count; ++i) {
    auto client = clientFor(server_->port());
    ASSERT_TRUE(postParams(client, "slideshow-list", {{"n", i}}));
  }
  // The wait counts requests that have already been dropped from the record: count is larger than
  // the record can ever be.
  EXPECT_TRUE(server_->waitForRequests(count, 5));
  auto recorded = server_->requests();
  ASSERT_EQ(recorded.size(), sandbox::kKeptRequests);
  // The oldest one left is number count - kKeptRequests = 20, the newest count - 1.
  EXPECT_EQ((*recorded.front().params)["n"], count - sandbox::kKeptRequests);
  EXPECT_EQ((*recorded.back().params)["n"], count - 1);

  // Five bodies of 10 MiB and one byte each. The digit in front tells them apart, so the last
  // check can show that the newest survived.
  const std::string big(10 << 20, 'b');
  for (int i = 0; i < 5; ++i) {
    auto client = clientFor(server_->port(), 30);
    ASSERT_TRUE(client.Post("/upload", std::to_string(i) + big, "application/octet-stream"));
  }
  recorded = server_->requests();
  size_t bodyBytes = 0;
  // Sums over the whole record, the small requests before the uploads included: the bound is on
  // the total, not on a single body.
  for (auto& request : recorded) bodyBytes += request.rawBody.size();
  EXPECT_LE(bodyBytes, sandbox::kKeptBodyBytes);
  EXPECT_EQ(recorded.back().rawBody, "4" + big);  // the newest is kept whole
}

// Clients that send part of a body and then nothing hold a connection each, never the server:
// another request is answered at once, and stop returns promptly.
TEST_F(ApiSandboxTest, SlowClientsNeitherDelayOthersNorStop) {
  // Slow clients are waited for as long as the test runs: whatever the server answers or does
  // meanwhile, it does without them.
  sandbox::Options options;
  options.dataDir = dir_.path() + "/data";
  options.key = kKey;
  options.readTimeout = 600;
  options.bodyTimeout = 600;
  // A sandbox of its own, since the fixture's keeps its default time-outs.
  ApiSandbox server(options);
  ASSERT_TRUE(server.start()) << server.lastError();
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 16; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server.port()));
    // Announces 1000 bytes and sends the 8 of "content=", so each connection owes 992 bytes and
    // keeps the server reading.
    ASSERT_TRUE(
        slow.back()->send(formPostHead(server.port(), "video/detail", 1000) + "content="));
  }
  // The slow connections came first; a second client is answered while they still send.
  auto client = clientFor(server.port(), 60);
  auto result = postParams(client, "video/detail", {{"video_id", "12"}});
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  // A reply that does not decrypt becomes a null json, whose status differs from 1: the check
  // fails and nothing is dereferenced.
  EXPECT_EQ(decryptReply(result->body).value_or(json())["status"], 1);

  // The slow clients are let go only if stop() is still hanging at the guard's bound. After a
  // prompt stop they are all still open on this side, and the loop below can see the server close
  // them.
  EXPECT_TRUE(kit::testing::returnsWhileHeldBack([&] { server.stop(); }, [&] { slow.clear(); }));
  for (auto& connection : slow) {
    EXPECT_TRUE(connection->receiveAll(std::chrono::seconds(10)));  // closed by the server
  }
}

// A client that stops sending within its body is cut off after the read time-out.
TEST(ApiSandboxTimeouts, AStalledBodyIsCutOffAfterTheReadTimeout) {
  // Only the read time-out is shortened. 0.2 seconds is far below the 10 that the client waits, so
  // a connection that stays open fails the test clearly.
  sandbox::Options options;
  options.key = kKey;
  options.readTimeout = 0.2;
  ApiSandbox server(options);
  ASSERT_TRUE(server.start());
  RawConnection connection(server.port());
  ASSERT_TRUE(connection.send(formPostHead(server.port(), "video/detail", 1000) + "content="));
  auto reply = connection.receiveAll(std::chrono::seconds(10));
  ASSERT_TRUE(reply);
  EXPECT_THAT(*reply, HasSubstr("HTTP/1.1 400"));
}

// The sandbox answers only what is addressed to it: its own address or "localhost" with its
// port. A page whose name was made to resolve to 127.0.0.1 reaches neither its files nor its
// answers.
TEST_F(ApiSandboxTest, AnswersOnlyRequestsAddressedToIt) {
  const std::string port = std::to_string(server_->port());
  struct Case {
    std::string hostFields;
    int status;
  };
  // The rule is one Host field with the right name and the right port. Letter case does not
  // matter; a name that merely begins with the address does not count; without a port, 80 is
  // meant. A second Host field spoils a correct first one, and the last row sends none at all. The
  // refusal is 421, Misdirected Request.
  const Case cases[] = {
      {"Host: 127.0.0.1:" + port + "\r\n", 200},
      {"Host: LOCALHOST:" + port + "\r\n", 200},
      {"Host: evil.example:" + port + "\r\n", 421},
      {"Host: evil.example\r\n", 421},
      {"Host: 127.0.0.1.evil.example:" + port + "\r\n", 421},
      {"Host: 127.0.0.1\r\n", 421},  // port 80
      {"Host: 127.0.0.1:1\r\n", 421},
      {"Host: 127.0.0.2:" + port + "\r\n", 421},
      {"Host: 127.0.0.1:" + port + "\r\nHost: evil.example\r\n", 421},
      {"", 421},
  };
  // Both kinds of path are tried, so that neither the static files nor the API answers can be
  // served before the host is checked.
  for (const std::string path : {"/static/media/clip.bin", "/slideshow-list"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(path + " " + c.hostFields);
      RawConnection connection(server_->port());
      // Written by hand because httplib's client would fill in a correct Host field. "Connection:
      // close" makes the server close after its answer, which ends receiveAll.
      ASSERT_TRUE(connection.send("GET " + path + " HTTP/1.1\r\n" + c.hostFields +
                                  "Connection: close\r\n\r\n"));
      auto reply = connection.receiveAll(std::chrono::seconds(10));
      ASSERT_TRUE(reply);
      EXPECT_THAT(*reply, HasSubstr("HTTP/1.1 " + std::to_string(c.status) + " "));
      // "abcdefghij" are the clip's first bytes. They must appear in the accepted static answers
      // and in no other: not in a refusal, nor in an API answer.
      EXPECT_EQ(reply->find("abcdefghij") != std::string::npos,
                c.status == 200 && path.starts_with("/static/"));
    }
  }
  EXPECT_THAT(logText(), HasSubstr("421 addressed to another host"));
}

TEST_F(ApiSandboxTest, StaticFilesWithSingleByteRanges) {
  const std::string clip = clipBytes();  // 1000 bytes
  struct Case {
    const char* name;
    std::string range;
    int status;
    std::string body;
    std::string contentRange;
  };
  // Range ends are inclusive: "bytes=0-9" is 10 bytes. "bytes=-5" starts at 1000 - 5 = 995, and an
  // end of 5000 is cut to the last byte, 999. A start of 1000 is just past the end and gives 416
  // with the file's size. Several ranges give 416 as well, without a Content-Range, while a header
  // that makes no sense gives the whole file with 200.
  const Case cases[] = {
      {"whole file", "", 200, clip, ""},
      {"first bytes", "bytes=0-9", 206, clip.substr(0, 10), "bytes 0-9/1000"},
      {"open end", "bytes=990-", 206, clip.substr(990), "bytes 990-999/1000"},
      {"suffix", "bytes=-5", 206, clip.substr(995), "bytes 995-999/1000"},
      {"end beyond the file", "bytes=100-5000", 206, clip.substr(100), "bytes 100-999/1000"},
      {"start beyond the file", "bytes=1000-", 416, "", "bytes */1000"},
      {"multiple ranges", "bytes=0-1,5-6", 416, "", ""},
      // What the app's loopback file server does with headers it cannot use: it ignores them.
      {"another unit", "items=0-10", 200, clip, ""},
      {"not numbers", "bytes=abc-def", 200, clip, ""},
      {"end before start", "bytes=50-10", 200, clip, ""},
      {"no range at all", "bytes=", 200, clip, ""},
      // An empty list element is no range: a trailing comma leaves the single range.
      {"trailing comma", "bytes=0-9,", 206, clip.substr(0, 10), "bytes 0-9/1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = clientFor(server_->port());
    httplib::Headers headers;
    // An empty range stands for a request with no Range header at all, not for one with an empty
    // value.
    if (!c.range.empty()) headers.emplace("Range", c.range);
    auto result = client.Get("/static/media/clip.bin", headers);
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, c.status);
    // Checked for each status, 416 included.
    EXPECT_EQ(result->get_header_value("Accept-Ranges"), "bytes");
    if (c.status != 416) {
      EXPECT_EQ(result->body, c.body);
    }
    // httplib returns an empty text for a header that is not there, so "" in the table demands
    // that there is none.
    EXPECT_EQ(result->get_header_value("Content-Range"), c.contentRange);
  }
  auto recorded = server_->requests();
  ASSERT_FALSE(recorded.empty());
  // Static requests are recorded like API ones, with the leading slash taken off the path.
  EXPECT_EQ(recorded[0].path, "static/media/clip.bin");

}

// An API request is answered whole whatever its Range header says: one of another unit or that
// cannot be read is ignored, as under /static/, and a byte range does not cut the answer.
TEST_F(ApiSandboxTest, ApiAnswersIgnoreRangeHeaders) {
  struct Case {
    const char* name;
    const char* method;
    std::function<httplib::Result(httplib::Client&, const std::string&, const json&)> send;
  };
  const Case methods[] = {{"POST form", "POST", postParams}, {"GET query", "GET", getParams}};
  // Two headers that cannot be used, one valid byte range and one list of ranges. Under /static/
  // the last two would give 206 and 416; here all four must give the plain answer.
  const char* ranges[] = {"items=0-1", "bytes=50-10", "bytes=0-1", "bytes=0-1,5-6"};
  json params = {{"system", "2"}, {"video_id", "13"}};
  for (const Case& c : methods) {
    for (const char* range : ranges) {
      SCOPED_TRACE(std::string(c.name) + ", " + range);
      server_->clearRequests();
      auto client = clientFor(server_->port());
      // Set as a default header because postParams and getParams put together their own requests
      // and have no place for one more header.
      client.set_default_headers({{"Range", range}});
      auto result = c.send(client, "video/detail", params);
      ASSERT_TRUE(result) << httplib::to_string(result.error());
      EXPECT_EQ(result->status, 200);
      // httplib's server acts on Range headers by itself, so a 200 alone is not enough: no
      // Content-Range may show that the answer was cut.
      EXPECT_FALSE(result->has_header("Content-Range"));
      json envelope = envelopeOf(result);
      EXPECT_EQ(envelope["status"], 1);
      EXPECT_EQ(envelope["content"][0]["name"], "深海潜水");
      // Recorded as it came, its parameters read from the body or the query.
      auto recorded = server_->requests();
      ASSERT_EQ(recorded.size(), 1u);
      EXPECT_EQ(recorded[0].method, c.method);
      EXPECT_EQ(recorded[0].headers.at("Range"), range);
      ASSERT_TRUE(recorded[0].params);
      EXPECT_EQ(*recorded[0].params, params);
    }
  }
}

TEST_F(ApiSandboxTest, StaticPathsCannotLeaveTheStaticFolder) {
  // Several spellings of the same escape: plain dots, dots written as %2e in either case, a slash
  // written as %2f, the symbolic link, and an absolute path behind a double slash.
  // "/static/media/../../secret.txt", for one, climbs from media over static to the folder where
  // secret.txt really lies, so a 404 there is a refusal and not a missing file.
  const char* paths[] = {
      "/static/../secret.txt",      "/static/media/../../secret.txt",
      "/static/%2e%2e/secret.txt",  "/static/media/%2E%2E/%2E%2E/secret.txt",
      "/static/..%2fsecret.txt",
      "/static/outside/secret.txt",  // a symbolic link out of the folder
      "/static//etc/passwd",        "/static/no-such-file.png",
      "/statics/../secret.txt",     "/statics/outside/secret.txt",  // the web host's paths
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    auto client = clientFor(server_->port());
    auto result = client.Get(path);
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    // The same 404 as for a file that does not exist, so the answer does not tell the two apart.
    EXPECT_EQ(result->status, 404);
    EXPECT_THAT(result->body, Not(HasSubstr("do not serve")));
  }
}

TEST_F(ApiSandboxTest, LogHasOneLinePerRequestWithSecretsMasked) {
  auto client = clientFor(server_->port());
  // The keys try the ways a secret can be named: plainly, as part of a longer name ("newPwd"), in
  // capitals, and inside a nested object. The phone number is not a secret to the log and has to
  // stay readable.
  json params = {{"phone", "13800138000"},
                 {"password", "hunter2-password"},
                 {"newPwd", "hunter3-pwd"},
                 {"TOKEN", "tok-123456"},
                 {"account", {{"access_token", "tok-nested"}}}};
  postParams(client, "member/login", params);
  // Here the secret is an unencrypted form field, next to a harmless one that must still be
  // logged.
  client.Post("/rozeroza/app/checkapk", appHeaders(), "pack=ios.plist&user_token=tok-field",
              "application/x-www-form-urlencoded");

  std::string log = logText();
  // Exactly one line for each of the two requests; the start of the sandbox writes none.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
  EXPECT_THAT(log, HasSubstr("POST member/login"));
  EXPECT_THAT(log, HasSubstr("13800138000"));
  EXPECT_THAT(log, HasSubstr("\"RozeroZA\":\"2\""));
  EXPECT_THAT(log, HasSubstr("\"password\":\"***\""));
  EXPECT_THAT(log, HasSubstr("ios.plist"));
  // Looks for the values, or their telling beginnings, anywhere in the log, so a secret that
  // slipped into another part of the line is found too.
  for (const char* secret : {"hunter2", "hunter3", "tok-123456", "tok-nested", "tok-field"}) {
    EXPECT_THAT(log, Not(HasSubstr(secret))) << secret;
  }
}

TEST_F(ApiSandboxTest, WaitForRequestsTimesOutWhenTooFewArrive) {
  auto client = clientFor(server_->port());
  postParams(client, "slideshow-list", {});
  EXPECT_TRUE(server_->waitForRequests(1, 5));
  // Only one request was made, so this has to run into its 0.05 seconds and return false.
  EXPECT_FALSE(server_->waitForRequests(2, 0.05));
  server_->clearRequests();
  EXPECT_TRUE(server_->requests().empty());
}

TEST(ApiSandboxStart, ABusyPortFailsWithAReason) {
  sandbox::Options options;
  options.key = kKey;
  ApiSandbox first(options);
  ASSERT_TRUE(first.start());
  // `first` stays alive and listening on that port until the end of the test, which is what makes
  // it busy for the second.
  options.port = first.port();
  ApiSandbox second(options);
  EXPECT_FALSE(second.start());
  EXPECT_THAT(second.lastError(), HasSubstr("in use"));
}

TEST(ApiSandboxEnvelope, EncryptsTheCompactJsonWithTheKey) {
  // The members are given in another order than the expected text has them: nlohmann's json keeps
  // object keys sorted, so "content" comes before "status".
  json envelope = {{"status", 1}, {"status_desc", "成功"}, {"content", {{{"name", "云海"}}}}};
  std::string body = sandbox::encryptEnvelope(envelope, kKey);
  auto plain = kit::crypto::desCbcDecrypt(*kit::crypto::base64Decode(body), kKey);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, R"({"content":[{"name":"云海"}],"status":1,"status_desc":"成功"})");
}

// A sandbox on the data and static files that ship with it.
sandbox::Options bundledData() {
  // A new Options at each call, so a test may add a media or overlay folder without touching the
  // others. The port, the log file and both of those folders keep their defaults.
  sandbox::Options options;
  options.dataDir = VRV_SANDBOX_DATA_DIR;
  options.staticDir = VRV_SANDBOX_STATIC_DIR;
  options.key = kKey;
  return options;
}

// The data files that ship with the sandbox are valid and answer the sample routes.
TEST(ApiSandboxSampleData, EveryDataFileIsAnObjectAndTheSampleRoutesAnswer) {
  const std::string data = VRV_SANDBOX_DATA_DIR;
  int files = 0;
  for (auto& entry : std::filesystem::recursive_directory_iterator(data)) {
    if (entry.path().extension() != ".json") continue;
    ++files;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = kit::parseJson(text.str());
    ASSERT_TRUE(parsed && parsed->is_object()) << entry.path();
    // Files marked "plain" carry a reply of any shape and are exempt; the others must be able to
    // fill an envelope.
    if (!parsed->contains("plain")) {
      EXPECT_TRUE(parsed->contains("status")) << entry.path();
      EXPECT_TRUE(parsed->contains("content")) << entry.path();
    }
  }
  // Keeps the loop from passing on an empty folder.
  EXPECT_GE(files, 3);

  ApiSandbox server(bundledData());
  ASSERT_TRUE(server.start());
  const std::string base = server.baseURL();

  // Asked without HTTP; only the pictures below are fetched over the wire.
  json banners = server.envelopeFor("slideshow-list", {{"show_type", "1"}, {"page_type", "1"}});
  EXPECT_EQ(banners["status"], 1);
  ASSERT_EQ(banners["content"].size(), 3u);
  // Every banner picture is served by the sandbox itself.
  for (auto& banner : banners["content"]) {
    std::string img = banner["img"];
    ASSERT_EQ(img.rfind(base, 0), 0u) << img;
    auto client = clientFor(server.port());
    auto result = client.Get(("/" + img.substr(base.size())).c_str());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << img;
    // A PNG begins with the byte 0x89 and then the letters "PNG", so an error page sent with
    // status 200 would not pass.
    EXPECT_EQ(result->body.substr(1, 3), "PNG") << img;
  }

  json detail = server.envelopeFor("video/detail", {{"cate_id", "1"}, {"video_id", "12"}});
  EXPECT_EQ(detail["status"], 1);
  ASSERT_EQ(detail["content"].size(), 1u);
  EXPECT_EQ(detail["content"][0]["video_id"], "12");
  // Fails for a missing list as well: the lookup then gives null, and a null json counts as empty.
  EXPECT_FALSE(detail["content"][0]["related_videos"].empty());

  // For a plain route envelopeFor returns the bare reply, so the version stands at the top level
  // and not under "content".
  json version = server.envelopeFor("rozeroza/app/checkapk", json::object());
  EXPECT_TRUE(version.contains("version_code"));

  // The app's web host (web.baseURL) points at the sandbox for the fly-screen FAQ page.
  auto client = clientFor(server.port());
  auto faq = client.Get("/statics/html/zurodi_faq.html");
  ASSERT_TRUE(faq);
  EXPECT_EQ(faq->status, 200);
  EXPECT_THAT(faq->body, HasSubstr("飞屏常见问题解答"));
}

// A tile of the home sections and the detail page it opens show the same video: where the
// sandbox has a detail record of its own for a listed video, the record carries the list's name.
TEST(ApiSandboxSampleData, ListedVideosOpenDetailRecordsOfTheSameName) {
  ApiSandbox server(bundledData());
  ASSERT_TRUE(server.start());
  // Counts the videos really compared; the check at the end keeps the test from passing when the
  // loops skip everything.
  int compared = 0;
  // One type is given as text and two as numbers, since parameters are matched as text either way.
  for (const json& pageType : {json("1"), json(6), json(7)}) {
    json sections = server.envelopeFor("topic/index_topics", {{"page_type", pageType}});
    ASSERT_TRUE(sections["content"].is_array()) << pageType;
    for (const json& section : sections["content"]) {
      if (!section.contains("videos")) continue;
      for (const json& video : section["videos"]) {
        // value() gives "" for a missing id but throws when the id is there and is not text, so a
        // numeric id in these lists would fail the test.
        const std::string id = video.value("video_id", "");
        // Asks for the detail as opening the tile would, with the listed id.
        json detail = server.envelopeFor("video/detail", {{"cate_id", "1"}, {"video_id", id}});
        // Ids without a record of their own get the default one.
        if (!detail["content"].is_array() || detail["content"].empty() ||
            detail["content"][0].value("video_id", "") != id)
          continue;
        ++compared;
        EXPECT_EQ(detail["content"][0].value("name", ""), video.value("name", ""))
            << "page_type " << pageType << ", video " << id;
      }
    }
  }
  EXPECT_GE(compared, 10);
}

// The bundled start-up answers: the launch advertisements with pictures the sandbox serves (PNGs
// the build draws, as wide as the advert's view on the widest screen at 3 pixels a point: the
// app draws no SVG from outside), the version check at the app's own version, and the
// newer-version overlay that answers the version check alone.
TEST(ApiSandboxBundledDataTest, StartUpAnswersAndTheNewerVersionOverlay) {
  sandbox::Options options = bundledData();
  options.mediaDir = VRV_SANDBOX_MEDIA_DIR;
  {
    // The inner block ends this sandbox before the one with the overlay is made.
    ApiSandbox server(options);
    ASSERT_TRUE(server.start());
    json ads = server.envelopeFor("rozeroza/start_page", {{"system", "2"}});
    ASSERT_EQ(ads["status"], 1);
    ASSERT_FALSE(ads["content"].empty());
    for (auto& ad : ads["content"]) {
      const std::string img = ad["img"];
      auto client = clientFor(server.port());
      auto result = client.Get(("/" + img.substr(server.baseURL().size())).c_str());
      ASSERT_TRUE(result) << img;
      EXPECT_EQ(result->status, 200) << img;
      const std::string& png = result->body;
      // The width is read from bytes 16 to 19 below, so a shorter body has to stop the test here.
      ASSERT_GT(png.size(), 24u) << img;
      EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << img;
      // A PNG has 8 bytes of signature, 4 of length and the 4 letters "IHDR" before the width,
      // which is big-endian. Bytes 00 00 04 DA give 4 * 256 + 218 = 1242, which is 414 * 3. The
      // casts to uint8_t are needed because char may be signed: DA would otherwise become negative
      // and spoil the sum.
      const uint32_t width = uint32_t(uint8_t(png[16])) << 24 | uint32_t(uint8_t(png[17])) << 16 |
                             uint32_t(uint8_t(png[18])) << 8 | uint8_t(png[19]);
      EXPECT_GE(width, 414u * 3) << img;
    }
    EXPECT_EQ(server.envelopeFor("rozeroza/app/checkapk", json::object())["version"],
              kit::Bundle::main().shortVersion());
  }
  // Added to the same options, so the data folder stays in place beneath the overlay.
  options.overlayDir = std::string(VRV_SANDBOX_DATA_DIR) + "/../overlays/newer-version";
  ApiSandbox server(options);
  ASSERT_TRUE(server.start());
  json version = server.envelopeFor("rozeroza/app/checkapk", json::object());
  // The overlay's file wins over the data folder's file for the same path, while the next check
  // shows a path that the overlay lacks falling through to the data folder.
  EXPECT_EQ(version["version_code"], 240);
  EXPECT_EQ(version["version"], "2.4.0");
  EXPECT_EQ(server.envelopeFor("rozeroza/start_page", {{"system", "2"}})["status"], 1) << "the rest from --data";
}

// The demo clips the build made in the build tree, served as /static/media/.
class ApiSandboxMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox::Options options = bundledData();
    options.mediaDir = VRV_SANDBOX_MEDIA_DIR;
    server_ = std::make_unique<ApiSandbox>(options);
    ASSERT_TRUE(server_->start());
  }

  // Takes the path without its leading slash, as it stands in the data files after ${BASE_URL},
  // and uses a new connection for each call.
  httplib::Result get(const std::string& path, httplib::Headers headers = {}) {
    auto client = clientFor(server_->port());
    return client.Get(("/" + path).c_str(), headers);
  }

  // Reads the file as bytes, with no newline translation. A file that cannot be opened gives an
  // empty string, so callers have to check the size or the content.
  static std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // A clip's file name in the media folder and its frame size in pixels, which must match what
  // ffprobe reads.
  struct Clip {
    const char* name;
    int width, height;
  };
  static constexpr Clip kClips[] = {
      {"westlake.mp4", 1280, 720},
      {"zhangjiajie-360.mp4", 1920, 960},
      {"dunhuang-180.mp4", 1024, 1024},
      {"whale-shark-3d.mp4", 1920, 1080},
      {"whale-shark-3d-tb.mp4", 1920, 1080},
      {"zhangjiajie-360-lr.mp4", 1920, 960},
      {"zhangjiajie-360-tb.mp4", 1920, 960},
      {"dunhuang-180-lr.mp4", 1536, 768},
      {"dunhuang-180-tb.mp4", 768, 1536},
  };

  std::unique_ptr<ApiSandbox> server_;
};

TEST_F(ApiSandboxMediaTest, ClipsAreServedWholeAndInRanges) {
  for (const Clip& clip : kClips) {
    SCOPED_TRACE(clip.name);
    const std::string bytes = fileBytes(std::string(VRV_SANDBOX_MEDIA_DIR) + "/" + clip.name);
    // A missing clip reads as empty and stops here; the size also makes bytes 100 to 199 exist for
    // the range below.
    ASSERT_GT(bytes.size(), 1000u);
    auto whole = get(std::string("static/media/") + clip.name);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole videos.
    EXPECT_TRUE(whole->body == bytes);
    // An MP4 file starts with a box: 4 bytes of size, then its type, "ftyp".
    EXPECT_EQ(whole->body.substr(4, 4), "ftyp");

    // Both ends count, so this asks for 100 bytes and matches substr(100, 100).
    auto part = get(std::string("static/media/") + clip.name, {{"Range", "bytes=100-199"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, bytes.substr(100, 100));
    EXPECT_EQ(part->get_header_value("Content-Range"),
              "bytes 100-199/" + std::to_string(bytes.size()));
  }
}

// Every clip that the sample data points at is there, the HLS entry's playlist with its
// segments too; the other static files are still served from the static folder.
TEST_F(ApiSandboxMediaTest, EveryMediaURLOfTheSampleDataIsServed) {
  const std::string base = server_->baseURL();
  // A set, because several records may point at the same clip and one fetch is enough.
  std::set<std::string> paths;
  // Captures what follows the placeholder up to the closing quote:
  // "${BASE_URL}static/media/westlake.mp4" gives static/media/westlake.mp4.
  const std::regex url(R"(\$\{BASE_URL\}(static/media/[^"]+))");
  for (auto& entry : std::filesystem::recursive_directory_iterator(VRV_SANDBOX_DATA_DIR)) {
    if (entry.path().extension() != ".json") continue;
    // The raw text is searched, not the parsed JSON, so an address is found under whatever key and
    // at whatever depth it stands. The iterator below points into this string, which has to
    // outlive it.
    std::string text = fileBytes(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), url), end; it != end; ++it) {
      paths.insert((*it)[1]);
    }
  }
  // Keeps a changed placeholder or folder from leaving nothing to check.
  EXPECT_GE(paths.size(), 5u);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    auto result = get(path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
  }

  json hls = server_->envelopeFor("video/detail", {{"video_id", "19"}});
  std::string playlistURL = hls["content"][0]["download_url"];
  EXPECT_EQ(playlistURL, base + "static/media/zhangjiajie-360/index.m3u8");
  auto playlist = get(playlistURL.substr(base.size()));
  ASSERT_TRUE(playlist);
  EXPECT_EQ(playlist->get_header_value("Content-Type"), "application/vnd.apple.mpegurl");
  EXPECT_THAT(playlist->body, HasSubstr("#EXT-X-TARGETDURATION:2"));
  EXPECT_THAT(playlist->body, HasSubstr("#EXT-X-ENDLIST"));
  std::istringstream lines(playlist->body);
  int segments = 0;
  for (std::string line; std::getline(lines, line);) {
    // In an HLS playlist, lines with "#" are tags or comments; the others name segments.
    if (line.empty() || line[0] == '#') continue;
    ++segments;
    // Segment names are relative to the playlist, so they are fetched from its folder.
    auto segment = get("static/media/zhangjiajie-360/" + line);
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->status, 200) << line;
    EXPECT_EQ(segment->body[0], 0x47) << line;  // an MPEG-TS sync byte
  }
  EXPECT_EQ(segments, 2);

  // Lies outside static/media/, so it shows that the separate media folder has not replaced the
  // whole static folder.
  auto poster = get("static/posters/banner-1.png");
  ASSERT_TRUE(poster);
  EXPECT_EQ(poster->status, 200);
}

// What the ffmpeg tool reads in each clip: the model's frame size at 25 fps in H.264, a tone in
// AAC, a few seconds long.
TEST_F(ApiSandboxMediaTest, ClipsHaveTheirSizesAndStreams) {
  // The shell's own lookup decides whether the tool is there; without it the test is skipped, not
  // failed.
  if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "ffprobe is not installed";
  }
  for (const Clip& clip : kClips) {
    SCOPED_TRACE(clip.name);
    std::string command =
        "ffprobe -v error -show_entries "
        "stream=codec_type,codec_name,width,height,r_frame_rate:format=duration "
        "-of json '" +
        std::string(VRV_SANDBOX_MEDIA_DIR) + "/" + clip.name + "'";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    char buffer[4096];
    // Reads until the pipe ends, before pclose: ffprobe could otherwise block on a full pipe or
    // lose part of its output.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    // Zero means that ffprobe ran and could read the clip; anything else would leave no JSON worth
    // parsing.
    ASSERT_EQ(pclose(pipe), 0) << output;
    json probe = json::parse(output);

    std::map<std::string, json> streams;
    // Keyed by stream type, because the order of picture and sound in the file does not matter
    // here.
    for (auto& stream : probe["streams"]) streams[stream["codec_type"]] = stream;
    ASSERT_EQ(streams.count("video"), 1u);
    ASSERT_EQ(streams.count("audio"), 1u);
    EXPECT_EQ(streams["video"]["codec_name"], "h264");
    EXPECT_EQ(streams["video"]["width"], clip.width);
    EXPECT_EQ(streams["video"]["height"], clip.height);
    // ffprobe gives the frame rate as a fraction in text, so 25 frames a second reads "25/1".
    EXPECT_EQ(streams["video"]["r_frame_rate"], "25/1");
    EXPECT_EQ(streams["audio"]["codec_name"], "aac");
    // The duration comes as text as well, in seconds. The bounds leave a tenth of a second on
    // either side of 4 to 6 seconds.
    double duration = std::stod(probe["format"]["duration"].get<std::string>());
    EXPECT_GE(duration, 3.9);
    EXPECT_LE(duration, 6.1);
  }
}

}  // namespace
