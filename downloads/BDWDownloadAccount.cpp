#include "downloads/BDWDownloadAccount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>

#include "api/transport/RQPathTool.h"
#include "downloads/BDWDownloadFileTools.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/core/AppFolders.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/MainThread.h"
#include "kit/core/NotificationCenter.h"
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

// A removal stops when the process ends; the next launch goes on with it.
bool removalStops() {
  return kit::workersEnding();
}

bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

kit::SerialQueue& BDWDownloadAccount::diskQueue() {
  static auto* queue = new kit::SerialQueue("zav.bdwdownload.disk");  // kept for the process
  return *queue;
}

std::string BDWDownloadAccount::removalFolderPath() {
  return BDWDownloadFileTools::saveFilePath() + "/" + kStateFolderName + "/" + kRemovalFolderName;
}

bool BDWDownloadAccount::setAsideForRemoval(const std::string& folderName) {
  // Never the state folder, nor a hidden name: no task folder is hidden.
  if (!isPlainName(folderName) || folderName[0] == '.') return false;
  const std::string from = BDWDownloadFileTools::saveFilePath() + "/" + folderName;
  struct stat info {};
  if (::lstat(from.c_str(), &info) != 0) return false;
  const std::string folder = removalFolderPath();
  if (!kit::FileManager::createDirectory(folder, true)) return false;
  // A name of its own in the removal folder: the time, the process and a count.
  static std::atomic<uint64_t> count{0};
  const std::string to = folder + "/" + std::to_string(::time(nullptr)) + "-" +
                         std::to_string(::getpid()) + "-" + std::to_string(count++);
  // One rename, never a copy: a folder that cannot move so (a mount point) stays.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // A file system without that flag: the name is the process's own anyway.
  if (errno == EINVAL && ::rename(from.c_str(), to.c_str()) == 0) return true;
  kit::log(kit::LogLevel::Warn, "download: a task folder could not be set aside (errno %d)", errno);
  return false;
}

void BDWDownloadAccount::removeSetAside() {
  const std::string folder = removalFolderPath();
  diskQueue().async([folder] {
    bool isFolder = false;
    if (!kit::FileManager::fileExists(folder, &isFolder) || !isFolder) return;
    // The folder stays: the names in it go, each one walk that stops when the process ends.
    const auto removal =
        kit::FileManager::removeTree(folder, kit::FileManager::Scope::Contents, removalStops);
    if (removal.kept > 0)
      kit::log(kit::LogLevel::Warn, "download: a removal left %llu names: %s",
               static_cast<unsigned long long>(removal.kept), removal.firstKept.c_str());
  });
}

void BDWDownloadAccount::removeInPlace(const std::string& folderName,
                                       std::function<void(bool)> done) {
  if (!isPlainName(folderName) || folderName[0] == '.') return;
  const std::string path = BDWDownloadFileTools::saveFilePath() + "/" + folderName;
  diskQueue().async([path, done = std::move(done)] {
    const auto removal =
        kit::FileManager::removeTree(path, kit::FileManager::Scope::Whole, removalStops);
    const bool whole = removal.complete();
    if (done) kit::dispatchMain([done, whole] { done(whole); });
  });
}

void BDWDownloadAccount::lookAtTasksOnDisk(VAZOdurovurez& downloader) {
  std::vector<BDWDownloadOperation::Ptr> tasks;
  for (const auto& [key, task] : downloader.downloadingInfo())
    if (task->isCompletion() || task->isPaused()) tasks.push_back(task);
  if (tasks.empty()) return;
  diskQueue().async([tasks, self = &downloader, home = kit::AppFolders::homePath()] {
    std::vector<std::pair<BDWDownloadOperation::Ptr, BDWDownloadOperation::FilesOnDisk>> found;
    for (const auto& task : tasks) {
      // (Tests move to another home: the tasks' paths would name its folders.)
      if (removalStops() || kit::AppFolders::homePath() != home) return;
      found.emplace_back(task, task->filesOnDisk());
    }
    kit::dispatchMain([self, found = std::move(found)] {
      if (!VAZOdurovurez::isShared(self)) return;  // torn down meanwhile
      bool changed = false;
      for (const auto& [task, files] : found) {
        // Only the task the table still holds: a resumed one was replaced by its copy.
        auto listed = self->downloadingInfo().find(task->key().value_or(""));
        if (listed == self->downloadingInfo().end() || listed->second != task) continue;
        if (task->settleWithFilesOnDisk(files)) changed = true;
      }
      if (!changed) return;
      saveDownloadState(*self);
      kit::NotificationCenter::defaultCenter().post(kBDWDownloadRefreshDataNotifaction, self);
    });
  });
}

void BDWDownloadAccount::waitForDiskWork() {
  diskQueue().sync([] {});
}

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
  std::set<std::string> removals;
  if (auto root = kit::unarchiveStoreFile(current, VAZOdurovurez::kClassName, kArchiveWhat)) {
    if (auto names = root->decodeValue(VAZOdurovurez::kRemovingFoldersKey))
      for (const kit::Value& name : names->asArray())
        if (name.isString() && isPlainName(name.asString())) removals.insert(name.asString());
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
  // The removals a process that ended left unfinished: a folder that no task of the table
  // names (a task of the same name may have made it again) is set aside before anything looks
  // for finished downloads on disk, and removed with what the removal folder holds.
  std::set<std::string> inPlace;
  if (!removals.empty()) {
    archived = true;  // written again without them
    std::set<std::string> owned;
    for (const auto& [key, task] : merged)
      if (auto folder = task->folderName()) owned.insert(*folder);
    for (const std::string& folder : removals) {
      struct stat info {};
      if (owned.count(folder) ||
          ::lstat((newRoot + "/" + folder).c_str(), &info) != 0)
        continue;
      if (!setAsideForRemoval(folder)) inPlace.insert(folder);
    }
  }
  removeSetAside();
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
  downloader.removeFoldersInPlace(inPlace);
  if (archived) saveDownloadState(downloader);
  // What the folders hold is looked at off the main thread, however many files they hold.
  lookAtTasksOnDisk(downloader);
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
