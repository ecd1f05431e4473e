#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The play report of the pages that play videos from the server (the video detail page and the
// video detail page of a topic): when their player moves on or is left, they report the video
// and the position reached. For a logged-in user the server keeps it as a watch-history entry,
// stamped with the server's own time; otherwise it counts one play. Nothing is kept on the
// phone and every failure is silent. Main thread only.
class RQMovieHistoryTool {
 public:
  RQMovieHistoryTool() = delete;

  // Nothing is sent when either id is missing. Logged in: asks "game/get-server-info" for the
  // server's time, and when that answers a non-empty list sends "video/add-history" with
  // `play_time` = the `current_time` of the list's last element (as the server sent it) and
  // `play_duration` = `playDuration` as a number. Logged out: "video/play-count" with the two
  // ids only.
  static void addMoviePlayHistoryNotesWithCateID(const std::optional<std::string>& cateID,
                                                 const std::optional<std::string>& videoID,
                                                 int64_t playDuration);
};
