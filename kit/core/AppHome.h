#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/FileManager.h"

namespace kit {

class FolderLock;

// Whether a folder may be the app's home, and what the launch does in one that is.
//
// The app removes and sets aside what it finds in its home (the temporary folder at each launch,
// whatever stands in place of one of its folders), so it runs only on a home of its own: a
// folder that is missing or empty, which it then marks as its own (a file `.vrvideo-home`), one
// it marked before, or one an earlier build made, which kept no mark. Such a home is known by
// what only the app writes there, never by common names: it holds only what the app keeps at a
// home's top (`Documents/`, `Library/`, `tmp/`, `PhotoLibrary/` as folders of the home's own
// file system, the lock file, and what was set aside as `NAME.damaged-TIME`), and at least one
// of the app's own files (ownFiles(): its settings, its downloads' state) is there in the
// app's form. Anything else (a user's folder, a copy of any app's container, `/`) is another's:
// the app refuses it before it writes or removes anything there, the lock file included. The
// home itself may be a symbolic link: it names the folder the user chose, and that folder is
// looked at.
class AppHome {
 public:
  enum class Kind {
    Missing,       // nothing there: made, then marked
    Empty,         // an empty folder (a lock file alone counts as empty)
    Marked,        // marked as the app's
    EarlierBuild,  // made by an earlier build, unmarked
    Foreign,       // another's: refused, nothing in it touched
  };
  struct Look {
    Kind kind = Kind::Foreign;
    std::string why;  // for Foreign: what makes it another's
  };
  // Looks at the folder, changing nothing; reads no more of it than it needs to tell.
  static Look examine(const std::string& path);
  static bool isOwn(Kind kind) { return kind != Kind::Foreign; }

  // A file only the app writes, by which a home an earlier build made is known: at `path`
  // (relative to the home), reached through folders of the home's own file system without
  // following a link, a regular file of one name holding a property list whose top is a
  // dictionary and, with `archiveClass`, the keyed archive of that class (its "$class").
  struct OwnFile {
    std::string path;
    std::string archiveClass;
  };
  // The settings' file (Library/Preferences/<the bundle's identifier>.plist) and those added.
  static std::vector<OwnFile> ownFiles();
  // Adds one (the downloads' state archive), before the launch opens the home.
  static void addOwnFile(OwnFile file);

  static constexpr const char* kMarkName = ".vrvideo-home";
  // Marks the folder as the app's home (made when missing); a mark already there is kept.
  static bool mark(const std::string& path, Error* error = nullptr);

  // The launch, once the home's lock is held: what is in the home's `tmp/` is set aside at once
  // (the folder renamed into `kSetAsideName`, and an empty one made in its place) and removed
  // later by removeSetAside, off the main thread. A `tmp/` that is empty, is no folder (a link
  // is never followed), or is another mount, is left as it is. True when something was set
  // aside.
  static constexpr const char* kSetAsideName = ".tmp-removing";
  static bool setAsideTemporaryFolder(const std::string& home);
  // The launch's steps in its home, before it reads or writes any of it: makes it the home
  // (AppFolders::setHome: the home named is used as it is, never set aside as a folder below
  // the home would be), refuses one that is not the app's (NotOwn, with why, nothing touched),
  // takes `lock` on it (HeldElsewhere: another instance runs there, nothing touched; Unlocked:
  // no lock can be made there, the home used as it is), marks it as the app's, and sets its
  // temporary folder aside. A home that cannot be written is Unwritable, with why (in plain
  // words: a symbolic link to nothing, a read-only file system, a full disk, a folder this user
  // may not write in): used as it is, with nothing the app keeps lasting, and the lock held
  // where it could be taken.
  enum class Outcome { Taken, NotOwn, HeldElsewhere, Unlocked, Unwritable };
  struct Opening {
    Outcome outcome = Outcome::NotOwn;
    std::string why;
  };
  static Opening open(const std::string& home, FolderLock& lock);
  // Why nothing can be written in the home, in plain words; empty when it can be (a file made
  // and removed at its top, and room on its disk).
  static std::string whyUnwritable(const std::string& home);
  // The least room on the home's disk that is not taken for a full one.
  static constexpr unsigned long long kLeastFreeBytes = 1024 * 1024;

  // What a removal a quit stopped left at `path` (a file or a folder below the current home,
  // AppFolders::home()), moved in one rename into the home's set-aside folder under a name of
  // its own, where the next launch removes it (removeSetAside); answers where it now is.
  // Nothing moves that is missing, not below the home, on another file system or a mount point,
  // or that holds a mount point (which would go with it): it stays where it is. Any thread.
  static std::optional<std::string> setAsideForRemoval(const std::string& path);

  // Removes what the launches set aside (this one's and what earlier ones left unfinished), as
  // FileManager::removeTree does, until `stop` answers true; logs what it could not remove.
  static FileManager::Removal removeSetAside(const std::string& home,
                                             const std::function<bool()>& stop = {});
};

}  // namespace kit
