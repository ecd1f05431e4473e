#include "downloads/BDWDownloadAccount.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>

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
constexpr const char* kArchiveWhat = "download state archive";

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

// Temporary file, flushed, then put in place of `path` (kit::FileManager::moveFileIntoPlace:
// the folder is flushed too, so that the rename itself survives a power cut). On failure the
// error says why (a full disk: ENOSPC).
bool writeDurably(const std::string& path, const std::string& bytes, kit::Error* error) {
  std::string temp = path + kSavingSuffix;
  kit::FileManager::WriteOpening how;
  how.truncate = true;
  int fd = kit::FileManager::openForWriting(temp, how, error);
  if (fd < 0) return false;
  bool ok = writeFully(fd, bytes) && ::fsync(fd) == 0;
  const int code = errno;
  ::close(fd);
  if (!ok) {
    ::unlink(temp.c_str());
    if (error) *error = kit::Error{kit::kFileErrorDomain, code, "write " + temp, {}};
    return false;
  }
  std::function<void()> hook;
  {
    std::lock_guard lock(gHookMutex);
    hook = gBeforeRename;
  }
  if (hook) hook();
  if (!kit::FileManager::moveFileIntoPlace(temp, path, error)) {
    ::unlink(temp.c_str());
    return false;
  }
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

bool BDWDownloadAccount::saveDownloadState(const VAZOdurovurez& downloader, kit::Error* error) {
  kit::Error failure;
  std::string folder = BDWDownloadFileTools::saveFilePath() + "/" + kStateFolderName;
  if (!kit::FileManager::createDirectory(folder, true, &failure)) {
    kit::log(kit::LogLevel::Warn, "downloads: cannot make the state folder (errno %lld)",
             static_cast<long long>(failure.code));
    if (error) *error = failure;
    return false;
  }
  kit::Coder coder(VAZOdurovurez::kClassName);
  downloader.encode(coder);
  std::string bytes = kit::plistData(coder.toValue(), kit::PlistFormat::Binary);
  if (bytes.empty() || !writeDurably(folder + "/" + kArchiveFileName, bytes, &failure)) {
    kit::log(kit::LogLevel::Warn, "downloads: the state archive was not written (errno %lld)",
             static_cast<long long>(failure.code));
    if (error) *error = failure;
    return false;
  }
  return true;
}

std::optional<BDWDownloadAccount::Table> BDWDownloadAccount::decodeTable(const std::string& path) {
  auto root = kit::unarchiveFile(path);
  if (!root || root->className() != VAZOdurovurez::kClassName) return std::nullopt;
  return tableOf(*root);
}

std::optional<BDWDownloadAccount::Table> BDWDownloadAccount::tableOf(const kit::Coder& root,
                                                                    size_t* dropped) {
  auto info = root.decodeValue(VAZOdurovurez::kDownloadingInfoKey);
  if (!info || info->type() != kit::Value::Type::Dictionary) return std::nullopt;
  Table table;
  size_t refused = 0;
  for (const auto& [archivedKey, value] : info->asDictionary()) {
    auto coder = kit::Coder::fromValue(value);
    auto task = coder ? BDWDownloadOperation::initWithCoder(*coder) : nullptr;
    // The key is the name's digest; an entry filed under another key is filed again.
    if (task)
      table[*task->key()] = task;
    else
      ++refused;
  }
  if (dropped) *dropped = refused;
  return table;
}

void BDWDownloadAccount::recoverDownloadState(VAZOdurovurez& downloader) {
  Table merged;
  // Whether any archive was there to recover from: on a first launch there is nothing to write
  // back (a write waits for the disk).
  bool archived = false;
  for (const std::string& legacy : {legacyPlainArchivePath(), legacyDottedArchivePath()}) {
    const bool there = kit::FileManager::fileExists(legacy);
    archived = archived || there;
    if (auto table = decodeTable(legacy)) {
      for (auto& [key, task] : *table) merged[key] = task;
      kit::FileManager::removeItem(legacy);
    } else if (there) {
      // Nothing writes there any more: it stays as it is.
      kit::log(kit::LogLevel::Warn, "downloads: the older archive %s holds no table; left in place",
               legacy.c_str());
    }
  }
  // The current archive is replaced by the save below: one that cannot be read whole is kept
  // beside it first, so that the tasks it may still hold are not lost with it.
  std::string current = archivePath();
  const bool currentThere = kit::FileManager::fileExists(current);
  archived = archived || currentThere;
  // (Only a file that held no table is moved aside when it is read; the archived nil stays in
  // place.)
  if (auto root = kit::unarchiveStoreFile(current, VAZOdurovurez::kClassName, kArchiveWhat)) {
    size_t dropped = 0;
    auto table = tableOf(*root, &dropped);
    if (table)
      for (auto& [key, task] : *table) merged[key] = task;
    if (!table || dropped > 0) kit::FileManager::keepDamagedFile(current, kArchiveWhat);
  }
  // Tasks stored by versions that named their folders by an earlier rule find them again.
  const std::map<BDWDownloadOperation*, std::string> earlier = legacyFoldersOf(merged);
  const std::string newRoot = BDWDownloadFileTools::saveFilePath();
  for (auto& [task, legacy] : earlier) {
    if (legacy == kStateFolderName)
      task->takeOwnFilesOutOf(newRoot + "/" + legacy, legacy);
    else
      task->takeFolder(newRoot + "/" + legacy, legacy);
  }
  // A download that finished after the table was last saved (the process was killed, crashed
  // or lost its power before the next save) is finished: its files say so, whatever the table
  // says.
  for (auto& [key, task] : merged)
    if (task->finishFromFilesOnDisk()) archived = true;
  // Downloads on disk that no task names (a lost table's, or a table that could not be saved
  // with them): finished ones are listed again from their folders, so that they can be played
  // and deleted; what is left of unfinished ones stays where it is (a task of the same title
  // takes its folder again).
  if (recoverFinishedTasksOnDisk(merged) > 0) archived = true;
  // What a save that died before its rename left behind.
  std::string leftover = current + kSavingSuffix;
  if (kit::FileManager::fileExists(leftover)) {
    archived = true;
    kit::FileManager::removeItem(leftover);
  }

  // Folders of the legacy root move over in the background; only names and paths are read.
  std::vector<std::pair<BDWDownloadOperation::Ptr, std::optional<std::string>>> tasks;
  for (auto& [key, task] : merged) {
    auto legacy = earlier.find(task.get());
    tasks.emplace_back(task, legacy == earlier.end() ? std::nullopt
                                                     : std::optional<std::string>(legacy->second));
  }
  std::string oldRoot = BDWDownloadFileTools::old_saveFilePath();
  if (!tasks.empty())
    kit::dispatchGlobal([tasks, oldRoot, newRoot] {
      for (auto& [task, legacy] : tasks) task->changeFileRootPathFromPath(oldRoot, newRoot, legacy);
    });

  downloader.setDownloadingInfo(std::move(merged));
  if (archived) saveDownloadState(downloader);
}

std::map<BDWDownloadOperation*, std::string> BDWDownloadAccount::legacyFoldersOf(
    const Table& table) {
  std::set<std::string> owned;
  std::map<std::string, std::vector<BDWDownloadOperation*>> claims;
  for (const auto& [key, task] : table) {
    auto folder = task->folderName();
    auto name = task->fileName();
    if (!folder || !name) continue;
    owned.insert(*folder);
    auto legacy = BDWDownloadFileTools::legacyTaskFolderName(*name);
    if (legacy && *legacy != *folder) claims[*legacy].push_back(task.get());
  }
  std::map<BDWDownloadOperation*, std::string> folders;
  for (const auto& [legacy, tasks] : claims)
    if (tasks.size() == 1 && !owned.count(legacy)) folders[tasks.front()] = legacy;
  return folders;
}

size_t BDWDownloadAccount::recoverFinishedTasksOnDisk(Table& table) {
  std::set<std::string> listed;
  for (const auto& [key, task] : table)
    if (auto folder = task->folderName()) listed.insert(*folder);
  size_t recovered = 0;
  const std::string root = BDWDownloadFileTools::saveFilePath();
  for (const std::string& name : kit::FileManager::contentsOfDirectory(root)) {
    if (name == kStateFolderName || listed.count(name)) continue;
    if (table.count(BDWDownloadFileTools::keyForFileName(
            BDWDownloadFileTools::displayNameForFolder(name))))
      continue;  // the name's task is listed: its folder is another
    auto task = BDWDownloadOperation::recoverFinishedTask(name);
    if (!task || table.count(*task->key())) continue;
    table[*task->key()] = task;
    listed.insert(*task->folderName());
    ++recovered;
  }
  if (recovered > 0)
    kit::log(kit::LogLevel::Warn, "downloads: %zu finished downloads listed again from their folders",
             recovered);
  return recovered;
}

void BDWDownloadAccount::setBeforeRenameHookForTesting(std::function<void()> hook) {
  std::lock_guard lock(gHookMutex);
  gBeforeRename = std::move(hook);
}
