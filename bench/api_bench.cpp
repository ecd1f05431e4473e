// The API client's costs: the payload cipher's throughput, and a request's round trip against the
// local sandbox over loopback, sent (cache miss) and answered from the response cache (hit), next
// to a bare HTTP client round trip of the same request, so the API layer's own share shows.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "api/transport/PXMNetworkTools.h"
#include "api/transport/PXMSecurityTools.h"
#include "api/transport/PXMServerModel.h"
#include "api/transport/RQCache.h"
#include "kit/core/AppFolders.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Settings.h"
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
