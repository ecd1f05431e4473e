// The tab root built anew while the first one loads (what the first launch does when the
// server's switches arrive): its requests and pictures are not fetched twice.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "shell/PXMMainViewController.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/testing/Barriers.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

class TabRootRebuildTest : public test_support::FeatureScreenTest {
 protected:
  void SetUp() override {
    FeatureScreenTest::SetUp();
    if (HasFatalFailure()) return;
    startDataSandbox();
  }
  // Requests by path and parameters: the API's and the pictures' (under static/).
  std::map<std::string, int> requestCounts() const {
    std::map<std::string, int> counts;
    for (auto& r : sandbox()->requests()) ++counts[r.path + (r.params ? " " + r.params->dump() : "")];
    return counts;
  }
  static int countOf(const std::map<std::string, int>& counts, const std::string& path) {
    int n = 0;
    for (auto& [request, times] : counts) n += request.rfind(path + " ", 0) == 0 ? times : 0;
    return n;
  }
  void settle() {
    for (int i = 0; i < 4; ++i) {
      driver().pump();
      driver().runUntil([] { return kit::RemoteImageLoader::shared().pendingCount() == 0; }, 10);
      kit::testing::httpBarrier();
      kit::testing::mainQueueBarrier();
    }
    driver().pump();
  }

  // Shows a tab root and replaces it by a new one (the switches have arrived) once `moment`
  // holds of the requests received, then lets everything arrive. Each request and each
  // picture has reached the server once, and the new root has its pictures.
  void rebuildWhen(const std::function<bool(const std::map<std::string, int>&)>& moment) {
    show(PXMMainViewController::mainViewController());
    ASSERT_TRUE(driver().runUntil([&] { return moment(requestCounts()); }));
    show(PXMMainViewController::mainViewController());
    settle();
    const auto counts = requestCounts();
    int pictures = 0;
    for (auto& [path, n] : counts) {
      EXPECT_EQ(n, 1) << path;
      pictures += isPicture(path) ? 1 : 0;
    }
    EXPECT_GT(countOf(counts, "slideshow-list"), 0);
    EXPECT_GT(countOf(counts, "topic/index_topics"), 0);
    EXPECT_GT(pictures, 0);
  }
  static bool isPicture(const std::string& path) { return path.rfind("static/", 0) == 0; }
};

// Rebuilt while the first root's list requests are on their way.
TEST_F(TabRootRebuildTest, ARebuildAtTheFirstRequestsSendsEachOnce) {
  rebuildWhen([](const std::map<std::string, int>& counts) {
    return countOf(counts, "slideshow-list") > 0 || countOf(counts, "topic/index_topics") > 0;
  });
}

// Rebuilt once the first root's first pictures have been asked for: some answered, some on
// their way.
TEST_F(TabRootRebuildTest, ARebuildAtTheFirstPicturesFetchesEachOnce) {
  rebuildWhen([](const std::map<std::string, int>& counts) {
    for (auto& [path, n] : counts)
      if (isPicture(path)) return true;
    return false;
  });
}

}  // namespace
