#include "downloads/BDWDownloadTransfer.h"

#include <gtest/gtest.h>

namespace {

using Validator = BDWDownloadTransfer::Validator;

constexpr const char* kDate = "Mon, 01 Jan 2024 08:00:00 GMT";  // 1704096000
constexpr const char* kLaterDate = "Tue, 02 Jan 2024 09:30:00 GMT";

struct VersionCase {
  const char* name;
  Validator stored;
  Validator now;
  std::optional<int64_t> partialModified;
  bool same;
};

TEST(BDWDownloadTransfer, TellsTheVersionOfAPartialFileFromAnother) {
  const VersionCase cases[] = {
      {"same strong tag", {"\"a\"", std::nullopt, -1}, {"\"a\"", std::nullopt, -1}, {}, true},
      {"another strong tag", {"\"a\"", kDate, 10}, {"\"b\"", kDate, 10}, {}, false},
      {"a weak tag now", {"\"a\"", std::nullopt, 10}, {"W/\"a\"", std::nullopt, 10}, {}, false},
      {"tag agrees, length differs",
       {"\"a\"", std::nullopt, 10},
       {"\"a\"", std::nullopt, 11},
       {},
       false},
      {"tag kept, none now: the length decides",
       {"\"a\"", std::nullopt, 10},
       {std::nullopt, std::nullopt, 10},
       {},
       true},
      {"same date", {std::nullopt, kDate, -1}, {std::nullopt, kDate, -1}, {}, true},
      {"another date", {std::nullopt, kDate, 10}, {std::nullopt, kLaterDate, 10}, {}, false},
      {"length only, equal",
       {std::nullopt, std::nullopt, 10},
       {std::nullopt, std::nullopt, 10},
       {},
       true},
      {"length only, different",
       {std::nullopt, std::nullopt, 10},
       {std::nullopt, std::nullopt, 12},
       {},
       false},
      {"length only, none stated now",
       {std::nullopt, std::nullopt, 10},
       {std::nullopt, std::nullopt, -1},
       {},
       false},
      {"nothing kept", {}, {"\"a\"", kDate, 10}, {}, false},
      {"nothing stated now", {"\"a\"", kDate, 10}, {}, {}, false},
      // No date kept, but the server gives one: a file changed after the partial file's last
      // write is another version.
      {"a date before the partial file",
       {std::nullopt, std::nullopt, 10},
       {std::nullopt, kDate, 10},
       1704096000 + 60,
       true},
      {"a date after the partial file",
       {std::nullopt, std::nullopt, 10},
       {std::nullopt, kDate, 10},
       1704096000 - 60,
       false},
      {"a date that cannot be read",
       {std::nullopt, std::nullopt, 10},
       {std::nullopt, "yesterday-ish", 10},
       0,
       true},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BDWDownloadTransfer::sameVersion(c.stored, c.now, c.partialModified), c.same);
  }
}

TEST(BDWDownloadTransfer, NamesTheVersionInIfRangeByItsStrongTagElseItsDate) {
  EXPECT_EQ((Validator{"\"a\"", kDate, 1}.ifRange()), "\"a\"");
  EXPECT_EQ((Validator{"W/\"a\"", kDate, 1}.ifRange()), kDate);
  EXPECT_EQ((Validator{std::nullopt, kDate, 1}.ifRange()), kDate);
  EXPECT_EQ((Validator{std::nullopt, std::nullopt, 1}.ifRange()), std::nullopt);
  EXPECT_TRUE(Validator{}.empty());
  EXPECT_FALSE((Validator{std::nullopt, std::nullopt, 0}.empty()));
}

}  // namespace
