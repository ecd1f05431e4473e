// Replays the fuzz corpus of the fly-screen decoders with every compiler, so that the inputs
// the fuzz targets start from (and any added after a finding) run in every test run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/FlyScreenFuzz.h"

namespace {

std::vector<std::filesystem::path> corpus(const std::string& decoder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(VRV_FLY_CORPUS_DIR) + "/" + decoder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}

std::vector<uint8_t> bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(FlyScreenCorpusTest, DatagramsKeepTheDecodersRules) {
  auto files = corpus("udp");
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    auto bytes = bytesOf(file);
    EXPECT_TRUE(fly_fuzz::checkDatagram(bytes.data(), bytes.size())) << file;
  }
}

TEST(FlyScreenCorpusTest, RepliesKeepTheDecodersRules) {
  auto files = corpus("tcp");
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    auto bytes = bytesOf(file);
    EXPECT_TRUE(fly_fuzz::checkReply(bytes.data(), bytes.size())) << file;
    // Every prefix too, as the bytes of a reply arrive.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
      EXPECT_TRUE(fly_fuzz::checkReply(bytes.data(), cut)) << file << " cut at " << cut;
  }
}

}  // namespace
