// Cost of the memory-and-disk cache on a reply-sized record (a status, a text and a list of
// 20 catalogue rows): a memory hit, synchronous and through the asynchronous read to its
// block, a disk hit (decoding the archive) and a write (archive, fsync, rename). Run from a
// Release build: build/release/bench/cache_bench. The target is a memory hit well under 50 µs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/Cache.h"

namespace {

struct Row : kit::Codable {
  int64_t id = 0;
  std::string title;
  std::string cover;
  void encode(kit::Coder& c) const override {
    c.encodeInt("id", id);
    c.encodeString("title", title);
    c.encodeString("cover", cover);
  }
  static std::shared_ptr<Row> initWithCoder(const kit::Coder& c) {
    auto r = std::make_shared<Row>();
    r->id = c.decodeInt("id");
    r->title = c.decodeString("title").value_or("");
    r->cover = c.decodeString("cover").value_or("");
    return r;
  }
};

struct Page : kit::Codable {
  int64_t status = 1;
  std::string desc = "成功";
  std::vector<std::shared_ptr<Row>> rows;
  void encode(kit::Coder& c) const override {
    c.encodeInt("status", status);
    c.encodeString("status_desc", desc);
    c.encodeObjects("content", rows, "Row");
  }
  static std::shared_ptr<Page> initWithCoder(const kit::Coder& c) {
    auto p = std::make_shared<Page>();
    p->status = c.decodeInt("status");
    p->desc = c.decodeString("status_desc").value_or("");
    for (const auto& row : c.decodeObjects("content")) p->rows.push_back(Row::initWithCoder(row));
    return p;
  }
};

std::shared_ptr<Page> page() {
  auto p = std::make_shared<Page>();
  for (int i = 0; i < 20; ++i) {
    auto r = std::make_shared<Row>();
    r->id = 1000 + i;
    r->title = "VR 全景视频第 " + std::to_string(i + 1) + " 集";
    r->cover = "http://127.0.0.1/img/cover" + std::to_string(i) + ".jpg";
    p->rows.push_back(r);
  }
  return p;
}

// A home of its own under the temporary folder, removed at the end.
struct BenchHome {
  BenchHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cache-bench-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) path = made;
    kit::AppFolders::setHome(path);
    kit::Cache::registerClass<Page>("Page");
  }
  ~BenchHome() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

BenchHome& home() {
  static BenchHome h;
  return h;
}

kit::Cache::Config config(const std::string& name, double memoryAge = kit::Cache::kNoLimit) {
  home();
  return kit::Cache::Config{name, memoryAge, 0, kit::Cache::kNoLimit, 0, {}};
}

const std::string kKey = "0cc175b9c0f1b6a831c399e269772661";

void BM_MemoryHit(benchmark::State& state) {
  kit::Cache cache(config("bench.memory"));
  cache.setObject(kKey, page(), "Page");
  for (auto _ : state) benchmark::DoNotOptimize(cache.objectForKey(kKey));
}
BENCHMARK(BM_MemoryHit);

// From the call to the block running on the cache's queue.
void BM_MemoryHitAsync(benchmark::State& state) {
  kit::Cache cache(config("bench.async"));
  cache.setObject(kKey, page(), "Page");
  std::mutex mutex;
  std::condition_variable cv;
  for (auto _ : state) {
    bool done = false;
    cache.objectForKey(kKey, [&](const std::string&, kit::Cache::Object object) {
      benchmark::DoNotOptimize(object);
      std::lock_guard lock(mutex);
      done = true;
      cv.notify_one();
    });
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return done; });
  }
}
BENCHMARK(BM_MemoryHitAsync);

// A read that finds the entry only on disk (memory is emptied between reads, untimed).
void BM_DiskHit(benchmark::State& state) {
  kit::Cache cache(config("bench.disk", /*memoryAge=*/0));
  cache.setObject(kKey, page(), "Page");
  for (auto _ : state) {
    state.PauseTiming();
    cache.trimNow();
    state.ResumeTiming();
    benchmark::DoNotOptimize(cache.objectForKey(kKey));
  }
}
BENCHMARK(BM_DiskHit);

void BM_Write(benchmark::State& state) {
  kit::Cache cache(config("bench.write"));
  auto p = page();
  for (auto _ : state) cache.setObject(kKey, p, "Page");
}
BENCHMARK(BM_Write);

}  // namespace
