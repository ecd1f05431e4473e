// What a download's folder of many files costs the main thread: the launch that restores a
// finished HLS task whose folder holds `files` files (and a paused one beside it), and the
// delete of that task, each timed on the main thread, then the removal off it; next to the same
// with folders of 10 files. The main thread's parts are to stay within a frame of those.
//
//   download_delete_bench [files=100000]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "downloads/BDWDownloadAccount.h"
#include "downloads/BDWDownloadFileTools.h"
#include "downloads/VAZOdurovurez.h"
#include "downloads/VAZOdurovurezM3u8Operation.h"
#include "kit/core/AppFolders.h"
#include "kit/core/KeyedArchive.h"
#include "kit/core/Plist.h"
#include "kit/core/RunLoop.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

kit::Value taskValue(const std::string& name, int64_t state) {
  kit::Coder task(VAZOdurovurezM3u8Operation::kClassName);
  task.encodeString(BDWDownloadOperation::kFileNameKey, name);
  task.encodeString(BDWDownloadOperation::kUrlStrKey, "http://h/" + name + ".m3u8");
  task.encodeInt(BDWDownloadOperation::kStateKey, state);
  task.encodeDouble(BDWDownloadOperation::kFileSizeKey, 1e9);
  return task.toValue();
}

struct Costs {
  double launch = 0, remove = 0, offMain = 0;
  bool gone = false;
};

// One launch and delete on a home of its own, with task folders of `files` files each.
Costs round(int files, const fs::path& work) {
  kit::AppFolders::setHome((work / "home").string());
  const std::string root = BDWDownloadFileTools::saveFilePath();

  // A finished task of `files` segments (its playlist names the first ten), and a paused one
  // of as many files beside it.
  std::string playlist = "#EXTM3U\n";
  for (int i = 0; i < 10; ++i)
    playlist += "#EXTINF:2,\nhttp://127.0.0.1:54321/finished/id" + std::to_string(i) + ".ts\n";
  fs::create_directories(root + "/finished");
  fs::create_directories(root + "/paused");
  std::ofstream(root + "/finished/movie.m3u8") << playlist;
  for (int i = 0; i < files; ++i) {
    std::ofstream(root + "/finished/id" + std::to_string(i) + ".ts") << "s";
    std::ofstream(root + "/paused/id" + std::to_string(i) + ".ts") << "s";
  }
  kit::Coder archive(VAZOdurovurez::kClassName);
  kit::Value::Dictionary table;
  table[BDWDownloadFileTools::keyForFileName("finished")] =
      taskValue("finished", kBDWDownloadStateFinished);
  table[BDWDownloadFileTools::keyForFileName("paused")] =
      taskValue("paused", kBDWDownloadStatePaused);
  archive.encodeValue(VAZOdurovurez::kDownloadingInfoKey, kit::Value(std::move(table)));
  fs::create_directories(fs::path(BDWDownloadAccount::archivePath()).parent_path());
  kit::writePlist(archive.toValue(), BDWDownloadAccount::archivePath());

  Costs costs;
  auto start = Clock::now();
  VAZOdurovurez& downloader = VAZOdurovurez::shareDownloader();
  costs.launch = since(start);
  BDWDownloadAccount::waitForDiskWork();
  kit::RunLoop::main().drain();

  start = Clock::now();
  downloader.deleteDownloadWithKey(BDWDownloadFileTools::keyForFileName("finished"), nullptr);
  costs.remove = since(start);
  start = Clock::now();
  BDWDownloadAccount::waitForDiskWork();
  costs.offMain = since(start);
  costs.gone = !fs::exists(root + "/finished");
  VAZOdurovurez::resetShareDownloader();
  kit::AppFolders::setHome("");
  fs::remove_all(work);
  return costs;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  const fs::path work =
      fs::temp_directory_path() / ("vrv-delete-bench-" + std::to_string(::getpid()));
  const Costs few = round(10, work);
  const Costs many = round(files, work);
  std::printf("task folders of 10 and of %d files (ms)\n", files);
  std::printf("launch, main thread:  %8.1f %8.1f\n", few.launch, many.launch);
  std::printf("delete, main thread:  %8.1f %8.1f\n", few.remove, many.remove);
  std::printf("removal, disk queue:  %8.1f %8.1f\n", few.offMain, many.offMain);
  // The folder's size costs the main thread nothing: within a frame of the small one's.
  constexpr double kFrame = 16.7;
  const bool ok = many.launch <= few.launch + kFrame && many.remove <= few.remove + kFrame &&
                  many.gone;
  std::printf("target: the large folders within %.1f ms of the small ones: %s\n", kFrame,
              ok ? "met" : "NOT met");
  return ok ? 0 : 1;
}
