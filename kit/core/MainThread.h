#pragma once

// Views, layers, controls and lists belong to the main thread. In Debug builds their
// mutators check that they are called there and abort with the offending function otherwise:
// a change from a worker races the layout and the renderer and fails far from its cause.
// Work done on a worker hands its result back with kit::dispatchMain. Release builds compile
// the check out.

namespace kit {

// True on the thread that runs the main run loop (the process's main thread).
bool isMainThread();

namespace detail {
[[noreturn]] void mainThreadViolation(const char* function, const char* file, int line);
}  // namespace detail

}  // namespace kit

#ifdef NDEBUG
#define KIT_ASSERT_MAIN_THREAD() ((void)0)
#else
#define KIT_ASSERT_MAIN_THREAD() \
  (::kit::isMainThread()         \
       ? (void)0                 \
       : ::kit::detail::mainThreadViolation(__PRETTY_FUNCTION__, __FILE__, __LINE__))
#endif
