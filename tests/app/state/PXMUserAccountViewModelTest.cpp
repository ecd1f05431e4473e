// The login state and the user's two archives.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "session/PXMRegisterUserModel.h"
#include "session/PXMUserAccountViewModel.h"
#include "session/PXMUserArchive.h"
#include "kit/core/AppFolders.h"
#include "kit/core/FileManager.h"
#include "kit/core/UserDefaults.h"
#include "kit/testing/DamagedFiles.h"
#include "kit/testing/TempDir.h"

namespace {

using nlohmann::json;

// A login answer that mixes texts and numbers. Its user_id 10086 differs from the "7" used for a
// second user below, so a test can tell which record it was given.
const json kLoginReply = {{"user_id", "10086"},
                          {"user_name", "vr_xiaoming"},
                          {"phone", "13800138000"},
                          {"nick_name", "小明爱VR"},
                          {"avatar", "http://127.0.0.1/static/avatar.png"},
                          {"password_encrypt", "e14fcd72fc01736928c70c08a0328de5"},
                          {"token", "tok-7f3a9c"},
                          {"status", 1},
                          {"role", 2},
                          {"vip_level", "3"}};

// Gives every test its own home folder and an empty login state. The tests write real archives and
// defaults below that home, so nothing carries over from one to the next.
class LoginStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test if no temporary folder could be made; the home set on the next line would
    // then not lie inside one.
    ASSERT_FALSE(root_.path().empty());
    kit::AppFolders::setHome(root_ / "home");
    // The account holder is shared by the whole process, so an account held by an earlier test
    // would otherwise still count as logged in.
    PXMUserAccountViewModel::resetForTesting();
  }
  void TearDown() override {
    PXMUserAccountViewModel::resetForTesting();
    kit::UserDefaults::resetAll();
    kit::AppFolders::setHome("");
  }
  PXMUserAccountViewModel& state() { return PXMUserAccountViewModel::shareUserAccount(); }

  // The test framework creates a new fixture object for each test, so each one also gets a new
  // folder.
  kit::testing::TempDir root_{"account-test"};
};

TEST_F(LoginStateTest, AnAccountIsFilledByKeyAndSurvivesItsArchive) {
  auto account = PXMUserAccount::userAccountModelWithDict(kLoginReply);
  EXPECT_EQ(account->user_id(), "10086");
  EXPECT_EQ(account->nick_name(), "小明爱VR");
  EXPECT_EQ(account->role(), 2);
  EXPECT_EQ(account->status(), 1);

  account->save();
  auto back = PXMUserAccount::loadArchived();
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *account) << "all nine properties come back";

  // Absent properties come back absent, not empty.
  PXMUserAccount sparse(json{{"user_id", "7"}, {"token", ""}});
  // Overwrites the full archive saved above, so a property that the sparse account lacks must not
  // show through from the older record.
  sparse.save();
  back = PXMUserAccount::loadArchived();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->user_id(), "7");
  // An empty text is a value of its own and comes back as "", while the properties checked next
  // were never given and come back without a value.
  EXPECT_EQ(back->token(), "");
  EXPECT_FALSE(back->password_encrypt());
  EXPECT_FALSE(back->status());
  EXPECT_FALSE(back->role());
  EXPECT_EQ(*back, sparse);
}

TEST_F(LoginStateTest, ServerValuesOfOtherKindsNeverBreakTheRecord) {
  // Covers the conversions in both directions: the number 10086 becomes the text "10086" and the
  // text "1" becomes the number 1. A value that cannot be converted costs only its own property,
  // and a dictionary of the wrong kind leaves the properties checked here unset.
  struct Case {
    const char* name;
    json dict;
    std::optional<std::string> userId;
    std::optional<int64_t> role;
  } cases[] = {
      {"texts", {{"user_id", "10086"}, {"role", 1}}, "10086", 1},
      {"a numeric id is kept as its text", {{"user_id", 10086}, {"role", "1"}}, "10086", 1},
      {"null and objects leave nil",
       {{"user_id", nullptr}, {"role", {{"a", 1}}}},
       std::nullopt,
       std::nullopt},
      {"nil dictionary", nullptr, std::nullopt, std::nullopt},
      {"not a dictionary", json::array({1, 2}), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PXMUserAccount account(c.dict);
    // Compares optionals, so an expected nullopt demands a missing value; an empty text or a 0
    // would fail.
    EXPECT_EQ(account.user_id(), c.userId);
    EXPECT_EQ(account.role(), c.role);
  }
  // Even a nil dictionary yields an account object, one that reports itself as not available, so
  // the result can be dereferenced without a check.
  EXPECT_FALSE(PXMUserAccount::userAccountModelWithDict(nullptr)->isAvailable());
}

TEST_F(LoginStateTest, TheRegistrationRecordIsArchivedWithoutItsStatus) {
  auto model = PXMRegisterUserModel::registerModelWithDict({{"phone", "13800138000"},
                                                            {"user_id", "10086"},
                                                            {"password_encrypt", "pe"},
                                                            {"token", "t"},
                                                            {"nick_name", "新用户"},
                                                            {"status", 1},
                                                            {"extra", "x"}});
  // The status is read from the dictionary but left out of the archive, so it has to be missing
  // after the round trip.
  EXPECT_EQ(model->status(), 1);
  ASSERT_TRUE(PXMRegisterUserModel::archiveToRegisterFile(*model));
  auto back = PXMRegisterUserModel::unarchiveRegisterFile();
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->status());
  EXPECT_EQ(back->phone(), "13800138000");
  EXPECT_EQ(back->nick_name(), "新用户");
  // Puts back the one property the archive drops; the comparison that follows then shows that all
  // the others survived.
  back->setStatus(1);
  EXPECT_EQ(*back, *model);

  // An empty record empties the file without removing it.
  ASSERT_TRUE(PXMRegisterUserModel::archiveToRegisterFile(PXMRegisterUserModel()));
  back = PXMRegisterUserModel::unarchiveRegisterFile();
  ASSERT_TRUE(back);
  // An empty record is still a record, unlike a damaged archive, for which unarchiveRegisterFile
  // returns none.
  EXPECT_EQ(*back, PXMRegisterUserModel());
}

TEST_F(LoginStateTest, TheArchivesArePrivate) {
  // A file standing where the folder belongs is replaced by the folder.
  std::filesystem::create_directories(kit::AppFolders::library());
  // The stream is a temporary and closes at the end of this statement, so the blocking file is on
  // disk before save() runs.
  std::ofstream(PXMUserArchive::folderPath()) << "not a folder";
  PXMUserAccount::userAccountModelWithDict(kLoginReply)->save();
  ASSERT_TRUE(PXMRegisterUserModel::archiveToRegisterFile(PXMRegisterUserModel()));

  EXPECT_EQ(PXMUserArchive::folderPath(), kit::AppFolders::library() + "/.rqvr_user");
  EXPECT_TRUE(kit::FileManager::isDirectory(PXMUserArchive::folderPath()));
  // Modes are octal: 0700 lets only the owner enter and list the folder, and 0600 lets only the
  // owner read and write the two archives.
  EXPECT_EQ(kit::FileManager::permissions(PXMUserArchive::folderPath()), 0700u);
  EXPECT_EQ(kit::FileManager::permissions(PXMUserArchive::accountPath()), 0600u);
  EXPECT_EQ(kit::FileManager::permissions(PXMUserArchive::registerPath()), 0600u);
  EXPECT_FALSE(std::filesystem::exists(kit::AppFolders::documents() + "/.rqvr_user"));
  // No temporary file is left behind.
  EXPECT_EQ(kit::FileManager::contentsOfDirectory(PXMUserArchive::folderPath()),
            (std::vector<std::string>{".account.plist", ".register.plist"}));
}

TEST_F(LoginStateTest, IsUserLoginNeedsAnIdAndAPasswordToken) {
  // What decides is whether the two properties are present, not what they hold: an empty
  // password_encrypt logs in, while a token without password_encrypt does not.
  struct Case {
    const char* name;
    std::optional<json> dict;  // nullopt: no account held
    bool loggedIn;
  } cases[] = {
      {"no account", std::nullopt, false},
      {"id and token", json{{"user_id", "1"}, {"password_encrypt", "pe"}}, true},
      {"empty password token counts", json{{"user_id", "1"}, {"password_encrypt", ""}}, true},
      {"no password token", json{{"user_id", "1"}, {"token", "t"}}, false},
      {"no id", json{{"password_encrypt", "pe"}}, false},
      {"empty account", json::object(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The nullopt case sets a null account, while the empty object sets an account without
    // properties; isUserLogin has to answer false for both.
    state().setAccount(c.dict ? PXMUserAccount::userAccountModelWithDict(*c.dict) : nullptr);
    EXPECT_EQ(state().isUserLogin(), c.loggedIn);
  }
}

TEST_F(LoginStateTest, TheArchiveIsReadOnlyByLoadUserInfo) {
  // save() writes the archive only and leaves the shared login state alone, which the next check
  // relies on.
  PXMUserAccount::userAccountModelWithDict(kLoginReply)->save();
  EXPECT_FALSE(state().isUserLogin()) << "a new process holds no account, whatever is archived";

  // With an account held nothing is read, even when the archive holds another user.
  state().setAccount(PXMUserAccount::userAccountModelWithDict({{"user_id", "7"}}));
  state().loadUserInfo();
  EXPECT_EQ(state().account()->user_id(), "7");

  // The held account has to go first, because loadUserInfo reads nothing while there is one.
  state().setAccount(nullptr);
  state().loadUserInfo();
  ASSERT_TRUE(state().account());
  EXPECT_EQ(state().account()->user_id(), "10086");
  EXPECT_TRUE(state().isUserLogin());

  // A missing or unreadable archive leaves the user logged out.
  for (const char* content : {"", "garbage that is no property list"}) {
    SCOPED_TRACE(content);
    // Truncating and closing within one statement puts exactly this content on disk before the
    // load.
    std::ofstream(PXMUserArchive::accountPath(), std::ios::trunc) << content;
    state().setAccount(nullptr);
    state().loadUserInfo();
    EXPECT_FALSE(state().account());
  }
  // No account needs dropping here, since the loop above ended with none held.
  std::filesystem::remove(PXMUserArchive::accountPath());
  state().loadUserInfo();
  EXPECT_FALSE(state().account());
}

// A damaged account archive logs the user out, as a missing one does, but it is kept beside
// its place with a warning: the next login's save must not destroy the only copy of it.
TEST_F(LoginStateTest, ADamagedAccountArchiveIsKeptAsideAndTheUserIsLoggedOut) {
  const std::string path = PXMUserArchive::accountPath();
  PXMUserAccount::userAccountModelWithDict(kLoginReply)->save();
  // The bytes of a valid account archive, taken before anything damages the file.
  const std::string sound = kit::testing::contentsOf(path);
  // Another record's archive in the account's place.
  PXMRegisterUserModel registration;
  registration.setPhone("13800138000");
  ASSERT_TRUE(PXMRegisterUserModel::archiveToRegisterFile(registration));
  // A well-formed archive of the wrong record: it can be parsed, yet must not be accepted as an
  // account.
  const std::string otherKinds = kit::testing::contentsOf(PXMUserArchive::registerPath());
  kit::testing::checkDamagedFilesAreKept(
      path, sound, otherKinds,
      [&] {
        // Needed before every load: with an account still held the damaged file would not be read
        // at all and the checks would say nothing about it.
        state().setAccount(nullptr);
        state().loadUserInfo();
        EXPECT_FALSE(state().account());
        EXPECT_FALSE(state().isUserLogin());
      },
      [&] {
        // The next login saves a new archive beside the kept one.
        PXMUserAccount::userAccountModelWithDict(kLoginReply)->save();
        auto back = PXMUserAccount::loadArchived();
        // A failed ASSERT returns from this lambda only, not from the test, and requires the
        // lambda to return void.
        ASSERT_TRUE(back);
        EXPECT_EQ(back->user_id(), "10086");
      });
  // The registration archive is read the same way.
  kit::testing::damages(sound, otherKinds)[1].apply(PXMUserArchive::registerPath());
  EXPECT_FALSE(PXMRegisterUserModel::unarchiveRegisterFile());
  // One damage was applied and one read followed, so exactly one copy is expected beside the
  // archive.
  EXPECT_EQ(kit::testing::keptCopiesOf(PXMUserArchive::registerPath()).size(), 1u);
}

TEST_F(LoginStateTest, ClearDropsTheAccountAndItsArchiveButNotTheRegistration) {
  auto account = PXMUserAccount::userAccountModelWithDict(kLoginReply);
  account->save();
  PXMRegisterUserModel registration;
  registration.setPhone("13800138000");
  ASSERT_TRUE(PXMRegisterUserModel::archiveToRegisterFile(registration));
  // Both the held account and its archive exist at this point, so the checks after clear() prove
  // that each of them was removed.
  state().setAccount(account);

  state().clear();
  EXPECT_FALSE(state().account());
  EXPECT_FALSE(std::filesystem::exists(PXMUserArchive::accountPath()));
  EXPECT_TRUE(std::filesystem::exists(PXMUserArchive::registerPath()));
  state().clear();  // nothing left to delete: no harm
  EXPECT_FALSE(state().account());
}

TEST_F(LoginStateTest, WifiOnlyIsOnUnlessSwitchedOff) {
  auto& defaults = kit::UserDefaults::standard();
  EXPECT_TRUE(state().isWifi()) << "a fresh installation";
  // Reading the setting must not store a default. A missing key means that Wi-Fi only is on.
  EXPECT_FALSE(defaults.objectForKey("iswifi"));

  state().setIsWifi(false);
  EXPECT_FALSE(state().isWifi());
  // Switching Wi-Fi only off stores true under "iswifi". Because the stored value is negated, a
  // missing key and a stored false both read as on.
  EXPECT_EQ(defaults.objectForKey("iswifi"), kit::Value(true)) << "the key holds the negation";

  state().setIsWifi(true);
  EXPECT_EQ(defaults.objectForKey("iswifi"), kit::Value(false));
  // Written at once: a new process reads the same.
  kit::UserDefaults::resetAll();
  EXPECT_TRUE(state().isWifi());
  // The round trip is repeated with false because true is also the default: the check above would
  // pass even if nothing had been stored.
  state().setIsWifi(false);
  kit::UserDefaults::resetAll();
  EXPECT_FALSE(state().isWifi());
}

}  // namespace
