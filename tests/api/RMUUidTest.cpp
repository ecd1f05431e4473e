#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ApiTestSupport.h"
#include "api/transport/RMUUid.h"
#include "kit/core/Text.h"
#include "kit/core/UserDefaults.h"
#include "kit/crypto/Md5.h"
#include "kit/services/SecureStore.h"

namespace {

using kit::SecureStore;
using kit::UserDefaults;

// Upper-case hexadecimal 8-4-4-4-12, version 4, RFC 4122 variant.
bool isUUIDForm(const std::string& text) {
  static const kit::Regex form(
      "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  return form.matches(text);
}

class RMUUidTest : public api_test::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    RMUUid::resetForTesting();
  }
  void TearDown() override {
    RMUUid::resetForTesting();
    SandboxTest::TearDown();
  }
  static std::optional<std::string> stored() {
    return SecureStore::read(kPXMKeyChainSever, kPXMKeyChainAccount);
  }
  static std::optional<std::string> defaultsCopy() {
    return UserDefaults::standard().stringForKey(kMFDevelopUUIDKey);
  }
  // What the next launch sees: the defaults read back from the file.
  static std::optional<std::string> defaultsCopyOnDisk() {
    UserDefaults::resetAll();
    return defaultsCopy();
  }
};

TEST_F(RMUUidTest, WhereTheIdentifierComesFrom) {
  const std::string forty(40, 'A');
  struct Case {
    const char* name;
    std::optional<std::string> keychain;  // stored before the call
    std::optional<std::string> defaults;
    bool fresh;            // a new identifier is made
    std::string expected;  // when not fresh
  };
  const Case cases[] = {
      {"nothing stored", std::nullopt, std::nullopt, true, ""},
      {"keychain wins", "KEYCHAIN-VALUE", forty, false, "KEYCHAIN-VALUE"},
      {"empty keychain item counts as missing", "", std::nullopt, true, ""},
      {"long defaults copy is taken as it is", std::nullopt, forty, false, forty},
      {"short defaults copy is replaced", std::nullopt, "0123456789", true, ""},
      {"empty keychain, usable defaults", "", forty, false, forty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SecureStore::remove(kPXMKeyChainSever, kPXMKeyChainAccount);
    if (c.keychain) {
      ASSERT_TRUE(SecureStore::write(kPXMKeyChainSever, kPXMKeyChainAccount, *c.keychain));
    }
    if (c.defaults)
      UserDefaults::standard().setString(kMFDevelopUUIDKey, *c.defaults);
    else
      UserDefaults::standard().removeObject(kMFDevelopUUIDKey);
    UserDefaults::standard().synchronize();
    RMUUid::resetForTesting();

    std::string id = RMUUid::getUUid();
    if (c.fresh) {
      EXPECT_EQ(id.size(), 36u);
      EXPECT_TRUE(isUUIDForm(id)) << id;
      EXPECT_NE(id, c.defaults.value_or(""));
      EXPECT_EQ(defaultsCopyOnDisk(), id);  // written at once
    } else {
      EXPECT_EQ(id, c.expected);
      EXPECT_EQ(defaultsCopyOnDisk(), c.defaults);  // left alone
    }
    EXPECT_EQ(stored(), id);
    EXPECT_EQ(RMUUid::getUUid(), id);  // a second call answers from the store
  }
}

TEST_F(RMUUidTest, TheStoreOutlivesTheAppsData) {
  std::string id = RMUUid::getUUid();
  // The app is removed and installed again: a new, empty home; the store stays.
  UserDefaults::resetAll();
  kit::AppFolders::setHome(root_ / "reinstalled");
  RMUUid::resetForTesting();
  EXPECT_EQ(defaultsCopy(), std::nullopt);
  EXPECT_EQ(RMUUid::getUUid(), id);
}

TEST_F(RMUUidTest, Md5IsOfTheIdentifier) {
  std::string id = RMUUid::getUUid();
  EXPECT_EQ(RMUUid::getMD5UUid(), kit::crypto::md5Hex(id));
  EXPECT_EQ(RMUUid::getMD5UUid().size(), 32u);
  EXPECT_EQ(RMUUid::_instance(), RMUUid::_instance());
}

TEST(RMUUidForm, FreshIdentifiersAreRandomVersionFourUpperCase) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string id = RMUUid::makeUUIDString();
    ASSERT_TRUE(isUUIDForm(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
