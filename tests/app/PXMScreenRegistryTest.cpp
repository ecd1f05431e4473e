#include "app/base/PXMScreenRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/core/Log.h"
#include "kit/ui/NavigationController.h"

namespace {

// Stands for a screen of a higher layer than the code that opens it.
class PXMRegistryLoginScreen : public kit::ViewController {
 public:
  explicit PXMRegistryLoginScreen(std::string source) : source_(std::move(source)) {}
  const std::string& source() const { return source_; }

 private:
  std::string source_;
};

// What a lower layer does to open that screen: it knows the class name and nothing else.
void openByName(kit::NavigationController& nav, const std::string& className,
                const PXMScreenArgs& args) {
  if (auto screen = PXMScreenRegistry::shared().make(className, args))
    nav.pushViewController(screen, false);
}

class PXMScreenRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PXMScreenRegistry::shared().reset();
    savedLevel_ = kit::logLevel();
    kit::setLogLevel(kit::LogLevel::Debug);
    kit::setLogSink([this](kit::LogLevel level, const std::string& line) {
      logged.push_back(line);
      levels.push_back(level);
    });
  }
  void TearDown() override {
    kit::setLogSink(nullptr);
    kit::setLogLevel(savedLevel_);
    PXMScreenRegistry::shared().reset();
  }

  std::vector<std::string> logged;
  std::vector<kit::LogLevel> levels;
  kit::LogLevel savedLevel_ = kit::LogLevel::Warn;
};

TEST_F(PXMScreenRegistryTest, LowerLayerOpensTheScreenThatAHigherOneRegistered) {
  PXMScreenRegistry::shared().registerScreen<PXMRegistryLoginScreen>([](const PXMScreenArgs& args) {
    const auto it = args.values.find("source");
    return std::make_shared<PXMRegistryLoginScreen>(
        it == args.values.end() ? "" : it->second.asString());
  });

  auto nav = std::make_shared<kit::NavigationController>(std::make_shared<kit::ViewController>());
  openByName(*nav, "PXMRegistryLoginScreen", PXMScreenArgs{{{"source", "comment bar"}}});

  auto* opened = dynamic_cast<PXMRegistryLoginScreen*>(nav->topViewController());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->source(), "comment bar");
  EXPECT_TRUE(logged.empty());
}

TEST_F(PXMScreenRegistryTest, EmptySlotOpensNothingAndLogsOncePerName) {
  auto nav = std::make_shared<kit::NavigationController>(std::make_shared<kit::ViewController>());
  openByName(*nav, "PXMLoginViewController", {});
  openByName(*nav, "PXMLoginViewController", {});
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("PXMLoginViewController"), std::string::npos) << logged[0];
  EXPECT_EQ(levels[0], kit::LogLevel::Error) << "an empty slot is a fault, not a detail";

  EXPECT_EQ(PXMScreenRegistry::shared().make("PXMSettingViewController"), nullptr);
  EXPECT_EQ(logged.size(), 2u);  // another empty slot has its own line
}

// Stands for the video tab's root and a subclass of it.
class RQRegistryVideoRoot : public kit::ViewController {};
class RQRegistryVideoRootSubclass : public RQRegistryVideoRoot {};

TEST_F(PXMScreenRegistryTest, ClassTestsAnswerForTheClassAndItsSubclasses) {
  RQRegistryVideoRoot root;
  RQRegistryVideoRootSubclass subclass;
  kit::ViewController other;
  auto& registry = PXMScreenRegistry::shared();

  // Nothing registered: no controller is one, and the miss is logged once.
  EXPECT_FALSE(registry.isKindOfClass(root, "RQRegistryVideoRoot"));
  EXPECT_FALSE(registry.isKindOfClass(root, "RQRegistryVideoRoot"));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("RQRegistryVideoRoot"), std::string::npos) << logged[0];
  EXPECT_EQ(levels[0], kit::LogLevel::Error);

  registry.registerClass<RQRegistryVideoRoot>();
  EXPECT_TRUE(registry.isKindOfClass(root, "RQRegistryVideoRoot"));
  EXPECT_TRUE(registry.isKindOfClass(subclass, "RQRegistryVideoRoot"));
  EXPECT_FALSE(registry.isKindOfClass(other, "RQRegistryVideoRoot"));
  // A class test is not a screen factory, and reset forgets both.
  EXPECT_EQ(registry.make("RQRegistryVideoRoot"), nullptr);
  registry.reset();
  EXPECT_FALSE(registry.isKindOfClass(root, "RQRegistryVideoRoot"));
}

}  // namespace

namespace {

struct RegistryRecord {
  std::string id;
};
struct OtherRegistryRecord {
  std::string id;
};
struct DerivedRegistryRecord : RegistryRecord {};

}  // namespace

// A record handed over whole comes back as the type it was handed over as, and as nothing else
// (no other type, not a subclass asked for by its own type); a later one of the same type
// replaces the earlier; the opened screen's factory reads it and calls the report back.
TEST_F(PXMScreenRegistryTest, ArgumentsCarryTypedRecordsAndTheReportBack) {
  PXMScreenArgs args;
  EXPECT_EQ(args.record<RegistryRecord>(), nullptr);
  auto first = std::make_shared<RegistryRecord>(RegistryRecord{"1"});
  args.setRecord(first);
  args.setRecord(std::make_shared<OtherRegistryRecord>(OtherRegistryRecord{"other"}));
  EXPECT_EQ(args.record<RegistryRecord>(), first);
  EXPECT_EQ(args.record<OtherRegistryRecord>()->id, "other");
  EXPECT_EQ(args.record<DerivedRegistryRecord>(), nullptr);
  auto second = std::make_shared<RegistryRecord>(RegistryRecord{"2"});
  args.setRecord(second);
  EXPECT_EQ(args.record<RegistryRecord>(), second);
  std::shared_ptr<RegistryRecord> asBase = std::make_shared<DerivedRegistryRecord>();
  args.setRecord(asBase);
  EXPECT_EQ(args.record<DerivedRegistryRecord>(), nullptr);
  EXPECT_EQ(args.record<RegistryRecord>(), asBase);

  std::vector<bool> reports;
  args.done = [&reports](bool ok) { reports.push_back(ok); };
  std::shared_ptr<RegistryRecord> seen;
  PXMScreenRegistry::shared().registerScreen<PXMRegistryLoginScreen>(
      [&seen](const PXMScreenArgs& a) {
        seen = a.record<RegistryRecord>();
        if (a.done) a.done(true);
        return std::make_shared<PXMRegistryLoginScreen>("");
      });
  ASSERT_NE(PXMScreenRegistry::shared().make("PXMRegistryLoginScreen", args), nullptr);
  EXPECT_EQ(seen, asBase);
  EXPECT_EQ(reports, std::vector<bool>{true});
}
