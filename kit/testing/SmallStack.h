#pragma once

// Runs test code on a thread with a small stack. Include from tests only.

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace kit::testing {

// Runs `work` on a new thread whose stack holds `bytes`, and waits for it. A recursion that
// grows with its input (one level of a nested value per call) overflows such a stack where the
// main thread's 8 MB might hide it: the test process then ends with a stack overflow. False when
// the thread could not be made.
inline bool runOnSmallStack(size_t bytes, std::function<void()> work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, bytes);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<std::function<void()>*>(argument))();
    return nullptr;
  };
  const bool started = pthread_create(&thread, &attributes, run, &work) == 0;
  pthread_attr_destroy(&attributes);
  if (started) pthread_join(thread, nullptr);
  return started;
}

}  // namespace kit::testing
