#include "kit/core/WalkRecord.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "kit/core/FolderEntries.h"

namespace kit {

namespace {

thread_local uint64_t gRemembered = 0;
std::atomic<uint64_t> gListed{0};
std::atomic<double> gRacySeconds{WalkRecord::kRacySeconds};

constexpr char kMagic[8] = {'V', 'R', 'V', 'W', 'A', 'L', 'K', '1'};
// A record of the limits takes some 20 bytes a folder, 6 an entry and its names.
constexpr size_t kMaxFileBytes = size_t(256) << 20;

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v;
  h += 0x9e3779b97f4a7c15ull;
  h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
  h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
  return h ^ (h >> 31);
}

// A folder's identity and times in one figure; never 0, which marks a folder to list again.
uint64_t keyOf(const struct stat& st) {
  uint64_t h = 0x5157a1c3u;
  for (uint64_t v : {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_mtim.tv_sec), uint64_t(st.st_mtim.tv_nsec),
                     uint64_t(st.st_ctim.tv_sec), uint64_t(st.st_ctim.tv_nsec)})
    h = mix(h, v);
  return h == 0 ? 1 : h;
}

// A checksum of the bytes of a record file, whatever pieces they come in.
struct Checksum {
  uint64_t h = 0x243f6a8885a308d3ull;
  uint64_t pending = 0;
  size_t pendingBytes = 0;
  uint64_t length = 0;
  void add(std::string_view bytes) {
    length += bytes.size();
    size_t at = 0;
    for (; at < bytes.size() && pendingBytes > 0; ++at) push(uint8_t(bytes[at]));
    for (; at + 8 <= bytes.size(); at += 8) {
      uint64_t v;
      std::memcpy(&v, bytes.data() + at, 8);
      h = mix(h, v);
    }
    for (; at < bytes.size(); ++at) push(uint8_t(bytes[at]));
  }
  uint64_t value() const { return mix(mix(h, pending), length); }

 private:
  void push(uint8_t byte) {
    pending |= uint64_t(byte) << (8 * pendingBytes);
    if (++pendingBytes == 8) {
      h = mix(h, pending);
      pending = 0;
      pendingBytes = 0;
    }
  }
};

bool validName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

uint64_t WalkRecord::remembered() { return gRemembered; }
uint64_t WalkRecord::listed() { return gListed.load(); }
void WalkRecord::setRacySeconds(double seconds) { gRacySeconds = seconds; }

// One walk: the trees as they stand, beside the record of the last.
class RecordWalk {
 public:
  RecordWalk(const std::vector<std::string>& roots, const WalkRecord* previous,
             const std::function<void(int, size_t)>& eachFolder, size_t openDepth)
      : roots_(roots), eachFolder_(eachFolder), openDepth_(openDepth), record_(std::make_shared<WalkRecord>()) {
    if (previous && previous->roots_ == roots) previous_ = previous;
    for (const std::string& root : roots) {
      struct stat st {};
      if (::lstat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) rootIds_.emplace_back(st.st_dev, st.st_ino);
    }
    record_->roots_ = roots;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    racyAfter_ = double(now.tv_sec) + double(now.tv_nsec) / 1e9 - gRacySeconds.load();
  }

  // False when a path grew past kMaxPath: the walk is to be made as FileManager's.
  bool run(WalkRecord::Walk& walk) {
    for (size_t i = 0; i < roots_.size(); ++i) {
      const uint32_t prev = previous_ ? previous_->rootNodes_[i] : WalkRecord::kNone;
      walk.usages.push_back(measure(i, prev));
      if (tooDeep_) return false;
    }
    walk.perDepth = std::move(perDepth_);
    walk.foldersListed = listed_;
    if (recording_) walk.record = std::move(record_);
    return true;
  }

  std::vector<std::string> others, linked;

 private:
  // A folder as a look at it (lstat) found it: its identity, and its key in a record.
  struct Look {
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t key = 0;
    bool racy = true;
  };
  // A folder still to walk, in its parent's level. One new to the record (`looked` false) was
  // only named by its parent's listing: its look holds its parent's device and the listing's
  // inode, and is taken at its visit, which opens it anyway.
  struct Sub {
    uint32_t nameAt;
    uint8_t length;
    bool looked;
    uint32_t prev;  // in the last record (kNone: none)
    Look look;
  };
  // A folder being walked: its path relative to the root (empty for the root), its folders still
  // to walk, the first of their records.
  struct Level {
    std::string path;
    size_t depth = 0;
    std::string names;
    std::vector<Sub> subs;
    size_t next = 0;
    uint32_t firstChild = WalkRecord::kNone;
  };

  Look lookOf(const struct stat& st) const {
    const auto seconds = [](const struct timespec& t) { return double(t.tv_sec) + double(t.tv_nsec) / 1e9; };
    return Look{st.st_dev, st.st_ino, keyOf(st), std::max(seconds(st.st_mtim), seconds(st.st_ctim)) >= racyAfter_};
  }

  FileManager::DiskUsage measure(size_t index, uint32_t prev) {
    FileManager::DiskUsage usage;
    WalkRecord& r = *record_;
    r.rootNodes_.push_back(WalkRecord::kNone);
    const std::string& root = roots_[index];
    struct stat st {};
    if (::lstat(root.c_str(), &st) != 0) return usage;
    count(st, usage);
    if (!S_ISDIR(st.st_mode)) return usage;
    root_ = root;
    rootFd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (rootFd_ < 0) return usage;
    current_ = {st.st_dev, st.st_ino};
    fillsEachRead_ = FolderEntries::fillsEachRead(rootFd_);
    const uint32_t node = allocate(1);
    r.rootNodes_.back() = node;
    std::vector<Level> stack;
    Level top;
    if (visit(std::string(), lookOf(st), true, node, prev, 0, usage, top)) stack.push_back(std::move(top));
    while (!stack.empty() && !tooDeep_) {
      Level& level = stack.back();
      if (level.next == level.subs.size()) {
        stack.pop_back();
        continue;
      }
      const size_t i = level.next++;
      const Sub sub = level.subs[i];
      std::string path = join(level.path, std::string_view(level.names.data() + sub.nameAt, sub.length));
      if (path.size() + 1 + NAME_MAX > WalkRecord::kMaxPath) {
        tooDeep_ = true;
        break;
      }
      const uint32_t child = level.firstChild == WalkRecord::kNone ? WalkRecord::kNone : level.firstChild + uint32_t(i);
      const size_t depth = level.depth + 1;
      Level next;
      if (visit(std::move(path), sub.look, sub.looked, child, sub.prev, depth, usage, next))
        stack.push_back(std::move(next));
    }
    ::close(rootFd_);
    rootFd_ = -1;
    return usage;
  }

  uint32_t allocate(size_t count) {
    WalkRecord& r = *record_;
    if (!recording_ || r.keys_.size() + count > WalkRecord::kMaxFolders) {
      recording_ = false;
      return WalkRecord::kNone;
    }
    const auto at = uint32_t(r.keys_.size());
    r.keys_.resize(r.keys_.size() + count, 0);
    r.firstEntry_.resize(r.keys_.size(), 0);
    r.entryCount_.resize(r.keys_.size(), 0);
    r.firstChild_.resize(r.keys_.size(), 0);
    return at;
  }

  void count(const struct stat& st, FileManager::DiskUsage& usage) {
    ++usage.items;
    if (!S_ISDIR(st.st_mode) && st.st_nlink > 1 && !hardLinked_.emplace(st.st_dev, st.st_ino).second) return;
    usage.bytes += uint64_t(st.st_blocks) * 512;
  }
  bool isOtherRoot(dev_t device, ino_t inode) const {
    const std::pair<dev_t, ino_t> id{device, inode};
    return id != current_ && std::find(rootIds_.begin(), rootIds_.end(), id) != rootIds_.end();
  }
  bool isOtherRoot(const struct stat& st) const { return isOtherRoot(st.st_dev, st.st_ino); }
  void tellOther(const std::string& path, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) others.push_back(root_ + "/" + path);
    else if (st.st_nlink > 1) linked.push_back(root_ + "/" + path);
  }
  static std::string join(const std::string& path, std::string_view name) {
    std::string out;
    out.reserve(path.size() + 1 + name.size());
    if (!path.empty()) (out += path) += '/';
    out += name;
    return out;
  }

  // Opens the folder its parent's listing named at `path` (a Sub not `looked`), and counts it:
  // the look at it is its opening's. Where the opening is not of the folder listed (a mount on
  // it, which the listing names below the mount; one that cannot be opened; another item put in
  // its place since) it is looked at by its name, as a listing that looked at each entry would
  // have: counted, and told of when no folder any more. Its descriptor, or -1 when it is not to
  // be walked (`folder`: whether it is a folder of this tree all the same).
  int openListed(const std::string& path, Look& look, FileManager::DiskUsage& usage, bool& folder) {
    folder = true;
    const int fd = ::openat(rootFd_, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    const bool open = fd >= 0 && ::fstat(fd, &opened) == 0;
    if (open && opened.st_dev == look.device && opened.st_ino == look.inode) {
      count(opened, usage);
      look = lookOf(opened);
      return fd;
    }
    const auto notWalked = [fd] {
      if (fd >= 0) ::close(fd);
      return -1;
    };
    struct stat st {};
    folder = false;
    if (::fstatat(rootFd_, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return notWalked();  // gone meanwhile
    if (S_ISDIR(st.st_mode) && isOtherRoot(st)) return notWalked();  // counted as its own tree
    count(st, usage);
    if (!S_ISDIR(st.st_mode)) {
      tellOther(path, st);
      return notWalked();
    }
    folder = true;
    if (!open || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) return notWalked();
    look = lookOf(opened);
    return fd;
  }

  // Walks the folder at `path` as `look` saw it (or, not `looked`, as its parent's listing named
  // it): lists it when it changed since the last record (`prev`), else looks at each of its
  // remembered entries again. Its folders go into `level`; false when it could not be walked
  // (gone, or another folder in its place).
  bool visit(std::string path, Look look, bool looked, uint32_t node, uint32_t prev, size_t depth,
             FileManager::DiskUsage& usage, Level& level) {
    WalkRecord& r = *record_;
    int fd = -1;
    bool folder = true;
    if (!looked) fd = openListed(path, look, usage, folder);
    if (!folder) return false;
    if (perDepth_.size() <= depth) perDepth_.resize(depth + 1);
    ++perDepth_[depth];
    if (!looked && fd < 0) return false;  // counted, not to be walked
    const WalkRecord* p = previous_;
    const bool trusted = looked && prev != WalkRecord::kNone && p->keys_[prev] == look.key;
    if (fd >= 0) {
      if (eachFolder_) eachFolder_(fd, depth);
    } else if (!trusted || (eachFolder_ && depth <= openDepth_)) {
      fd = ::openat(rootFd_, path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return false;  // gone, or no folder any more: counted as its parent saw it
      struct stat opened {};
      if (::fstat(fd, &opened) != 0 || opened.st_dev != look.device || opened.st_ino != look.inode) {
        ::close(fd);
        return false;
      }
      if (!trusted) look = lookOf(opened);  // its times as it is listed
      if (eachFolder_) eachFolder_(fd, depth);
    }
    level.path = std::move(path);
    level.depth = depth;
    const bool keep = node != WalkRecord::kNone;
    bool complete = true;  // every entry looked at: the folder may be trusted next time
    if (keep) r.firstEntry_[node] = uint32_t(r.entries_.size());
    const auto keepEntry = [&](std::string_view name, bool isFolder) {
      if (keep && recording_) {
        if (r.entries_.size() >= WalkRecord::kMaxEntries) {
          recording_ = false;
          return;
        }
        r.entries_.push_back(WalkRecord::Entry{uint32_t(r.names_.size()), uint8_t(name.size()), uint8_t(isFolder)});
        r.names_.append(name);
      }
    };
    const auto addFolder = [&](std::string_view name, bool looked, uint32_t prevChild, const Look& look) {
      level.subs.push_back(Sub{uint32_t(level.names.size()), uint8_t(name.size()), looked, prevChild, look});
      level.names.append(name);
      keepEntry(name, true);
    };
    const auto take = [&](std::string_view name, const struct stat& st, uint32_t prevChild) {
      if (S_ISDIR(st.st_mode)) {
        if (!isOtherRoot(st)) {
          count(st, usage);
          addFolder(name, true, prevChild, lookOf(st));
          return;
        }
      } else {
        count(st, usage);
        tellOther(join(level.path, name), st);
      }
      keepEntry(name, false);
    };
    if (trusted) {
      // Its names are those it had: each is looked at again, without listing the folder.
      if (fd >= 0) ::close(fd);
      const uint32_t first = p->firstEntry_[prev];
      const uint32_t n = p->entryCount_[prev];
      uint32_t child = p->firstChild_[prev];
      std::string entryPath;
      for (uint32_t i = first; i < first + n; ++i) {
        const WalkRecord::Entry& e = p->entries_[i];
        const std::string_view name(p->names_.data() + e.nameAt, e.length);
        const uint32_t prevChild = e.folder ? child++ : WalkRecord::kNone;
        entryPath.assign(level.path);
        if (!entryPath.empty()) entryPath += '/';
        entryPath += name;
        struct stat st {};
        ++gRemembered;
        if (::fstatat(rootFd_, entryPath.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
          complete = false;  // gone meanwhile: the folder changed
          continue;
        }
        take(name, st, prevChild);
      }
    } else {
      std::unordered_map<std::string_view, uint32_t> prevFolders;
      if (prev != WalkRecord::kNone) {
        const uint32_t first = p->firstEntry_[prev];
        uint32_t child = p->firstChild_[prev];
        for (uint32_t i = first; i < first + p->entryCount_[prev]; ++i) {
          const WalkRecord::Entry& e = p->entries_[i];
          if (e.folder) prevFolders.emplace(std::string_view(p->names_.data() + e.nameAt, e.length), child++);
        }
      }
      ++listed_;
      gListed.fetch_add(1, std::memory_order_relaxed);
      entries_.read(fd, fillsEachRead_ && look.device == current_.first);
      while (const struct dirent64* entry = entries_.next()) {
        const std::string_view name(entry->d_name);
        uint32_t prevChild = WalkRecord::kNone;
        if (!prevFolders.empty())
          if (const auto it = prevFolders.find(name); it != prevFolders.end()) prevChild = it->second;
        // A folder new to the record is opened at its visit anyway: the look at it is taken
        // there. A remembered one is looked at now, to tell whether it changed; an entry of
        // another kind, or of a kind the file system does not tell, too.
        if (entry->d_type == DT_DIR && prevChild == WalkRecord::kNone && !isOtherRoot(look.device, entry->d_ino)) {
          addFolder(name, false, WalkRecord::kNone, Look{look.device, entry->d_ino, 0, true});
          continue;
        }
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          complete = false;
          continue;
        }
        take(name, st, prevChild);
      }
      if (entries_.failed()) complete = false;  // a listing cut short: read whole next time
      ::close(fd);
    }
    if (keep && recording_) {
      r.entryCount_[node] = uint32_t(r.entries_.size() - r.firstEntry_[node]);
      r.keys_[node] = complete && !look.racy ? look.key : 0;
    }
    if (keep) {
      level.firstChild = allocate(level.subs.size());
      if (level.firstChild != WalkRecord::kNone) r.firstChild_[node] = level.firstChild;
    }
    return true;
  }

  const std::vector<std::string>& roots_;
  const WalkRecord* previous_ = nullptr;
  const std::function<void(int, size_t)>& eachFolder_;
  const size_t openDepth_;
  std::shared_ptr<WalkRecord> record_;
  bool recording_ = true;
  bool tooDeep_ = false;
  double racyAfter_ = 0;
  std::vector<std::pair<dev_t, ino_t>> rootIds_;
  std::pair<dev_t, ino_t> current_{};
  std::string root_;
  int rootFd_ = -1;
  std::set<std::pair<dev_t, ino_t>> hardLinked_;
  std::vector<size_t> perDepth_;
  uint64_t listed_ = 0;
  FolderEntries entries_;
  bool fillsEachRead_ = false;  // the root's file system's reads fill the buffer to the end
};

WalkRecord::Walk WalkRecord::walk(const std::vector<std::string>& roots, const WalkRecord* previous,
                                  const std::function<void(int folder, size_t depth)>& eachFolder, size_t openDepth,
                                  const std::function<void(const std::string& path)>& eachOther,
                                  const std::function<void(const std::string& path)>& eachLinked) {
  Walk walk;
  {
    RecordWalk recordWalk(roots, previous, eachFolder, openDepth);
    if (recordWalk.run(walk)) {
      // Told once the walk is whole, so that a walk made again as FileManager's (below) tells
      // nothing twice.
      if (eachOther)
        for (const std::string& path : recordWalk.others) eachOther(path);
      if (eachLinked)
        for (const std::string& path : recordWalk.linked) eachLinked(path);
      return walk;
    }
  }
  // A tree deeper than a path may name: FileManager's walk, which climbs it by descriptors.
  walk = Walk{};
  walk.usages = FileManager::diskUsage(
      roots,
      [&](int folder, size_t depth) {
        if (walk.perDepth.size() <= depth) walk.perDepth.resize(depth + 1);
        ++walk.perDepth[depth];
        ++walk.foldersListed;
        if (eachFolder) eachFolder(folder, depth);
      },
      eachOther, eachLinked);
  return walk;
}

std::vector<size_t> WalkRecord::foldersPerDepth() const {
  std::vector<size_t> perDepth;
  std::vector<uint32_t> level;
  for (uint32_t root : rootNodes_)
    if (root != kNone) level.push_back(root);
  // Each folder's folders lie after it (load checks it): the levels end.
  while (!level.empty()) {
    perDepth.push_back(level.size());
    std::vector<uint32_t> next;
    for (uint32_t node : level) {
      uint32_t child = firstChild_[node];
      for (uint32_t i = firstEntry_[node]; i < firstEntry_[node] + entryCount_[node]; ++i)
        if (entries_[i].folder && child < keys_.size()) next.push_back(child++);
    }
    level = std::move(next);
  }
  return perDepth;
}

bool WalkRecord::save(const std::string& file) const {
  return FileManager::writeFileAtomically(
      file,
      [&](const FileManager::ChunkWriter& write) {
        Checksum sum;
        const auto put = [&](std::string_view bytes) {
          sum.add(bytes);
          return write(bytes);
        };
        const auto put32 = [&](uint32_t v) { return put(std::string_view(reinterpret_cast<const char*>(&v), 4)); };
        const auto putArray = [&](const auto& v) {
          return put(std::string_view(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(v[0])));
        };
        if (!put(std::string_view(kMagic, 8)) || !put32(uint32_t(roots_.size()))) return false;
        for (const std::string& root : roots_)
          if (!put32(uint32_t(root.size())) || !put(root)) return false;
        if (!put32(uint32_t(keys_.size())) || !put32(uint32_t(entries_.size())) || !put32(uint32_t(names_.size())))
          return false;
        if (!putArray(rootNodes_) || !putArray(keys_) || !putArray(firstEntry_) || !putArray(entryCount_) ||
            !putArray(firstChild_))
          return false;
        // Entries as 6 bytes each, in pieces.
        std::string piece;
        for (size_t i = 0; i < entries_.size(); ++i) {
          const Entry& e = entries_[i];
          piece.append(reinterpret_cast<const char*>(&e.nameAt), 4);
          piece.push_back(char(e.length));
          piece.push_back(char(e.folder));
          if (piece.size() >= 1 << 16 || i + 1 == entries_.size()) {
            if (!put(piece)) return false;
            piece.clear();
          }
        }
        if (!put(names_)) return false;
        const uint64_t checksum = sum.value();
        return write(std::string_view(reinterpret_cast<const char*>(&checksum), 8));
      },
      0600);
}

std::shared_ptr<const WalkRecord> WalkRecord::load(const std::string& file, const std::vector<std::string>& roots) {
  const auto bytes = FileManager::readBoundedFile(file, kMaxFileBytes, nullptr, FileManager::Links::Refuse);
  if (!bytes || bytes->size() < 8 + 8) return nullptr;
  const std::string_view all(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const std::string_view body = all.substr(0, all.size() - 8);
  uint64_t checksum;
  std::memcpy(&checksum, all.data() + body.size(), 8);
  Checksum sum;
  sum.add(body);
  if (sum.value() != checksum) return nullptr;
  size_t at = 0;
  bool fits = true;
  const auto take = [&](size_t n) -> std::string_view {
    if (!fits || body.size() - at < n) {
      fits = false;
      return {};
    }
    const std::string_view out = body.substr(at, n);
    at += n;
    return out;
  };
  const auto take32 = [&](uint32_t& v) {
    const std::string_view b = take(4);
    if (fits) std::memcpy(&v, b.data(), 4);
    return fits;
  };
  const auto takeArray = [&](auto& v, size_t n) {
    const std::string_view b = take(n * sizeof(v[0]));
    if (!fits) return false;
    v.resize(n);
    std::memcpy(v.data(), b.data(), b.size());
    return true;
  };
  if (take(8) != std::string_view(kMagic, 8)) return nullptr;
  uint32_t rootCount = 0;
  if (!take32(rootCount) || rootCount != roots.size()) return nullptr;
  auto record = std::make_shared<WalkRecord>();
  for (const std::string& root : roots) {
    uint32_t length = 0;
    if (!take32(length) || take(length) != root) return nullptr;
  }
  record->roots_ = roots;
  uint32_t nodes = 0, entries = 0, names = 0;
  if (!take32(nodes) || !take32(entries) || !take32(names)) return nullptr;
  if (nodes > kMaxFolders || entries > kMaxEntries || names > entries * size_t(NAME_MAX)) return nullptr;
  if (!takeArray(record->rootNodes_, rootCount) || !takeArray(record->keys_, nodes) ||
      !takeArray(record->firstEntry_, nodes) || !takeArray(record->entryCount_, nodes) ||
      !takeArray(record->firstChild_, nodes))
    return nullptr;
  const std::string_view entryBytes = take(size_t(entries) * 6);
  if (!fits) return nullptr;
  record->entries_.resize(entries);
  for (size_t i = 0; i < entries; ++i) {
    Entry& e = record->entries_[i];
    std::memcpy(&e.nameAt, entryBytes.data() + i * 6, 4);
    e.length = uint8_t(entryBytes[i * 6 + 4]);
    e.folder = uint8_t(entryBytes[i * 6 + 5]);
  }
  const std::string_view nameBytes = take(names);
  if (!fits || at != body.size()) return nullptr;
  record->names_.assign(nameBytes);
  // Every index within the record, each folder's folders after it: a damaged record is none.
  for (uint32_t root : record->rootNodes_)
    if (root != kNone && root >= nodes) return nullptr;
  for (const Entry& e : record->entries_)
    if (e.folder > 1 || uint64_t(e.nameAt) + e.length > names ||
        !validName(std::string_view(record->names_.data() + e.nameAt, e.length)))
      return nullptr;
  // And each folder the record of one folder only (a root's, or one other folder's): its trees
  // are trees.
  std::vector<bool> claimed(nodes, false);
  for (uint32_t root : record->rootNodes_) {
    if (root == kNone) continue;
    if (claimed[root]) return nullptr;
    claimed[root] = true;
  }
  for (uint32_t n = 0; n < nodes; ++n) {
    const uint64_t first = record->firstEntry_[n], count = record->entryCount_[n];
    if (first + count > entries) return nullptr;
    uint64_t folders = 0;
    for (uint64_t i = first; i < first + count; ++i) folders += record->entries_[i].folder;
    if (folders == 0) continue;
    if (record->firstChild_[n] <= n || uint64_t(record->firstChild_[n]) + folders > nodes) return nullptr;
    for (uint64_t c = record->firstChild_[n]; c < record->firstChild_[n] + folders; ++c) {
      if (claimed[c]) return nullptr;
      claimed[c] = true;
    }
  }
  return record;
}

}  // namespace kit
