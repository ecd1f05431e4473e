#include "kit/core/LazyLibraries.h"

#include <shared_mutex>

namespace kit {

namespace {
std::shared_mutex& loadsGate() {
  static std::shared_mutex gate;
  return gate;
}
thread_local int tHeldOff = 0;  // LibraryLoadsHeldOff on this thread
thread_local int tLoading = 0;  // LibraryLoading on this thread
}  // namespace

LibraryLoadsHeldOff::LibraryLoadsHeldOff() {
  if (tHeldOff++ == 0 && tLoading == 0) loadsGate().lock_shared();
}

LibraryLoadsHeldOff::~LibraryLoadsHeldOff() {
  if (--tHeldOff == 0 && tLoading == 0) loadsGate().unlock_shared();
}

LibraryLoading::LibraryLoading() : held_(tHeldOff == 0 && tLoading == 0) {
  ++tLoading;
  if (held_) loadsGate().lock();
}

LibraryLoading::~LibraryLoading() {
  --tLoading;
  if (held_) loadsGate().unlock();
}

bool loadLazyLibraries(LazyLibrariesLoader loader, std::string* error) {
  if (!loader) return true;  // linked directly: loaded with the program
  char message[1024] = {};
  LibraryLoading loading;
  if (loader(message, sizeof message)) return true;
  if (error) *error = message;
  return false;
}

}  // namespace kit
