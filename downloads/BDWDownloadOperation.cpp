/*
 * Carries what the kinds of download task share: states with their observers, names and places of
 * files, the archive form, and reports to the main queue. A task is filled by initWithUrlStr, by
 * initWithCoder, or by recoverFinishedTask from a folder alone; the subclass's main() is the body
 * that start() runs. State changes through setState are serialized by BDWDownloadLock, which is
 * taken before a task's own mutex_, never after it; mutex_ guards the texts, blocks and observers.
 * Finished is a final state for setState, so the code that reconciles a task with its files on
 * disk stores state_ directly.
 */
#include "downloads/BDWDownloadOperation.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "api/transport/BDWNetworkReachability.h"
#include "downloads/BDWDownloadFileTools.h"
#include "downloads/BDWDownloadNomarlOperation.h"
#include "downloads/VAZOdurovurezM3u8Operation.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Text.h"
#include "kit/net/Reachability.h"
#include "kit/ui/Application.h"
#include "records/RQDownloadModel.h"

// Recursive because paused(), resume() and setNetworkstatus() hold it while they call setState(),
// which takes it again. The mutex is never destroyed, so a thread that still runs while the
// process exits can lock it.
std::recursive_mutex& BDWDownloadLock() {
  static auto* lock = new std::recursive_mutex();  // lives for the process
  return *lock;
}

// Finds the length by seeking to the end, so the descriptor's offset is left there; a caller that
// wants to read must seek first. A closed descriptor (-1) and a failed seek both count as an empty
// file.
int64_t fileLengthOfStream(int fd) {
  if (fd < 0) return 0;
  off_t end = ::lseek(fd, 0, SEEK_END);
  return end < 0 ? 0 : int64_t(end);
}

// Opens for appending, so that the bytes an earlier run left stay in front and the rest of the
// transfer goes after them.
int openPartialFile(const std::string& path, kit::Error* error) {
  kit::FileManager::WriteOpening how;
  how.append = true;
  how.readable = true;
  return kit::FileManager::openForWriting(path, how, error);
}

// A full disk, a used-up quota and a file over the size limit are told to the user alike, as code
// 2 through localFileError(). The domain is compared first because the same number means something
// else in another domain.
bool isNoSpaceError(const kit::Error& error) {
  return error.domain == kit::kFileErrorDomain &&
         (error.code == ENOSPC || error.code == EDQUOT || error.code == EFBIG);
}

namespace {

std::string numberText(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

constexpr std::string_view kTempSuffix = ".tmp";

// The names a whole-file task gives its files in the task folder `folder`: while it downloads
// and once finished.
struct TaskFileNames {
  std::string temp, save;
};
// Both names share one stem, made with room for the longer of the two endings; for ".mp4" that is
// 4 + 4 = 8 characters. A folder "clip" thus gives "clip.mp4.tmp" while it downloads and
// "clip.mp4" once finished, and a long name is not cut differently for the two.
TaskFileNames taskFileNames(const std::string& folder, const std::string& fileType) {
  std::string stem =
      BDWDownloadFileTools::taskFileStem(folder, fileType.size() + kTempSuffix.size());
  return {stem + fileType + std::string(kTempSuffix), stem + fileType};
}

std::string text(const std::optional<std::string>& value) {
  return value ? *value : "(null)";
}

// An archived object's text: a text as it is, a number in its plain form.
std::optional<std::string> objectText(const kit::Coder& coder, const std::string& key) {
  // A value of any other kind is treated as a missing one.
  auto value = coder.decodeValue(key);
  if (!value) return std::nullopt;
  if (value->isString()) return value->asString();
  if (value->isInteger()) return std::to_string(value->asInt());
  if (value->isReal()) return numberText(value->asDouble());
  return std::nullopt;
}

}  // namespace

BDWDownloadOperation::BDWDownloadOperation() = default;

// The destructor can run while the observation is still registered because the observer's block
// holds a weak pointer only.
BDWDownloadOperation::~BDWDownloadOperation() {
  if (networkObservation_)
    kit::NotificationCenter::defaultCenter().removeObserver(networkObservation_);
}

// Runs the body on the calling thread. A cancelled task object can never run again, which is why
// resume() hands out a new one.
void BDWDownloadOperation::start() {
  if (isCancelled() || isCompletion()) return;
  main();
}

std::optional<std::string> BDWDownloadOperation::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}

// Blocks

void BDWDownloadOperation::setProgressBlock(ProgressBlock block) {
  std::lock_guard lock(mutex_);
  progress_ = std::move(block);
}

// Reports look the block up when they are delivered, not when they are posted, so a block replaced
// here also receives a completion that is still on its way to the main queue.
void BDWDownloadOperation::setCompletionBlock(CompletionBlock block) {
  std::lock_guard lock(mutex_);
  completion_ = std::move(block);
}

void BDWDownloadOperation::setNetworkSpeedBlock(NetworkSpeedBlock block) {
  std::lock_guard lock(mutex_);
  speed_ = std::move(block);
}

// Returns a copy, so the block runs with mutex_ released and may itself call the task's getters
// and setters.
BDWDownloadOperation::CompletionBlock BDWDownloadOperation::completionCallBackBlock() const {
  std::lock_guard lock(mutex_);
  return completion_;
}

BDWDownloadOperation::ProgressBlock BDWDownloadOperation::progressCallBackBlock() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

BDWDownloadOperation::NetworkSpeedBlock BDWDownloadOperation::networkSpeedCallBackBlock() const {
  std::lock_guard lock(mutex_);
  return speed_;
}

// State

std::string BDWDownloadOperation::observationKeyForState(int64_t state) {
  // The default arm can only serve the old state in setState(), since an unknown new state is
  // turned away there before any key is made.
  switch (state) {
    case kBDWDownloadStatePaused:
      return "isPaused";
    case kBDWDownloadStateReady:
      return "isReady";
    case kBDWDownloadStateExecuting:
      return "isExecuting";
    case kBDWDownloadStateFinished:
      return "isFinished";
    default:
      return "state";
  }
}

// Ids come from a rising counter, so the id of a removed observer is not handed to a later one.
uint64_t BDWDownloadOperation::addStateObserver(StateObserver observer) {
  std::lock_guard lock(mutex_);
  uint64_t id = nextObserver_++;
  observers_[id] = std::move(observer);
  return id;
}

void BDWDownloadOperation::removeStateObserver(uint64_t id) {
  std::lock_guard lock(mutex_);
  observers_.erase(id);
}

// The observers are copied first and called with mutex_ released, so they may read the task or add
// and remove observers. One that is removed during a round can still get the call of that round.
// When setState() announces, BDWDownloadLock is held throughout, so an observer should not wait
// for another thread that needs it.
void BDWDownloadOperation::announce(const std::string& key, bool prior) {
  std::vector<StateObserver> observers;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, observer] : observers_) observers.push_back(observer);
  }
  for (auto& observer : observers) observer(*this, key, prior);
}

// Ignores an unknown state and any change of a finished task. Setting the state a task already has
// is not filtered out: its observers are told again.
void BDWDownloadOperation::setState(int64_t n) {
  std::lock_guard lock(BDWDownloadLock());
  int64_t o = state_.load();
  bool known = n == kBDWDownloadStatePaused || n == kBDWDownloadStateReady ||
               n == kBDWDownloadStateExecuting || n == kBDWDownloadStateFinished;
  if (o == kBDWDownloadStateFinished || !known) return;
  // The indicator goes on when a task enters Executing and off when it leaves it; a move between
  // the other states, such as Ready to Paused, does not touch it.
  if (n == kBDWDownloadStateExecuting)
    showNetworkActivity(true);
  else if (o == kBDWDownloadStateExecuting)
    showNetworkActivity(false);
  std::string newKey = observationKeyForState(n), oldKey = observationKeyForState(o);
  // Observers hear of both keys before and after the store. For Ready to Executing the order is
  // isExecuting and isReady as prior, the store, then isReady and isExecuting. An observer called
  // with prior set still reads the old state, and one called without it reads the new.
  announce(newKey, true);
  announce(oldKey, true);
  state_.store(n);
  announce(oldKey, false);
  announce(newKey, false);
}

void BDWDownloadOperation::showNetworkActivity(bool visible) {
  kit::dispatchMain(
      [visible] { kit::Application::shared().setNetworkActivityIndicatorVisible(visible); });
}

// Only the address changes. File type, file names and key stay as first derived, so the files
// already on disk still belong to the task. A running task refuses, since its transfer was begun
// with the old address.
bool BDWDownloadOperation::changeUrlString(const std::optional<std::string>& url) {
  if (isExecuting()) return false;
  std::lock_guard lock(mutex_);
  urlStr_ = url;
  return true;
}

// Creation

void BDWDownloadOperation::initWithUrlStr(const std::optional<std::string>& url,
                                          const std::optional<std::string>& fileName,
                                          double fileSize,
                                          const std::optional<std::string>& placeHolder,
                                          ProgressBlock progress, CompletionBlock completion) {
  canAutoResume_ = false;
  setState(kBDWDownloadStateReady);
  {
    std::lock_guard lock(mutex_);
    urlStr_ = url;
    fileName_ = fileName;
    name_ = fileName;
    placeHolderImageUrl_ = placeHolder;
    fileType_ = BDWDownloadFileTools::fileFormatForUrlString(url).value_or(kDefaultFileType);
    // The file names stand in the task folder: they take the folder's form of the name.
    std::string name = fileName ? BDWDownloadFileTools::taskFolderName(*fileName) : "(null)";
    // With a folder named "clip" and the type ".mov" these are "clip.mov.tmp" and "clip.mov". A
    // task without a file name gets names made from "(null)", but it has no folder and fails
    // below.
    auto files = taskFileNames(name, *fileType_);
    tempFileName_ = std::move(files.temp);
    saveFileName_ = std::move(files.save);
    key_ = BDWDownloadFileTools::keyForFileName(fileName.value_or(""));
    progress_ = std::move(progress);
    completion_ = std::move(completion);
  }
  fileSize_ = fileSize;

  // From here on the task must already be owned by a shared_ptr: postCompletion() calls
  // shared_from_this(), which throws otherwise, and the network observer would get an empty weak
  // pointer.
  std::optional<kit::Error> failure;
  if (!folderName()) {
    failure = kit::Error{kit::kFileErrorDomain,
                         EINVAL,
                         "a task folder cannot be named \"" + fileName.value_or("") + "\"",
                         {}};
  } else {
    std::string folder = localFullPath();
    kit::Error error;
    if (!kit::FileManager::createDirectory(folder, true, &error))
      failure = error;
  }
  if (failure) {
    // The task stays listed, paused; its row reports the failure when it tries again.
    kit::log(kit::LogLevel::Warn, "download: a task cannot start without its folder: %s",
             failure->message.c_str());
    {
      std::lock_guard lock(mutex_);
      folderError_ = failure;
    }
    // Cancelling makes the failure last: start() then returns at once, and copy() and resume() do
    // not set the task to Ready. The setState() to Paused is what keeps it listed as a task that
    // can be tried again.
    setState(kBDWDownloadStatePaused);
    cancel();
    postCompletion(std::nullopt, failure);
  }
  addNotifactionForNetworkStatus();
}

// The network rule

void BDWDownloadOperation::addNotifactionForNetworkStatus() {
  auto monitor = BDWNetworkReachability::shareReachability();
  // Stored directly, without the rule of setNetworkstatus(), so creating a task while the network
  // is away does not pause it. With no monitor the status is 0, the same value as no network.
  networkstatus_ = monitor ? int64_t(monitor->currentReachabilityStatus()) : 0;
  // A second call refreshes the status but adds no second observer, so one change of the network
  // is handled once per task.
  if (networkObservation_) return;
  std::weak_ptr<BDWDownloadOperation> weak = weak_from_this();
  networkObservation_ = kit::NotificationCenter::defaultCenter().addObserver(
      this, kit::net::kReachabilityChangedNotification, nullptr,
      [weak](const kit::Notification& note) {
        if (auto self = weak.lock()) self->networkStatusChangedNoti(note);
      });
}

void BDWDownloadOperation::networkStatusChangedNoti(const kit::Notification& note) {
  // Every monitor reports the one route the machine uses; a sender-less post counts as none.
  int64_t status = note.object ? int64_t(kit::net::currentNetworkStatus()) : 0;
  setNetworkstatus(status);
}

// Status 0 is a lost network, and status 1 counts as lost when only Wi-Fi may be used. So a change
// to 1 with that setting on pauses an unfinished task and reports code 1; with it off, the new
// status is just stored.
void BDWDownloadOperation::setNetworkstatus(int64_t status) {
  std::lock_guard lock(BDWDownloadLock());
  bool lost = status == 0 || (status == 1 && onlyUseWifi());
  if (lost && !isCompletion()) {
    paused();
    CompletionBlock block;
    {
      std::lock_guard own(mutex_);
      // The block is taken out before it is called, so the ending transfer, whose own
      // postCompletion() finds no block, does not report a second time. A copy made after this has
      // no completion block either until one is set.
      block = std::move(completion_);
      completion_ = nullptr;
    }
    if (block) {
      auto self = shared_from_this();
      kit::dispatchMain([self, block] {
        block(self, std::nullopt,
              downloadError(kBDWDownloadErrorCancelled, kBDWDownloadCancelledMessage));
      });
    }
  }
  networkstatus_ = status;
}

// Places

std::optional<std::string> BDWDownloadOperation::locaPlayUrlStrWithError(
    std::optional<kit::Error>*) const {
  return std::nullopt;
}

std::string BDWDownloadOperation::filePath() const {
  return BDWDownloadFileTools::saveFilePath();
}

// Without a file name this is the download root with a slash after it, so whatever creates, moves
// or deletes the folder must make sure of folderName() first, as deleteFile() and takeFolder() do.
std::string BDWDownloadOperation::localFullPath() const {
  return filePath() + "/" + folderName().value_or("");
}

std::optional<std::string> BDWDownloadOperation::folderName() const {
  auto name = fileName();
  if (!name) return std::nullopt;
  return BDWDownloadFileTools::taskFolderName(*name);
}

std::optional<kit::Error> BDWDownloadOperation::folderError() const {
  std::lock_guard lock(mutex_);
  return folderError_;
}

// Moves the folder `from` into this task's place and gives its files this task's names. False
// means that nothing was moved: the task has no folder name, `from` is not a real directory (a
// link to one does not count), the place is already taken, or the move failed.
bool BDWDownloadOperation::takeFolder(const std::string& from, const std::string& fromFolderName) {
  if (!folderName()) return false;
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(from, ec))) return false;
  const std::string folder = localFullPath();
  // The link itself is looked at, so even a link that points nowhere counts as occupying the
  // place.
  if (std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) return false;
  if (!kit::FileManager::moveItem(from, folder)) return false;
  kit::log(kit::LogLevel::Warn, "download: a task's folder was moved into its place from %s",
           fromFolderName.c_str());
  settleFilesTakenFrom(fromFolderName);
  return true;
}

// Renaming comes first, because the files still bear names made from the old folder when they
// arrive. A finished task whose files turn out not to be whole goes back to Paused at 0, while an
// unfinished one keeps its state and percentage.
void BDWDownloadOperation::settleFilesTakenFrom(const std::string& fromFolderName) {
  renameFilesFrom(fromFolderName);
  if (isCompletion() && !repairFinishedFiles()) {
    // Stored directly because setState() refuses to leave Finished; observers are therefore not
    // told.
    state_ = kBDWDownloadStatePaused;
    completionPercent_ = 0;
  }
}

// Pause, resume, copy

void BDWDownloadOperation::paused() {
  if (isPaused()) return;
  std::lock_guard lock(BDWDownloadLock());
  // Either of these two steps is enough to make shouldStopTransfer() true, so a running transfer
  // stops whichever it sees first. A finished task keeps its state here.
  setState(kBDWDownloadStatePaused);
  cancel();
}

// Replaces this object by a fresh one, which the caller must keep and run instead. The old one is
// cancelled if it was running and then marked Finished, although its file may not be: that state
// is final, so a late setState() from its ending body has no effect.
BDWDownloadOperation::Ptr BDWDownloadOperation::resume() {
  std::lock_guard lock(BDWDownloadLock());
  if (isExecuting()) cancel();
  setState(kBDWDownloadStateFinished);
  Ptr fresh = copy();
  // A copy that could not make its folder stays paused: it has failed and will not run.
  if (fresh && !fresh->isCancelled()) fresh->setState(kBDWDownloadStateReady);
  return fresh;
}

// The new task starts out as initWithUrlStr leaves it, so percentage, auto-resume flag, key and
// version are carried over afterwards. The speed block and the state observers are not passed on
// here; whoever needs them sets them again on the copy.
BDWDownloadOperation::Ptr BDWDownloadOperation::copy() const {
  Ptr fresh = newTaskOfSameKind(urlStr(), fileName(), fileSize(), placeHolderImageUrl(),
                                progressCallBackBlock(), completionCallBackBlock());
  if (!fresh) return nullptr;
  fresh->completionPercent_ = completionPercent();
  fresh->canAutoResume_ = canAutoResume();
  {
    std::lock_guard lock(mutex_);
    std::lock_guard freshLock(fresh->mutex_);
    fresh->key_ = key_;
    // The version goes along with the name of the file it describes. Without it validatorFor()
    // would give an empty version for the partial file, and the copy could not tell that the bytes
    // on disk are of the same remote file.
    fresh->validatorFile_ = validatorFile_;
    fresh->validator_ = validator_;
  }
  if (!fresh->isCancelled()) fresh->setState(kBDWDownloadStateReady);
  auto record = customParaData();
  fresh->setCustomParaData(record ? record->copy() : nullptr);
  // The record given above is a copy of this task's record, not the shared object, so the two
  // tasks do not hold the same one.
  return fresh;
}

// True only when the folder was there and has been removed; a task without a folder gives false.
bool BDWDownloadOperation::deleteFile() {
  if (!folderName()) return false;
  std::string folder = localFullPath();
  // The folder must lie below the download root, so that a name can never lead to removing the
  // root itself or something outside it.
  if (!BDWDownloadFileTools::isStrictChild(folder, filePath())) return false;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) return false;
  // Never into another file system mounted in the folder, nor through a link.
  kit::Error error;
  if (kit::FileManager::removeItem(folder, &error)) return true;
  kit::log(kit::LogLevel::Warn, "download: %s", error.message.c_str());
  return false;
}

// Moves the task's folder along when the download root changes. Having nothing to move counts as
// success, so false means a move that did not work. The present folder name is looked for first
// and `legacyFolder` only when that is not there.
bool BDWDownloadOperation::changeFileRootPathFromPath(
    const std::string& oldRoot, const std::string& newRoot,
    const std::optional<std::string>& legacyFolder) {
  auto name = folderName();
  if (!name) return true;
  std::string from = oldRoot + "/" + *name;
  if (!kit::FileManager::fileExists(from)) {
    if (!legacyFolder || *legacyFolder == *name) return true;
    from = oldRoot + "/" + *legacyFolder;
    if (!kit::FileManager::fileExists(from)) return true;
    kit::FileManager::createDirectory(newRoot);
    // takeFolder() moves to localFullPath(), so this way counts on the download root already being
    // `newRoot`; the move below names its target itself.
    return takeFolder(from, *legacyFolder);
  }
  kit::FileManager::createDirectory(newRoot);
  return kit::FileManager::moveItem(from, newRoot + "/" + *name);
}

// Description

const std::vector<std::string>& BDWDownloadOperation::keyPaths() {
  // The order here is the order of the lines in the description. A key added here also needs its
  // own arm in descriptionForKeyPaths(), or its value prints empty.
  static const std::vector<std::string> keys = {"completionPercent",
                                                "fileSize",
                                                "localFullPath",
                                                "fileType",
                                                "urlStr",
                                                "fileName",
                                                "tempFileName",
                                                "saveFileName",
                                                "filePath",
                                                "placeHolderImageUrl",
                                                "state",
                                                "key"};
  return keys;
}

// Each value is fetched by a getter of its own, so a description made while the task runs can mix
// moments. The state prints as an unsigned number: -1 comes out as 18446744073709551615. The loop
// variable hides the method key(), hence this->key().
std::string BDWDownloadOperation::descriptionForKeyPaths() const {
  std::string out = std::string("Class name: ") + className() + " \n";
  for (const std::string& key : keyPaths()) {
    std::string value;
    if (key == "completionPercent")
      value = numberText(completionPercent());
    else if (key == "fileSize")
      value = numberText(fileSize());
    else if (key == "localFullPath")
      value = localFullPath();
    else if (key == "fileType")
      value = text(fileType());
    else if (key == "urlStr")
      value = text(urlStr());
    else if (key == "fileName")
      value = text(fileName());
    else if (key == "tempFileName")
      value = text(tempFileName());
    else if (key == "saveFileName")
      value = text(saveFileName());
    else if (key == "filePath")
      value = filePath();
    else if (key == "placeHolderImageUrl")
      value = text(placeHolderImageUrl());
    else if (key == "state")
      value = std::to_string(uint64_t(state()));
    else if (key == "key")
      value = text(this->key());
    out += key + ": " + value + " \n";
  }
  return out;
}

// Archive

void BDWDownloadOperation::encode(kit::Coder& coder) const {
  // Held for the whole archive, so names and version belong together. The fields are read directly
  // because the getters take this mutex themselves.
  std::lock_guard lock(mutex_);
  coder.encodeObject(kCustomParaDataKey, customParaData_.get(), RQDownloadModel::kClassName);
  coder.encodeString(kFileTypeKey, fileType_);
  coder.encodeString(kUrlStrKey, urlStr_);
  coder.encodeString(kFileNameKey, fileName_);
  coder.encodeString(kPlaceHolderImageUrlKey, placeHolderImageUrl_);
  coder.encodeInt(kStateKey, state_.load());  // -1 keeps its 64-bit pattern
  coder.encodeDouble(kFileSizeKey, fileSize_.load());
  coder.encodeString(kKeyKey, key_);
  // The percentage keeps float precision: 0.1 is stored as about 0.10000000149.
  coder.encodeDouble(kCompletionPercentKey, double(float(completionPercent_.load())));
  coder.encodeString(kTempFileNameKey, tempFileName_);
  coder.encodeString(kSaveFileNameKey, saveFileName_);
  coder.encodeBool(kCanAutoResumeKey, canAutoResume_.load());
  // The version and its file name are written together or not at all; an archive without them
  // reads back as having no version.
  if (validatorFile_) {
    coder.encodeString(kValidatorFileKey, validatorFile_);
    coder.encodeString(kValidatorETagKey, validator_.eTag);
    coder.encodeString(kValidatorLastModifiedKey, validator_.lastModified);
    coder.encodeInt(kValidatorLengthKey, validator_.length);
  }
}

// Rebuilds a task from its archive, or gives null for an unknown class or a missing file name.
// Whatever was queued or running comes back as Paused, since no transfer is under way for it.
// Unlike initWithUrlStr, this neither creates the folder nor registers for network changes.
BDWDownloadOperation::Ptr BDWDownloadOperation::initWithCoder(const kit::Coder& coder) {
  Ptr task;
  if (coder.className() == BDWDownloadNomarlOperation::kClassName)
    task = Ptr(new BDWDownloadNomarlOperation());
  else if (coder.className() == VAZOdurovurezM3u8Operation::kClassName)
    task = Ptr(new VAZOdurovurezM3u8Operation());
  else
    return nullptr;

  // The name gives the task its folder under the download root.
  auto fileName = coder.decodeString(kFileNameKey);
  if (!fileName) return nullptr;

  std::shared_ptr<RQDownloadModel> record;
  if (auto recordCoder = coder.decodeObject(kCustomParaDataKey))
    record = RQDownloadModel::initWithCoder(*recordCoder);
  // An archive without a record object may hold the same three values under keys of its own. A
  // missing type becomes 0, and missing ids stay unset.
  if (!record) {
    record = std::make_shared<RQDownloadModel>();
    record->setCate_id(objectText(coder, kLegacyCateIdKey));
    record->setVideo_id(objectText(coder, kLegacyVideoIdKey));
    auto type = objectText(coder, kLegacyVideoTypeKey);
    record->setVideo_type(type ? int32_t(kit::integerValue(*type)) : 0);
  }

  bool finished = coder.decodeInt(kStateKey, 0) == kBDWDownloadStateFinished ||
                  coder.decodeBool(kLegacyCompletionKey, false);
  double fileSize = coder.decodeDouble(kFileSizeKey, 0);
  double percent = coder.decodeDouble(kCompletionPercentKey, 0);
  {
    std::lock_guard lock(task->mutex_);
    task->customParaData_ = record;
    task->urlStr_ = coder.decodeString(kUrlStrKey);
    task->fileName_ = fileName;
    task->placeHolderImageUrl_ = coder.decodeString(kPlaceHolderImageUrlKey);
    // The derived names are derived again rather than trusted: they become paths.
    task->fileType_ =
        BDWDownloadFileTools::fileFormatForUrlString(task->urlStr_).value_or(kDefaultFileType);
    auto files = taskFileNames(BDWDownloadFileTools::taskFolderName(*fileName), *task->fileType_);
    task->tempFileName_ = std::move(files.temp);
    task->saveFileName_ = std::move(files.save);
    task->key_ = BDWDownloadFileTools::keyForFileName(*fileName);
    // Only a plain file name of the task folder can have a version kept.
    auto file = coder.decodeString(kValidatorFileKey);
    if (file && !file->empty() && file->find('/') == std::string::npos && *file != "." &&
        *file != "..") {
      task->validatorFile_ = file;
      task->validator_.eTag = coder.decodeString(kValidatorETagKey);
      task->validator_.lastModified = coder.decodeString(kValidatorLastModifiedKey);
      // -1 stands for an unknown length, so any lower number is raised to it.
      task->validator_.length = std::max<int64_t>(-1, coder.decodeInt(kValidatorLengthKey, -1));
    }
  }
  // Must stay outside the block above, because the renaming calls getters that take the task's
  // mutex.
  task->takeUndottedFileNames();
  // A finished file that is shorter (or longer) than the version it was taken from, or an HLS
  // playlist that never reached its place, did not reach the disk whole: the task downloads it
  // again.
  if (finished && !task->repairFinishedFiles()) {
    finished = false;
    percent = 0;
  }
  // The stores are direct, so nothing is announced while the task is being built. A size that is
  // negative, infinite or not a number becomes 0, and a percentage is held within 0 to 1: 1.7
  // reads as 1.
  task->state_ = finished ? kBDWDownloadStateFinished : kBDWDownloadStatePaused;
  task->fileSize_ = std::isfinite(fileSize) && fileSize > 0 ? fileSize : 0;
  task->completionPercent_ = std::isfinite(percent) ? std::clamp(percent, 0.0, 1.0) : 0;
  task->canAutoResume_ = coder.decodeBool(kCanAutoResumeKey, false);
  return task;
}

namespace {

// Whether `rest` is a file type as a URL gives one: "." and 1 to 16 ASCII letters and digits.
bool isFileType(std::string_view rest) {
  if (rest.size() < 2 || rest.size() > BDWDownloadFileTools::kMaxExtensionLength + 1 ||
      rest[0] != '.')
    return false;
  // The ranges are written out because std::isalnum depends on the locale and needs its argument
  // converted from char.
  return std::all_of(rest.begin() + 1, rest.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

}  // namespace

namespace {

constexpr size_t kWholeFileFolderNames = 64;

// What a folder under the root named `folderName` holds of a finished download: the HLS kind
// when it holds the local playlist (or the one kept aside, with every segment it names), else
// the type of a non-empty finished file named after the folder ("<folder>.<ext>", or an
// earlier version's "<folder>mp4"); null for none, a partial download included.
struct FinishedFiles {
  bool hls = false;
  std::string fileType;  // of a whole-file task
};
std::optional<FinishedFiles> finishedFilesIn(const std::string& folderName) {
  const std::string folder = BDWDownloadFileTools::saveFilePath() + "/" + folderName;
  std::error_code ec;
  // The name must be a single path component, and the folder a real directory rather than a link,
  // before anything in it is looked at.
  if (folderName.empty() || folderName == "." || folderName == ".." ||
      folderName.find('/') != std::string::npos ||
      !std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec)))
    return std::nullopt;
  if (std::filesystem::exists(std::filesystem::symlink_status(
          folder + "/" + VAZOdurovurezM3u8Operation::kLocalPlaylistName, ec)) ||
      VAZOdurovurezM3u8Operation::keptPlaylistIsWhole(folder))
    return FinishedFiles{true, ".m3u8"};  // the type an HLS address gives
  // A whole-file task's folder holds its file and perhaps its partial one: its first names
  // tell, however many more a folder of something else holds.
  for (const std::string& file : BDWDownloadFileTools::firstNamesIn(folder, kWholeFileFolderNames)) {
    // Adding 1 to the default type skips its dot, so for the folder "clip" this matches "clipmp4".
    const bool undotted = file == folderName + (kDefaultFileType + 1);
    const auto dot = file.rfind('.');
    const std::string_view rest =
        dot == std::string::npos ? std::string_view() : std::string_view(file).substr(dot);
    // The name is rebuilt from its ending and must come out the same. In the folder "clip",
    // "clip.mp4" gives ".mp4" and matches, while "clip.mp4.tmp" gives ".tmp", which rebuilds to
    // "clip.tmp" and is passed over. This is how a partial download is left out.
    if (!undotted &&
        (!isFileType(rest) || taskFileNames(folderName, std::string(rest)).save != file))
      continue;
    auto size = kit::FileManager::sizeOfItem(folder + "/" + file);  // regular files only
    if (size && *size > 0)
      return FinishedFiles{false, undotted ? kDefaultFileType : std::string(rest)};
  }
  return std::nullopt;
}

}  // namespace

// Makes a finished task out of a folder that has no archive. The folder tells no address, so the
// task has none, and its record is empty. Null means that the folder holds no whole download or
// could not be moved to its place.
BDWDownloadOperation::Ptr BDWDownloadOperation::recoverFinishedTask(const std::string& folderName) {
  auto finished = finishedFilesIn(folderName);
  if (!finished) return nullptr;
  const std::string name = BDWDownloadFileTools::displayNameForFolder(folderName);
  Ptr task = finished->hls ? Ptr(new VAZOdurovurezM3u8Operation())
                           : Ptr(new BDWDownloadNomarlOperation());
  {
    std::lock_guard lock(task->mutex_);
    task->customParaData_ = std::make_shared<RQDownloadModel>();
    task->fileName_ = name;
    task->fileType_ = finished->fileType;
    auto files = taskFileNames(BDWDownloadFileTools::taskFolderName(name), finished->fileType);
    task->tempFileName_ = std::move(files.temp);
    task->saveFileName_ = std::move(files.save);
    task->key_ = BDWDownloadFileTools::keyForFileName(name);
  }
  // Must be set before takeFolder(): settleFilesTakenFrom() checks the files of finished tasks
  // only, and puts the task back to Paused when they are not whole. The isCompletion() test
  // further down relies on that.
  task->state_ = kBDWDownloadStateFinished;
  // The display name may lead to another folder name than the one found, and the task can reach
  // its files only under its own. The folder is then moved, which fails if that place is already
  // taken.
  if (*task->folderName() != folderName) {
    // Its files are named after `folderName` until the task takes the folder over.
    if (!task->takeFolder(BDWDownloadFileTools::saveFilePath() + "/" + folderName, folderName))
      return nullptr;
  } else if (!task->repairFinishedFiles()) {
    return nullptr;
  } else {
    task->takeUndottedFileNames();
  }
  if (!task->isCompletion()) return nullptr;  // not whole once in place
  task->completionPercent_ = 1;
  // No server length is known here, so the size is what the folder takes up with all it contains.
  task->fileSize_ = double(kit::FileManager::recursiveSize(task->localFullPath()));
  return task;
}

// Turns an unfinished task into a finished one without a transfer. State and percentage are stored
// directly, so no observer or block hears of it and the caller must act on the returned true. A
// size known from before is kept; the size on disk only fills in for a missing one.
bool BDWDownloadOperation::finishFromFilesOnDisk() {
  if (isCompletion() || !folderName() || !filesAreWholeOnDisk() || !repairFinishedFiles())
    return false;
  state_ = kBDWDownloadStateFinished;
  completionPercent_ = 1;
  if (!(fileSize() > 0)) fileSize_ = double(kit::FileManager::recursiveSize(localFullPath()));
  kit::log(kit::LogLevel::Warn, "download: a task whose files are all there is finished");
  return true;
}

// Only reads, and does not take BDWDownloadLock, so the disk work can be done before
// settleWithFilesOnDisk() applies the result under that lock.
BDWDownloadOperation::FilesOnDisk BDWDownloadOperation::filesOnDisk() const {
  FilesOnDisk found;
  if (!folderName()) return found;
  found.whole = filesAreWholeOnDisk();
  found.bytes = bytesOfFilesOnDisk();
  return found;
}

// Returns whether state or percentage changed. A finished task whose files are not whole becomes
// Paused, and goes on to the percentage step like one that was paused already: 30 bytes of a known
// 120 give 0.25. With an unknown size the percentage is left alone.
bool BDWDownloadOperation::settleWithFilesOnDisk(const FilesOnDisk& found) {
  std::lock_guard lock(BDWDownloadLock());
  bool changed = false;
  if (isCompletion()) {
    // An emptied folder is a deleted download, which the play address tells as such.
    if (found.whole || !BDWDownloadFileTools::folderHoldsAnything(localFullPath())) return false;
    kit::log(kit::LogLevel::Warn,
             "download: a finished task whose files are not all there is downloaded again");
    state_ = kBDWDownloadStatePaused;
    completionPercent_ = 0;
    changed = true;
  } else if (!isPaused()) {
    return false;  // queued or running: its own reports tell
  }
  const double size = fileSize();
  if (size > 0) {
    // Held to 1 because the files can take more bytes than the size the task knows.
    const double percent = std::clamp(double(found.bytes) / size, 0.0, 1.0);
    if (percent != completionPercent()) {
      completionPercent_ = percent;
      changed = true;
    }
  }
  return changed;
}

// For a folder that may also hold files of others: only those isOwnFile() claims are moved, and
// directories never. The list is made before the task's folder is created, so a folder without
// such files leaves no empty one behind.
bool BDWDownloadOperation::takeOwnFilesOutOf(const std::string& folder,
                                             const std::string& fromFolderName) {
  if (!folderName()) return false;
  std::vector<std::string> own;
  for (const std::string& file : kit::FileManager::contentsOfDirectory(folder)) {
    bool isFolder = false;
    if (isOwnFile(file, fromFolderName) &&
        kit::FileManager::fileExists(folder + "/" + file, &isFolder) && !isFolder)
      own.push_back(file);
  }
  const std::string mine = localFullPath();
  std::error_code ec;
  // The task's folder must not exist yet, so the moves below cannot replace a file of its own.
  // They keep the old names; settleFilesTakenFrom() renames them in place.
  if (own.empty() || std::filesystem::exists(std::filesystem::symlink_status(mine, ec)) ||
      !kit::FileManager::createDirectory(mine, false))
    return false;
  for (const std::string& file : own)
    kit::FileManager::moveItem(folder + "/" + file, mine + "/" + file);
  kit::log(kit::LogLevel::Warn, "download: a task's files were moved into its folder from %s",
           fromFolderName.c_str());
  settleFilesTakenFrom(fromFolderName);
  return true;
}

// For the folder "clip" and the default type this accepts "clip.mp4", "clip.mp4.tmp", "clipmp4"
// and "clipmp4.tmp"; for any other type, such as ".mov", only the first two forms with that
// ending.
bool BDWDownloadOperation::isWholeFileOf(const std::string& file,
                                         const std::string& folderName) const {
  const std::string type = fileType().value_or(kDefaultFileType);
  const TaskFileNames names = taskFileNames(folderName, type);
  const std::string undotted = folderName + (kDefaultFileType + 1);
  return file == names.save || file == names.temp ||
         (type == kDefaultFileType &&
          (file == undotted || file == undotted + std::string(kTempSuffix)));
}

// Works on files that already lie in the task's folder but are still named after `oldFolderName`.
// The dotted names are taken before the undotted ones, so when both exist the dotted file gets the
// task's name and the other stays as it is.
void BDWDownloadOperation::takeFileNamesOfFolder(const std::string& oldFolderName) {
  const std::string type = fileType().value_or(kDefaultFileType);
  const TaskFileNames old = taskFileNames(oldFolderName, type);
  const std::string undotted = oldFolderName + (kDefaultFileType + 1);
  const std::string save = saveFileName().value_or(""), temp = tempFileName().value_or("");
  const std::string folder = localFullPath();
  // A file under the name it has in the task's folder is never replaced.
  auto take = [&](const std::string& from, const std::string& to) {
    bool isFolder = false;
    if (from != to && kit::FileManager::fileExists(folder + "/" + from, &isFolder) && !isFolder &&
        !kit::FileManager::fileExists(folder + "/" + to))
      kit::FileManager::moveItem(folder + "/" + from, folder + "/" + to);
  };
  take(old.save, save);
  take(old.temp, temp);
  if (type == kDefaultFileType) {
    take(undotted, save);
    take(undotted + std::string(kTempSuffix), temp);
  }
  // The version is looked up by file name, so it has to follow the rename, or validatorFor() would
  // no longer find it.
  std::lock_guard lock(mutex_);
  if (validatorFile_ == old.save || (type == kDefaultFileType && validatorFile_ == undotted))
    validatorFile_ = save;
}

// Gives files named without the dot their present names, "clipmp4" to "clip.mp4" and "clipmp4.tmp"
// to "clip.mp4.tmp". Only the default type has such names. A file already under the present name
// is left alone, and the kept version follows to the new name.
void BDWDownloadOperation::takeUndottedFileNames() {
  if (fileType() != kDefaultFileType) return;
  std::string safe = folderName().value_or("");
  std::string oldSave = safe + (kDefaultFileType + 1), newSave = saveFileName().value_or("");
  std::string folder = localFullPath();
  for (const char* suffix : {"", ".tmp"}) {
    std::string from = folder + "/" + oldSave + suffix, to = folder + "/" + newSave + suffix;
    bool isFolder = false;
    if (kit::FileManager::fileExists(from, &isFolder) && !isFolder &&
        !kit::FileManager::fileExists(to))
      kit::FileManager::moveItem(from, to);
  }
  std::lock_guard lock(mutex_);
  if (validatorFile_ == oldSave) validatorFile_ = newSave;
}

// Properties

void BDWDownloadOperation::setValidator(const std::string& file,
                                        const BDWDownloadTransfer::Validator& version) {
  {
    // An unchanged version returns without a report, so a repeated call costs observers nothing.
    // The announcement comes after this block because announce() takes mutex_ itself.
    std::lock_guard lock(mutex_);
    if (validatorFile_ == file && validator_ == version) return;
    validatorFile_ = file;
    validator_ = version;
  }
  announce(kValidatorObservationKey, false);
}

// Gives an empty version for any file but the one it was kept for, so a version is never applied
// to the bytes of another file.
BDWDownloadTransfer::Validator BDWDownloadOperation::validatorFor(const std::string& file) const {
  std::lock_guard lock(mutex_);
  return validatorFile_ == file ? validator_ : BDWDownloadTransfer::Validator{};
}

std::shared_ptr<RQDownloadModel> BDWDownloadOperation::customParaData() const {
  std::lock_guard lock(mutex_);
  return customParaData_;
}

void BDWDownloadOperation::setCustomParaData(std::shared_ptr<RQDownloadModel> record) {
  std::lock_guard lock(mutex_);
  customParaData_ = std::move(record);
}

// Each getter returns a copy made under mutex_. Methods that already hold the mutex use the fields
// instead.
#define BDW_STRING_GETTER(getter, field)                            \
  std::optional<std::string> BDWDownloadOperation::getter() const { \
    std::lock_guard lock(mutex_);                                   \
    return field;                                                   \
  }
BDW_STRING_GETTER(fileType, fileType_)
BDW_STRING_GETTER(urlStr, urlStr_)
BDW_STRING_GETTER(fileName, fileName_)
BDW_STRING_GETTER(tempFileName, tempFileName_)
BDW_STRING_GETTER(saveFileName, saveFileName_)
BDW_STRING_GETTER(placeHolderImageUrl, placeHolderImageUrl_)
BDW_STRING_GETTER(key, key_)
#undef BDW_STRING_GETTER

// Reports

kit::Error BDWDownloadOperation::downloadError(int64_t code, std::string message) {
  return kit::Error{kBDWDownloadErrorDomain, code, std::move(message), {}};
}

// Sorts a local file failure into code 2 when space ran out and -1 for everything else; the
// original error is not passed on.
kit::Error BDWDownloadOperation::localFileError(const kit::Error& cause) {
  if (isNoSpaceError(cause))
    return downloadError(kBDWDownloadErrorNoSpace, kBDWDownloadNoSpaceMessage);
  return downloadError(kBDWDownloadErrorLocalFile, kBDWDownloadPathMessage);
}

// The order of the tests decides: a cancel wins over whatever error it caused in the transfer, and
// a refused status over a short write. A short write with curl code 23 is code 2; with 28 it is
// code 28 and the text "error Code CURLcode = 28". Any other end, a broken connection included, is
// reported as cancelled.
kit::Error BDWDownloadOperation::transferError(int curlCode, bool refusedStatus,
                                               bool shortWrite) const {
  constexpr int kCurlWriteError = 23;
  if (isCancelled()) return downloadError(kBDWDownloadErrorCancelled, kBDWDownloadCancelledMessage);
  if (refusedStatus) return downloadError(kBDWDownloadErrorNotFound, kBDWDownloadNotFoundMessage);
  if (shortWrite) {
    if (curlCode == kCurlWriteError)
      return downloadError(kBDWDownloadErrorNoSpace, kBDWDownloadNoSpaceMessage);
    char message[64];
    std::snprintf(message, sizeof message, "error Code CURLcode = %d", curlCode);
    return downloadError(curlCode, message);
  }
  return downloadError(kBDWDownloadErrorCancelled, kBDWDownloadCancelledMessage);
}

// The no-space flag is set at once on the calling thread, while the block and then the
// notification follow on the main queue. The captured pointer keeps the task alive until both are
// done.
void BDWDownloadOperation::postCompletion(std::optional<std::string> url,
                                          std::optional<kit::Error> error) {
  auto self = shared_from_this();
  const bool noSpace = error && error->domain == kBDWDownloadErrorDomain &&
                       error->code == kBDWDownloadErrorNoSpace;
  if (noSpace) endedForNoSpace_ = true;
  kit::dispatchMain([self, url = std::move(url), error = std::move(error), noSpace] {
    if (auto block = self->completionCallBackBlock()) block(self, url, error);
    if (noSpace)
      kit::NotificationCenter::defaultCenter().post(kBDWDownloadNoSpaceNotification, self.get());
  });
}

// Reports are merged: while one waits for the main queue, further calls return at once, so a
// hundred chunks that arrive while the queue is busy give one call with the newest percentage.
void BDWDownloadOperation::postProgress() {
  if (progressPending_.exchange(true)) return;
  auto self = shared_from_this();
  kit::dispatchMain([self] {
    // Cleared before the percentage is read, so progress made after the read posts a new report;
    // cleared afterwards, the last step could go unreported.
    self->progressPending_ = false;
    if (auto block = self->progressCallBackBlock()) block(self, self->completionPercent());
  });
}

void BDWDownloadOperation::postSpeed(double bytesPerSecond) {
  // Stored before the pending test, so a report already on its way delivers this newer speed.
  lastSpeed_ = bytesPerSecond;
  if (speedPending_.exchange(true)) return;
  auto self = shared_from_this();
  kit::dispatchGlobal([self] {
    kit::dispatchMain([self] {
      self->speedPending_ = false;
      if (auto block = self->networkSpeedCallBackBlock()) block(self->lastSpeed_.load());
    });
  });
}

// With Wi-Fi only set, a status of 0 or 1 pauses the task and refuses the data. This changes the
// state without cancelling, which is still enough to make shouldStopTransfer() true.
bool BDWDownloadOperation::mayReceiveData() {
  if (onlyUseWifi() && networkstatus() != 2) {
    setState(kBDWDownloadStatePaused);
    return false;
  }
  return !isCancelled() && isExecuting();
}

// Both are tested because each can occur without the other: cancel() may come while the state is
// still Executing, and mayReceiveData() pauses without a cancel.
bool BDWDownloadOperation::shouldStopTransfer() const {
  return isCancelled() || !isExecuting();
}
