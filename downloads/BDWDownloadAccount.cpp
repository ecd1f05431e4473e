#include "downloads/BDWDownloadAccount.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "api/transport/RQPathTool.h"
#include "downloads/BDWDownloadFileTools.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/core/AppFolders.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/Plist.h"

namespace {

std::mutex gHookMutex;
std::function<void()> gBeforeRename;

constexpr const char* kSavingSuffix = ".saving";

bool writeFully(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += size_t(n);
  }
  return true;
}

// Temporary file, flushed, then renamed over `path`; the folder is flushed too, so that the
// rename itself survives a power cut.
bool writeDurably(const std::string& path, const std::string& bytes) {
  std::string temp = path + kSavingSuffix;
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = writeFully(fd, bytes) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  std::function<void()> hook;
  {
    std::lock_guard lock(gHookMutex);
    hook = gBeforeRename;
  }
  if (hook) hook();
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  BDWDownloadFileTools::syncFolder(path.substr(0, path.rfind('/')));
  return true;
}

}  // namespace

std::string BDWDownloadAccount::archivePath() {
  return BDWDownloadFileTools::saveFilePath() + "/" + kStateFolderName + "/" + kArchiveFileName;
}

std::string BDWDownloadAccount::legacyPlainArchivePath() {
  return kit::AppFolders::documents() + "/" + kLegacyStateFolderName + "/" + kLegacyArchiveFileName;
}

std::string BDWDownloadAccount::legacyDottedArchivePath() {
  return kit::AppFolders::documents() + "/" + kStateFolderName + "/" + kArchiveFileName;
}

void BDWDownloadAccount::saveDownloadState() {
  saveDownloadState(VAZOdurovurez::shareDownloader());
}

bool BDWDownloadAccount::saveDownloadState(const VAZOdurovurez& downloader) {
  std::string folder = BDWDownloadFileTools::saveFilePath() + "/" + kStateFolderName;
  if (!kit::FileManager::fileExists(folder)) {
    kit::Error error;
    if (!kit::FileManager::createDirectory(folder, true, &error)) {
      kit::log(kit::LogLevel::Warn, "downloads: cannot make the state folder (errno %lld)",
               static_cast<long long>(error.code));
      return false;
    }
  }
  kit::Coder coder(VAZOdurovurez::kClassName);
  downloader.encode(coder);
  std::string bytes = kit::plistData(coder.toValue(), kit::PlistFormat::Binary);
  if (bytes.empty() || !writeDurably(folder + "/" + kArchiveFileName, bytes)) {
    kit::log(kit::LogLevel::Warn, "downloads: the state archive was not written");
    return false;
  }
  return true;
}

std::optional<BDWDownloadAccount::Table> BDWDownloadAccount::decodeTable(const std::string& path) {
  auto root = kit::unarchiveFile(path);
  if (!root || root->className() != VAZOdurovurez::kClassName) return std::nullopt;
  auto info = root->decodeValue(VAZOdurovurez::kDownloadingInfoKey);
  if (!info || info->type() != kit::Value::Type::Dictionary) return std::nullopt;
  Table table;
  for (const auto& [archivedKey, value] : info->asDictionary()) {
    auto coder = kit::Coder::fromValue(value);
    if (!coder) continue;
    auto task = BDWDownloadOperation::initWithCoder(*coder);
    // The key is the name's digest; an entry filed under another key is filed again.
    if (task) table[*task->key()] = task;
  }
  return table;
}

void BDWDownloadAccount::recoverDownloadState(VAZOdurovurez& downloader) {
  Table merged;
  // Whether any archive was there to recover from: on a first launch there is nothing to write
  // back (a write waits for the disk).
  bool archived = false;
  for (const std::string& legacy : {legacyPlainArchivePath(), legacyDottedArchivePath()}) {
    archived = archived || kit::FileManager::fileExists(legacy);
    if (auto table = decodeTable(legacy)) {
      for (auto& [key, task] : *table) merged[key] = task;
      kit::FileManager::removeItem(legacy);
    }
  }
  std::string current = archivePath();
  archived = archived || kit::FileManager::fileExists(current);
  if (auto table = decodeTable(current))
    for (auto& [key, task] : *table) merged[key] = task;
  // What a save that died before its rename left behind.
  std::string leftover = current + kSavingSuffix;
  if (kit::FileManager::fileExists(leftover)) {
    archived = true;
    kit::FileManager::removeItem(leftover);
  }

  // Folders of the legacy root move over in the background; only names and paths are read.
  std::vector<BDWDownloadOperation::Ptr> tasks;
  for (auto& [key, task] : merged) tasks.push_back(task);
  std::string oldRoot = BDWDownloadFileTools::old_saveFilePath();
  std::string newRoot = BDWDownloadFileTools::saveFilePath();
  if (!tasks.empty())
    kit::dispatchGlobal([tasks, oldRoot, newRoot] {
      for (auto& task : tasks) task->changeFileRootPathFromPath(oldRoot, newRoot);
    });

  downloader.setDownloadingInfo(std::move(merged));
  if (archived) saveDownloadState(downloader);
}

void BDWDownloadAccount::setBeforeRenameHookForTesting(std::function<void()> hook) {
  std::lock_guard lock(gHookMutex);
  gBeforeRename = std::move(hook);
}
