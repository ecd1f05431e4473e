// A page of posters whose files go on past their pictures: 24 JPEGs of 640 x 360 pixels, each
// followed by 5 MB of noise (within the bound its header allows), loaded through the remote image
// loader for cells of 370 x 208 points at scale 2 from a loopback server, then again from the
// disk part with the memory part empty. Prints the process's CPU time for each page (the server,
// the HTTP worker, the decoding workers and the main thread together) and what the disk part
// holds, next to a page of the same pictures without the tails. Each kind has a round first
// that is not printed (the first allocations of megabytes in the process, the server's copies of
// its replies among them, fault their pages in).
//
// Run from a Release build: build/release/bench/picture_tails_bench [rounds] (default 3).

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/RunLoop.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/TempDir.h"
#include "tests/kit/render/SolidPictures.h"

namespace {

using namespace kit;

constexpr int kPosters = 24;
constexpr size_t kTail = 5u << 20;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string noise(size_t count) {
  std::string bytes(count, '\0');
  uint64_t seed = 99;
  for (size_t at = 0; at + 8 <= count; at += 8) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    const uint64_t word = seed ^ (seed >> 29);
    std::memcpy(bytes.data() + at, &word, 8);
  }
  return bytes;
}

// Loads the page's posters and waits for all of them; false when one failed.
bool loadPage(const std::vector<std::string>& urls) {
  auto& loader = RemoteImageLoader::shared();
  int done = 0, shown = 0;
  const ImageTargetSize cell{{740, 416}, DownscaleMode::AspectFill};
  for (const std::string& url : urls)
    loader.loadImage(url, ImageLoadOption::None, cell,
                     [&](std::shared_ptr<const Image> image, auto, auto, auto&) {
                       ++done;
                       shown += image ? 1 : 0;
                     });
  RunLoop::main().runUntil([&] { return done == kPosters; }, 60);
  kit::testing::mainQueueBarrier();
  return shown == kPosters;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  kit::testing::TempDir home;
  AppFolders::setHome(home.path());
  kit::testing::ScriptedHttpServer server;
  const std::vector<uint8_t> jpeg = kit::testing::solidJpeg(640, 360, false, 30, 90, 200);
  const std::string picture(jpeg.begin(), jpeg.end());
  const std::string tailed = picture + noise(kTail);
  std::printf("a page of %d posters of 640 x 360 (%zu bytes each), for cells of 740 x 416 pixels\n",
              kPosters, picture.size());
  for (const bool tails : {false, true}) {
    for (int r = -1; r < rounds; ++r) {
      RemoteImageLoader::shared().resetForTesting();
      std::vector<std::string> urls;
      for (int i = 0; i < kPosters; ++i) {
        const std::string path =
            "/r" + std::to_string(r + 1) + (tails ? "-tailed-" : "-plain-") + std::to_string(i) + ".jpg";
        server.setDefault("GET", path,
                          kit::testing::ScriptedReply::text(200, tails ? tailed : picture, "image/jpeg"));
        urls.push_back(server.url(path));
      }
      double t0 = cpuSeconds();
      const bool downloaded = loadPage(urls);
      const double download = cpuSeconds() - t0;
      const double disk = double(RemoteImageLoader::shared().diskSize()) / (1 << 20);
      RemoteImageLoader::shared().clearMemory();
      t0 = cpuSeconds();
      const bool read = loadPage(urls);
      const double fromDisk = cpuSeconds() - t0;
      if (r >= 0)
        std::printf("%-26s downloaded %.3f CPU-s%s, from disk %.3f CPU-s%s, disk part %.1f MB\n",
                    tails ? "followed by 5 MB each:" : "the pictures alone:", download,
                    downloaded ? "" : " (FAILED)", fromDisk, read ? "" : " (FAILED)", disk);
      RemoteImageLoader::shared().clearDisk(nullptr);
      kit::testing::mainQueueBarrier();
      RunLoop::main().runUntil([] { return RemoteImageLoader::shared().diskSize() == 0; }, 10);
    }
  }
  RemoteImageLoader::shared().resetForTesting();
  AppFolders::setHome("");
  return 0;
}
