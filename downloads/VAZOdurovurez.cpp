#include "downloads/VAZOdurovurez.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "api/transport/BDWNetworkReachability.h"
#include "app/feedback/LoadingClass.h"
#include "downloads/BDWDownloadAccount.h"
#include "downloads/BDWDownloadFileTools.h"
#include "downloads/BDWDownloadNomarlOperation.h"
#include "downloads/VAZOdurovurezM3u8Operation.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/MainThread.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/ResetHooks.h"
#include "kit/core/Text.h"
#include "kit/net/Reachability.h"
#include "kit/ui/Application.h"
#include "records/RQDownloadModel.h"

namespace {

std::mutex gSharedMutex;
VAZOdurovurez* gShared = nullptr;  // made once and kept for the process (tests reset it)

kit::Error unknownKeyError() {
  return kit::Error{kBDWDownloadErrorDomain, kBDWDownloadErrorUnknownKey, "", {}};
}

}  // namespace

VAZOdurovurez& VAZOdurovurez::shareDownloader() {
  static const bool hooked = kit::registerResetHook("VAZOdurovurez", kit::ResetStage::Work,
                                                    [] { resetShareDownloader(); });
  (void)hooked;
  std::unique_lock lock(gSharedMutex);
  if (gShared) return *gShared;
  gShared = new VAZOdurovurez();
  lock.unlock();
  // Reachable from here on, before the restore runs.
  gShared->setUp();
  return *gShared;
}

void VAZOdurovurez::resetShareDownloader() {
  VAZOdurovurez* shared;
  {
    std::lock_guard lock(gSharedMutex);
    shared = gShared;
    gShared = nullptr;
  }
  delete shared;
  // What it gave the disk queue ends too, before a test moves to another home.
  BDWDownloadAccount::waitForDiskWork();
}

bool VAZOdurovurez::isShared(const VAZOdurovurez* downloader) {
  std::lock_guard lock(gSharedMutex);
  return gShared == downloader;
}

VAZOdurovurez::VAZOdurovurez() = default;

void VAZOdurovurez::setUp() {
  worker_ = std::thread([this] { workerLoop(); });
  atWorkersEnd_ = kit::addAtWorkersEnd({
      .stop = [this] { cancelQueue(); },
      // Once, after the thread is joined, with what the cancelled task left (its last bytes,
      // the version of its partial file). The table belongs to the main thread; the end runs
      // there in the app (main's call).
      .keep =
          [this] {
            if (!kit::isMainThread()) return;
            {
              std::lock_guard lock(queueMutex_);
              if (!workerEnded_ || savedAtEnd_) return;
              savedAtEnd_ = true;
            }
            BDWDownloadAccount::saveDownloadState(*this);
          },
      .join = [this](std::chrono::steady_clock::time_point deadline) {
        return joinWorker(deadline);
      },
  });
  onlyUseWifi_ = true;
  allowBackgroundDownload_ = false;
  auto& center = kit::NotificationCenter::defaultCenter();
  observations_.push_back(
      center.addObserver(this, kit::kApplicationDidEnterBackgroundNotification, nullptr,
                         [this](const kit::Notification&) { backgroundSaveDownloadState(); }));
  observations_.push_back(
      center.addObserver(this, kit::kApplicationWillEnterForegroundNotification, nullptr,
                         [this](const kit::Notification&) { foregroundRecoverDownloadState(); }));
  observations_.push_back(
      center.addObserver(this, kit::kApplicationWillTerminateNotification, nullptr,
                         [this](const kit::Notification&) { terminateSaveDownloadState(); }));
  observations_.push_back(
      center.addObserver(this, kBDWDownloadNoSpaceNotification, nullptr,
                         [this](const kit::Notification&) { noSpaceReported(); }));
  recoverDownloadState();
  createNetworkReachablity();
}

VAZOdurovurez::~VAZOdurovurez() {
  kit::removeAtWorkersEnd(atWorkersEnd_);
  saveDownloadStateWithCancelAllDownload(true);
  for (uint64_t id : observations_) kit::NotificationCenter::defaultCenter().removeObserver(id);
  stopQueue();
}

// The queue

void VAZOdurovurez::addToQueue(const Task& task) {
  // A queued task is saved at once whenever its state changes (it starts, finishes, stops or
  // fails) and when it learns which version of the remote file its partial file holds: a
  // process that dies later (a kill, a crash, a power cut) finds a finished download finished,
  // and resumes a partial file rather than downloading it again. The changes that come together
  // (a state announces its old and new key) make one save, on the main thread.
  task->addStateObserver([self = this, pending = savePending_](BDWDownloadOperation&,
                                                               const std::string&, bool prior) {
    if (prior || pending->exchange(true)) return;
    kit::dispatchMain([self, pending] {
      pending->store(false);
      {
        std::lock_guard lock(gSharedMutex);
        if (gShared != self) return;  // torn down meanwhile
      }
      self->saveDownloadStateWithCancelAllDownload(false);
    });
  });
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(task);
  }
  queueChanged_.notify_all();
}

void VAZOdurovurez::workerLoop() {
  std::unique_lock lock(queueMutex_);
  for (;;) {
    Task next;
    queueChanged_.wait(lock, [&] {
      if (stopping_) return true;
      // Retired tasks leave; a task paused before it started waits until it is retired.
      std::erase_if(queue_, [](const Task& t) { return t->isCompletion(); });
      auto ready =
          std::find_if(queue_.begin(), queue_.end(), [](const Task& t) { return t->isReady(); });
      if (ready == queue_.end()) return false;
      next = *ready;
      queue_.erase(ready);
      return true;
    });
    if (stopping_) {
      workerEnded_ = true;
      queueChanged_.notify_all();
      return;
    }
    running_ = next;
    lock.unlock();
    next->start();  // the queue counts the task as running until its body returns
    lock.lock();
    // A disk that took no more takes nothing for those waiting either: they wait paused.
    if (next->endedForNoSpace())
      for (auto& waiting : queue_)
        if (waiting->isReady()) waiting->paused();
    running_.reset();
    next.reset();
    queueChanged_.notify_all();
  }
}

void VAZOdurovurez::cancelQueue() {
  {
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
    for (auto& task : queue_) task->cancel();
    if (running_) running_->cancel();
  }
  queueChanged_.notify_all();
}

void VAZOdurovurez::stopQueue() {
  cancelQueue();
  if (worker_.joinable()) worker_.join();
}

bool VAZOdurovurez::joinWorker(std::chrono::steady_clock::time_point deadline) {
  if (worker_.get_id() == std::this_thread::get_id()) return true;  // the end runs on it
  {
    std::unique_lock lock(queueMutex_);
    if (!queueChanged_.wait_until(lock, deadline, [&] { return workerEnded_; })) return false;
  }
  if (worker_.joinable()) worker_.join();  // its loop has returned: the thread is ending
  return true;
}

size_t VAZOdurovurez::operationCount() const {
  std::lock_guard lock(queueMutex_);
  return queue_.size() + (running_ ? 1 : 0);
}

bool VAZOdurovurez::queueContains(const BDWDownloadOperation* task) const {
  std::lock_guard lock(queueMutex_);
  if (running_.get() == task) return true;
  return std::any_of(queue_.begin(), queue_.end(), [&](const Task& t) { return t.get() == task; });
}

bool VAZOdurovurez::waitUntilQueueIdle(double timeoutSeconds) {
  std::unique_lock lock(queueMutex_);
  return queueChanged_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] {
    return !running_ &&
           std::none_of(queue_.begin(), queue_.end(), [](const Task& t) { return t->isReady(); });
  });
}

// Settings and the network

void VAZOdurovurez::setOnlyUseWifi(bool onlyUseWifi) {
  if (onlyUseWifi == onlyUseWifi_) return;
  onlyUseWifi_ = onlyUseWifi;
  for (auto& task : downloadingArray_) task->setOnlyUseWifi(onlyUseWifi);
  safeResumeAllDownloadOperation();
}

void VAZOdurovurez::createNetworkReachablity() {
  if (networkReach_) return;
  networkReach_ = BDWNetworkReachability::shareReachability();
  if (networkReach_) networkReach_->startNotifier();
}

void VAZOdurovurez::safeResumeAllDownloadOperation() {
  auto status =
      networkReach_ ? networkReach_->currentReachabilityStatus() : kit::net::currentNetworkStatus();
  bool allowed = status == kit::net::NetworkStatus::ReachableViaWiFi ||
                 (status == kit::net::NetworkStatus::ReachableViaWWAN && !onlyUseWifi_);
  if (!allowed) return;
  std::vector<std::string> keys;
  for (auto& [key, task] : downloadingInfo_)
    if (task->canAutoResume() && task->isPaused()) keys.push_back(key);
  for (auto& key : keys) resumeDownloadWithKey(key, nullptr);
  kit::NotificationCenter::defaultCenter().post(kBDWDownloadRefreshDataNotifaction, this);
}

// Starting, pausing, resuming, deleting

VAZOdurovurez::Task VAZOdurovurez::startDownloadWithUrlStr(
    const std::optional<std::string>& url, const std::string& fileName, double fileSize,
    std::shared_ptr<RQDownloadModel> customPara,
    const std::optional<std::string>& placeHolderImageUrl,
    BDWDownloadOperation::ProgressBlock progress,
    BDWDownloadOperation::CompletionBlock completion) {
  bool hls = !url || kit::toLower(*url).find("m3u8") != std::string::npos;
  Task task;
  if (hls)
    task = VAZOdurovurezM3u8Operation::initWithUrlStr(url, fileName, fileSize, placeHolderImageUrl,
                                                      std::move(progress), std::move(completion));
  else
    task = BDWDownloadNomarlOperation::initWithUrlStr(url, fileName, fileSize, placeHolderImageUrl,
                                                      std::move(progress), std::move(completion));
  task->setCustomParaData(std::move(customPara));
  std::string key = task->key().value_or("");

  noSpaceTold_ = false;  // the user asks again: a full disk is told again
  auto known = downloadingInfo_.find(key);
  if (known != downloadingInfo_.end()) {
    Task found = known->second;
    if (found->isPaused()) resumeDownloadWithKey(key, nullptr);
    return found;
  }
  task->setOnlyUseWifi(onlyUseWifi_);
  if (auto failure = task->folderError(); failure && isNoSpaceError(*failure)) {
    dropForNoSpace(task);
    return nullptr;
  }
  downloadingInfo_[key] = task;
  downloadingArray_.push_back(task);
  kit::Error error;
  if (!BDWDownloadAccount::saveDownloadState(*this, &error) && isNoSpaceError(error)) {
    downloadingInfo_.erase(key);
    std::erase(downloadingArray_, task);
    dropForNoSpace(task);
    return nullptr;
  }
  addToQueue(task);
  return task;
}

void VAZOdurovurez::dropForNoSpace(const Task& task) {
  kit::log(kit::LogLevel::Warn, "download: no room on the disk for a new task; it is dropped");
  task->paused();
  task->deleteFile();
  tellNoSpace();
}

void VAZOdurovurez::noSpaceReported() {
  // The tasks that ended or were paused for want of room wait for the user's resume: resumed by
  // themselves (the network coming back) they would only fail again.
  for (auto& task : downloadingArray_)
    if (task->isPaused()) task->setCanAutoResume(false);
  tellNoSpace();
  kit::NotificationCenter::defaultCenter().post(kBDWDownloadRefreshDataNotifaction, this);
  saveDownloadStateWithCancelAllDownload(false);
}

void VAZOdurovurez::tellNoSpace() {
  if (noSpaceTold_) return;
  noSpaceTold_ = true;
  // After what the screen that asked says of its own (a page's "添加下载失败"), in its place.
  kit::dispatchMain([] { LoadingClass::shared().showContent(kBDWDownloadNoSpaceMessage, 1); });
}

void VAZOdurovurez::pauseDownloadWithKey(const std::optional<std::string>& key,
                                         OperationBlock completion) {
  if (!key) return;
  auto it = downloadingInfo_.find(*key);
  if (it == downloadingInfo_.end()) {
    if (completion) completion(nullptr, unknownKeyError());
    return;
  }
  Task task = it->second;
  task->paused();
  task->setOnlyUseWifi(onlyUseWifi_);
  if (completion) completion(task, std::nullopt);
  saveDownloadStateWithCancelAllDownload(false);
}

void VAZOdurovurez::resumeDownloadWithKey(const std::optional<std::string>& key,
                                          OperationBlock completion) {
  noSpaceTold_ = false;
  if (!key) {
    if (completion) completion(nullptr, unknownKeyError());
    return;
  }
  auto it = downloadingInfo_.find(*key);
  Task old = it == downloadingInfo_.end() ? nullptr : it->second;
  Task fresh = old ? old->resume() : nullptr;
  if (!fresh) {
    if (completion) completion(nullptr, unknownKeyError());
    return;
  }
  fresh->setOnlyUseWifi(onlyUseWifi_);
  downloadingInfo_[*key] = fresh;
  std::replace(downloadingArray_.begin(), downloadingArray_.end(), old, fresh);
  if (!queueContains(fresh.get())) {
    addToQueue(fresh);
    if (completion) completion(fresh, std::nullopt);
  } else if (completion) {
    completion(nullptr, unknownKeyError());
  }
  saveDownloadStateWithCancelAllDownload(false);
}

void VAZOdurovurez::deleteDownloadWithKey(const std::optional<std::string>& key,
                                          OperationBlock completion) {
  if (!key) return;
  auto it = downloadingInfo_.find(*key);
  if (it == downloadingInfo_.end()) {
    if (completion) completion(nullptr, unknownKeyError());
    return;
  }
  Task task = it->second;
  deleteTasks({task});
  if (completion) completion(task, std::nullopt);
}

void VAZOdurovurez::deleteDownloadsWithKeys(const std::vector<std::string>& keys) {
  std::vector<Task> tasks;
  for (const std::string& key : keys) {
    auto it = downloadingInfo_.find(key);
    if (it != downloadingInfo_.end() && std::find(tasks.begin(), tasks.end(), it->second) == tasks.end())
      tasks.push_back(it->second);
  }
  deleteTasks(tasks);
}

void VAZOdurovurez::deleteTasks(const std::vector<Task>& tasks) {
  if (tasks.empty()) return;
  // The removals are on disk before any file goes, in one save however many tasks go: a
  // process that ends at any moment of it finds the tasks gone at its next launch, which
  // finishes the removals. Each folder is then set aside in one rename, so the rows go at once,
  // whatever the folders hold, and a task of the same name makes a folder of its own; their
  // files go on the disk queue.
  std::vector<std::string> folders;
  for (const Task& task : tasks) {
    task->cancel();
    std::erase_if(downloadingInfo_, [&task](const auto& entry) { return entry.second == task; });
    std::erase(downloadingArray_, task);
    const auto folder = task->folderName();
    std::error_code ec;
    if (folder && std::filesystem::exists(std::filesystem::symlink_status(
                      BDWDownloadFileTools::saveFilePath() + "/" + *folder, ec))) {
      removing_.insert(*folder);
      folders.push_back(*folder);
    }
  }
  saveDownloadStateWithCancelAllDownload(false);
  bool setAside = false;
  std::set<std::string> inPlace;
  for (const std::string& folder : folders) {
    if (BDWDownloadAccount::setAsideForRemoval(folder)) {
      // Nothing of it is left under its name: the record goes with the next save.
      removing_.erase(folder);
      setAside = true;
    } else {
      inPlace.insert(folder);
    }
  }
  if (setAside) BDWDownloadAccount::removeSetAside();
  if (!inPlace.empty()) removeFoldersInPlace(inPlace);
}

void VAZOdurovurez::removeFoldersInPlace(const std::set<std::string>& folderNames) {
  for (const std::string& folder : folderNames) {
    removing_.insert(folder);
    BDWDownloadAccount::removeInPlace(folder, [self = this, folder](bool whole) {
      if (!whole) return;  // tried again at the next launch
      {
        std::lock_guard lock(gSharedMutex);
        if (gShared != self) return;  // torn down meanwhile
      }
      self->removing_.erase(folder);
      self->saveDownloadStateWithCancelAllDownload(false);
    });
  }
}

void VAZOdurovurez::cancelAllDownloadingOperation() {
  {
    std::lock_guard lock(queueMutex_);
    for (auto& task : queue_) task->cancel();
    if (running_) running_->cancel();
  }
  for (auto& [key, task] : downloadingInfo_)
    if (!task->isCompletion()) task->paused();
  kit::NotificationCenter::defaultCenter().post(kBDWDownloadRefreshDataNotifaction, this);
}

// Lookups

bool VAZOdurovurez::haveAddToDownloadWithFileName(const std::string& fileName) const {
  return operationWithName(fileName) != nullptr;
}

VAZOdurovurez::Task VAZOdurovurez::operationWithName(const std::string& fileName) const {
  for (auto& task : downloadingArray_)
    if (task->fileName() == fileName) return task;
  return nullptr;
}

// Saving and the application's life

void VAZOdurovurez::saveDownloadStateWithCancelAllDownload(bool cancelAll) {
  if (cancelAll) cancelAllDownloadingOperation();
  BDWDownloadAccount::saveDownloadState(*this);
}

void VAZOdurovurez::recoverDownloadState() {
  BDWDownloadAccount::recoverDownloadState(*this);
}

void VAZOdurovurez::setDownloadingInfo(std::map<std::string, Task> table) {
  downloadingInfo_ = std::move(table);
  downloadingArray_.clear();
  for (auto& [key, task] : downloadingInfo_) downloadingArray_.push_back(task);
}

void VAZOdurovurez::backgroundSaveDownloadState() {
  if (allowBackgroundDownload_) supportBackgroundDownload();
  saveDownloadStateWithCancelAllDownload(false);
}

void VAZOdurovurez::foregroundRecoverDownloadState() {
  if (allowBackgroundDownload_) stopBackgroundDownload();
  safeResumeAllDownloadOperation();
}

void VAZOdurovurez::terminateSaveDownloadState() {
  saveDownloadStateWithCancelAllDownload(true);
}

void VAZOdurovurez::supportBackgroundDownload() {
  if (operationCount() > 0) keepingAlive_ = true;
}

void VAZOdurovurez::stopBackgroundDownload() {
  keepingAlive_ = false;
}

// Archive

void VAZOdurovurez::encode(kit::Coder& coder) const {
  kit::Value::Dictionary table;
  for (const auto& [key, task] : downloadingInfo_) {
    kit::Coder taskCoder(task->className());
    task->encode(taskCoder);
    table[key] = taskCoder.toValue();
  }
  coder.encodeValue(kDownloadingInfoKey, kit::Value(std::move(table)));
  if (!removing_.empty()) {
    kit::Value::Array folders;
    for (const std::string& folder : removing_) folders.push_back(kit::Value(folder));
    coder.encodeValue(kRemovingFoldersKey, kit::Value(std::move(folders)));
  }
}
