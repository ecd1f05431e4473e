// Replays the fuzz corpus of the playlist parser with every compiler, so that the inputs the
// fuzz target starts from (and any added after a finding) run in every test run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/M3u8PlaylistFuzz.h"

namespace {

TEST(M3u8CorpusTest, PlaylistsSurviveTheLocalPlaylistRoundTrip) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(VRV_FLY_CORPUS_DIR) + "/m3u8"))
    if (entry.is_regular_file()) files.push_back(entry.path());
  ASSERT_FALSE(files.empty());
  size_t parsed = 0;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_TRUE(m3u8_fuzz::checkPlaylist(bytes.data(), bytes.size())) << file;
    std::string text(bytes.begin(), bytes.end());
    if (VAZOdurovurezM3u8Operation::parsePlaylist(text, m3u8_fuzz::kBaseUrl)) ++parsed;
  }
  EXPECT_GT(parsed, 0u);  // the corpus reaches the round trip, not only the errors
}

}  // namespace
