#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Error.h"
#include "kit/media/MediaTime.h"
#include "kit/media/PropertyObservers.h"

namespace kit {

class MediaPlayer;
class VideoOutput;

// Notifications that an item posts on the default centre (object: the item).
inline constexpr const char* kPlayerItemDidPlayToEndTimeNotification =
    "AVPlayerItemDidPlayToEndTimeNotification";
inline constexpr const char* kPlayerItemFailedToPlayToEndTimeNotification =
    "AVPlayerItemFailedToPlayToEndTimeNotification";
inline constexpr const char* kPlayerItemNewErrorLogEntryNotification =
    "AVPlayerItemNewErrorLogEntryNotification";
// User-info key of the failed-to-end notification: a kit::Error.
inline constexpr const char* kPlayerItemFailedToPlayToEndTimeErrorKey =
    "AVPlayerItemFailedToPlayToEndTimeErrorKey";

// Errors of the media layer.
inline constexpr const char* kMediaErrorDomain = "AVFoundationErrorDomain";
enum MediaErrorCode : int {
  kMediaErrorUnknown = -11800,
  kMediaErrorCannotOpen = -11829,   // not media that can be played
  kMediaErrorFileNotFound = -1100,  // nothing at the address, or the server said so
  kMediaErrorBadURL = -1000,        // the URL text could not be parsed
  kMediaErrorNetwork = -1005,       // the connection broke off and did not come back
};

// Observable key paths of an item and the types of their values.
inline constexpr const char* kPlayerItemStatusKey = "status";  // int64_t (ItemStatus)
inline constexpr const char* kPlayerItemBufferEmptyKey = "playbackBufferEmpty";        // bool
inline constexpr const char* kPlayerItemLikelyToKeepUpKey = "playbackLikelyToKeepUp";  // bool
inline constexpr const char* kPlayerItemLoadedTimeRangesKey =
    "loadedTimeRanges";                                            // std::vector<MediaTimeRange>
inline constexpr const char* kPlayerItemDurationKey = "duration";  // MediaTime

// One entry of an item's error log: something went wrong while the item kept going (a
// damaged packet, a connection that had to be made again).
struct ErrorLogEvent {
  double date = 0;  // wall-clock seconds since 1970
  std::string uri;
  int64_t statusCode = 0;
  std::string domain;
  std::string comment;
};

// An item's error log (the platform's AVPlayerItemErrorLog).
struct ErrorLog {
  std::vector<ErrorLogEvent> events;
  // The log as text in the W3C extended log format, one line per event; UTF-8.
  std::string extendedLogData() const;
};

// One piece of media to play (the platform's AVPlayerItem): a local file or a stream over
// HTTP(S), HLS playlists included. Made from a URL text; it starts loading when a player
// takes it. Its observable properties change on the media report queue (a thread of the
// media layer, never the main thread), where its notifications are posted too.
//
// Behind it, FFmpeg demuxes on one thread and decodes video and audio on one thread each,
// with bounded queues between them. Destroying an item stops them; that never waits longer
// than kShutdownDeadline, even with the network gone.
class MediaPlayerItem : public PropertyObservable,
                        public std::enable_shared_from_this<MediaPlayerItem> {
 public:
  enum class Status { Unknown = 0, ReadyToPlay = 1, Failed = 2 };
  static constexpr double kShutdownDeadline = 0.3;
  // Loaded media ahead of the play position from which playback is likely to keep up.
  static constexpr double kKeepUpAhead = 1.0;

  // Accepts file://, http:// and https:// URLs and absolute paths. A text that is not a URL
  // gives an item that fails (with kMediaErrorBadURL) once a player takes it.
  static std::shared_ptr<MediaPlayerItem> create(const std::string& urlText);
  ~MediaPlayerItem() override;

  const std::string& urlText() const;
  // What FFmpeg opens for a URL text: a percent-decoded path for file URLs ("file:" prefixed,
  // so that a colon in a name cannot pass for a protocol), the URL itself for HTTP(S); none
  // for a text that is not a URL of those kinds.
  static std::optional<std::string> locationForURLText(const std::string& urlText);

  Status status() const;
  std::optional<Error> error() const;
  // Indefinite until known.
  MediaTime duration() const;
  MediaTime currentTime() const;
  // The item time at a host time (kit::clock() seconds), the clock every frame is timed by:
  // the audio device's when the item has sound, the host clock otherwise.
  MediaTime timeForHostTime(double hostTime) const;
  // Where the audio device is at a host time, from the samples it has taken; none without
  // sound.
  std::optional<MediaTime> audioTimeForHostTime(double hostTime) const;

  bool isPlaybackBufferEmpty() const;
  bool isPlaybackLikelyToKeepUp() const;
  std::vector<MediaTimeRange> loadedTimeRanges() const;
  // Null while the log is empty.
  std::shared_ptr<const ErrorLog> errorLog() const;

  // What the video decoder has done so far (tools and benchmarks): frames handed to the
  // outputs, and whether it has given the last one.
  struct DecodeStatistics {
    uint64_t videoFrames = 0;
    bool videoComplete = false;
  };
  DecodeStatistics decodeStatistics() const;

  // Jumps to `time` (clamped to the item); also before the item is ready, in which case it
  // starts there. Invalid and indefinite times are ignored.
  void seekToTime(MediaTime time);

  bool canUseNetworkResourcesForLiveStreamingWhilePaused() const;
  void setCanUseNetworkResourcesForLiveStreamingWhilePaused(bool can);

  void addOutput(const std::shared_ptr<VideoOutput>& output);
  void removeOutput(const std::shared_ptr<VideoOutput>& output);
  std::vector<std::shared_ptr<VideoOutput>> outputs() const;

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  MediaPlayerItem() = default;
  std::shared_ptr<Impl> impl_;
};

}  // namespace kit
