#include "app/base/PXMScreenRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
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

// The one-line registration: the factory (with or without the arguments) under the class's name
// or a given one, the class test under the class's name, and how the screen is opened.
TEST_F(PXMScreenRegistryTest, ScreenClassRegistersTheFactoryAndTheClassTestTogether) {
  auto& registry = PXMScreenRegistry::shared();
  registry.registerScreenClass<RQRegistryVideoRoot>(
      [] { return std::make_shared<RQRegistryVideoRoot>(); });
  registry.registerScreenClass<PXMRegistryLoginScreen>(
      "PXMLogAndRegViewController",
      [](const PXMScreenArgs& args) {
        return std::make_shared<PXMRegistryLoginScreen>(args.text("source").value_or("none"));
      },
      PXMScreenRegistry::Opening::Present);

  auto root = registry.make("RQRegistryVideoRoot");
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(registry.isKindOfClass(*root, "RQRegistryVideoRoot"));
  EXPECT_EQ(registry.opening("RQRegistryVideoRoot"), PXMScreenRegistry::Opening::Push);

  auto login = std::dynamic_pointer_cast<PXMRegistryLoginScreen>(
      registry.make("PXMLogAndRegViewController", PXMScreenArgs{{{"source", 7}}}));
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->source(), "7");
  EXPECT_TRUE(registry.isKindOfClass(*login, "PXMRegistryLoginScreen"));
  EXPECT_FALSE(registry.isKindOfClass(*root, "PXMRegistryLoginScreen"));
  EXPECT_EQ(registry.opening("PXMLogAndRegViewController"), PXMScreenRegistry::Opening::Present);
  EXPECT_EQ(registry.screenNames(),
            (std::vector<std::string>{"PXMLogAndRegViewController", "RQRegistryVideoRoot"}));
  EXPECT_TRUE(logged.empty());
}

// What each reader of the screen arguments makes of every kind of value an opener can hand
// (--open gives numbers, bools and texts; the pages hand record texts, counts and lists).
struct ScreenArgCase {
  const char* name;
  std::optional<kit::Value> value;  // none: the key is absent
  std::optional<std::string> text;
  std::optional<std::string> textKeepingEmpty;
  int64_t integer;  // read with the fallback 99
  int64_t number;   // read with the fallback 99
  std::optional<bool> flag;
  std::vector<std::string> texts;
};

const ScreenArgCase kScreenArgCases[] = {
    {"absent", std::nullopt, std::nullopt, std::nullopt, 99, 99, std::nullopt, {}},
    {"null", kit::Value(), std::nullopt, "", 99, 99, std::nullopt, {}},
    {"integer", kit::Value(12), "12", "12", 12, 12, std::nullopt, {}},
    {"zero", kit::Value(0), "0", "0", 0, 0, std::nullopt, {}},
    {"negative", kit::Value(-7), "-7", "-7", -7, -7, std::nullopt, {}},
    {"digits", kit::Value("12"), "12", "12", 12, 99, std::nullopt, {"12"}},
    {"leading zeros", kit::Value("007"), "007", "007", 7, 99, std::nullopt, {"007"}},
    {"digits then letters", kit::Value("12abc"), "12abc", "12abc", 12, 99, std::nullopt, {"12abc"}},
    {"letters", kit::Value("abc"), "abc", "abc", 0, 99, std::nullopt, {"abc"}},
    {"empty text", kit::Value(""), std::nullopt, "", 0, 99, std::nullopt, {""}},
    {"true", kit::Value(true), std::nullopt, "", 1, 1, true, {}},
    {"false", kit::Value(false), std::nullopt, "", 0, 0, false, {}},
    {"real", kit::Value(2.7), std::nullopt, "", 2, 2, std::nullopt, {}},
    {"negative real", kit::Value(-2.7), std::nullopt, "", -2, -2, std::nullopt, {}},
    {"list",
     kit::Value::array({"a.mp4", 3, "b.mp4"}),
     std::nullopt,
     "",
     99,
     99,
     std::nullopt,
     {"a.mp4", "b.mp4"}},
    {"dictionary",
     kit::Value::dictionary({{"id", "3"}}),
     std::nullopt,
     "",
     99,
     99,
     std::nullopt,
     {}},
};

TEST(PXMScreenArgsTest, EachReaderTakesTheKindsItStates) {
  for (const ScreenArgCase& c : kScreenArgCases) {
    SCOPED_TRACE(c.name);
    PXMScreenArgs args;
    if (c.value) args.values["key"] = *c.value;
    args.values["other"] = "not this one";

    EXPECT_EQ(args.has("key"), c.value.has_value());
    EXPECT_EQ(args.value("key") != nullptr, c.value.has_value());
    EXPECT_EQ(args.text("key"), c.text);
    EXPECT_EQ(args.textKeepingEmpty("key"), c.textKeepingEmpty);
    EXPECT_EQ(args.integer("key", 99), c.integer);
    EXPECT_EQ(args.number("key", 99), c.number);
    EXPECT_EQ(args.flag("key"), c.flag);
    EXPECT_EQ(args.texts("key"), c.texts);
  }
}

TEST(PXMScreenArgsTest, TextOfSeveralKeysTakesTheFirstThatGivesOne) {
  const PXMScreenArgs args{{{"id", ""}, {"topic_id", 31}, {"title", "标题"}, {"name", true}}};
  EXPECT_EQ(args.text({"id", "topic_id"}), "31") << "an empty text is passed over";
  EXPECT_EQ(args.text({"name", "title"}), "标题") << "a bool is passed over";
  EXPECT_EQ(args.text({"topic_id", "title"}), "31") << "the keys are tried in order";
  EXPECT_EQ(args.text({"brand_id", "id"}), std::nullopt);
}

TEST(PXMScreenArgsTest, HostileValuesReadWithoutThrowing) {
  const std::string huge(100 * 1024, '9');
  const PXMScreenArgs args{{{"huge", huge},
                            {"nul", std::string("1\0"
                                                "2",
                                                3)},
                            {"far", 1e300},
                            {"nan", std::numeric_limits<double>::quiet_NaN()}}};
  EXPECT_EQ(args.text("huge"), huge);
  EXPECT_EQ(args.integer("huge", 0), INT64_MAX) << "an overlong number saturates";
  EXPECT_EQ(args.integer("nul", 0), 1);
  EXPECT_EQ(args.text("nul")->size(), 3u);
  EXPECT_EQ(args.number("far", 0), INT64_MAX);
  EXPECT_EQ(args.number("nan", 5), 5);
  EXPECT_EQ(args.flag("nan"), std::nullopt);
  // Counts of records asked for by number stay within what memory holds.
  EXPECT_EQ(args.count("huge", false), size_t(PXMScreenArgs::kMostCounted));
  EXPECT_EQ(args.count("huge", true), 0u) << "a text is no number";
  EXPECT_EQ(args.count("far", true), size_t(PXMScreenArgs::kMostCounted));
  EXPECT_EQ(PXMScreenArgs(kit::Value::Dictionary{{"n", int64_t(-4)}}).count("n", true), 0u);
  EXPECT_EQ(PXMScreenArgs(kit::Value::Dictionary{{"n", "12"}}).count("n", false), 12u);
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
