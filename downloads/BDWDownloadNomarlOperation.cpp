/*
 * Downloads one whole file into a partial file and moves it to its final name when complete. main
 * runs the steps in order: accept a finished file already there, probe the server, open the
 * partial file and compare it with the remote length, then transfer the rest. The descriptor and
 * lengths set by prepareForCurl are what downloadUseCurl works with, so that order must hold. The
 * validator stored under the final file name ties the bytes on disk to a server version, and its
 * length later tells whether the finished file is whole.
 */
#include "downloads/BDWDownloadNomarlOperation.h"

#include <unistd.h>

#include <cstdio>

#include "downloads/BDWDownloadFileTools.h"
#include "downloads/BDWDownloadTransfer.h"
#include "kit/core/AppFolders.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"

std::shared_ptr<BDWDownloadNomarlOperation> BDWDownloadNomarlOperation::initWithUrlStr(
    const std::optional<std::string>& url, const std::optional<std::string>& fileName,
    double fileSize, const std::optional<std::string>& placeHolder, ProgressBlock progress,
    CompletionBlock completion) {
  std::shared_ptr<BDWDownloadNomarlOperation> task(new BDWDownloadNomarlOperation());
  // The base class is named because this class's function of the same name hides it; an
  // unqualified call would come back here without end.
  task->BDWDownloadOperation::initWithUrlStr(url, fileName, fileSize, placeHolder,
                                             std::move(progress), std::move(completion));
  return task;
}

BDWDownloadNomarlOperation::~BDWDownloadNomarlOperation() {
  if (fd_ >= 0) ::close(fd_);
}

BDWDownloadOperation::Ptr BDWDownloadNomarlOperation::newTaskOfSameKind(
    const std::optional<std::string>& url, const std::optional<std::string>& fileName,
    double fileSize, const std::optional<std::string>& placeHolder, ProgressBlock progress,
    CompletionBlock completion) const {
  return initWithUrlStr(url, fileName, fileSize, placeHolder, std::move(progress),
                        std::move(completion));
}

std::string BDWDownloadNomarlOperation::tempPath() const {
  return localFullPath() + "/" + tempFileName().value_or("");
}

// Without a file name this is the folder path with a trailing slash, which is why the methods that
// inspect the final file test saveFileName first.
std::string BDWDownloadNomarlOperation::savePath() const {
  return localFullPath() + "/" + saveFileName().value_or("");
}

// Resetting to -1 makes repeated calls harmless: main closes again after downloadUseCurl has, and
// by then the old number could belong to another open file.
void BDWDownloadNomarlOperation::closeFile() {
  std::lock_guard lock(BDWDownloadLock());
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void BDWDownloadNomarlOperation::main() {
  curlError_ = false;
  // The result is not needed: when the finished file is accepted, the task is marked finished and
  // the check below returns.
  checkLocalDownloadState();
  {
    // The check and the change to executing share one lock, so a state change made under it cannot
    // fall between them.
    std::lock_guard lock(BDWDownloadLock());
    if (isCancelled() || isCompletion()) return;
    setState(kBDWDownloadStateExecuting);
  }
  // Any error has been posted by the check itself; here the task is only put back to paused and
  // its run ended.
  if (!checkNetworkFileIsExit()) {
    std::lock_guard lock(BDWDownloadLock());
    setState(kBDWDownloadStatePaused);
    cancel();
    return;
  }
  // The state is read again because the task may have been paused while the probe was waiting on
  // the network.
  if (prepareForCurl() && isExecuting()) downloadUseCurl();
  // Covers the ways out of prepareForCurl that leave the descriptor open, such as a cancel during
  // the size probe.
  closeFile();
}

// True means the task is finished and its completion posted. False means there is work to do,
// including after a file of the wrong length was removed: 900 bytes on disk against a recorded
// 1000.
bool BDWDownloadNomarlOperation::checkLocalDownloadState() {
  std::string path = savePath();
  bool isFolder = false;
  if (!saveFileName() || !kit::FileManager::fileExists(path, &isFolder) || isFolder) return false;
  if (!finishedFileIsWhole()) {
    // Not the whole file it was taken from: downloaded again.
    kit::log(kit::LogLevel::Warn, "download: a final file of the wrong length is downloaded again");
    kit::FileManager::removeItem(path);
    return false;
  }
  {
    std::lock_guard lock(BDWDownloadLock());
    cancel();
    setState(kBDWDownloadStateFinished);
    setCompletionPercent(1.0);
  }
  postCompletion(BDWDownloadFileTools::fileURLForPath(path), std::nullopt);
  return true;
}

bool BDWDownloadNomarlOperation::checkNetworkFileIsExit() {
  auto url = urlStr();
  if (!url) return false;
  auto probe = BDWDownloadTransfer::probe(*url, [this] { return shouldStopTransfer(); });
  // A cancelled probe proves nothing about the file, so no error is posted.
  if (isCancelled()) return false;
  // A server that does not answer header-only requests (405, 501) may still serve the file;
  // one that gave no reply at all lets the transfer fail on its own.
  if (probe.status < 400 || probe.status == 405 || probe.status == 501) return true;
  // Every other status from 400 up ends here, 500 as well as 404, with the same not-found error.
  postCompletion(std::nullopt,
                 downloadError(kBDWDownloadErrorNotFound, kBDWDownloadNotFoundMessage));
  return false;
}

// Gives -1 when cancelled, without an address or after a failed probe. It also leaves the probed
// version behind for prepareForCurl, which has to call it before comparing versions.
double BDWDownloadNomarlOperation::getDownloadSize() {
  auto url = urlStr();
  if (!url || isCancelled()) return -1;
  auto probe = BDWDownloadTransfer::probe(*url, [this] { return shouldStopTransfer(); });
  if (isCancelled()) return -1;
  probedVersion_ = probe.version;
  double length = double(probe.contentLength);
  // A stored size of 500 becomes 800 when the probe says 800, but 800 stays when it says 500. This
  // happens before the probe's error code is looked at.
  if (length > 0 && fileSize() <= length) setFileSize(length);  // only ever raised
  if (probe.curlCode != 0) {
    kit::log(kit::LogLevel::Warn, "download: size probe failed (libcurl %d)", probe.curlCode);
    return -1;
  }
  return length;
}

// True asks for a transfer. False is not always a failure: the file could not be opened, the task
// was cancelled, or the partial file was already whole and has been finished here.
bool BDWDownloadNomarlOperation::prepareForCurl() {
  std::string path = tempPath();
  {
    std::lock_guard lock(BDWDownloadLock());
    kit::Error openError;
    fd_ = openPartialFile(path, &openError);
    if (fd_ < 0) {
      setState(kBDWDownloadStatePaused);
      postCompletion(std::nullopt, localFileError(openError));
      return false;
    }
    localLength_ = fileLengthOfStream(fd_);
  }
  double size = getDownloadSize();
  // An unknown size goes on to the transfer as -1; the comparisons below skip it through their
  // size >= 0 tests.
  remoteLength_ = int64_t(size);
  if (isCancelled()) return false;
  if (size >= 0 && double(localLength()) == size) {
    // Whole, when the probe shows the version its bytes were taken from; otherwise the
    // transfer checks or replaces them.
    auto modified = kit::FileManager::modificationDate(path);
    // Equal length alone is not enough, since a replaced file on the server can have the same
    // size. The partial file's modification time, in whole seconds, goes into the comparison, or
    // null when it cannot be read.
    if (BDWDownloadTransfer::sameVersion(
            validatorFor(saveFileName().value_or("")), probedVersion_,
            modified ? std::optional<int64_t>(int64_t(*modified)) : std::nullopt)) {
      closeFile();
      finishWithFinalFile();
      return false;
    }
  }
  if (size >= 0 && double(localLength()) > size) {
    // Longer than the file on the server: it cannot be a part of it.
    std::lock_guard lock(BDWDownloadLock());
    // With 1200 bytes here and 1000 on the server, the file is emptied and taken from the start.
    // The length is reset only when the cut succeeded, so it keeps matching the file.
    if (::ftruncate(fd_, 0) == 0) localLength_ = 0;
  }
  return true;
}

bool BDWDownloadNomarlOperation::downloadUseCurl() {
  auto url = urlStr();
  if (isCancelled() || !url) {
    closeFile();
    return false;
  }
  BDWDownloadTransfer::Hooks hooks;
  hooks.mayReceive = [this] { return fd_ >= 0 && mayReceiveData(); };
  hooks.shouldAbort = [this] { return shouldStopTransfer(); };
  hooks.progress = [this](int64_t offset, int64_t received, int64_t expected, double speed) {
    // Ticks without a known total or new bytes are skipped, and so is the last one:
    // finishWithFinalFile sets the percentage to 1.0 itself.
    if (expected == 0 || received == 0 || expected == received) return;
    localLength_ = offset;
    downloadLength_ = offset + received;
    // Received and expected count this transfer alone, so the offset is added to both: resuming at
    // 400 with 100 of 600 received gives 500 / 1000 = 0.5.
    float fraction = float(double(offset + received) / double(offset + expected));
    if (fraction == 0.0f) fraction = float(completionPercent());
    setCompletionPercent(fraction);
    postSpeed(speed);
    postProgress();
  };
  std::string file = saveFileName().value_or("");
  // The version is stored during the transfer, not at its end, so an interrupted download already
  // has one to compare at the next start.
  hooks.accepted = [this, file](const BDWDownloadTransfer::Validator& version) {
    setValidator(file, version);
  };
  auto result = BDWDownloadTransfer::run(*url, fd_, remoteLength_, validatorFor(file), hooks);
  closeFile();
  curlError_ = result.shortWrite;
  // The transfer may learn the length the probes could not (a server without HEAD).
  if (result.remoteLength > 0 && fileSize() <= double(result.remoteLength))
    setFileSize(double(result.remoteLength));
  // Both are required: a transfer that libcurl ends without an error may still not have brought
  // the whole file.
  if (result.curlCode == 0 && result.complete) {
    finishWithFinalFile();
    return true;
  }
  kit::Error error =
      transferError(result.curlCode, result.refused && result.status >= 400, result.shortWrite);
  {
    // The state is set before the error is posted, so whoever handles the error finds the task
    // paused.
    std::lock_guard lock(BDWDownloadLock());
    setState(kBDWDownloadStatePaused);
  }
  postCompletion(std::nullopt, error);
  return false;
}

// Both callers close the descriptor before coming here. When the move fails the task is paused
// with a local file error, and no finished length is recorded.
void BDWDownloadNomarlOperation::finishWithFinalFile() {
  std::string from = tempPath(), to = savePath();
  std::lock_guard lock(BDWDownloadLock());
  if (!kit::FileManager::moveFileIntoPlace(from, to)) {
    setState(kBDWDownloadStatePaused);
    postCompletion(std::nullopt,
                   downloadError(kBDWDownloadErrorLocalFile, kBDWDownloadPathMessage));
    return;
  }
  // The finished file's length stays with the task: a later start checks the file by it.
  std::string file = saveFileName().value_or("");
  auto version = validatorFor(file);
  // Only the length is replaced, by the size measured on disk; the rest of the stored version is
  // kept. If the size cannot be read, the earlier length stays.
  if (auto size = kit::FileManager::sizeOfItem(to)) version.length = int64_t(*size);
  setValidator(file, version);
  cancel();
  setState(kBDWDownloadStateFinished);
  setCompletionPercent(1.0);
  postCompletion(BDWDownloadFileTools::fileURLForPath(to), std::nullopt);
}

// True also covers having nothing to compare, so it does not show that the file exists;
// filesAreWholeOnDisk tests that separately.
bool BDWDownloadNomarlOperation::finishedFileIsWhole() const {
  auto file = saveFileName();
  if (!file) return true;
  int64_t length = validatorFor(*file).length;
  auto size = kit::FileManager::sizeOfItem(localFullPath() + "/" + *file);
  // Unknown length (an archive of an earlier version) or no file: nothing to compare.
  return length < 0 || !size || int64_t(*size) == length;
}

bool BDWDownloadNomarlOperation::filesAreWholeOnDisk() const {
  if (!saveFileName()) return false;
  auto size = kit::FileManager::sizeOfItem(savePath());  // regular files only
  // Stricter than finishedFileIsWhole alone: the file must exist and hold at least one byte, even
  // when no length was recorded.
  return size && *size > 0 && finishedFileIsWhole();
}

// A file that is missing counts as 0, so a task with 300 bytes in its partial file and no final
// file gives 300.
int64_t BDWDownloadNomarlOperation::bytesOfFilesOnDisk() const {
  if (!saveFileName()) return 0;
  auto partial = kit::FileManager::sizeOfItem(tempPath());  // regular files only
  auto whole = kit::FileManager::sizeOfItem(savePath());
  return int64_t(partial.value_or(0) + whole.value_or(0));
}

// Null has two causes, each with its own message: the task is not finished, or its folder is gone
// or empty. The error is filled only when the caller passes a place for it.
std::optional<std::string> BDWDownloadNomarlOperation::locaPlayUrlStrWithError(
    std::optional<kit::Error>* error) const {
  if (!isCompletion()) {
    if (error)
      *error = downloadError(kBDWDownloadErrorLocalFile,
                             fileName().value_or("(null)") + "任务本身未完成\n" + description());
    return std::nullopt;
  }
  std::string folder = localFullPath();
  if (BDWDownloadFileTools::folderHoldsAnything(folder))
    return BDWDownloadFileTools::fileURLForPath(folder + "/" + saveFileName().value_or(""));
  if (error)
    *error =
        downloadError(kBDWDownloadErrorLocalFile,
                      "本地文件被删除,--记录保存路径" + folder + "，记录文件夹路径 " + filePath() +
                          ",实际跟路径" + kit::AppFolders::home() + "\n " + description());
  return std::nullopt;
}
