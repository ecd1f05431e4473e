#include "kit/net/SocketQueue.h"

#include "kit/net/SocketLoop.h"

namespace kit::net {

SocketQueue::SocketQueue(std::string label)
    : label_(std::move(label)), loop_(std::make_shared<Loop>()) {
  loop_->work.emplace(asio::make_work_guard(loop_->io));
  loop_->thread = std::thread([loop = loop_] { loop->run(); });
}

SocketQueue::~SocketQueue() {
  std::vector<std::function<void()>> closers;
  {
    std::lock_guard lock(loop_->mutex);
    for (auto& [life, close] : loop_->members)
      if (!life.expired()) closers.push_back(close);
    loop_->members.clear();
  }
  // Closing cancels every pending operation; the loop then runs out of work and its thread
  // ends by itself.
  for (auto& close : closers) close();
  loop_->work.reset();
  if (loop_->thread.joinable()) {
    if (loop_->isCurrent())
      loop_->thread.detach();
    else
      loop_->thread.join();
  }
}

void SocketQueue::flush() {
  // asio appends the handlers of a reactor pass behind what was posted while the pass ran,
  // and a ready socket may wait for the pass after the current one: three round trips cover
  // both, whatever the loop was doing at the call.
  for (int round = 0; round < 3; ++round) loop_->sync<bool>([] { return true; });
}

}  // namespace kit::net
