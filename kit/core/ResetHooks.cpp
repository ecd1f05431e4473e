/*
 * Keeps one process-wide list of named hooks in registration order; running and listing both walk
 * it stage by stage, through copies made under the mutex.
 */
#include "kit/core/ResetHooks.h"

#include <mutex>

namespace kit {

namespace {

struct Hook {
  std::string name;
  ResetStage stage;
  std::function<void()> run;
};

// Built on first use, so a registration during another file's static initialisation finds it
// ready.
std::mutex& hooksMutex() {
  static std::mutex m;
  return m;
}

std::vector<Hook>& hooks() {
  static std::vector<Hook> list;
  return list;
}

// The hooks of `stage`, newest first.
std::vector<Hook> hooksOf(ResetStage stage) {
  std::lock_guard lock(hooksMutex());
  // The copy lets a running hook register another without deadlock; one added to the stage under
  // way waits for that stage's next run.
  std::vector<Hook> out;
  for (auto it = hooks().rbegin(); it != hooks().rend(); ++it)
    if (it->stage == stage) out.push_back(*it);
  return out;
}

constexpr ResetStage kStages[] = {ResetStage::Work, ResetStage::State, ResetStage::Settings};

}  // namespace

bool registerResetHook(const std::string& name, ResetStage stage, std::function<void()> hook) {
  std::lock_guard lock(hooksMutex());
  // One lock spans check and insertion, so racing threads cannot both add a name.
  for (const Hook& h : hooks())
    if (h.name == name) return true;
  hooks().push_back({name, stage, std::move(hook)});
  return true;
}

void runResetHooks(ResetStage stage) {
  for (const Hook& h : hooksOf(stage))
    if (h.run) h.run();
}

void runResetHooks() {
  for (ResetStage stage : kStages) runResetHooks(stage);
}

std::vector<std::string> resetHookNames() {
  std::vector<std::string> names;
  for (ResetStage stage : kStages)
    for (const Hook& h : hooksOf(stage)) names.push_back(h.name);
  return names;
}

}  // namespace kit
