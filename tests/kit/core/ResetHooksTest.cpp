#include "kit/core/ResetHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The hooks live for the process and other owners register theirs too: the test looks only at
// its own names, which are unique to it.
std::vector<std::string> ranOwn(const std::vector<std::string>& all) {
  std::vector<std::string> own;
  for (const auto& name : all)
    if (name.rfind("ResetHooksTest.", 0) == 0) own.push_back(name);
  return own;
}

// What the hooks ran; it outlives the test as the hooks do.
std::vector<std::string>& ran() {
  static std::vector<std::string> names;
  return names;
}

TEST(ResetHooksTest, StagesRunInOrderNewestFirstAndANameRegistersOnce) {
  auto hook = [](const char* name) { return [name] { ran().push_back(name); }; };
  kit::registerResetHook("ResetHooksTest.settings", kit::ResetStage::Settings,
                         hook("ResetHooksTest.settings"));
  kit::registerResetHook("ResetHooksTest.cache", kit::ResetStage::State,
                         hook("ResetHooksTest.cache"));
  kit::registerResetHook("ResetHooksTest.downloads", kit::ResetStage::Work,
                         hook("ResetHooksTest.downloads"));
  // Created on top of the cache: set back before it.
  kit::registerResetHook("ResetHooksTest.facade", kit::ResetStage::State,
                         hook("ResetHooksTest.facade"));
  // A second registration under a name (another path creating the same state) is ignored.
  EXPECT_TRUE(kit::registerResetHook("ResetHooksTest.cache", kit::ResetStage::Work,
                                     hook("ResetHooksTest.cache again")));

  const std::vector<std::string> order = {"ResetHooksTest.downloads", "ResetHooksTest.facade",
                                          "ResetHooksTest.cache", "ResetHooksTest.settings"};
  EXPECT_EQ(ranOwn(kit::resetHookNames()), order);
  ran().clear();
  kit::runResetHooks();
  EXPECT_EQ(ranOwn(ran()), order);

  ran().clear();
  kit::runResetHooks(kit::ResetStage::State);
  EXPECT_EQ(ranOwn(ran()),
            (std::vector<std::string>{"ResetHooksTest.facade", "ResetHooksTest.cache"}));
}

}  // namespace
