#pragma once

// Where shared objects say how tests set them back. A shared instance, a static setting or a
// cache that would carry state from one test into the next registers a hook the first time it
// is created or set; a test fixture then runs every hook in one call (kit::runResetHooks),
// without listing the owners, so a new shared object cannot be forgotten by a fixture. Higher
// libraries register their own hooks: the kit never names them.
//
// Registering costs one entry per owner for the process; the app itself never runs the hooks.

#include <functional>
#include <string>
#include <vector>

namespace kit {

// The stages run in this order. Within a stage, hooks run newest first, so an owner created on
// top of another is set back before the one it stands on.
enum class ResetStage {
  // What runs on other threads or owns a running engine: download queues, socket clients, the
  // player. Stopped first, while the servers they talk to are still up.
  Work = 0,
  // Shared instances, caches and static choices of screens and services.
  State = 1,
  // What everything else reads: settings, the keychain path, network overrides.
  Settings = 2,
};

// Registers `hook` under `name` once: a later registration under the same name is ignored, so an
// owner may call this from every path that creates its state. Returns true (for static guards:
// `static const bool hooked = kit::registerResetHook(...)`). Any thread.
bool registerResetHook(const std::string& name, ResetStage stage, std::function<void()> hook);

// Runs the hooks of `stage`, newest first. Main thread; the hooks run without a lock held.
void runResetHooks(ResetStage stage);
// Runs every stage in order.
void runResetHooks();

// The registered names, in the order the hooks run (tests and diagnostics).
std::vector<std::string> resetHookNames();

}  // namespace kit
