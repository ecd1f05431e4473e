// What keeping the web data's size in view costs (kit::WebData's watch, which looks every second
// for as long as a web page has been open): a walk of the engine's folders
// (FileManager::diskUsage, each folder read through a few descriptors) in a home of as many
// origin folders as a page of cross-origin frames leaves (one folder and one file each, in one
// top origin's folder), next to a look of the tree watch that tells whether anything changed
// since (kit::TreeWatch::changed). A look is what an idle second costs; a walk what each change
// costs, at most four times a second and a tenth of a core.
// Target: a look under 5 microseconds, whatever the tree. A walk is what the system's calls
// cost (a few for each folder): some 13 ms for 1,500 origins on the development machine, which
// the watch without its tree watch spent every second.
//
// Run from a Release build: build/release/bench/web_data_watch_bench

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "kit/core/FileManager.h"
#include "kit/core/TreeWatch.h"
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

void BM_WatchLook(benchmark::State& state) {
  const std::string& data = webData(int(state.range(0)));
  kit::TreeWatch watch;
  watch.measure({data});
  if (!watch.watchesAll()) {
    state.SkipWithError("the system watches no folder here");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(watch.changed());
  state.SetLabel(std::to_string(state.range(0)) + " origins");
}
BENCHMARK(BM_WatchLook)->Arg(100)->Arg(1500)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
