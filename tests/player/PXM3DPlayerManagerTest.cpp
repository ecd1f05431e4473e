/*
 * Checks the player manager's static functions: the tables between video types, play models,
 * labels and menu rows, the lens geometry by phone name, and the saved play positions. The table
 * tests are pure calls with rows of input and expected output. The device tests change the shared
 * device and screen objects and put them back afterwards. The position tests point the app's home
 * at a temporary folder, save through the manager, and then read both the raw stored text and the
 * parsed record.
 */
#include "player/PXM3DPlayerManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "api/transport/RQCache.h"
#include "kit/core/AppFolders.h"
#include "kit/testing/TempDir.h"
#include "kit/ui/Device.h"
#include "kit/ui/Screen.h"

namespace {

// Two video types can share a play model: 2 and 3 both give 1, and 4 and 5 both give 2. Numbers
// outside 0 to 11, here 12 and -1, are treated like type 0.
TEST(PXM3DPlayerManagerTest, VideoTypesMapToPlayModelsLabelsAndMenuRows) {
  struct Row {
    int videoType;
    int playModel;
    const char* label;
    int selectedRow;
  };
  const Row rows[] = {
      {0, 4, "原片", 1},    {1, 0, "分屏", 8},    {2, 1, "3D左右", 2},  {3, 1, "3D左右", 2},    {4, 2, "3D上下", 3},
      {5, 2, "3D上下", 3},  {6, 3, "360", 4},     {7, 5, "360左右", 5}, {8, 6, "360上下", 6},   {9, 7, "180", 1},
      {10, 8, "180左右", 7}, {11, 9, "180上下", 1}, {12, 4, "原片", 1},   {-1, 4, "原片", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.videoType);
    EXPECT_EQ(PXM3DPlayerManager::playModelWithVideoType(row.videoType), row.playModel);
    EXPECT_EQ(PXM3DPlayerManager::descriptionVideoType(row.videoType), row.label);
    EXPECT_EQ(PXM3DPlayerManager::localMenuSelectedRow(row.videoType), row.selectedRow);
  }
}

TEST(PXM3DPlayerManagerTest, PlayModelsMapBackToVideoTypes) {
  // The index is the play model. Where two video types share a model the lower one comes back, so
  // model 1 gives 2 and types 3 and 5 do not appear here.
  const int expected[] = {1, 2, 4, 6, 0, 7, 8, 9, 10, 11};
  for (int model = 0; model < 10; ++model) {
    EXPECT_EQ(PXM3DPlayerManager::videoTypeFromPlaymodel(model), expected[model]) << model;
    // Every model survives the round trip through its video type.
    EXPECT_EQ(PXM3DPlayerManager::playModelWithVideoType(PXM3DPlayerManager::videoTypeFromPlaymodel(model)), model);
  }
  // A model outside 0 to 9 gives 0, which is also the answer for model 4, so the result alone does
  // not tell a caller that the model was unknown.
  EXPECT_EQ(PXM3DPlayerManager::videoTypeFromPlaymodel(10), 0);
  EXPECT_EQ(PXM3DPlayerManager::videoTypeFromPlaymodel(-1), 0);
}

// Leading spaces and trailing letters are skipped, so " 10x" reads as 10. Text without a number
// gets the label of type 0. The last input is 2^32 + 1: cut to 32 bits it would be 1 and get the
// split-screen label, so this row catches a wrapped number.
TEST(PXM3DPlayerManagerTest, LabelsOfTextReadTheLeadingNumber) {
  EXPECT_EQ(PXM3DPlayerManager::descriptionVideoTypeStr("abc"), "原片");
  EXPECT_EQ(PXM3DPlayerManager::descriptionVideoTypeStr(""), "原片");
  EXPECT_EQ(PXM3DPlayerManager::descriptionVideoTypeStr("6"), "360");
  EXPECT_EQ(PXM3DPlayerManager::descriptionVideoTypeStr(" 10x"), "180左右");
  EXPECT_EQ(PXM3DPlayerManager::descriptionVideoTypeStr("-7"), "原片");
  EXPECT_EQ(PXM3DPlayerManager::descriptionVideoTypeStr("4294967297"), "原片");
}

// An unknown name gets a window size of 0 by 0 but still a usable eye distance and depth, so code
// that uses the size has to expect zero.
TEST(PXM3DPlayerManagerTest, GeometryFollowsTheFirstMatchingNameTest) {
  struct Row {
    const char* name;
    float w, h, eyelen, z;
  };
  const Row rows[] = {
      {"iPhone 4", 0.0749f, 0.05f, 0.063f, -3.6f},
      {"iPhone 4S", 0.0749f, 0.05f, 0.063f, -3.6f},
      {"iPhone 5c", 0.0889f, 0.05f, 0.063f, -3.2f},
      {"iPhone SE", 0.0889f, 0.05f, 0.063f, -3.2f},
      {"iPhone 6", 0.104f, 0.0586f, 0.063f, -1.9f},
      {"iPhone 6s", 0.104f, 0.0586f, 0.063f, -1.9f},
      {"iPhone 6 Plus", 0.122f, 0.069f, 0.063f, -1.8f},
      {"iPhone 6s Plus", 0.122f, 0.069f, 0.063f, -1.8f},
      {"iPad mini 2", 0.16f, 0.1197f, 0.063f, -1.8f},
      // Equality tests only: a longer name falls through to the unknown row.
      {"iPhone 6sx", 0, 0, 0.063f, -1.8f},
      {"iPad mini 2 ", 0, 0, 0.063f, -1.8f},
      {"iPhone 7", 0, 0, 0.063f, -1.8f},
      {"", 0, 0, 0.063f, -1.8f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto g = PXM3DPlayerManager::geometryForHardwareName(row.name);
    // These compare floats exactly, so the function must hand back the table's constants without
    // arithmetic on them.
    EXPECT_EQ(g.windowFrameW, row.w);
    EXPECT_EQ(g.windowFrameH, row.h);
    EXPECT_EQ(g.eyelen, row.eyelen);
    EXPECT_EQ(g.z, row.z);
  }
}

class PXM3DPlayerManagerDeviceTest : public ::testing::Test {
 protected:
  // Device and screen are shared by the whole process, so a model or orientation left behind would
  // reach later tests.
  void TearDown() override {
    kit::Device::current().setModelIdentifier("iPhone7,2");
    kit::Screen::main().setInterfaceOrientation(kit::InterfaceOrientation::Portrait);
  }
};

// The pixel width is the long side whichever way the screen is turned: an iPhone 6 gives 1334 by
// 750 in portrait and in landscape.
TEST_F(PXM3DPlayerManagerDeviceTest, ScreenPixelsAndGeometryFollowTheDeviceModel) {
  struct Row {
    const char* model;
    int pixelW, pixelH;
    float frameW;
  };
  const Row rows[] = {
      {"iPhone7,2", 1334, 750, 0.104f},   // iPhone 6
      {"iPhone7,1", 2208, 1242, 0.122f},  // iPhone 6 Plus
      {"iPhone6,1", 1136, 640, 0.0889f},  // iPhone 5s
      {"iPhone10,3", 2436, 1125, 0.0f},   // a phone the geometry table does not know
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.model);
    // An assertion, since with a refused model the checks below would run against the device of
    // the previous row.
    ASSERT_TRUE(kit::Device::current().setModelIdentifier(row.model));
    for (auto orientation : {kit::InterfaceOrientation::Portrait, kit::InterfaceOrientation::LandscapeRight}) {
      kit::Screen::main().setInterfaceOrientation(orientation);
      EXPECT_EQ(PXM3DPlayerManager::windowPixelW(), row.pixelW);
      EXPECT_EQ(PXM3DPlayerManager::windowPixelH(), row.pixelH);
    }
    EXPECT_EQ(PXM3DPlayerManager::windowFrameW(), row.frameW);
    EXPECT_EQ(PXM3DPlayerManager::eyelen(), 0.063f);
  }
}

// Play positions live in the archive store of a temporary home.
class PXM3DPlayerManagerPositionTest : public ::testing::Test {
 protected:
  void SetUp() override { kit::AppFolders::setHome(root_ / "home"); }
  void TearDown() override { kit::AppFolders::setHome(""); }
  // Reads the archive directly, past the manager's parsing, so the tests can pin down the stored
  // format: current, an underscore, then duration.
  static std::string storedText(const std::string& name) {
    auto value = RQCache::unarchiveValueWithName(name, std::string(PXM3DPlayerManager::kPlayTimeFolder));
    return value ? value->asString() : "<none>";
  }
  // The fixture is built anew for each test, so each one starts with its own temporary folder and
  // no saved records.
  kit::testing::TempDir root_;
};

// With 5 seconds or less left the position is saved as 0 while the duration is kept. From 4003,
// position 3998 leaves 5 and becomes "0_4003", but 3997 leaves 6 and stays. The rows reuse one
// name, so each save must also replace the record before it.
TEST_F(PXM3DPlayerManagerPositionTest, APositionNearTheEndIsStoredAsTheBeginning) {
  struct Row {
    int64_t duration, current;
    const char* text;
    int64_t restored;
  };
  const Row rows[] = {
      {4003, 4000, "0_4003", 0},  {4003, 3998, "0_4003", 0},   // 5 s or less left
      {4003, 3997, "3997_4003", 3997},                          // 6 s left
      {4003, 100, "100_4003", 100}, {4003, 3, "3_4003", 3},
      {0, 0, "0_0", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    PXM3DPlayerManager::savePlayTimeForVideoNamed("海底世界", row.duration, row.current);
    EXPECT_EQ(storedText("海底世界"), row.text);
    auto record = PXM3DPlayerManager::playTimeRecordForVideoNamed("海底世界");
    EXPECT_EQ(record.current, row.restored);
    EXPECT_EQ(record.duration, row.duration);
  }
}

TEST_F(PXM3DPlayerManagerPositionTest, RecordsAreKeptByNameAndUnreadableOnesReadAsZero) {
  // Without a name nothing is written.
  PXM3DPlayerManager::savePlayTimeForVideoNamed(std::nullopt, 4003, 100);
  // The name "x" just serves to build a path whose parent is the play-time folder. The folder must
  // not exist yet, so this check has to come before the first named save.
  const auto folder = std::filesystem::path(
      *RQCache::archivePath("x", std::string(PXM3DPlayerManager::kPlayTimeFolder))).parent_path();
  EXPECT_FALSE(std::filesystem::exists(folder));
  // Two videos of one name share the record; another name has its own.
  PXM3DPlayerManager::savePlayTimeForVideoNamed("长城", 600, 42);
  PXM3DPlayerManager::savePlayTimeForVideoNamed("长城", 900, 77);
  PXM3DPlayerManager::savePlayTimeForVideoNamed("故宫", 900, 12);
  EXPECT_EQ(PXM3DPlayerManager::playTimeRecordForVideoNamed("长城").current, 77);
  EXPECT_EQ(PXM3DPlayerManager::playTimeRecordForVideoNamed("故宫").current, 12);

  struct Row {
    kit::Value stored;
    int64_t current, duration;
  };
  // These values are written past the manager to try forms that it does not save itself. "250" has
  // no underscore, so the same part serves as position and as duration.
  const Row rows[] = {
      {kit::Value("abc"), 0, 0},     // not numbers
      {kit::Value("250"), 250, 250},  // one part is both the first and the last
      {kit::Value(int64_t(9)), 0, 0},  // not a text
  };
  for (const Row& row : rows) {
    // Folder comes before name here, while reading takes the name first. Both are strings, so a
    // swap would compile and the record would not be found.
    RQCache::archiveValue(row.stored, std::string(PXM3DPlayerManager::kPlayTimeFolder), "记录");
    auto record = PXM3DPlayerManager::playTimeRecordForVideoNamed("记录");
    EXPECT_EQ(record.current, row.current);
    EXPECT_EQ(record.duration, row.duration);
  }
  // A name that was not saved reads as zeros, just like an unreadable record, so callers cannot
  // tell the two apart.
  auto missing = PXM3DPlayerManager::playTimeRecordForVideoNamed("从未播放");
  EXPECT_EQ(missing.current, 0);
  EXPECT_EQ(missing.duration, 0);
}

// The fraction is dropped toward zero, so -1.5 gives -1 and not -2. NaN and infinity have no whole
// number to convert to and therefore give 0.
TEST(PXM3DPlayerManagerSecondsTest, SecondsAreTruncatedAndNonNumbersCountAsZero) {
  EXPECT_EQ(PXM3DPlayerManager::wholeSeconds(4002.99), 4002);
  EXPECT_EQ(PXM3DPlayerManager::wholeSeconds(-1.5), -1);
  EXPECT_EQ(PXM3DPlayerManager::wholeSeconds(std::nan("")), 0);
  EXPECT_EQ(PXM3DPlayerManager::wholeSeconds(INFINITY), 0);
}

}  // namespace
