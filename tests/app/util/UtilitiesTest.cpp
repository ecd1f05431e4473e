/*
 * Checks the small utilities: launch and version facts, device facts, date, address and phone
 * checks, masking, inserts that skip missing values, and the archive of the settings model. Most
 * are plain calls checked against tables of accepted and refused inputs. The version and device
 * tests change state shared by the whole process, namely the home folder, the user defaults, the
 * bundle's info and the device, so their fixtures put it back in TearDown.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "util/CoBaseUtils.h"
#include "util/ConFunc.h"
#include "util/NSMutableArray+addObjectWithNullValidate.h"
#include "util/NSMutableDictionary+setObjectWithNullValidate.h"
#include "util/NSObject+PXMExtend.h"
#include "util/PXMGlobalSettingModel.h"
#include "kit/core/AppFolders.h"
#include "kit/core/Bundle.h"
#include "kit/core/Date.h"
#include "kit/core/DeviceIdentity.h"
#include "kit/core/KeyedArchive.h"
#include "kit/core/UserDefaults.h"
#include "kit/testing/TempDir.h"
#include "kit/ui/Device.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"

namespace {

using nlohmann::json;

// A fresh home with fresh user defaults, and the bundle's versions as the test sets them.
class VersionTest : public ::testing::Test {
 protected:
  // The home moves to the test's own folder before the defaults are dropped, so what is read next
  // starts from an empty place.
  void SetUp() override {
    kit::AppFolders::setHome(home_.path());
    kit::UserDefaults::resetAll();
  }
  // home_ is destroyed after TearDown, so the defaults are reset and the home is moved away while
  // its folder is still there.
  void TearDown() override {
    kit::Bundle::main().setInfoOverride(std::nullopt);
    kit::UserDefaults::resetAll();
    kit::AppFolders::setHome("");
  }
  // May be called again in the middle of a test, which is how an update of the app is played
  // through.
  void setBundleVersions(const std::string& shortVersion, const std::string& build) {
    kit::Bundle::main().setInfoOverride(kit::Value::Dictionary{
        {kit::kBundleShortVersionKey, shortVersion}, {kit::kBundleVersionKey, build}});
  }
  kit::testing::TempDir home_;
};

// Asking has a side effect: the call that answers true also stores the version, so the next one
// answers false. Versions are compared for being different, not newer, and one version is
// remembered, so going back from 2.4.0 to 2.3.0 counts as a first launch again.
TEST_F(VersionTest, FirstLaunchIsAnsweredOncePerVersion) {
  setBundleVersions("2.3.0", "230");
  EXPECT_TRUE(CoBaseUtils::isFirstLaunching());
  EXPECT_FALSE(CoBaseUtils::isFirstLaunching());
  // Written through at once: a fresh read from disk still knows the version.
  kit::UserDefaults::resetAll();
  // The short version is what gets stored; the build number "230" does not appear in the key's
  // value.
  EXPECT_EQ(kit::UserDefaults::standard().stringForKey(CoBaseUtils::kLastAppVersionKey), "2.3.0");
  EXPECT_FALSE(CoBaseUtils::isFirstLaunching());
  // An update, and a step back, are both changes.
  setBundleVersions("2.4.0", "240");
  EXPECT_TRUE(CoBaseUtils::isFirstLaunching());
  EXPECT_FALSE(CoBaseUtils::isFirstLaunching());
  setBundleVersions("2.3.0", "230");
  EXPECT_TRUE(CoBaseUtils::isFirstLaunching());
}

TEST_F(VersionTest, AppInfoCarriesBothVersions) {
  setBundleVersions("2.3.0", "230");
  // The two parts are joined without a space, and the text is matched exactly.
  EXPECT_EQ(CoBaseUtils::appInfo(), "RozeroZA IOS V2.3.0BundleVersion: 230");
}

class DeviceUtilsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    kit::DeviceIdentity::current().setSystemVersion(version_);
    // The model goes back to a fixed identifier, unlike the system version, which returns to the
    // value saved below.
    kit::Device::current().setModelIdentifier("iPhone7,2");
  }
  // Read while the fixture is being built, before a test body can change it.
  std::string version_ = kit::DeviceIdentity::current().systemVersion();
};

TEST_F(DeviceUtilsTest, SystemVersionRanges) {
  struct Case {
    const char* version;
    bool ios7, ios8, ios9;
  };
  // The ranges overlap: 9.0 and 9.0.2 answer true for both iOS 8 and iOS 9, while 9.3.5 and 10.2
  // answer true for iOS 9 alone. Code that branches on these answers has to mind the order in
  // which it asks. An empty version falls in no range.
  const Case cases[] = {
      {"6.1.3", false, false, false}, {"7.0", true, false, false},   {"7.1.2", true, false, false},
      {"8.0", false, true, false},    {"8.4", false, true, false},   {"9.0", false, true, true},
      {"9.0.2", false, true, true},   {"9.3.5", false, false, true}, {"10.2", false, false, true},
      {"", false, false, false},
  };
  for (const Case& c : cases) {
    kit::DeviceIdentity::current().setSystemVersion(c.version);
    EXPECT_EQ(CoBaseUtils::isOSVersioniOS7(), c.ios7) << c.version;
    EXPECT_EQ(CoBaseUtils::isOSVersioniOS8(), c.ios8) << c.version;
    EXPECT_EQ(CoBaseUtils::isOSVersioniOS9(), c.ios9) << c.version;
  }
}

TEST_F(DeviceUtilsTest, ScreenSizeInPixels) {
  const std::pair<const char*, const char*> cases[] = {{"iPhone7,2", "750*1334"},
                                                       {"iPhone7,1", "1242*2208"},
                                                       {"iPhone5,1", "640*1136"},
                                                       {"iPhone4,1", "640*960"}};
  for (auto [model, text] : cases) {
    // Stops the test if the model is refused, since the size read next would then belong to the
    // model before it.
    ASSERT_TRUE(kit::Device::current().setModelIdentifier(model));
    EXPECT_EQ(CoBaseUtils::getScreenSizeStringFormat(), text) << model;
  }
  // Relies on the loop having ended with "iPhone4,1"; a row added after it changes this size.
  EXPECT_EQ(CoBaseUtils::getScreenSize(), (kit::Size{640, 960}));
}

TEST(CoBaseUtilsTest, DatesWithAGivenPattern) {
  // The pattern must cover the whole text, so one extra character gives nullopt, and so does a day
  // that does not exist. A single "M" or "d" writes the number without a leading zero.
  const double moment = kit::dateFrom({2024, 3, 1, 10, 30, 0});
  EXPECT_EQ(CoBaseUtils::dateFromFormatStr("yyyy-MM-dd HH:mm", "2024-03-01 10:30"), moment);
  EXPECT_EQ(CoBaseUtils::dateFromFormatStr("yyyy-MM-dd", "2024-03-01x"), std::nullopt);
  EXPECT_EQ(CoBaseUtils::dateFromFormatStr("yyyy-MM-dd", "2024-02-30"), std::nullopt);
  EXPECT_EQ(CoBaseUtils::dateStrFromStr("yyyy年M月d日 HH:mm", moment), "2024年3月1日 10:30");
}

TEST(CoBaseUtilsTest, RequestUrlNeedsALetterSchemeAndNoWhiteSpace) {
  for (const char* yes : {"http://a.b/c?d=1", "HTTPS://x", "rtmp://host:1935/live", "a://"})
    EXPECT_TRUE(CoBaseUtils::isRequestUrlStr(yes)) << yes;
  // The six ASCII characters between "Z" and "a" are no letters.
  for (const char* no :
       {"[://x", "_a://x", "a^b://x", "`://x", "h\\://x", "]://x", "://x", "http://a b",
        "http://a\tb", "http:/x", "1http://x", " http://x", "itms-apps://x"})
    EXPECT_FALSE(CoBaseUtils::isRequestUrlStr(no)) << no;
}

TEST(CoBaseUtilsTest, ChinaPhoneNumbers) {
  // The accepted rows have three shapes: eleven digits starting with 1, eight digits starting with
  // 5, 6 or 9, and nine digits starting with 9, which may have a 0 in front. The whole text must
  // match, so a country code is not stripped.
  for (const char* yes : {"13800138000", "19912345678", "51234567", "61234567", "91234567",
                          "912345678", "0912345678"})
    EXPECT_TRUE(CoBaseUtils::isChinaPhoneNumber(yes)) << yes;
  for (const char* no : {"138001380001", "1380013800", "23800138000", "41234567", "5123456",
                         "812345678", "09123456789", "", "1380013800a", "+8613800138000"})
    EXPECT_FALSE(CoBaseUtils::isChinaPhoneNumber(no)) << no;
}

TEST(ConFuncTest, HiddenMobileKeepsTheEndsAndNeverCutsACharacter) {
  // Four stars replace the four units from index 3: "13800138000" keeps "138" and "8000". Seven
  // units are the least that can be masked, six come back as they are, and five or fewer give an
  // empty text. In "ab😀defgh" the range starts inside the emoji, so five units go, yet the stars
  // stay four.
  const std::pair<const char*, const char*> cases[] = {
      {"13800138000", "138****8000"},
      {"1380013", "138****"},
      {"12345678", "123****8"},
      {"123456", "123456"},  // too short to mask: unchanged
      {"12345", ""},
      {"", ""},
      // Counted in UTF-16 units; an emoji is two and is never split: one that straddles the
      // start of the masked range goes with it, one that straddles its end stays.
      {"ab😀defgh", "ab****gh"},
      {"abcdef😀x", "abc****😀x"},
  };
  for (auto [phone, hidden] : cases) EXPECT_EQ(ConFunc::getTheHiddenMobile(phone), hidden) << phone;
}

TEST(ConFuncTest, LabelFactorySetsTheLookAndAddsTheLabel) {
  auto view = std::make_shared<kit::View>();
  auto label = std::make_shared<kit::Label>();
  // The caller creates the label; the call fills it in and makes the given view its parent. The
  // last argument is the font size.
  ConFunc::initTheLabel(label, "暂无数据", *view, 15);
  EXPECT_EQ(label->text(), "暂无数据");
  EXPECT_EQ(label->font(), kit::Font::systemFont(15));
  EXPECT_EQ(label->textAlignment(), kit::TextAlignment::Center);
  EXPECT_EQ(label->backgroundColor(), kit::Color::clear());
  EXPECT_EQ(label->textColor(), kit::Color::lightGray());
  EXPECT_EQ(label->superview(), view.get());
}

TEST(NullValidateTest, InsertionsSkipMissingValues) {
  // Starts as JSON null, not as an object; the first accepted insert turns it into one. An empty
  // text counts as a value here, while the array helper below refuses it.
  json dictionary;
  EXPECT_FALSE(NSMutableDictionary_setObjectWithNullValidate::setObjectWithNullValidate(
      dictionary, json(), std::string("uid")));
  EXPECT_FALSE(NSMutableDictionary_setObjectWithNullValidate::setObjectWithNullValidate(
      dictionary, "7", std::nullopt));
  EXPECT_TRUE(NSMutableDictionary_setObjectWithNullValidate::setObjectWithNullValidate(
      dictionary, "", std::string("token")));
  EXPECT_TRUE(NSMutableDictionary_setObjectWithNullValidate::setObjectWithNullValidate(
      dictionary, 5, std::string("page")));
  EXPECT_EQ(dictionary, json({{"token", ""}, {"page", 5}}));

  // Made an array explicitly, because a default json is null. The number 0 and a single space are
  // real values and go in.
  json array = json::array();
  EXPECT_FALSE(NSMutableArray_addObjectWithNullValidate::addObjectWithNullValidate(array, ""));
  EXPECT_FALSE(NSMutableArray_addObjectWithNullValidate::addObjectWithNullValidate(array, json()));
  EXPECT_TRUE(NSMutableArray_addObjectWithNullValidate::addObjectWithNullValidate(array, 0));
  EXPECT_TRUE(NSMutableArray_addObjectWithNullValidate::addObjectWithNullValidate(array, " "));
  EXPECT_EQ(array, json({0, " "}));
}

TEST(NullValidateTest, MobileNumbersOfTheCarriersRanges) {
  // The third digit matters: 182 passes and 181 does not. The number must be the whole text, so a
  // trailing space is refused.
  for (const char* yes : {"13012345678", "13912345678", "15012345678", "15312345678", "18012345678",
                          "18212345678", "13412345678"})
    EXPECT_TRUE(NSMutableArray_addObjectWithNullValidate::validatePhone(yes)) << yes;
  for (const char* no : {"15412345678", "18112345678", "17012345678", "1391234567", "12345678901",
                         "139123456789", "13912345678 "})
    EXPECT_FALSE(NSMutableArray_addObjectWithNullValidate::validatePhone(no)) << no;
}

// Lives in the unnamed namespace, so its full type name carries that prefix too and xibName has to
// remove it.
struct SampleCell {};

TEST(XibNameTest, IsTheClassNameWithoutNamespaces) {
  EXPECT_EQ(NSObject_PXMExtend::xibName<SampleCell>(), "SampleCell");
  EXPECT_EQ(NSObject_PXMExtend::xibName<kit::Label>(), "Label");
  EXPECT_EQ(NSObject_PXMExtend::xibName<PXMGlobalSettingModel>(), "PXMGlobalSettingModel");
}

TEST(GlobalSettingModelTest, ArchiveKeepsEveryFieldAndNil) {
  PXMGlobalSettingModel model;
  model.video_page_size = 20;
  model.video_page_size_2 = 12;
  model.comment_page_size = 0;
  model.timeStamp = 1709260200.5;
  kit::Coder coder(PXMGlobalSettingModel::kClassName);
  model.encode(coder);
  // Four fields were set and four are stored: a field without a value is left out, while
  // comment_page_size with its 0 is kept. That is how zero and nil stay apart after reading back.
  EXPECT_EQ(coder.fields().size(), 4u);
  EXPECT_EQ(coder.decodeInt("video_page_size_2"), 12);
  // The copy is read from the coder's plain value rather than from the coder itself, so the stored
  // form is tested as well. The half second in timeStamp would show a cut to whole seconds.
  auto copy = PXMGlobalSettingModel::initWithCoder(*kit::Coder::fromValue(coder.toValue()));
  EXPECT_EQ(copy->video_page_size, 20);
  EXPECT_EQ(copy->video_page_size_2, 12);
  EXPECT_EQ(copy->comment_page_size, 0);
  EXPECT_EQ(copy->app_page_size, std::nullopt);
  EXPECT_EQ(copy->article_page_size, std::nullopt);
  EXPECT_EQ(copy->timeStamp, 1709260200.5);
}

}  // namespace
