#pragma once

// A thread that holds the dynamic loader, as one opening a library does (the web engine's
// libraries take a good part of a second): it opens a library whose loading waits inside the
// loader until let go (LoaderHold.c), holding the lock that every thread creation takes. What
// must never wait for another thread's opening of a library (the main thread's work) is done
// meanwhile; the hold tells whether it came back before being let go. A hang guard lets the
// loader go after 30 s, should the work wait after all.

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace kit::test {

// Whether thread `tid` of this process waits (asleep in the kernel): how a test sees that a
// thread it started has come to a wait.
inline bool isThreadWaiting(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() &&
         (line[close + 2] == 'S' || line[close + 2] == 'D');
}

class LoaderHold {
 public:
  static constexpr int kResolverIn = 900;   // the resolver waits for a byte here
  static constexpr int kResolverOut = 901;  // and says here that it holds the loader

  LoaderHold() {
#if defined(__x86_64__) && defined(VRV_LOADER_HOLD_LIBRARY)
    // A copy of its own: each hold loads (and relocates) the library afresh.
    char path[] = "/tmp/vrv-loader-hold-XXXXXX.so";
    const int fd = mkstemps(path, 3);
    if (fd < 0) return;
    close(fd);
    path_ = path;
    std::error_code error;
    std::filesystem::copy_file(VRV_LOADER_HOLD_LIBRARY, path_,
                               std::filesystem::copy_options::overwrite_existing, error);
    int in[2], out[2];
    if (error || pipe(in) != 0 || pipe(out) != 0) return;
    dup2(in[0], kResolverIn);
    dup2(out[1], kResolverOut);
    close(in[0]);
    close(out[1]);
    release_ = in[1];
    told_ = out[0];
    // Both threads are made before the loader is held: making one then would wait.
    guard_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (!changed_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; })) letGo(true);
    });
    opener_ = std::thread([this] { handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL); });
    pollfd p{told_, POLLIN, 0};
    char byte;
    held_ = poll(&p, 1, 30000) == 1 && read(told_, &byte, 1) == 1;
#endif
  }

  ~LoaderHold() {
    release();
    if (opener_.joinable()) opener_.join();
    if (guard_.joinable()) guard_.join();
    if (handle_) dlclose(handle_);
    for (int fd : {release_, told_, kResolverIn, kResolverOut})
      if (fd >= 0) close(fd);
    if (!path_.empty()) unlink(path_.c_str());
  }

  LoaderHold(const LoaderHold&) = delete;
  LoaderHold& operator=(const LoaderHold&) = delete;

  // Whether the loader is held (not on a system where the test library cannot hold it).
  bool held() const { return held_; }
  // Lets the loader go; answers whether the hang guard had let it go already: what was done
  // while it was held then waited for it.
  bool release() {
    {
      std::lock_guard lock(mutex_);
      letGo(false);
    }
    changed_.notify_all();
    return byGuard_;
  }

 private:
  void letGo(bool byGuard) {  // under mutex_
    if (released_) return;
    released_ = true;
    byGuard_ = byGuard;
    if (release_ >= 0 && write(release_, "r", 1) != 1) byGuard_ = true;
  }

  std::string path_;
  int release_ = -1, told_ = -1;
  void* handle_ = nullptr;
  bool held_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false, byGuard_ = false;
  std::thread guard_, opener_;
};

}  // namespace kit::test
