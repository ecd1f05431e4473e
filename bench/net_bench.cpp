// Loopback round trips of a small form POST answered with about 2 KB: through the HTTP client
// (worker thread, completion on the main queue or inline on the worker) against a bare curl
// easy handle reused on the calling thread. The difference is the client's own cost per
// request, which must stay well under 1 ms. And how long a file transfer takes to end once its
// caller stops it while the server sends nothing (a download cancelled, the process ending):
// well under 0.1 s, so that a close with a download under way is over within half a second.
// Run from a Release build: build/release/bench/net_bench.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "kit/core/RunLoop.h"
#include "kit/net/FileTransfer.h"
#include "kit/net/HttpClient.h"
#include "kit/testing/ScriptedHttpServer.h"

namespace {

using kit::net::HttpClient;
using kit::net::HttpRequest;
using kit::net::HttpResponse;

const std::string kReply(2048, 'r');
const std::vector<std::pair<std::string, std::string>> kFields = {
    {"content", "U2FsdGVkX1+abc/def=="}};

kit::testing::ScriptedHttpServer& server() {
  static auto* s = [] {
    auto* made = new kit::testing::ScriptedHttpServer();
    made->setKeepAlive(true);  // both clients reuse their connection
    made->setDefault("POST", "/api", kit::testing::ScriptedReply::text(200, kReply));
    return made;
  }();
  return *s;
}

HttpRequest apiRequest() {
  HttpRequest r;
  r.method = "POST";
  r.url = server().url("/api");
  r.headers = {{"User-Agent", "bench"}, {"RozeroZA", "2"}};
  r.formFields = kFields;
  r.timeout = 10;
  return r;
}

void BM_HttpClientMainQueue(benchmark::State& state) {
  HttpClient client;
  HttpRequest request = apiRequest();
  for (auto _ : state) {
    bool done = false;
    client.send(request, [&](HttpResponse response, std::optional<kit::Error> error) {
      if (error || response.body->size() != kReply.size()) state.SkipWithError("request failed");
      done = true;
    });
    kit::RunLoop::main().runUntil([&] { return done; }, 10);
  }
}
BENCHMARK(BM_HttpClientMainQueue)->UseRealTime();

void BM_HttpClientInline(benchmark::State& state) {
  HttpClient client;
  client.setCompletionDelivery([](std::function<void()> task) { task(); });
  HttpRequest request = apiRequest();
  std::mutex mutex;
  std::condition_variable cv;
  for (auto _ : state) {
    bool done = false;
    client.send(request, [&](HttpResponse response, std::optional<kit::Error> error) {
      if (error || response.body->size() != kReply.size()) state.SkipWithError("request failed");
      std::lock_guard lock(mutex);
      done = true;
      cv.notify_one();
    });
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return done; });
  }
}
BENCHMARK(BM_HttpClientInline)->UseRealTime();

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void BM_CurlEasyReused(benchmark::State& state) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* easy = curl_easy_init();
  std::string url = server().url("/api");
  std::string body = kit::net::formEncode(kFields);
  curl_slist* headers = curl_slist_append(nullptr, "User-Agent: bench");
  headers = curl_slist_append(headers, "RozeroZA: 2");
  std::string reply;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  for (auto _ : state) {
    reply.clear();
    if (curl_easy_perform(easy) != CURLE_OK || reply.size() != kReply.size())
      state.SkipWithError("request failed");
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
}
BENCHMARK(BM_CurlEasyReused)->UseRealTime();

// A transfer whose server sent 1000 bytes and then nothing, stopped by another thread 0.1 s,
// 0.2 s, ... 0.9 s into the silence: the time from the stop to the transfer's return.
void BM_StalledTransferStop(benchmark::State& state) {
  kit::testing::ScriptedReply stalled = kit::testing::ScriptedReply::text(200, std::string(100000, 's'));
  stalled.action = kit::testing::ScriptedReply::Action::Stall;
  stalled.partialBody = 1000;
  server().setDefault("GET", "/stall", stalled);
  kit::net::TransferRequest request;
  request.url = server().url("/stall");
  request.timeout = 30;
  int run = 0;
  for (auto _ : state) {
    const auto silence = std::chrono::milliseconds(100 * (1 + run++ % 9));
    std::atomic<bool> arrived{false}, stop{false};
    std::chrono::steady_clock::time_point stopped;
    kit::net::FileTransfer::Handlers handlers;
    handlers.body = [&](const kit::net::TransferReply&, const char*, size_t size) {
      arrived = true;
      return size;
    };
    handlers.progress = [&](const kit::net::TransferProgress&) { return !stop; };
    std::thread stopper([&] {
      while (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(silence);
      stopped = std::chrono::steady_clock::now();
      stop = true;
    });
    auto result = kit::net::FileTransfer::run(request, handlers);
    const auto returned = std::chrono::steady_clock::now();
    stopper.join();
    if (!result.error || result.error->code != kit::net::kNetCancelled)
      state.SkipWithError("the transfer was not stopped");
    state.SetIterationTime(std::chrono::duration<double>(returned - stopped).count());
  }
}
BENCHMARK(BM_StalledTransferStop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace
