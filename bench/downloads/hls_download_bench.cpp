// An HLS download of a 100-segment playlist over loopback, next to a bare libcurl handle that
// fetches the same segments one after another into files in one process (what `curl -o` does
// for each). Both read from the loopback file server. Prints bytes per second and the ratio.
//
//   hls_download_bench [segments=100] [segment bytes=2000000] [rounds=3]

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "downloads/BDWDownloadFileTools.h"
#include "downloads/VAZOdurovurezM3u8Operation.h"
#include "kit/core/AppFolders.h"
#include "kit/core/RunLoop.h"
#include "kit/net/FileServer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

size_t writeToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<FILE*>(file));
}

double curlRound(const std::string& base, int segments, const fs::path& out) {
  fs::create_directories(out);
  CURL* h = curl_easy_init();
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeToFile);
  auto start = Clock::now();
  for (int i = 0; i < segments; ++i) {
    std::string url = base + "/seg" + std::to_string(i) + ".ts";
    FILE* file = std::fopen((out / ("seg" + std::to_string(i) + ".ts")).c_str(), "wb");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEDATA, file);
    if (curl_easy_perform(h) != CURLE_OK) std::fprintf(stderr, "curl failed on %s\n", url.c_str());
    std::fclose(file);
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  curl_easy_cleanup(h);
  fs::remove_all(out);
  return seconds;
}

double taskRound(const std::string& playlistUrl, int round) {
  auto task = VAZOdurovurezM3u8Operation::initWithUrlStr(
      playlistUrl, "bench " + std::to_string(round), 0, std::nullopt, nullptr, nullptr);
  auto start = Clock::now();
  std::thread body([task] { task->start(); });
  // The main queue takes the progress and speed reports meanwhile.
  kit::RunLoop::main().runUntil([&] { return !task->isReady() && !task->isExecuting(); }, 600);
  body.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!task->isCompletion()) std::fprintf(stderr, "the HLS task did not finish\n");
  fs::remove_all(task->localFullPath());
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int segments = argc > 1 ? std::atoi(argv[1]) : 100;
  size_t segmentBytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2000000;
  int rounds = argc > 3 ? std::atoi(argv[3]) : 3;

  fs::path work = fs::temp_directory_path() / ("vrv-hls-bench-" + std::to_string(::getpid()));
  fs::path served = work / "served" / "clip";
  fs::create_directories(served);
  std::mt19937 random(1);
  std::string bytes(segmentBytes, '\0');
  std::string playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n";
  for (int i = 0; i < segments; ++i) {
    for (auto& b : bytes) b = char(random() & 0xFF);
    std::ofstream(served / ("seg" + std::to_string(i) + ".ts"), std::ios::binary) << bytes;
    playlist += "#EXTINF:10.0,\nseg" + std::to_string(i) + ".ts\n";
  }
  playlist += "#EXT-X-ENDLIST\n";
  std::ofstream(served / "index.m3u8") << playlist;

  kit::net::FileServer server;
  server.setDocumentRoot((work / "served").string());
  // The download tasks present themselves as a browser.
  server.setServesBrowserAgents(true);
  if (!server.start()) {
    std::fprintf(stderr, "the file server did not start\n");
    return 1;
  }
  std::string base = "http://127.0.0.1:" + std::to_string(server.listeningPort()) + "/clip";
  kit::AppFolders::setHome((work / "home").string());
  BDWDownloadFileTools::setLocalServerPort(server.listeningPort());

  double total = double(segments) * double(segmentBytes);
  std::vector<double> curlTimes, taskTimes;
  for (int r = 0; r < rounds; ++r) {
    curlTimes.push_back(curlRound(base, segments, work / "curl"));
    taskTimes.push_back(taskRound(base + "/index.m3u8", r));
  }
  std::sort(curlTimes.begin(), curlTimes.end());
  std::sort(taskTimes.begin(), taskTimes.end());
  double curlRate = total / curlTimes[curlTimes.size() / 2];
  double taskRate = total / taskTimes[taskTimes.size() / 2];
  std::printf("segments %d x %zu bytes, %d rounds (medians)\n", segments, segmentBytes, rounds);
  std::printf("curl, one handle, segment after segment: %8.1f MB/s\n", curlRate / 1e6);
  std::printf("HLS download task:                       %8.1f MB/s\n", taskRate / 1e6);
  std::printf("ratio task/curl: %.3f (target >= 0.9)\n", taskRate / curlRate);
  server.stop();
  fs::remove_all(work);
  return 0;
}
