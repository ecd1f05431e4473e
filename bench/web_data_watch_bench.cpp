// What keeping the web data's size in view costs (kit::WebData's watch, which looks every second
// for as long as a web page has been open): a walk of the engine's folders
// (FileManager::diskUsage, each folder read through a few descriptors) in a home of as many
// origin folders as a page of cross-origin frames leaves (one folder and one file each, in one
// top origin's folder), next to a look of the tree watch that tells whether anything changed
// since (kit::TreeWatch::changed). A look is what an idle second costs; a walk what each change
// costs, at most four times a second and a tenth of a core.
// Target: a look under 5 microseconds, whatever the tree, with no more of the user's watches
// than the tree watch's budget (the label says how many it holds). A walk is what the system's
// calls cost (a few for each folder): some 13 ms for 1,500 origins on the development machine,
// which the watch without its tree watch spent every second; it grows with the tree, never
// faster, a deep one with folders beside each level too (BM_DeepWalk: its time per folder stays
// the same from 1,000 levels to 4,000).
//
// BM_FirstWalk is the walk the watch makes without a record (kit::WalkRecord): every folder
// listed, as BM_Walk's, its record kept. BM_RememberedWalk is the walk the watch makes with the
// record of the last, the tree unchanged: one look at each item, no folder listed. Target: under a third of BM_Walk.
//
// Run from a Release build: build/release/bench/web_data_watch_bench

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "kit/core/FileManager.h"
#include "kit/core/TreeWatch.h"
#include "kit/core/WalkRecord.h"
#include "kit/testing/TempDir.h"

namespace {

// A home's web data with `origins` origin folders, made once for each size.
const std::string& webData(int origins) {
  static std::map<int, std::unique_ptr<kit::testing::TempDir>> made;
  auto& dir = made[origins];
  if (!dir) {
    dir = std::make_unique<kit::testing::TempDir>("vrv-web-data-bench");
    const std::string top = dir->path() + "/wpe/storage/TOP";
    for (int i = 0; i < origins; ++i) {
      const std::string origin = top + "/" + std::to_string(i);
      kit::FileManager::createDirectory(origin);
      std::ofstream(origin + "/origin") << "origin";
    }
  }
  return dir->path();
}

void BM_Walk(benchmark::State& state) {
  const std::string& data = webData(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(kit::FileManager::diskUsage(data));
  state.SetLabel(std::to_string(state.range(0)) + " origins");
}
BENCHMARK(BM_Walk)->Arg(100)->Arg(1500)->Arg(10000)->Unit(benchmark::kMillisecond);

// The walk the watch makes without a record (the first at a launch with none): every folder listed.
void BM_FirstWalk(benchmark::State& state) {
  const std::string& data = webData(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(kit::WalkRecord::walk({data}, nullptr));
  state.SetLabel(std::to_string(state.range(0)) + " origins");
}
BENCHMARK(BM_FirstWalk)->Arg(100)->Arg(1500)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RememberedWalk(benchmark::State& state) {
  const std::string& data = webData(int(state.range(0)));
  kit::WalkRecord::setRacySeconds(0);  // the tree was made a moment ago
  const auto first = kit::WalkRecord::walk({data}, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(kit::WalkRecord::walk({data}, first.record.get()));
  kit::WalkRecord::setRacySeconds(kit::WalkRecord::kRacySeconds);
  state.SetLabel(std::to_string(state.range(0)) + " origins");
}
BENCHMARK(BM_RememberedWalk)->Arg(100)->Arg(1500)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_WatchLook(benchmark::State& state) {
  const std::string& data = webData(int(state.range(0)));
  kit::TreeWatch watch;
  // The second measure watches the levels the first found that the budget holds whole.
  watch.measure({data});
  watch.measure({data});
  if (watch.watches() == 0) {
    state.SkipWithError("the system watches no folder here");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(watch.changed());
  state.SetLabel(std::to_string(state.range(0)) + " origins, " + std::to_string(watch.watches()) + " watches");
}
BENCHMARK(BM_WatchLook)->Arg(100)->Arg(1500)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMicrosecond);

// A folder holding a chain of folders deeper than a path may name: removed a level at a time
// from the top (its next level moved up in its place), before the folder itself goes.
struct DeepDir {
  kit::testing::TempDir dir{"vrv-deep-bench"};
  ~DeepDir() {
    const int top = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return;
    while (::renameat(top, "m/m", top, "next") == 0) {
      for (const char* name : {"m/a", "m/z", "m"}) ::unlinkat(top, name, AT_REMOVEDIR);
      ::renameat(top, "next", top, "m");
    }
    ::close(top);
  }
  const std::string& path() const { return dir.path(); }
};

// A chain of `levels` folders with two folders beside it at each level, one made before it and
// one after (so that the walk reads one after the chain's, whatever order the file system lists
// them in), made once for each depth.
const std::string& deepTree(int levels) {
  static std::map<int, std::unique_ptr<DeepDir>> made;
  auto& dir = made[levels];
  if (!dir) {
    dir = std::make_unique<DeepDir>();
    int folder = ::open(dir->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels && folder >= 0; ++i) {
      ::mkdirat(folder, "a", 0700);
      ::mkdirat(folder, "m", 0700);
      ::mkdirat(folder, "z", 0700);
      const int next = ::openat(folder, "m", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(folder);
      folder = next;
    }
    if (folder >= 0) ::close(folder);
  }
  return dir->path();
}

void BM_DeepWalk(benchmark::State& state) {
  const std::string& top = deepTree(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(kit::FileManager::diskUsage(top));
  state.SetItemsProcessed(state.iterations() * 3 * state.range(0));
  state.SetLabel(std::to_string(state.range(0)) + " levels");
}
BENCHMARK(BM_DeepWalk)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
