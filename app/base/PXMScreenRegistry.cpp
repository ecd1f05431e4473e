#include "app/base/PXMScreenRegistry.h"

#include "kit/core/Log.h"
#include "kit/ui/ViewController.h"

PXMScreenRegistry& PXMScreenRegistry::shared() {
  static PXMScreenRegistry registry;
  return registry;
}

void PXMScreenRegistry::registerScreen(const std::string& className, Factory factory) {
  std::lock_guard lock(mutex_);
  factories_[className] = std::move(factory);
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
      firstMiss = loggedMissing_.insert(className).second;
    }
  }
  if (factory) return factory(args);  // called without the lock: it may open screens itself
  if (firstMiss)
    kit::log(kit::LogLevel::Warn, "no screen registered as %s; nothing opens", className.c_str());
  return nullptr;
}

void PXMScreenRegistry::reset() {
  std::lock_guard lock(mutex_);
  factories_.clear();
  loggedMissing_.clear();
}
