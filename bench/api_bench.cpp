// The API client's costs: the payload cipher's throughput, and a request's round trip against the
// local sandbox over loopback, sent (cache miss) and answered from the response cache (hit), next
// to a bare HTTP client round trip of the same request, so the API layer's own share shows.
//
// The LongReplies group takes the four long replies of `startup_bench --long-replies` (16 MB of
// JSON) through the reply path's steps on their own: the cipher (DES alone, and with Base64 and
// the UTF-8 check), the JSON parse, the whole judging of a reply (PXMParseReply) and the
// response cache's archive of the envelopes. The first two are the floor of that start-up.
// LaunchAdverts reads the launch adverts' archive of 10,000 records, as a second launch does.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "LongReplies.h"
#include "api/transport/PXMNetworkTools.h"
#include "api/transport/PXMSecurityTools.h"
#include "api/transport/PXMServerModel.h"
#include "api/transport/PXMServerReply.h"
#include "api/transport/RQCache.h"
#include "util/PXMAdResourceModel.h"
#include "kit/core/AppFolders.h"
#include "kit/core/Json.h"
#include "kit/core/KeyedArchive.h"
#include "kit/core/Plist.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Settings.h"
#include "kit/crypto/Base64.h"
#include "kit/crypto/Des.h"
#include "kit/net/HttpClient.h"
#include "kit/services/SecureStore.h"
#include "tools/api-sandbox/ApiSandbox.h"

using nlohmann::json;

namespace {

std::string textOfSize(size_t n) {
  std::string s;
  while (s.size() < n) s += "{\"title\":\"全景视频\",\"id\":12345},";
  s.resize(n);
  return s;
}

void BM_Encrypt(benchmark::State& state) {
  std::string text = textOfSize(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(PXMSecurityTools::encryptWithText(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Encrypt)->Arg(256)->Arg(4096)->Arg(65536);

void BM_Decrypt(benchmark::State& state) {
  std::string cipher = PXMSecurityTools::encryptWithText(textOfSize(size_t(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(PXMSecurityTools::decryptWithText(cipher));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Decrypt)->Arg(256)->Arg(4096)->Arg(65536);

// The four long replies of start-up: plain texts and their cipher texts as the sandbox sends
// them.
struct LongTexts {
  std::vector<std::string> plain, cipher;
  int64_t bytes = 0;  // of the plain texts
};
const LongTexts& longTexts() {
  static const LongTexts texts = [] {
    LongTexts t;
    for (bench::LongReply& reply : bench::longReplies(10'000)) {
      const std::string_view marker = "${BASE_URL}";
      std::string text;
      size_t from = 0;
      for (size_t at; (at = reply.text.find(marker, from)) != std::string::npos; from = at + marker.size())
        text.append(reply.text, from, at - from).append("http://127.0.0.1:38080/");
      text.append(reply.text, from);
      t.bytes += int64_t(text.size());
      t.cipher.push_back(PXMSecurityTools::encryptWithText(text));
      t.plain.push_back(std::move(text));
    }
    return t;
  }();
  return texts;
}

void longRepliesBench(benchmark::State& state, const std::function<void(size_t reply)>& step) {
  const LongTexts& texts = longTexts();
  for (auto _ : state)
    for (size_t i = 0; i < texts.plain.size(); ++i) step(i);
  state.SetBytesProcessed(int64_t(state.iterations()) * texts.bytes);
}

// DES-CBC alone, on the cipher bytes (the Base64 decoded beforehand).
void BM_LongRepliesDes(benchmark::State& state) {
  std::vector<std::string> bytes;
  for (const std::string& cipher : longTexts().cipher)
    bytes.push_back(kit::crypto::base64Decode(cipher).value_or(""));
  const std::string key = kit::Settings::shared().string(kPXMPayloadKeySetting).substr(0, 8);
  longRepliesBench(state, [&](size_t i) {
    benchmark::DoNotOptimize(kit::crypto::desCbcDecrypt(bytes[i], key));
  });
}
BENCHMARK(BM_LongRepliesDes)->Unit(benchmark::kMillisecond);

// Base64, DES and the UTF-8 check: the reply's plain text.
void BM_LongRepliesDecrypt(benchmark::State& state) {
  longRepliesBench(state, [](size_t i) {
    benchmark::DoNotOptimize(PXMSecurityTools::decryptWithText(longTexts().cipher[i]));
  });
}
BENCHMARK(BM_LongRepliesDecrypt)->Unit(benchmark::kMillisecond);

// The plain text to the JSON value the app reads.
void BM_LongRepliesParse(benchmark::State& state) {
  longRepliesBench(state, [](size_t i) {
    benchmark::DoNotOptimize(kit::parseJson(longTexts().plain[i]));
  });
}
BENCHMARK(BM_LongRepliesParse)->Unit(benchmark::kMillisecond);

// The whole judging of a reply body: decrypted, parsed, its envelope made.
void BM_LongRepliesParseReply(benchmark::State& state) {
  longRepliesBench(state, [](size_t i) {
    PXMParseReply(longTexts().cipher[i], [](std::shared_ptr<PXMServerModel> reply, std::optional<kit::Error>) {
      benchmark::DoNotOptimize(reply);
    });
  });
}
BENCHMARK(BM_LongRepliesParseReply)->Unit(benchmark::kMillisecond);

// The response cache's archive of the four envelopes (what its queue writes after a reply).
void BM_LongRepliesArchive(benchmark::State& state) {
  std::vector<std::shared_ptr<PXMServerModel>> replies;
  for (const std::string& cipher : longTexts().cipher)
    PXMParseReply(cipher, [&](std::shared_ptr<PXMServerModel> reply, std::optional<kit::Error>) {
      replies.push_back(std::move(reply));
    });
  const std::string path =
      (std::filesystem::temp_directory_path() / ("api-bench-archive-" + std::to_string(::getpid()))).string();
  longRepliesBench(state, [&](size_t i) {
    benchmark::DoNotOptimize(kit::archiveRootObject(*replies[i], PXMServerModel::kClassName, path));
  });
  std::filesystem::remove(path);
}
BENCHMARK(BM_LongRepliesArchive)->Unit(benchmark::kMillisecond);

// The launch adverts' archive as the launch manager writes it after a reply of 10,000 adverts
// (a keyed archive of one list), and read back at the next launch: the property list alone,
// and the records decoded from it as the manager reads them.
struct AdvertsArchive final : kit::Codable {
  AdvertsArchive() {
    const json reply = json::parse(longTexts().plain[2]);
    for (const json& record : reply["content"]) list.push_back(PXMAdResourceModel::fromJson(record));
    path = (std::filesystem::temp_directory_path() / ("api-bench-adverts-" + std::to_string(::getpid())))
               .string();
    kit::archiveRootObject(*this, "NSArray", path);
  }
  ~AdvertsArchive() override { std::filesystem::remove(path); }
  void encode(kit::Coder& coder) const override {
    coder.encodeObjects("NS.objects", list, PXMAdResourceModel::kClassName);
  }
  std::vector<std::shared_ptr<PXMAdResourceModel>> list;
  std::string path;
};

void BM_LaunchAdvertsReadPlist(benchmark::State& state) {
  const AdvertsArchive archive;
  for (auto _ : state) benchmark::DoNotOptimize(kit::readPlist(archive.path));
}
BENCHMARK(BM_LaunchAdvertsReadPlist)->Unit(benchmark::kMillisecond);

void BM_LaunchAdvertsUnarchive(benchmark::State& state) {
  const AdvertsArchive archive;
  for (auto _ : state) {
    std::vector<std::shared_ptr<PXMAdResourceModel>> list;
    if (auto root = kit::unarchiveFile(archive.path))
      for (const kit::Coder& item : std::move(*root).decodeObjects("NS.objects"))
        list.push_back(PXMAdResourceModel::initWithCoder(item));
    if (list.size() != archive.list.size()) state.SkipWithError("the archive did not read back");
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_LaunchAdvertsUnarchive)->Unit(benchmark::kMillisecond);

// One sandbox for the whole run, in a throw-away home.
struct Fixture {
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "api-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    kit::AppFolders::setHome(root + "/home");
    kit::SecureStore::setPath(root + "/keychain.json");
    sandbox::Options options;
    options.dataDir = root + "/data";
    options.staticDir = root + "/static";
    std::filesystem::create_directories(options.dataDir);
    std::filesystem::create_directories(options.staticDir);
    server = std::make_unique<sandbox::ApiSandbox>(options);
    server->start();
    json items = json::array();
    for (int i = 0; i < 20; ++i)
      items.push_back({{"id", std::to_string(i)}, {"title", "全景视频 " + std::to_string(i)},
                       {"img", "http://127.0.0.1/static/posters/p.png"}, {"play_count", 123456 + i}});
    server->setReply("video/list", sandbox::Reply::envelope(1, items));
    kit::Settings::shared().set("api.baseURL", server->baseURL());
  }
  ~Fixture() {
    server->stop();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string root;
  std::unique_ptr<sandbox::ApiSandbox> server;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void roundTrip(bool cache, const json& params) {
  bool done = false;
  PXMNetworkTools::shareNeworTools().requestWithCache(
      cache, PXMNetworkTools::kPOST, std::string("video/list"), params,
      [&](std::shared_ptr<PXMServerModel> reply, std::optional<kit::Error>) {
        done = true;
        benchmark::DoNotOptimize(reply);
      });
  kit::RunLoop::main().runUntil([&] { return done; }, 10);
}

void BM_ApiRoundTripMiss(benchmark::State& state) {
  fixture();
  for (auto _ : state) roundTrip(false, {{"page", 1}});
}
BENCHMARK(BM_ApiRoundTripMiss)->UseRealTime();

void BM_ApiRoundTripCacheHit(benchmark::State& state) {
  fixture();
  roundTrip(true, {{"page", 7}});  // stored
  for (auto _ : state) roundTrip(true, {{"page", 7}});
}
BENCHMARK(BM_ApiRoundTripCacheHit)->UseRealTime();

// The same POST through the bare HTTP client: no cipher, no envelope, no cache.
void BM_HttpRoundTripSameRequest(benchmark::State& state) {
  fixture();
  std::string content = PXMSecurityTools::encryptWithText("{\"page\":1}");
  for (auto _ : state) {
    bool done = false;
    kit::net::HttpRequest request;
    request.method = "POST";
    request.url = fixture().server->baseURL() + "video/list";
    request.formFields = {{"content", content}};
    kit::net::HttpClient::shared().send(std::move(request),
                                        [&](kit::net::HttpResponse, std::optional<kit::Error>) { done = true; });
    kit::RunLoop::main().runUntil([&] { return done; }, 10);
  }
}
BENCHMARK(BM_HttpRoundTripSameRequest)->UseRealTime();

}  // namespace
