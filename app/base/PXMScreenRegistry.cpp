/*
 * Maps class names to factories, opening styles and class tests, so that screens and views can be
 * made and recognised by name, and reads the loosely typed arguments handed to screen factories.
 * One mutex guards the tables and the two installed callbacks, the root changer and the share
 * panel. Lookups copy a callback under the lock and run it, or hand it back, after release, so a
 * callback can use the registry itself. Registration has to come before lookup; a name without an
 * entry yields a default, null or false.
 */
#include "app/base/PXMScreenRegistry.h"

#include <algorithm>

#include "kit/core/Log.h"
#include "kit/core/ResetHooks.h"
#include "kit/core/Text.h"
#include "kit/ui/ViewController.h"

// The pointer refers into `values`, so it must not outlive the entry it points to.
const kit::Value* PXMScreenArgs::value(const std::string& key) const {
  auto found = values.find(key);
  return found == values.end() ? nullptr : &found->second;
}

// Empty text counts as absent here; textKeepingEmpty() tells the two apart.
std::optional<std::string> PXMScreenArgs::text(const std::string& key) const {
  std::optional<std::string> found = textKeepingEmpty(key);
  if (found && found->empty()) return std::nullopt;
  return found;
}

// The order of keys is their priority: if the first holds "" and the second "7", the result is
// "7".
std::optional<std::string> PXMScreenArgs::text(std::initializer_list<const char*> keys) const {
  for (const char* key : keys)
    if (auto found = text(key)) return found;
  return std::nullopt;
}

std::optional<std::string> PXMScreenArgs::textKeepingEmpty(const std::string& key) const {
  const kit::Value* found = value(key);
  if (!found) return std::nullopt;
  // An integer is written out in decimal, so an id sent as 42 reads the same as one sent as "42".
  if (found->isInteger()) return std::to_string(found->asInt());
  return found->asString();
}

int64_t PXMScreenArgs::integer(const std::string& key, int64_t fallback) const {
  const kit::Value* found = value(key);
  // For a string the result is whatever integerValue makes of it; `fallback` is not used, even if
  // the text is no number.
  if (found && found->isString()) return kit::integerValue(found->asString());
  return number(key, fallback);
}

int64_t PXMScreenArgs::number(const std::string& key, int64_t fallback) const {
  const kit::Value* found = value(key);
  return found ? found->asInt(fallback) : fallback;
}

size_t PXMScreenArgs::count(const std::string& key, bool numbersOnly) const {
  const int64_t n = numbersOnly ? number(key, 0) : integer(key, 0);
  // Clamped while still signed: -3 becomes 0, where a direct cast to size_t would give a huge
  // count.
  return size_t(std::clamp<int64_t>(n, 0, kMostCounted));
}

std::optional<bool> PXMScreenArgs::flag(const std::string& key) const {
  const kit::Value* found = value(key);
  // A value of another type reads as not given, which callers can tell from an explicit false.
  if (!found || !found->isBool()) return std::nullopt;
  return found->asBool();
}

std::vector<std::string> PXMScreenArgs::texts(const std::string& key) const {
  std::vector<std::string> list;
  const kit::Value* found = value(key);
  if (!found) return list;
  // A lone string is taken as a list of one. From an array only the strings are kept, in order, so
  // "a", 3, "b" gives "a", "b".
  if (found->isString()) list.push_back(found->asString());
  for (const kit::Value& item : found->asArray())
    if (item.isString()) list.push_back(item.asString());
  return list;
}

PXMScreenRegistry& PXMScreenRegistry::shared() {
  // A function static, so the hook is registered once, on the first call. Its block looks the
  // registry up only when it runs, which lets it be registered before the registry is constructed.
  static const bool hooked =
      kit::registerResetHook("PXMScreenRegistry", kit::ResetStage::State, [] { shared().reset(); });
  (void)hooked;
  static PXMScreenRegistry registry;
  return registry;
}

void PXMScreenRegistry::registerScreen(const std::string& className, Factory factory,
                                       Opening opening) {
  std::lock_guard lock(mutex_);
  // Registering a name again replaces its factory and its opening together, under one lock.
  factories_[className] = std::move(factory);
  openings_[className] = opening;
}

std::vector<std::string> PXMScreenRegistry::screenNames() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, factory] : factories_)
    if (factory) names.push_back(name);
  return names;
}

PXMScreenRegistry::Opening PXMScreenRegistry::opening(const std::string& className) {
  std::lock_guard lock(mutex_);
  auto found = openings_.find(className);
  // An unknown name opens by push and is not logged here.
  return found == openings_.end() ? Opening::Push : found->second;
}

std::shared_ptr<kit::ViewController> PXMScreenRegistry::make(const std::string& className,
                                                             const PXMScreenArgs& args) {
  Factory factory;
  bool firstMiss = false;
  {
    std::lock_guard lock(mutex_);
    auto it = factories_.find(className);
    if (it != factories_.end() && it->second) {
      factory = it->second;
    } else {
      // insert reports true only for a name not yet in the set, so repeated requests for the same
      // missing screen log once.
      firstMiss = loggedMissing_.insert(className).second;
    }
  }
  if (factory) return factory(args);  // called without the lock: it may open screens itself
  if (firstMiss)
    kit::log(kit::LogLevel::Error, "no screen registered as %s; nothing opens", className.c_str());
  return nullptr;
}

void PXMScreenRegistry::registerClass(const std::string& className, ClassTest test) {
  std::lock_guard lock(mutex_);
  classTests_[className] = std::move(test);
}

bool PXMScreenRegistry::isKindOfClass(const kit::ViewController& controller,
                                      const std::string& className) {
  ClassTest test;
  bool firstMiss = false;
  {
    std::lock_guard lock(mutex_);
    auto it = classTests_.find(className);
    if (it != classTests_.end() && it->second) test = it->second;
    else firstMiss = loggedMissingClasses_.insert(className).second;
  }
  // Run after the lock is released, as in make(), so a test may query the registry.
  if (test) return test(controller);
  if (firstMiss)
    kit::log(kit::LogLevel::Error, "no class test registered for %s; no controller is one",
             className.c_str());
  return false;
}

void PXMScreenRegistry::reset() {
  std::lock_guard lock(mutex_);
  factories_.clear();
  openings_.clear();
  classTests_.clear();
  // Forgetting the logged names too means a name still missing after a reset is reported again.
  loggedMissing_.clear();
  loggedMissingClasses_.clear();
  sharePanel_ = nullptr;
  rootChanger_ = nullptr;
  viewFactories_.clear();
}

void PXMScreenRegistry::setRootChanger(std::function<void()> changer) {
  std::lock_guard lock(mutex_);
  rootChanger_ = std::move(changer);
}

bool PXMScreenRegistry::changeRootViewController() {
  std::function<void()> changer;
  {
    std::lock_guard lock(mutex_);
    changer = rootChanger_;
  }
  // Unlike a missing screen, this is logged on every call. True only says that the changer was
  // run.
  if (!changer) {
    kit::log(kit::LogLevel::Error, "no tab root rebuild installed");
    return false;
  }
  changer();
  return true;
}

void PXMScreenRegistry::registerView(const std::string& className, ViewFactory factory) {
  std::lock_guard lock(mutex_);
  viewFactories_[className] = std::move(factory);
}

std::shared_ptr<kit::View> PXMScreenRegistry::makeView(const std::string& className, const kit::Rect& frame) {
  ViewFactory factory;
  {
    std::lock_guard lock(mutex_);
    auto found = viewFactories_.find(className);
    if (found != viewFactories_.end()) factory = found->second;
  }
  // A missing view factory gives null without a log line, so the caller has to check the result.
  return factory ? factory(frame) : nullptr;
}

void PXMScreenRegistry::setSharePanel(SharePanel panel) {
  std::lock_guard lock(mutex_);
  sharePanel_ = std::move(panel);
}

PXMScreenRegistry::SharePanel PXMScreenRegistry::sharePanel() {
  std::lock_guard lock(mutex_);
  // The caller gets its own copy, which a later setSharePanel() does not change. With no panel
  // installed, or after a reset, the kit's share sheet stands in, so the result is always
  // callable.
  if (sharePanel_) return sharePanel_;
  return [](const kit::ShareItem& item, kit::ShareCompletion completion, kit::ViewController* presenter) {
    kit::presentShareSheet(item, std::move(completion), presenter);
  };
}
