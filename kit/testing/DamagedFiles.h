#pragma once

// The ways a stored file is found damaged in a home folder, for the tests of the stores that
// keep their state in one file (user defaults, the account archive, the download table).
// Include from tests only.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kit/core/Log.h"

namespace kit::testing {

struct Damage {
  std::string what;
  // Puts the damaged file (or what stands in its place) at `path`, replacing what is there.
  std::function<void(const std::string& path)> apply;
};

inline void writeWholeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// `sound`: the bytes of a sound file of the store (cut short for the first case);
// `otherKinds`: a well-formed file of the store's format holding values of other kinds than the
// store reads. The huge file is a sound file followed by 50 MB of junk. A folder in the file's
// place stands for a file that cannot be read (root reads a file of mode 000); the file of mode
// 000 is added when the tests do not run as root.
inline std::vector<Damage> damages(const std::string& sound, const std::string& otherKinds) {
  auto replace = [](const std::string& path) {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path, ec);
  };
  std::vector<Damage> list = {
      {"cut short",
       [=](const std::string& path) {
         replace(path);
         writeWholeFile(path, sound.substr(0, sound.size() / 2));
       }},
      {"random bytes",
       [=](const std::string& path) {
         replace(path);
         std::mt19937 random(7);
         std::string bytes(4096, '\0');
         for (char& c : bytes) c = char(random());
         writeWholeFile(path, bytes);
       }},
      {"values of other kinds",
       [=](const std::string& path) {
         replace(path);
         writeWholeFile(path, otherKinds);
       }},
      {"50 MB",
       [=](const std::string& path) {
         replace(path);
         writeWholeFile(path, sound + std::string(50u << 20, 'x'));
       }},
      {"a folder in its place",
       [=](const std::string& path) {
         replace(path);
         writeWholeFile(path + "/inside", "kept");
       }},
  };
  if (::geteuid() != 0)
    list.push_back({"mode 000", [=](const std::string& path) {
                      replace(path);
                      writeWholeFile(path, sound);
                      std::filesystem::permissions(path, std::filesystem::perms::none);
                    }});
  return list;
}

// What is at `path`, to compare a kept copy with the damaged original: a file's bytes (read
// whatever its mode), or a folder's names with their files' bytes; empty when nothing is there.
inline std::string contentsOf(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path, ec))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out = "folder:";
    for (const std::string& name : names) out += name + "=" + contentsOf(path + "/" + name) + ";";
    return out;
  }
  if (!fs::exists(path, ec)) return {};
  const auto mode = fs::status(path, ec).permissions();
  fs::permissions(path, fs::perms::owner_read, fs::perm_options::add, ec);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::permissions(path, mode, ec);
  return bytes;
}

// The copies of `path` kept aside as damaged ("<path>.damaged-..."), sorted.
inline std::vector<std::string> keptCopiesOf(const std::string& path) {
  namespace fs = std::filesystem;
  std::vector<std::string> kept;
  const std::string prefix = fs::path(path).filename().string() + ".damaged-";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path(), ec))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) kept.push_back(entry.path().string());
  std::sort(kept.begin(), kept.end());
  return kept;
}

// What every store owes a file it cannot read, checked for each damage put at `path` (copies
// kept by an earlier case are removed first): `open` (the store reading its file, with checks
// of its own on what it then holds) leaves one copy beside the file with the damaged contents
// and logs one warning naming the file; `save` (the store's next write) leaves that copy as it
// was.
inline void checkDamagedFilesAreKept(const std::string& path, const std::string& sound,
                                     const std::string& otherKinds,
                                     const std::function<void()>& open,
                                     const std::function<void()>& save) {
  for (const Damage& damage : damages(sound, otherKinds)) {
    SCOPED_TRACE(damage.what);
    for (const std::string& kept : keptCopiesOf(path)) std::filesystem::remove_all(kept);
    damage.apply(path);
    const std::string original = contentsOf(path);
    std::vector<std::string> warnings;
    kit::setLogSink([&](kit::LogLevel level, const std::string& line) {
      if (level == kit::LogLevel::Warn && line.find(path) != std::string::npos)
        warnings.push_back(line);
    });
    open();
    kit::setLogSink(nullptr);
    const std::vector<std::string> kept = keptCopiesOf(path);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(contentsOf(kept[0]) == original);  // not printed: it may be 50 MB
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(kept[0]), std::string::npos) << warnings[0];
    save();
    EXPECT_TRUE(contentsOf(kept[0]) == original);
  }
}

}  // namespace kit::testing
