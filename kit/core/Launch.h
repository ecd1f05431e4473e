#pragma once

#include <functional>

// What a launch does off the main thread so that its first frame comes sooner.
//
// Warm-ups: work that the first screen will need (libraries to open, caches to fill), each on a
// thread of its own, started by the host once the display connection is up and before it makes
// the window. Not earlier: while the process has one thread, the C library reads files without
// locking, and opening the display's input method reads a large file a character at a time.
//
// The launch frame: while the host draws the app's first frame, work that the frame does not
// need and that would compete with it is held back (opening the network libraries maps and
// relocates some thirty libraries, holding the dynamic loader's lock and the address space's lock
// that every thread creation, dlopen and first page touch of the main thread needs). The host
// begins it as applicationMain starts, before it makes the window and the delegate, and lets
// it go once the first frame is on screen (presented in the window, laid out and drawn
// headless) or the launch went another way. With no host nothing is held, and so is nothing
// given before applicationMain: work for after the launch frame is given from the launch
// (the delegate, its screens), not from main.
namespace kit {

// Adds `task` to the warm-ups of the next launch (call before applicationMain).
void addLaunchWarmUp(std::function<void()> task);
// Starts every added warm-up that has not started yet, each on a thread of its own.
void startLaunchWarmUps();
// Waits for the started warm-ups to end. From its call on, launchWarmUpsEnding() holds: a
// warm-up that goes on after the launch (below) stops early.
void joinLaunchWarmUps();
bool launchWarmUpsEnding();

// The host: from now on afterLaunchFrame holds what it is given.
void beginLaunchFrame();
// The host: the first frame is on screen (or none will come); runs what was held, in order, on
// the calling thread. Idempotent.
void endLaunchFrame();
// Runs `then` once no launch frame is being drawn: at once on the calling thread when none is
// (no host, or not yet begun), otherwise when the host ends it (on the main thread).
void afterLaunchFrame(std::function<void()> then);
// Blocks the calling thread (a warm-up's, never the main one) until no launch frame is being
// drawn: a warm-up that has more to do once the first frame is on screen waits here.
void waitForLaunchFrame();

}  // namespace kit
