#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>

#include "app/util/NSObject+PXMExtend.h"
#include "kit/core/Value.h"

namespace kit {
class ViewController;
}

// What the opener of a screen hands it: plain values such as ids, titles and flags.
struct PXMScreenArgs {
  kit::Value::Dictionary values;
};

// How a lower layer opens a screen of a higher one (the comment bar opens the login screen, the
// tab bar root builds the feature screens) without including its folder: each screen's factory
// is registered under the screen's class name, and the opener asks for the name.
//
// Every library with screens has one entry, `register<Library>Screens(PXMScreenRegistry&)`,
// which registers them; the shell calls each entry at start-up, before it builds the first
// screen. The entries are called explicitly rather than being static registrar objects in the
// screens' files: the libraries are static archives, and the linker leaves out an object file
// that nothing references, so a screen that only the registry knows would never register
// itself. An explicit call also fixes the moment of registration, which tests repeat at will.
class PXMScreenRegistry {
 public:
  using Factory = std::function<std::shared_ptr<kit::ViewController>(const PXMScreenArgs&)>;

  // The registry that the app's libraries fill at start-up.
  static PXMScreenRegistry& shared();

  // Registers `factory` under `className`, replacing an earlier factory of that name.
  void registerScreen(const std::string& className, Factory factory);
  // Registers `factory` under T's class name ("PXMLoginViewController").
  template <class T>
  void registerScreen(Factory factory) {
    registerScreen(NSObject_PXMExtend::className(typeid(T)), std::move(factory));
  }

  // A new screen of the class, or null when no factory is registered under the name: the
  // opener then opens nothing, and the empty slot is logged once per name.
  std::shared_ptr<kit::ViewController> make(const std::string& className,
                                            const PXMScreenArgs& args = {});

  // Forgets every factory and every logged name (tests).
  void reset();

 private:
  std::mutex mutex_;
  std::map<std::string, Factory> factories_;
  std::set<std::string> loggedMissing_;
};
