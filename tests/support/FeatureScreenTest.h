#pragma once

// ScreenTest for the test executables that link the feature libraries: the feature screens are
// registered too, as main registers them. Include from tests only.

#include "app/shell/FeatureScreens.h"
#include "tests/support/ScreenTest.h"

namespace test_support {

class FeatureScreenTest : public ScreenTest {
 protected:
  void registerScreens(PXMScreenRegistry& registry) override {
    ScreenTest::registerScreens(registry);
    registerFeatureScreens(registry);
  }
};

}  // namespace test_support
