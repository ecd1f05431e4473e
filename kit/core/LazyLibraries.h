#pragma once

#include <string>

// Library groups that a program may link lazily (cmake/LazyLink.cmake): the app opens the web
// engine, the media stack and GL on their first use instead of at start. The generated stubs
// of a group define `int vrv_lazy_load_<group>(char* error, unsigned long size)`; the kit code
// of the group declares it weak with KIT_LAZY_LIBRARIES(group) and asks for it with
// loadLazyLibraries before its first call, so that a missing library fails that call with a
// message (the stubs themselves can only end the process). In a program that links the group
// directly the function is absent and the answer is yes at once.
#define KIT_LAZY_LIBRARIES(group) \
  extern "C" int vrv_lazy_load_##group(char* error, unsigned long size) __attribute__((weak))

namespace kit {

using LazyLibrariesLoader = int (*)(char* error, unsigned long size);

// Opens the group (once; later calls answer the same). False with `error` set to the loader's
// message (which library could not be opened) when the group is not there. Thread-safe.
bool loadLazyLibraries(LazyLibrariesLoader loader, std::string* error = nullptr);

// Held by a thread that does work which must not wait on the dynamic loader while it holds a
// lock that the main thread needs (a warm-up's text, under the text stack's lock: Pango makes
// threads, and a thread creation waits while another thread opens a library). While one is
// held, loadLazyLibraries waits before it opens a group; a group being opened holds it off.
// Taken around short steps only. A loadLazyLibraries call on the holding thread goes ahead.
class LibraryLoadsHeldOff {
 public:
  LibraryLoadsHeldOff();
  ~LibraryLoadsHeldOff();
  LibraryLoadsHeldOff(const LibraryLoadsHeldOff&) = delete;
  LibraryLoadsHeldOff& operator=(const LibraryLoadsHeldOff&) = delete;
};
// Held while a thread opens libraries in a way of its own (dlopen): as loadLazyLibraries does.
class LibraryLoading {
 public:
  LibraryLoading();
  ~LibraryLoading();
  LibraryLoading(const LibraryLoading&) = delete;
  LibraryLoading& operator=(const LibraryLoading&) = delete;

 private:
  bool held_;
};

}  // namespace kit
