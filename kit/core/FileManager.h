#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/Error.h"

namespace kit {

inline constexpr const char* kFileErrorDomain = "kit.FileManager";

// File operations that never throw. Failures return false / null / empty and, when an
// `error` is given, fill it with the system's errno value as the code. A path holding a zero
// byte names no file (EINVAL): the system would cut it there and reach another one, a parent
// folder say. Safe to call from any thread (each call stands alone; concurrent writers of one
// path: the last rename wins).
class FileManager {
 public:
  using Bytes = std::vector<uint8_t>;

  // Whether `name` can stand as one file or folder name: not empty, not "." or "..", without
  // "/" or a zero byte. Texts from outside (a server's id, an image name) are checked with this
  // before any path is built from them.
  static bool isPlainName(std::string_view name);

  static bool fileExists(const std::string& path);
  static bool fileExists(const std::string& path, bool* isDirectory);
  static bool isDirectory(const std::string& path);

  // With `intermediates`, missing parents are created and an existing folder is success;
  // without, the parent must exist and the folder must not.
  //
  // Below the app's home (AppFolders), with `intermediates`, every folder of the path under the
  // home is the app's own: whatever stands in place of one (a file, a pipe, a device, a
  // symbolic link, whatever it leads to) is moved aside as keepDamagedFile does
  // ("<name>.damaged-<time>", with a warning) and a folder made there, so that what the folder
  // keeps is kept again; no link leads the path out of the home. The home itself, and any
  // other path (one the user names, a folder outside the home), is used as it is: something
  // in the way there fails the call.
  static bool createDirectory(const std::string& path, bool intermediates = true,
                              Error* error = nullptr);
  // Creates the folder and every missing parent, each with exactly `mode` (e.g. 0700), given as
  // it is made, so that it is never wider for a moment, whatever the umask. An existing folder
  // is success and keeps its mode. Below the app's home, what stands in place of a folder is
  // moved aside as createDirectory says.
  static bool createDirectoryWithMode(const std::string& path, unsigned mode,
                                      Error* error = nullptr);
  // Removes a file or a whole folder tree (removeTree, Scope::Whole): true when nothing of it is
  // left; a missing item is an error, and so is anything left (the first of it, and why).
  static bool removeItem(const std::string& path, Error* error = nullptr);

  // What a removal did: the names it removed and the bytes that freed on disk (the blocks of
  // every file whose last name went, and of the folders), and the names it left, with the first
  // of them and why.
  struct Removal {
    uint64_t removed = 0;
    uint64_t bytes = 0;
    uint64_t kept = 0;
    std::string firstKept;  // "path: why", empty when nothing was left
    int code = 0;           // the errno value of the first name left
    bool stopped = false;   // `stop` answered true: the rest was not looked at
    bool complete() const { return kept == 0 && !stopped; }
    Removal& operator+=(const Removal& other);
  };
  enum class Scope {
    Whole,     // the item itself, and all below it
    Contents,  // everything below the folder, which stays
    Files,     // every file below the folder; the folders stay
  };
  // Removes the item at `path` as `scope` says, and answers what it did. The walk never leaves
  // the file system it starts on, the one of the folder holding `path`: a folder of another
  // one, or another mount of the same (a bind mount), is left whole, `path` itself too, and
  // counted as left. It never follows a symbolic link (the link itself goes), whatever the
  // link leads to. It works at any depth with a few descriptors (at most four at a time): each
  // folder is read once, its files removed as they are read and the names of its subfolders
  // kept, which are then walked one after the other; it climbs back by "..", checked to be the
  // folder it came from (a tree moved meanwhile ends the walk, the rest left). Every few hundred
  // names, on the way down and on the climb back up alike, the walk asks whether the process
  // ends (kit::workersEnding(): a quit, an exit) and `stop`, when given: either ends the walk
  // there (`stopped`), the rest left where it is, so that a quit never waits for a removal;
  // a caller whose rest must go later removes in a folder the next launch empties, or moves the
  // rest there (AppHome::setAsideForRemoval). A missing
  // path removes nothing and leaves nothing (ENOENT in `code`). Any thread; for a tree of any
  // size, never on the main one.
  static Removal removeTree(const std::string& path, Scope scope = Scope::Whole,
                            const std::function<bool()>& stop = {});
  // Whether the folder open at `inner` is on the file system (the mount) of the one open at
  // `outer`, as removeTree tells: false for another device, another mount of the same (a bind
  // mount), a folder the test below names, or one that cannot be looked at.
  static bool onSameFileSystem(int outer, int inner);
  // For tests, which cannot mount: the folders (by device and inode number) that a removal
  // takes for another file system's. Empty: none but the system's.
  static void setOtherFileSystemForTesting(std::function<bool(uint64_t device, uint64_t inode)> test);
  // Moves (renames) a file or folder; fails when `to` exists, whatever it is (a link to nothing
  // too), and never replaces it. Works across file systems.
  static bool moveItem(const std::string& from, const std::string& to, Error* error = nullptr);
  // Copies a file or a folder tree; fails when `to` exists.
  static bool copyItem(const std::string& from, const std::string& to, Error* error = nullptr);
  // Puts the file `from` also at `to`, replacing a regular file there in one step (readers see
  // the old file or the new one; anything else there is moved aside first, as for the writes
  // below): a hard link, so no byte is copied, or a copy where the file system has no links
  // between the two. Fails for a `from` that is no plain file. The two
  // names then share one file: meant for files that are only ever replaced whole (by a rename
  // or by this), never written in place.
  static bool linkFile(const std::string& from, const std::string& to, Error* error = nullptr);

  // Names in the folder (no "." / ".."), sorted; empty (and an error) when not a folder.
  static std::vector<std::string> contentsOfDirectory(const std::string& path,
                                                      Error* error = nullptr);
  // Every item below the folder as a relative path ("a", "a/b.txt"), sorted.
  static std::vector<std::string> subpaths(const std::string& path);

  // Size in bytes of a file; null when missing or not a regular file.
  static std::optional<uint64_t> sizeOfItem(const std::string& path);
  // Total bytes of the regular files in a folder tree (or of a file); 0 when missing.
  static uint64_t recursiveSize(const std::string& path);
  // What a file or a folder tree takes on disk, as `du` counts it: the blocks allocated to every
  // item in it (folders too, and a small file takes a whole block), each file once however many
  // names the tree gives it (hard links), and how many items (names) that is. Symbolic links
  // are counted, never followed; a missing path takes nothing. The walk holds at most
  // kDiskUsageDescriptors descriptors at any moment, however wide or deep the tree: a folder
  // whose subfolders are still to be walked is read whole first, and closed and opened again
  // (by its name, from the nearest folder still open) when deeper ones need its descriptor.
  struct DiskUsage {
    uint64_t bytes = 0;
    uint64_t items = 0;
  };
  static constexpr int kDiskUsageDescriptors = 8;
  static DiskUsage diskUsage(const std::string& path);
  // The same for several trees in one walk, each answered on its own, in the order given: a file
  // that two of them name is counted once (in the first), and a tree inside another is counted
  // as its own, not in the other's. `eachFolder`, when given, is called with the descriptor of
  // every folder as it is read (it must leave it open) and its depth in its tree (0 for a root);
  // `eachOther` with the path (below the root given) of every item that is neither a regular
  // file nor a folder (a symbolic link, a pipe, a socket, a device), as its folder is read (one
  // put in place of a folder its folder's listing named, as the walk comes to that folder);
  // `eachLinked` with the path of every regular file that has other names too (a hard link).
  static std::vector<DiskUsage> diskUsage(
      const std::vector<std::string>& paths,
      const std::function<void(int folder, size_t depth)>& eachFolder = {},
      const std::function<void(const std::string& path)>& eachOther = {},
      const std::function<void(const std::string& path)>& eachLinked = {});
  // For tests: how many times the walks of diskUsage on this thread opened a folder (each root,
  // each folder, and each opening again of one closed to stay within the descriptors). A walk
  // opens each folder a few times at most, so that its work is in proportion to the tree.
  static uint64_t diskUsageOpens();
  // Last modification, seconds since 1970.
  static std::optional<double> modificationDate(const std::string& path);
  static bool setModificationDate(const std::string& path, double secondsSince1970);

  // The whole file; null (EISDIR) for a folder, and null for anything that cannot be read.
  static std::optional<Bytes> readFile(const std::string& path, Error* error = nullptr);
  // The first `maxBytes` of the file (all of it when it is shorter), as readFile reads it: for
  // the head of a large file whose rest is not needed.
  static std::optional<Bytes> readFileHead(const std::string& path, size_t maxBytes,
                                           Error* error = nullptr);
  static std::optional<std::string> readText(const std::string& path, Error* error = nullptr);
  // Whether a bounded read (below) follows a symbolic link in the file's place.
  enum class Links { Follow, Refuse };
  // The whole file when it holds at most `maxBytes`, for a file another local process may have
  // put or replaced (the app's home is shared with whatever runs as the user): null with
  // EFBIG for a longer file, of which no more than `maxBytes` + 1 bytes are read (a sparse file
  // of gigabytes costs nothing), and, like readFile, null at once for a folder (EISDIR) and for
  // a pipe or a device (EINVAL; opened without blocking, looked at before any read). With
  // Links::Refuse a symbolic link in the file's place is not followed: null with ELOOP.
  static std::optional<Bytes> readBoundedFile(const std::string& path, size_t maxBytes,
                                              Error* error = nullptr,
                                              Links links = Links::Follow);
  static std::optional<std::string> readBoundedText(const std::string& path, size_t maxBytes,
                                                    Error* error = nullptr,
                                                    Links links = Links::Follow);

  // --- Writing ---------------------------------------------------------------------------
  // Every file the app writes goes through the calls below. None waits on what it finds at the
  // path (a pipe is never opened waiting for a reader, nor written waiting for one to read) and
  // none replaces anything but a regular file. What stands at a path of the app's own (in its
  // home: every path but one the user names, see writeUserFile) that is no regular file (a
  // pipe, a device, a socket, a folder, a symbolic link whatever it leads to) is dealt with as
  // `others` says: moved aside as keepDamagedFile does, so that the write makes a new regular
  // file there and the app goes on, or kept, the write then failing (EISDIR for a folder,
  // EINVAL for the rest). A writer replacing a regular file that another process swaps for
  // something else at that very moment may still replace it: the look and the rename are two
  // steps.
  enum class Others { MoveAside, Keep };

  // Writes a temporary file next to `path` with `mode` (set when it is created, so a 0600
  // secret is never readable by others, whatever the umask), flushes it to disk and renames
  // it over `path`: readers see the old file or the new one, never a part. The folder must
  // exist.
  static bool writeFileAtomically(const std::string& path, const Bytes& bytes, unsigned mode = 0644,
                                  Error* error = nullptr, Others others = Others::MoveAside);
  static bool writeFileAtomically(const std::string& path, std::string_view bytes,
                                  unsigned mode = 0644, Error* error = nullptr,
                                  Others others = Others::MoveAside);
  // The same for bytes made as they are written: `produce` hands them over, a piece at a
  // time, to the writer it is given, so that a large file is never held in memory whole. The
  // writer answers false when a piece could not be written (the write has failed: `produce`
  // should stop); `produce` answers false to abandon the write. Either way `path` is left as
  // it was.
  using ChunkWriter = std::function<bool(std::string_view piece)>;
  static bool writeFileAtomically(const std::string& path,
                                  const std::function<bool(const ChunkWriter& write)>& produce,
                                  unsigned mode = 0644, Error* error = nullptr,
                                  Others others = Others::MoveAside);

  // How openForWriting opens a file of the app's own that is written in place (a log appended
  // to, a download resumed).
  struct WriteOpening {
    bool append = false;    // every write goes to the end (O_APPEND)
    bool readable = false;  // read too (O_RDWR)
    bool truncate = false;  // emptied, once it is known to be a regular file
    unsigned mode = 0644;   // of a file it makes, narrowed by the umask
    // The folder must not be a symbolic link (the file could land out of the home): ELOOP.
    bool refuseLinkedFolder = false;
  };
  // Opens the regular file at `path` for writing, making it when it is missing, and answers
  // its descriptor (the caller closes it; blocking writes, as any regular file's), or -1.
  // Something else in its place is moved aside (see Others) and a new file made; the link a
  // final name is, is never followed. So is a file with other names (a hard link): written in
  // place, it would change what those names hold, wherever they lie; the rename leaves them
  // alone.
  static int openForWriting(const std::string& path, const WriteOpening& how,
                            Error* error = nullptr);

  // Puts the regular file `from` in place of `to` in one rename (readers of `to` see the old
  // file or this one), flushed to disk before and after: for a file written under a name of
  // its own and then made the real one. Only a regular file at `to` is replaced; anything else
  // there is moved aside first (see Others). A `from` that is no regular file (a pipe, a link)
  // fails with EINVAL and is left as it is.
  static bool moveFileIntoPlace(const std::string& from, const std::string& to,
                                Error* error = nullptr);

  // Writes `bytes` to a path the USER named (a command line's output file). A regular file
  // there, or one a symbolic link there leads to, is replaced atomically as writeFileAtomically
  // does (the link stays); a missing one is made. A device, a pipe or a socket there (or one a
  // link leads to: /dev/stdout) is written into as it is, never replaced, renamed over nor
  // truncated: a pipe with no reader fails at once (ENXIO), and one whose reader has not taken
  // all of it within 30 s (kit::clock()) of the start, however little at a time it takes, ends
  // the write (ETIMEDOUT). A folder fails with EISDIR; a link to nothing, ENOENT.
  static bool writeUserFile(const std::string& path, std::string_view bytes, unsigned mode = 0644,
                            Error* error = nullptr);

  // Moves what is at `path` (a file, or whatever stands in its place) out of the way, beside
  // it, as "<name>.damaged-<UTC time>" ("-2", "-3"... added when that name is taken: an earlier
  // kept copy is never replaced), and logs a warning naming both, with `what` saying what the
  // file held. For a store that found its file unreadable: the next save writes a new file
  // while the old bytes stay on disk for someone to look at. The new path; null when nothing
  // is at `path` or it could not be moved (logged too). A move within the folder fails only
  // where the folder cannot be written, and then no save (a temporary file renamed into that
  // folder) can replace the file either.
  static std::optional<std::string> keepDamagedFile(const std::string& path,
                                                    std::string_view what);

  static bool setPermissions(const std::string& path, unsigned mode, Error* error = nullptr);
  // Permission bits (e.g. 0644); null when missing.
  static std::optional<unsigned> permissions(const std::string& path);
};

}  // namespace kit
