#pragma once

// What the fuzz target of the playlist parser checks on every input, shared with the test
// that replays its corpus: nothing crashes (the sanitizers watch that); every segment URL is
// printable ASCII; and the local playlist written from a parsed playlist parses again into the
// same segments, header and footer.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "downloads/VAZOdurovurezM3u8Operation.h"

namespace m3u8_fuzz {

inline constexpr const char* kBaseUrl = "http://cdn.test/p/list.m3u8";
inline constexpr const char* kFolder = "fuzz folder";
inline constexpr int kPort = 54321;

inline std::string durationText(double duration) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", duration);
  return text;
}

// False when a parsed playlist breaks a rule of the parser or does not survive the round trip
// through the local playlist.
inline bool checkPlaylist(const uint8_t* data, size_t size) {
  using Operation = VAZOdurovurezM3u8Operation;
  std::string text(reinterpret_cast<const char*>(data), size);
  auto first = Operation::parsePlaylist(text, kBaseUrl);
  if (!first) return true;
  if (first->segments.empty()) return false;
  for (const auto& segment : first->segments) {
    if (!segment->url()) return false;
    for (unsigned char c : *segment->url())
      if (c <= 0x20 || c >= 0x7F) return false;
  }

  std::string local = Operation::localPlaylistText(*first, kFolder, kPort);
  std::string localBase = "http://127.0.0.1:" + std::to_string(kPort) + "/fuzz%20folder/";
  auto second = Operation::parsePlaylist(local, localBase + Operation::kLocalPlaylistName);
  if (!second || second->segments.size() != first->segments.size()) return false;
  if (second->header != first->header || second->footer != first->footer) return false;
  for (size_t i = 0; i < first->segments.size(); ++i) {
    const auto& a = *first->segments[i];
    const auto& b = *second->segments[i];
    if (a.index() != int64_t(i) || b.index() != int64_t(i)) return false;
    // The local playlist writes durations as "%f": they read back to the same text.
    if (durationText(a.duration()) != durationText(b.duration())) return false;
    if (b.url() != localBase + Operation::kSegmentPrefix + std::to_string(i) + ".ts") return false;
  }
  return true;
}

}  // namespace m3u8_fuzz
