#pragma once

// Keeps the downloader's tasks across restarts: one keyed archive of the whole table, written
// after every change, and the restore that reads it (with the archives of two older locations
// in the documents folder) when the downloader is made.
//
//   <download root>/.zav.downloader.downloadState/.archiver.downloadeAccount.downloader
//   Documents/zav.downloader.downloadState/archiver.downloadeAccount.downloader     (older)
//   Documents/.zav.downloader.downloadState/.archiver.downloadeAccount.downloader   (older)
//
// The archive is written to a temporary file in the same folder, flushed to disk and renamed
// over the old one: a crash at any moment leaves the old archive or the new one. Decoding
// accepts only the known record kinds and values that can stand (a task has a name); tasks
// come back paused or finished. A current archive that cannot be read whole
// (unreadable, cut short, of other kinds, with entries that are not tasks) is kept beside it
// as ".archiver.downloadeAccount.downloader.damaged-<time>", with a warning, before the
// recovered table is written over its place.
//
// At every restore, the tasks stored by versions that named task folders by an earlier rule
// take their folders over (BDWDownloadOperation::takeFolder); the tasks the table holds
// unfinished whose files are all there become finished (a process that ended between a
// finish and its save; BDWDownloadOperation::finishFromFilesOnDisk); then the finished
// downloads whose folders no task names are added to the table as well as their files tell
// them (BDWDownloadOperation::recoverFinishedTask); the folders of unfinished ones stay as
// they are (a task of the same name takes its folder again).
//
// A deleted task's removal is saved before any of its files goes: the table is written without
// the task and with its folder's name among the removals under way (kRemovingFoldersKey), then
// the folder is set aside in one rename into the removal folder of the state folder, whose
// contents are removed on a queue of their own, never on the main thread. A removal stops when
// the process ends (kit::workersEnding) and goes on at the next launch: the folders the archive
// names as under removal that no task of the table names are set aside then, before anything
// looks for finished downloads on disk, and what the removal folder holds is removed again.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kit/core/KeyedArchive.h"

#include "downloads/BDWDownloadOperation.h"

class VAZOdurovurez;

namespace kit {
class SerialQueue;
}

class BDWDownloadAccount {
 public:
  BDWDownloadAccount() = delete;

  static constexpr const char* kStateFolderName = ".zav.downloader.downloadState";
  static constexpr const char* kArchiveFileName = ".archiver.downloadeAccount.downloader";
  static constexpr const char* kLegacyStateFolderName = "zav.downloader.downloadState";
  static constexpr const char* kLegacyArchiveFileName = "archiver.downloadeAccount.downloader";
  // In the state folder: the task folders set aside for removal.
  static constexpr const char* kRemovalFolderName = "removing";

  using Table = std::map<std::string, BDWDownloadOperation::Ptr>;

  // Writes the table of the shared downloader (or of `downloader`; false, with the error when
  // one is asked for, when it could not be written: ENOSPC for a full disk).
  static void saveDownloadState();
  static bool saveDownloadState(const VAZOdurovurez& downloader, kit::Error* error = nullptr);
  // Merges the three archives (the older ones are deleted once read), installs the result in
  // the downloader, moves task folders of the legacy root into the download root (on a
  // background queue) and writes the archive back.
  static void recoverDownloadState(VAZOdurovurez& downloader);

  // The current archive's path, and the two older ones.
  static std::string archivePath();
  static std::string legacyPlainArchivePath();
  static std::string legacyDottedArchivePath();

  // The table of one archive file; null when the file is missing, unreadable or holds no
  // table.
  static std::optional<Table> decodeTable(const std::string& path);
  // The table of a decoded root; null when it holds none. `dropped` (when given) counts the
  // entries that did not decode into a task.
  static std::optional<Table> tableOf(const kit::Coder& root, size_t* dropped = nullptr);

  // Adds to `table` a finished task for every folder under the download root that no task of
  // the table names and that holds a finished download; the number added.
  static size_t recoverFinishedTasksOnDisk(Table& table);
  // For the tasks of `table` whose folder an earlier rule named otherwise (a name with "/",
  // one starting with "." or "%"), the folder that rule gave each: only where no other task
  // claims that folder, by the earlier rule or as its own. It may be the state folder (a task
  // named like it): only the task's own files are taken out of that one.
  static std::map<BDWDownloadOperation*, std::string> legacyFoldersOf(const Table& table);

  // The removal folder, in the state folder.
  static std::string removalFolderPath();
  // Moves the task folder `folderName` of the download root into the removal folder in one
  // rename (a link in its place moves as the link). False when there is nothing of that name,
  // or it cannot move (a mount point): it is then removed in place (removeInPlace).
  static bool setAsideForRemoval(const std::string& folderName);
  // Removes, on the removal queue, everything the removal folder holds.
  static void removeSetAside();
  // Removes, on the removal queue, the task folder `folderName` where it is; `done` runs on the
  // main queue with whether nothing of it is left.
  static void removeInPlace(const std::string& folderName, std::function<void(bool)> done);
  // Looks, on the disk queue, at what the folders of the downloader's tasks hold
  // (BDWDownloadOperation::filesOnDisk), and settles each task still in its table with it on
  // the main queue (settleWithFilesOnDisk): a finished task whose files are not all there goes
  // back to paused, a paused one shows what is on disk; the table is then saved and the
  // refresh notification posted when anything changed. Run at every restore.
  static void lookAtTasksOnDisk(VAZOdurovurez& downloader);

  // The queue the removals and the looks at the disk run on, one at a time (tests hold it to
  // see what waits).
  static kit::SerialQueue& diskQueue();
  // Tests: waits until the work given to the disk queue so far has ended (what it hands back
  // to the main queue is posted then).
  static void waitForDiskWork();

  // Tests: runs between the temporary file's flush and its rename (a crash is simulated
  // there).
  static void setBeforeRenameHookForTesting(std::function<void()> hook);
};
