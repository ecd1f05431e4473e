#pragma once

// The one download manager of the process. It owns the queue that runs the tasks one at a
// time on its own thread, the table of every known task by key with the display list in
// start order, the Wi-Fi-only rule, and the state archive it writes after every change
// (BDWDownloadAccount: the user's starts, pauses, resumes and deletions, and every change of a
// queued task's state, its finish included) and restores when it is first made.
//
// Every operation runs on the main thread; tasks run on the queue's thread and report through
// their own blocks on the main queue. The completion blocks of the operations below run
// synchronously, before the operation returns. When the process ends (kit::endWorkersForExit)
// the running task is cancelled, its transfer ends at its next abort check, the queue's thread
// is joined and the table saved again, before the libraries' exit handlers run.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "downloads/BDWDownloadOperation.h"
#include "kit/core/KeyedArchive.h"
#include "kit/core/Object.h"

class RQDownloadModel;

namespace kit::net {
class Reachability;
}

// Posted (object: the downloader) after it resumed what may resume by itself, and after it
// cancelled every task. The cache screen reloads on it.
inline constexpr const char* kBDWDownloadRefreshDataNotifaction =
    "BDWDownloadRefreshDataNotifaction";

class VAZOdurovurez : public kit::Object, public kit::Codable {
 public:
  using Task = BDWDownloadOperation::Ptr;
  // (task or nullptr, error or nullopt)
  using OperationBlock =
      std::function<void(const Task& task, const std::optional<kit::Error>& error)>;

  static constexpr const char* kClassName = "VAZOdurovurez";
  static constexpr const char* kDownloadingInfoKey = "downloadingInfo";
  // The task folders whose removal is under way (an array of names; absent when none).
  static constexpr const char* kRemovingFoldersKey = "removingFolders";
  static constexpr const char* kQueueName = ".zav.bdwdownload.queue";

  // The one downloader, made (and restored from the archive) on first use.
  static VAZOdurovurez& shareDownloader();
  // Tests: tears the shared downloader down (cancelling and saving as at termination, and
  // waiting for the running body to return and for the work given to the disk queue); the next
  // shareDownloader() makes a new one, as after a restart.
  static void resetShareDownloader();
  // Whether `downloader` is the shared one now (work that comes back later asks first).
  static bool isShared(const VAZOdurovurez* downloader);

  ~VAZOdurovurez() override;
  VAZOdurovurez(const VAZOdurovurez&) = delete;
  VAZOdurovurez& operator=(const VAZOdurovurez&) = delete;

  bool onlyUseWifi() const { return onlyUseWifi_; }
  // A changed value goes to every task of the display list, then safe resume.
  void setOnlyUseWifi(bool onlyUseWifi);
  bool allowBackgroundDownload() const { return allowBackgroundDownload_; }
  void setAllowBackgroundDownload(bool allow) { allowBackgroundDownload_ = allow; }

  void createNetworkReachablity();
  // On Wi-Fi, or on cellular without the Wi-Fi-only rule: resumes every paused task that may
  // resume by itself, then posts the refresh notification. Otherwise nothing.
  void safeResumeAllDownloadOperation();

  // The task of that file name: a new one (an HLS task when the URL holds "m3u8" in any letter
  // case, or when there is no URL), listed, saved and queued; or the known one, resumed when it
  // was paused. Null, and the user told "空间不足", when the disk has no room for a new task's
  // folder or for the table with it (a task the table cannot keep would be lost at the next
  // start, its folder left behind): it is dropped whole.
  //
  // A task that ends because the disk took no more keeps what it wrote and stays paused; the
  // tasks waiting after it are paused before the queue starts them (they would find no room
  // either), none of them resumes by itself, and the user is told "空间不足" once (again only
  // after a start or a resume of theirs).
  Task startDownloadWithUrlStr(const std::optional<std::string>& url, const std::string& fileName,
                               double fileSize, std::shared_ptr<RQDownloadModel> customPara,
                               const std::optional<std::string>& placeHolderImageUrl,
                               BDWDownloadOperation::ProgressBlock progress,
                               BDWDownloadOperation::CompletionBlock completion);

  // The background keep-alive of the phone (a looping silent sound) has no counterpart on
  // Linux, where a process is not suspended in the background: these keep the bookkeeping
  // only.
  void supportBackgroundDownload();
  void stopBackgroundDownload();
  bool isKeepingAlive() const { return keepingAlive_; }

  void foregroundRecoverDownloadState();
  void recoverDownloadState();
  void saveDownloadStateWithCancelAllDownload(bool cancelAll);
  void backgroundSaveDownloadState();
  void terminateSaveDownloadState();
  // Cancels the queue and pauses every unfinished task, then posts the refresh notification.
  void cancelAllDownloadingOperation();

  bool haveAddToDownloadWithFileName(const std::string& fileName) const;
  Task operationWithName(const std::string& fileName) const;

  // No key: nothing. A key without a task: the block gets (nullptr, error 8).
  void pauseDownloadWithKey(const std::optional<std::string>& key, OperationBlock completion);
  // Replaces the task of the key by its resumed copy, in the table and at the same place in
  // the list, and queues it; (nullptr, error 8) when there is none.
  void resumeDownloadWithKey(const std::optional<std::string>& key, OperationBlock completion);
  // Cancels the task and forgets it, saving the table with its folder's removal before any file
  // goes (see BDWDownloadAccount); the folder is then set aside at once and its files removed
  // off the main thread. (nullptr, error 8) for an unknown key.
  void deleteDownloadWithKey(const std::optional<std::string>& key, OperationBlock completion);
  // The same for every task of the keys (unknown keys are passed over), with one save of the
  // table for them all, before any of their files goes.
  void deleteDownloadsWithKeys(const std::vector<std::string>& keys);

  const std::vector<Task>& downloadingArray() const { return downloadingArray_; }
  const std::map<std::string, Task>& downloadingInfo() const { return downloadingInfo_; }
  // The table and list, replaced whole (the archive's restore).
  void setDownloadingInfo(std::map<std::string, Task> table);
  // The folders whose removal is saved and not yet set aside (removed in place); archived.
  const std::set<std::string>& removingFolders() const { return removing_; }
  // The archive's restore: folders whose removal goes on where they are.
  void removeFoldersInPlace(const std::set<std::string>& folderNames);

  // The queue: operations queued or running (a task paused before it started still counts
  // until it is retired or the queue passes it).
  size_t operationCount() const;
  bool queueContains(const BDWDownloadOperation* task) const;
  // Tests: blocks until no body runs and none is waiting to start.
  bool waitUntilQueueIdle(double timeoutSeconds);

  // The archive form: "downloadingInfo", the table.
  void encode(kit::Coder& coder) const override;

 private:
  VAZOdurovurez();
  void setUp();
  void addToQueue(const Task& task);
  // A task ended for want of room (kBDWDownloadNoSpaceNotification), on the main thread.
  void noSpaceReported();
  // "空间不足" on the window, once until the user starts or resumes a task.
  void tellNoSpace();
  // A new task the disk has no room for: its folder removed, the user told.
  void dropForNoSpace(const Task& task);
  // Cancels and forgets the tasks, saves the table once with their folders' removals, then
  // sets the folders aside (deleteDownloadWithKey).
  void deleteTasks(const std::vector<Task>& tasks);
  void workerLoop();
  void stopQueue();

  bool onlyUseWifi_ = true;
  bool allowBackgroundDownload_ = false;
  bool keepingAlive_ = false;
  bool noSpaceTold_ = false;
  // A save of the table is posted to the main queue for a queued task's change (addToQueue);
  // shared with the tasks' observers, which may outlive the downloader.
  std::shared_ptr<std::atomic<bool>> savePending_ = std::make_shared<std::atomic<bool>>(false);
  std::vector<Task> downloadingArray_;
  std::map<std::string, Task> downloadingInfo_;
  std::set<std::string> removing_;
  std::shared_ptr<kit::net::Reachability> networkReach_;
  std::vector<uint64_t> observations_;

  // The queue: a worker thread that starts, in order, the queued tasks that are ready.
  mutable std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<Task> queue_;
  Task running_;
  bool stopping_ = false;
  bool workerEnded_ = false;  // the worker's loop has returned
  bool savedAtEnd_ = false;   // the end of the workers saved the table after the join
  std::thread worker_;
  // The end of the process's workers stops the queue, joins its thread (a transfer may be
  // inside the TLS library, whose exit handler must not run under it) and saves the table.
  uint64_t atWorkersEnd_ = 0;
  void cancelQueue();
  bool joinWorker(std::chrono::steady_clock::time_point deadline);
};
