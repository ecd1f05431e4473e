#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

// The threads one piece of work went through on its way, for tests that check how often work
// changes threads (a server's reply on its way back to the main thread).
//
// A test begins a trail on its thread. From then on, a task that work on the trail hands to the
// main queue, a serial queue, the global queue or the HTTP client's worker follows the trail:
// it runs with the trail it was handed over on, its own place added (the main queue is "main",
// a serial queue its label, the global queue "global", the HTTP worker "http"), and so does the
// work it hands on in turn. Each task keeps the trail that led to it, so that work branching off
// (a notification posted on the way) never lengthens another task's trail. Work handed over
// outside any trail follows none: it pays one thread-local read.
class ThreadTrail {
 public:
  using Places = std::shared_ptr<const std::vector<std::string>>;

  // The places the running work went through, the one its trail began on first; empty when it
  // follows no trail.
  static std::vector<std::string> current();
  // The same, to keep beside work handed over later by hand (the HTTP worker's requests); null
  // when no trail is followed.
  static Places currentPlaces();

  // Begins a trail at `place` on the calling thread, followed for the life of the object.
  explicit ThreadTrail(const std::string& place);
  // Follows `from` with `place` added for the life of the object; a null `from` follows no
  // trail. What the thread followed before comes back at the end.
  ThreadTrail(const Places& from, const std::string& place);
  ~ThreadTrail();
  ThreadTrail(const ThreadTrail&) = delete;
  ThreadTrail& operator=(const ThreadTrail&) = delete;

  // For code that hands `task` to a thread known as `place`: the task made to follow the
  // current trail there, or `task` itself when no trail is followed.
  static std::function<void()> carry(std::function<void()> task, const char* place);
  static std::function<void()> carry(std::function<void()> task, const std::string& place);

 private:
  Places saved_;
};

}  // namespace kit
