#pragma once

// One download of one video into its own folder: the base of the two task kinds, the plain
// file task (BDWDownloadNomarlOperation) and the HLS playlist task
// (VAZOdurovurezM3u8Operation). A kind supplies the body (`main`) and the local play address;
// the base supplies the names and the key, the task folder, the state machine with its
// observation keys, the process-wide recursive lock, the callbacks, the network rule, pause,
// resume by copy, the archive form and the description.
//
// Threads: the download queue runs `main` on its own thread; pages, the cache screen, the
// network rule and the downloader act on tasks from the main thread. The shared lock
// BDWDownloadLock() serialises state changes, pause, resume, the network rule and the kinds'
// transfer bookkeeping; the task's own fields are guarded by its own mutex. Callbacks always
// run on the main queue, posted.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "downloads/BDWDownloadTransfer.h"
#include "kit/core/Error.h"
#include "kit/core/KeyedArchive.h"
#include "kit/core/Object.h"

class RQDownloadModel;

namespace kit {
struct Notification;
}

// Errors of the download tasks and the downloader.
inline constexpr const char* kBDWDownloadErrorDomain = "zav.vazodurovurez.errordomain";
enum BDWDownloadErrorCode : int64_t {
  kBDWDownloadErrorLocalFile = -1,      // no local play address, or a file that cannot be made
  kBDWDownloadErrorCancelled = 1,       // "已取消"
  kBDWDownloadErrorNoSpace = 2,         // "空间不足"
  kBDWDownloadErrorNotFound = 3,        // "网络文件不存在"
  kBDWDownloadErrorNotM3u8 = 4,         // a playlist URL without "m3u8"
  kBDWDownloadErrorMasterPlaylist = 5,  // a playlist of playlists
  kBDWDownloadErrorNoSegments = 6,      // a playlist without media segments
  kBDWDownloadErrorBadPlaylist = 7,     // a playlist that cannot be read
  kBDWDownloadErrorUnknownKey = 8,      // the downloader has no such task
  kBDWDownloadErrorBadSegmentUrl = 9,   // a playlist segment whose address cannot be fetched
};
inline constexpr const char* kBDWDownloadCancelledMessage = "已取消";
inline constexpr const char* kBDWDownloadNoSpaceMessage = "空间不足";
inline constexpr const char* kBDWDownloadNotFoundMessage = "网络文件不存在";
inline constexpr const char* kBDWDownloadPathMessage = "文件路径不可访问";
inline constexpr const char* kBDWDownloadMasterPlaylistMessage = "不支持多码率的主播放列表";
inline constexpr const char* kBDWDownloadNoSegmentsMessage = "播放列表中没有视频分片";
inline constexpr const char* kBDWDownloadBadPlaylistMessage = "播放列表格式错误";
inline constexpr const char* kBDWDownloadBadSegmentUrlMessage = "播放列表中的分片地址无效";

// Posted on the main queue (object: the task) after a task's completion reported that the disk
// took no more (kBDWDownloadErrorNoSpace); the downloader tells the user.
inline constexpr const char* kBDWDownloadNoSpaceNotification = "BDWDownloadNoSpaceNotification";
// Whether a file error (kit::kFileErrorDomain) says that the disk has no room left for what is
// written: the disk full (ENOSPC), the user's quota (EDQUOT), or the largest file the process
// may write (EFBIG).
bool isNoSpaceError(const kit::Error& error);

// Task states. 0 is a fresh object's value before its first change and is never accepted.
inline constexpr int64_t kBDWDownloadStatePaused = -1;    // paused or stopped by a failure
inline constexpr int64_t kBDWDownloadStateReady = 1;      // waiting in the queue
inline constexpr int64_t kBDWDownloadStateExecuting = 2;  // the body is transferring
inline constexpr int64_t kBDWDownloadStateFinished = 3;   // complete, or retired by a resume

// The file type of a URL whose last path segment has no extension.
inline constexpr const char* kDefaultFileType = ".mp4";

// The one process-wide recursive lock of all tasks ("bdw.donwload.lock").
std::recursive_mutex& BDWDownloadLock();
inline constexpr const char* kBDWDownloadLockName = "bdw.donwload.lock";

// The length of an open file: its end's position; 0 when there is no file (fd < 0).
int64_t fileLengthOfStream(int fd);
// Opens a task's partial file (made when missing) to append what arrives and read its length,
// as kit::FileManager::openForWriting opens the app's files; -1 (and the error) when it cannot.
int openPartialFile(const std::string& path, kit::Error* error = nullptr);

class BDWDownloadOperation : public kit::Object,
                             public kit::Codable,
                             public std::enable_shared_from_this<BDWDownloadOperation> {
 public:
  using Ptr = std::shared_ptr<BDWDownloadOperation>;
  // (task, optional URL, optional error): success gives a URL and no error, failure the reverse.
  using CompletionBlock = std::function<void(const Ptr& task, const std::optional<std::string>& url,
                                             const std::optional<kit::Error>& error)>;
  using ProgressBlock = std::function<void(const Ptr& task, double fraction)>;
  using NetworkSpeedBlock = std::function<void(double bytesPerSecond)>;
  // A state change announced for observation: the key ("isPaused", "isReady", "isExecuting",
  // "isFinished", else "state") and whether it is the announcement before the change. Called
  // inside the shared lock on the thread that changed the state: observers only record or hand
  // the news on.
  using StateObserver =
      std::function<void(BDWDownloadOperation& task, const std::string& key, bool prior)>;

  ~BDWDownloadOperation() override;
  BDWDownloadOperation(const BDWDownloadOperation&) = delete;
  BDWDownloadOperation& operator=(const BDWDownloadOperation&) = delete;

  // The concrete kind's class name, as archived and described.
  virtual const char* className() const = 0;

  // The platform operation: the queue calls start(), which runs `main` unless the task is
  // cancelled already.
  void start();
  virtual void main() = 0;
  void cancel() { cancelled_.store(true); }
  bool isCancelled() const { return cancelled_.load(); }
  // The platform operation's name: the file name given at creation (none when decoded).
  std::optional<std::string> name() const;

  void setProgressBlock(ProgressBlock block);
  void setCompletionBlock(CompletionBlock block);
  void setNetworkSpeedBlock(NetworkSpeedBlock block);
  CompletionBlock completionCallBackBlock() const;
  ProgressBlock progressCallBackBlock() const;
  NetworkSpeedBlock networkSpeedCallBackBlock() const;

  // Guarded change: refused (nothing changes, nothing is announced) when the task is finished
  // or `state` is not -1, 1, 2 or 3.
  void setState(int64_t state);
  int64_t state() const { return state_.load(); }
  // The key announced for a state value.
  static std::string observationKeyForState(int64_t state);
  uint64_t addStateObserver(StateObserver observer);
  void removeStateObserver(uint64_t id);

  // False while executing; otherwise replaces `urlStr`.
  bool changeUrlString(const std::optional<std::string>& url);

  // The network rule: the status now, and every "kReachabilityChangedNotification" for the
  // task's life (the observation ends with the task).
  void addNotifactionForNetworkStatus();
  // 0 no network, 1 cellular, 2 Wi-Fi. No network, or cellular under the Wi-Fi-only rule,
  // pauses an unfinished task and hands its completion block, taken out of the task, "已取消".
  void setNetworkstatus(int64_t status);
  void networkStatusChangedNoti(const kit::Notification& note);
  int64_t networkstatus() const { return networkstatus_.load(); }

  // The base has none (nullopt, the error untouched); each kind gives its own.
  virtual std::optional<std::string> locaPlayUrlStrWithError(
      std::optional<kit::Error>* error) const;

  // The download root, and the task folder in it (the root and "/" for a task without a name).
  std::string filePath() const;
  std::string localFullPath() const;

  bool isReady() const { return state() == kBDWDownloadStateReady; }
  bool isExecuting() const { return state() == kBDWDownloadStateExecuting; }
  bool isCompletion() const { return state() == kBDWDownloadStateFinished; }
  bool isConcurrent() const { return true; }
  bool isPaused() const { return state() == kBDWDownloadStatePaused; }

  // Retires this task (cancelling a running body) and returns its fresh copy in state 1.
  Ptr resume();
  // Pauses: state -1 and cancelled (a finished task only gets its cancel flag).
  void paused();
  // Removes the task folder with all it holds: only ever a strict child of the download root.
  bool deleteFile();
  // Moves the folder named like the task from `oldRoot` into `newRoot` (true when there is
  // nothing to move). With `legacyFolder`, the folder an earlier rule named for the task, that
  // one is taken when `oldRoot` has none under the task's own folder name (see takeFolder).
  bool changeFileRootPathFromPath(const std::string& oldRoot, const std::string& newRoot,
                                  const std::optional<std::string>& legacyFolder = std::nullopt);
  // Moves the folder at `from`, which was made for this task under the name `fromFolderName`
  // (by an earlier rule, or for a recovered task), into place as the task's folder, and gives
  // its files the names they have there: a whole-file task's files are named after the folder,
  // and an HLS task's playlists address their segments through it. A finished task whose files
  // are then not whole goes back to paused. False, and nothing moved, when `from` is no folder
  // (a link to one neither) or the task's folder is there already.
  bool takeFolder(const std::string& from, const std::string& fromFolderName);
  // As takeFolder, for a folder that holds more than the task's files (the downloader's state
  // folder, where an earlier rule put the files of a task named like it): only the task's own
  // files move, into the task's folder made for them. False when there are none, or the
  // task's folder is there already.
  bool takeOwnFilesOutOf(const std::string& folder, const std::string& fromFolderName);

  static const std::vector<std::string>& keyPaths();
  std::string descriptionForKeyPaths() const;
  std::string description() const { return descriptionForKeyPaths(); }

  // The archive form (keys and kinds below); decoding gives a paused or finished task of the
  // archived kind that observes nothing and has no blocks, or null for an unknown kind or a
  // task without a name.
  void encode(kit::Coder& coder) const override;
  static Ptr initWithCoder(const kit::Coder& coder);

  // A finished task rebuilt from what the folder `folderName` under the download root holds,
  // for a folder that no task of the table names: an HLS task when the folder holds the local
  // playlist (or the one kept aside, with every segment it names), else a file task when it
  // holds a non-empty "<folder>.<ext>" (or an earlier version's "<folder>mp4") among the first
  // names it lists (a whole-file task's folder holds two at most; a folder of many more names
  // is never listed whole on the main thread). Its name is
  // the one the folder stands for (BDWDownloadFileTools::displayNameForFolder); a folder named
  // otherwise than that name's folder (by an earlier rule, or of a long name) is moved into the
  // name's folder (takeFolder). Its size is what the folder holds; the download address, the
  // poster and the video's identifiers and projection type are not on disk and stay empty.
  // Null when the folder holds no finished download (a partial one included), or cannot be
  // moved into place.
  static Ptr recoverFinishedTask(const std::string& folderName);
  // A task of the table that is not finished though its files are all in its folder (the
  // process ended after the download finished, before the table was saved with it): it becomes
  // finished, its size what the folder holds when it had none. An HLS task's files are all
  // there when its local playlist (or the one kept aside) names segments and every one of them
  // is in the folder; a whole-file task's when its finished file is there, not empty, of the
  // length of the version it was taken from when that is known. Whether it became finished.
  bool finishFromFilesOnDisk();

  // What the task's folder holds of it, looked at off the main thread (the launch's look,
  // BDWDownloadAccount::lookAtTasksOnDisk): whether every file it plays from is there and
  // whole, and the bytes of its files so far (the partial ones too).
  struct FilesOnDisk {
    bool whole = false;
    int64_t bytes = 0;
  };
  FilesOnDisk filesOnDisk() const;
  // On the main thread, with what filesOnDisk found: a finished task whose files are not all
  // there (a folder that still holds some of them) goes back to paused, to download again; a
  // paused one shows what is on disk as its progress, of its size when that is known. Whether
  // anything changed.
  bool settleWithFilesOnDisk(const FilesOnDisk& found);

  // A fresh task of the same kind, in state 1 (copy, copyWithZone: and mutableCopyWithZone:
  // alike).
  Ptr copy() const;
  Ptr mutableCopy() const { return copy(); }

  // Properties.
  bool onlyUseWifi() const { return onlyUseWifi_.load(); }
  void setOnlyUseWifi(bool value) { onlyUseWifi_.store(value); }
  bool canAutoResume() const { return canAutoResume_.load(); }
  void setCanAutoResume(bool value) { canAutoResume_.store(value); }
  std::shared_ptr<RQDownloadModel> customParaData() const;
  void setCustomParaData(std::shared_ptr<RQDownloadModel> record);
  double completionPercent() const { return completionPercent_.load(); }
  void setCompletionPercent(double value) { completionPercent_.store(value); }
  double fileSize() const { return fileSize_.load(); }
  void setFileSize(double value) { fileSize_.store(value); }
  std::optional<std::string> fileType() const;
  std::optional<std::string> urlStr() const;
  std::optional<std::string> fileName() const;
  std::optional<std::string> tempFileName() const;
  std::optional<std::string> saveFileName() const;
  std::optional<std::string> placeHolderImageUrl() const;
  std::optional<std::string> key() const;
  // The task folder's name under the root (BDWDownloadFileTools::taskFolderName), or null for
  // a task without a name.
  std::optional<std::string> folderName() const;
  // Why the task could not make its folder when it was made (it is then paused and
  // cancelled, and its completion reports this); null when it could.
  std::optional<kit::Error> folderError() const;
  // Whether the task ended because the disk took no more (its completion says "空间不足").
  bool endedForNoSpace() const { return endedForNoSpace_.load(); }

  // The version of the remote file that a file of the task folder was taken from: `file` is
  // that file's final name (the save file name, or a segment's "id<N>.ts"), its partial form
  // `file` + ".tmp". Kept in the archive, so that a later run resumes a partial file only
  // from the same version and knows the length the finished file must have. A change is
  // announced to the state observers under kValidatorObservationKey (not prior).
  void setValidator(const std::string& file, const BDWDownloadTransfer::Validator& version);
  // The version kept for `file`; empty when none is kept for it.
  BDWDownloadTransfer::Validator validatorFor(const std::string& file) const;
  static constexpr const char* kValidatorObservationKey = "validator";

  // Archive keys.
  static constexpr const char* kCustomParaDataKey = "customParaData";
  static constexpr const char* kFileTypeKey = "fileType";
  static constexpr const char* kUrlStrKey = "urlStr";
  static constexpr const char* kFileNameKey = "fileName";
  static constexpr const char* kPlaceHolderImageUrlKey = "placeHolderImageUrl";
  static constexpr const char* kStateKey = "state";
  static constexpr const char* kFileSizeKey = "fileSize";
  static constexpr const char* kKeyKey = "key";
  static constexpr const char* kCompletionPercentKey = "completionPercent";
  static constexpr const char* kTempFileNameKey = "tempFileName";
  static constexpr const char* kSaveFileNameKey = "saveFilename";
  static constexpr const char* kCanAutoResumeKey = "canAutoResume";
  // The kept version (absent from archives of earlier versions: nothing kept).
  static constexpr const char* kValidatorFileKey = "validatorFile";
  static constexpr const char* kValidatorETagKey = "validatorETag";
  static constexpr const char* kValidatorLastModifiedKey = "validatorLastModified";
  static constexpr const char* kValidatorLengthKey = "validatorLength";
  // Read, never written: a finished flag and the record's values of older archives.
  static constexpr const char* kLegacyCompletionKey = "completion";
  static constexpr const char* kLegacyCateIdKey = "cate_id";
  static constexpr const char* kLegacyVideoIdKey = "video_id";
  static constexpr const char* kLegacyVideoTypeKey = "video_type";

 protected:
  BDWDownloadOperation();

  // The designated initialiser's steps after construction: a task in state 1 with its
  // folder made and the network observed. A kind's factory calls it on a new object.
  void initWithUrlStr(const std::optional<std::string>& url,
                      const std::optional<std::string>& fileName, double fileSize,
                      const std::optional<std::string>& placeHolder, ProgressBlock progress,
                      CompletionBlock completion);
  // A new, initialised task of this kind.
  virtual Ptr newTaskOfSameKind(const std::optional<std::string>& url,
                                const std::optional<std::string>& fileName, double fileSize,
                                const std::optional<std::string>& placeHolder,
                                ProgressBlock progress, CompletionBlock completion) const = 0;

  // Posting to the main queue. The completion and progress blocks are read when the posted
  // work runs; a block cleared meanwhile is not called. Progress and speed reports that find
  // an earlier one still waiting only update its value.
  void postCompletion(std::optional<std::string> url, std::optional<kit::Error> error);
  void postProgress();
  void postSpeed(double bytesPerSecond);
  static kit::Error downloadError(int64_t code, std::string message = {});
  // The error of a file of the task folder that could not be made or written: "空间不足" when
  // `cause` says the disk has no room (isNoSpaceError), else "文件路径不可访问".
  static kit::Error localFileError(const kit::Error& cause);
  // The classified end of a failed transfer: cancelled "已取消"; a reply that was refused
  // "网络文件不存在"; a short write "空间不足" (libcurl's write error) or "error Code CURLcode =
  // %d"; anything else "已取消".
  kit::Error transferError(int curlCode, bool refusedStatus, bool shortWrite) const;

  // The receive rule for each chunk, called with the shared lock held: a Wi-Fi-only task off
  // Wi-Fi moves to -1 and refuses; a cancelled task, or one no longer executing, refuses.
  bool mayReceiveData();
  // Whether a probe or transfer should end now: cancelled, or no longer executing.
  bool shouldStopTransfer() const;

  // Earlier versions named the files of a URL without an extension without the dot
  // ("<name>mp4", "<name>mp4.tmp"): a decoded task takes such files over under its names.
  void takeUndottedFileNames();
  // A whole-file task's files in a folder taken over from `oldFolderName`: the finished and
  // the partial file named after that folder (or undotted, as above) take the names they have
  // after the task's folder; the version kept moves with the finished file's name.
  void takeFileNamesOfFolder(const std::string& oldFolderName);
  // Whether `file` is a whole-file task's finished or partial file in a folder named
  // `folderName` (its undotted names of earlier versions too).
  bool isWholeFileOf(const std::string& file, const std::string& folderName) const;
  // A decoded finished task whose finished file is no longer whole goes back to paused.
  virtual bool finishedFileIsWhole() const { return true; }
  // Whether every file the task plays from is whole in its folder (finishFromFilesOnDisk).
  virtual bool filesAreWholeOnDisk() const { return false; }
  // The bytes of the task's files in its folder, the partial ones too (filesOnDisk).
  virtual int64_t bytesOfFilesOnDisk() const { return 0; }
  // Called on a decoded finished task: whether what it plays from is on disk, after putting
  // back what it can; false sends the task back to paused, to download it again.
  virtual bool repairFinishedFiles() { return finishedFileIsWhole(); }
  // Gives the files of a folder just taken over from `oldFolderName` (takeFolder) the names
  // and contents they have in the task's folder. The base has no files of its own.
  virtual void renameFilesFrom(const std::string& oldFolderName) { (void)oldFolderName; }
  // After a folder's files were taken over from `fromFolderName`: their names and contents
  // made the task's (renameFilesFrom), and a finished task whose files are then not whole
  // sent back to paused.
  void settleFilesTakenFrom(const std::string& fromFolderName);
  // Whether `file` is one of the task's own files in a folder named `folderName`.
  virtual bool isOwnFile(const std::string& file, const std::string& folderName) const {
    (void)file;
    (void)folderName;
    return false;
  }

  // The network activity indicator, on the main queue.
  static void showNetworkActivity(bool visible);

 private:
  void announce(const std::string& key, bool prior);

  mutable std::mutex mutex_;  // the task's own fields and its archive form
  std::atomic<bool> cancelled_{false};
  std::atomic<int64_t> state_{0};
  std::atomic<bool> onlyUseWifi_{false};
  std::atomic<bool> canAutoResume_{false};
  std::atomic<int64_t> networkstatus_{0};
  std::atomic<double> completionPercent_{0};
  std::atomic<double> fileSize_{0};
  std::atomic<bool> progressPending_{false};
  std::atomic<bool> endedForNoSpace_{false};
  std::atomic<bool> speedPending_{false};
  std::atomic<double> lastSpeed_{0};

  std::shared_ptr<RQDownloadModel> customParaData_;
  std::optional<std::string> name_;
  std::optional<std::string> fileType_;
  std::optional<std::string> urlStr_;
  std::optional<std::string> fileName_;
  std::optional<std::string> tempFileName_;
  std::optional<std::string> saveFileName_;
  std::optional<std::string> placeHolderImageUrl_;
  std::optional<std::string> key_;
  std::optional<std::string> validatorFile_;
  BDWDownloadTransfer::Validator validator_;
  std::optional<kit::Error> folderError_;
  CompletionBlock completion_;
  ProgressBlock progress_;
  NetworkSpeedBlock speed_;
  std::map<uint64_t, StateObserver> observers_;
  uint64_t nextObserver_ = 1;
  uint64_t networkObservation_ = 0;
};
