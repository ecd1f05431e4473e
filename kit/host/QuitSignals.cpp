#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>
#include <limits>
#include <vector>

#include "kit/core/RunLoop.h"
#include "kit/host/HostInternal.h"

namespace kit::host_detail {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> gReceived{0};
// The handler writes a byte here and the run loop, polling the other end, wakes: the host's
// loop then sees the signal at once, however long it meant to sleep.
int gWake[2] = {-1, -1};
struct sigaction gEarlier[std::size(kQuitSignals)];

void onQuitSignal(int signal) {
  if (gReceived.exchange(signal) != 0) {
    // Asked again: the app is not ending in order, so it ends as the signal would have had it.
    ::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  const int saved = errno;
  const ssize_t written = gWake[1] >= 0 ? write(gWake[1], "q", 1) : 0;
  (void)written;  // a full pipe already wakes the loop
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals() {
  gReceived = 0;
  if (gWake[0] < 0 && pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) gWake[0] = gWake[1] = -1;
  if (gWake[0] >= 0) {
    FdSource wake;
    wake.prepare = [](std::vector<FdWatch>& fds) {
      fds.push_back({gWake[0], POLLIN, 0});
      return std::numeric_limits<double>::infinity();
    };
    wake.dispatch = [](std::vector<FdWatch>& fds) {
      char bytes[16];
      bool read = false;
      for (auto& fd : fds)
        if (fd.revents & POLLIN) read = ::read(gWake[0], bytes, sizeof bytes) > 0 || read;
      return read;
    };
    source_ = RunLoop::main().addFdSource(std::move(wake));
  }
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kQuitSignals); ++i) {
    sigaction(kQuitSignals[i], nullptr, &gEarlier[i]);
    // Ignored from the start (nohup, a shell's background job), it stays so.
    if (gEarlier[i].sa_handler != SIG_IGN) sigaction(kQuitSignals[i], &action, nullptr);
  }
}

QuitSignals::~QuitSignals() {
  if (source_) RunLoop::main().removeFdSource(source_);
  for (size_t i = 0; i < std::size(kQuitSignals); ++i) sigaction(kQuitSignals[i], &gEarlier[i], nullptr);
}

int QuitSignals::received() { return gReceived.load(); }

}  // namespace kit::host_detail
