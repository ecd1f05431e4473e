#pragma once

// The task kind for HLS playlists. Its body fetches the remote playlist, downloads the media
// segments one after the other into the task folder as "id<N>.ts" (resuming a partial
// "id<N>.ts.tmp" when the version of the segment it was taken from is kept and still
// agrees, else downloading it again), and writes the local playlist "movie.m3u8" whose segment
// lines point at the loopback file server over the download root, always by port 54321 (the
// server serves them pointing at the port it has: BDWDownloadFileTools::localServerPort). A
// finished task plays from "http://127.0.0.1:<that port>/<folder>/movie.m3u8".
//
// Files of one task, in its folder:
//   id<N>.ts.tmp     segment N while it downloads (appended to, so a transfer resumes)
//   id<N>.ts         segment N once whole (flushed to disk before the rename)
//   movie.m3u8.tmp   the local playlist while the task is not finished
//   movie.m3u8       the local playlist of a finished task
//
// The local playlist: the remote playlist's header (its text before the first "#EXTINF:"),
// then per segment "#EXTINF:%f,\n" and "http://127.0.0.1:54321/<folder>/id<N>.ts\n" (the
// folder name percent-encoded as one path segment), then its footer (from the first tag after
// the last segment to the end). Tags between segments are dropped, and so are URI lines that
// are no segment's; carriage returns are not kept.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "downloads/BDWDownloadOperation.h"
#include "downloads/VAZOdurovurezM3u8SegmentInfo.h"

class VAZOdurovurezM3u8Operation : public BDWDownloadOperation {
 public:
  static constexpr const char* kClassName = "VAZOdurovurezM3u8Operation";
  static constexpr const char* kLocalPlaylistName = "movie.m3u8";
  static constexpr const char* kLocalPlaylistTempName = "movie.m3u8.tmp";
  static constexpr const char* kSegmentPrefix = "id";

  using SegmentPtr = std::shared_ptr<VAZOdurovurezM3u8SegmentInfo>;

  // A parsed media playlist.
  struct Playlist {
    std::string header;
    std::string footer;
    std::vector<SegmentPtr> segments;
  };
  // Reads a playlist line by line: "#EXTINF:" lines give the next segment's duration (the
  // text before its first ","), the following URI line its URL (escapes kept, other bytes
  // that may not stand in a URL encoded, relative references resolved against `baseUrl`).
  // A URI line without its "#EXTINF:" is dropped, in the header and footer too. A master
  // playlist, an "#EXTINF:" without its URI, or no segment at all is an error (in the
  // download domain); so is a segment URL that is not http or https or whose host holds
  // control bytes, spaces, "%" or non-ASCII bytes (kBDWDownloadErrorBadSegmentUrl).
  static std::optional<Playlist> parsePlaylist(const std::string& text, const std::string& baseUrl,
                                               kit::Error* error = nullptr);
  // Whether the playlist kept aside in `folder` ("movie.m3u8.tmp") names segments and every
  // one of them is there: a download whose finish died before the playlist was put in place.
  static bool keptPlaylistIsWhole(const std::string& folder);
  // Whether the playlist `playlistName` in `folder` names segments ("…/id<N>.ts", N from 0 in
  // order) and every one of them is there.
  static bool playlistIsWhole(const std::string& folder, const std::string& playlistName);
  // The local playlist's text for a task folder named `folderName`.
  static std::string localPlaylistText(const Playlist& playlist, const std::string& folderName,
                                       int port);

  static std::shared_ptr<VAZOdurovurezM3u8Operation> initWithUrlStr(
      const std::optional<std::string>& url, const std::optional<std::string>& fileName,
      double fileSize, const std::optional<std::string>& placeHolder, ProgressBlock progress,
      CompletionBlock completion);

  ~VAZOdurovurezM3u8Operation() override;
  const char* className() const override { return kClassName; }

  void main() override;
  // The loopback URL of "movie.m3u8" for a finished task whose folder holds anything; else
  // nullopt and an error of code -1.
  std::optional<std::string> locaPlayUrlStrWithError(
      std::optional<kit::Error>* error) const override;

  // Steps of the body.
  bool analyseVideoUrl(const std::optional<std::string>& url);
  // Whether segments remain after those already on disk.
  bool checkLocalDownloadState();
  bool checkNetworkFileIsExit(const std::optional<std::string>& url);
  void startDownloadM3u8Video();
  void createLocalM3U8File();

  std::vector<SegmentPtr> segmentInfoList() const;
  std::vector<SegmentPtr> waitingDownloadArray() const;
  int64_t totalTsCount() const { return totalTsCount_.load(); }
  int64_t currentDownloadTsIndex() const { return currentDownloadTsIndex_.load(); }
  std::optional<std::string> header() const;
  std::optional<std::string> footer() const;
  bool isCurlError() const { return curlError_.load(); }

 protected:
  Ptr newTaskOfSameKind(const std::optional<std::string>& url,
                        const std::optional<std::string>& fileName, double fileSize,
                        const std::optional<std::string>& placeHolder, ProgressBlock progress,
                        CompletionBlock completion) const override;

 private:
  friend class BDWDownloadOperation;
  VAZOdurovurezM3u8Operation() = default;

  // The local playlist in place, then state 3 and the completion with the playlist's file URL
  // (a playlist that cannot be put in place fails the task instead).
  void finish();
  // Puts "movie.m3u8" in place: the playlist kept aside renamed, or written from the parsed
  // playlist when none was kept; the partial files left over are removed. Whether it is there.
  bool placeLocalPlaylist();
  // A restored finished task without "movie.m3u8" (its finish died before the rename): the
  // playlist kept aside is put in place when every segment it names is there; else false, and
  // the task downloads what is missing again.
  bool repairFinishedFiles() override;
  // The local playlist, or the one kept aside, names segments and every one is there.
  bool filesAreWholeOnDisk() const override;
  // The segments, whole and partial.
  int64_t bytesOfFilesOnDisk() const override;
  // The playlists of a folder taken over: their segment lines address the segments through
  // the task's folder.
  void renameFilesFrom(const std::string& oldFolderName) override;
  // The playlists and the segments ("id<N>.ts", partial ones too).
  bool isOwnFile(const std::string& file, const std::string& folderName) const override;
  // State -1 and the one report of a failure.
  void fail(kit::Error error);
  bool parsed() const;

  mutable std::mutex listMutex_;  // the playlist's parts
  std::optional<Playlist> playlist_;
  std::deque<SegmentPtr> waiting_;
  std::atomic<int64_t> totalTsCount_{0};
  std::atomic<int64_t> currentDownloadTsIndex_{0};
  std::atomic<bool> curlError_{false};
  uint8_t ts_downlad_flag = 0;  // bit 0: the segment loop may go on (queue thread only)
  int fd_ = -1;                 // the segment file in progress
};
