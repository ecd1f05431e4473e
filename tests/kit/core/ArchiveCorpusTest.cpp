// Replays the fuzz corpus of the keyed-archive reader with every compiler, so that the inputs
// the fuzz target starts from (and any added after a finding) run in every test run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/ArchiveFuzz.h"

namespace {

TEST(ArchiveCorpusTest, EveryInputReadsWithoutBreakingTheReadersRules) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VRV_ARCHIVE_CORPUS_DIR)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_TRUE(archive_fuzz::checkArchive(bytes.data(), bytes.size())) << entry.path();
    ++files;
  }
  EXPECT_GT(files, 0u);
}

}  // namespace
