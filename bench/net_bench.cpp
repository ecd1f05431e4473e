// Loopback round trips of a small form POST answered with about 2 KB: through the HTTP client
// (worker thread, completion on the main queue or inline on the worker) against a bare curl
// easy handle reused on the calling thread. The difference is the client's own cost per
// request, which must stay well under 1 ms. Run from a Release build:
// build/release/bench/net_bench.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "kit/core/RunLoop.h"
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

}  // namespace
