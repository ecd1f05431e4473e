#include <gtest/gtest.h>

#include <string>

#include "ApiTestSupport.h"
#include "api/transport/JoDes.h"
#include "api/transport/NSString+JSONCategories.h"
#include "api/transport/PXMSecurityTools.h"

namespace {

using api_test::kTestPayloadKey;

class PayloadCipherTest : public api_test::PayloadKeyTest {};

// Cipher texts of the server's scheme (DES-CBC, IV = key, PKCS#7, Base64) made by the openssl
// command line with the test key, so a change of mode, IV, padding or alphabet shows here.
TEST_F(PayloadCipherTest, EncryptsAsTheServerDoes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "UDMLHiaHqEc="},
      {"{}", "3KQM1Oio3HE="},
      {"abcdefgh", "Pjs4+MAY4FmPh+AR4kQyBw=="},
      {"{\"a\":\"中文\"}", "NDVp6vu8zAZUXNovUl4+3Q=="},
  };
  for (const auto& [plain, cipher] : cases) {
    EXPECT_EQ(PXMSecurityTools::encryptWithText(plain), cipher) << plain;
    EXPECT_EQ(PXMSecurityTools::decryptWithText(cipher), plain) << cipher;
  }
}

TEST_F(PayloadCipherTest, LengthsFollowTheBlockPadding) {
  struct Case {
    std::string plain;
    size_t base64Length;  // 8 * (n / 8 + 1) cipher bytes as Base64
  };
  const Case cases[] = {
      {"", 12},
      {"1234567", 12},
      {"12345678", 24},
      {"12345678901234567", 32},
      {"视频列表：第一页，共三页。", 56},  // 39 UTF-8 bytes -> 40 cipher bytes
  };
  for (const Case& c : cases) {
    std::string cipher = PXMSecurityTools::encryptWithText(c.plain);
    EXPECT_EQ(cipher.size(), c.base64Length) << c.plain;
    EXPECT_EQ(cipher.find('\n'), std::string::npos);
    EXPECT_EQ(PXMSecurityTools::decryptWithText(cipher), c.plain) << c.plain;
  }
}

TEST_F(PayloadCipherTest, UnreadableCipherTextsGiveTheEmptyText) {
  std::string cipher = PXMSecurityTools::encryptWithText("{\"status\":1,\"content\":[]}");
  ASSERT_EQ(cipher.size(), 44u);
  std::string broken = cipher.substr(0, 20) + "\n" + cipher.substr(20);
  std::string cut = cipher.substr(0, 16);  // strict Base64, but not whole blocks

  EXPECT_EQ(PXMSecurityTools::decryptWithText(""), "");
  EXPECT_EQ(PXMSecurityTools::decryptWithText(broken), "");
  EXPECT_EQ(PXMSecurityTools::decryptWithText(cipher + " "), "");
  EXPECT_EQ(PXMSecurityTools::decryptWithText(cut), "");
  EXPECT_EQ(PXMSecurityTools::decryptWithText("not base64 at all"), "");
}

// A cipher text handed over to be decrypted in its own memory reads as one that is copied:
// up to its first zero byte, and the empty text for what does not decrypt to text.
TEST_F(PayloadCipherTest, MovedCipherTextsDecryptAsCopiedOnes) {
  const std::string plain = "{\"status\":1,\"content\":[\"中文\"]}";
  const std::string cipher = PXMSecurityTools::encryptWithText(plain);
  const std::string notText = *Jop("ab\xe4\xb8", 0, kTestPayloadKey);
  const std::pair<std::string, std::string> cases[] = {
      {cipher, plain},
      {cipher + std::string(1, '\0') + "junk", plain},
      {cipher.substr(0, 16), ""},
      {cipher + " ", ""},
      {notText, ""},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(PXMSecurityTools::decryptWithText(text), expected) << text;
    std::string moved = text;
    EXPECT_EQ(PXMSecurityTools::decryptWithText(std::move(moved)), expected) << text;
  }
}

TEST_F(PayloadCipherTest, AWrongKeyNeverGivesThePlainText) {
  const std::string plain = "{\"status\":1,\"status_desc\":\"成功\",\"content\":[1,2,3]}";
  std::string cipher = PXMSecurityTools::encryptWithText(plain);
  for (const char* key : {"T3stK3y?", "00000000", "t3stk3y!", ""}) {
    std::string decrypted = JoDes::decode(cipher, key);
    EXPECT_NE(decrypted, plain) << key;
    EXPECT_EQ(NSString_JSONCategories::JSONValue(decrypted), std::nullopt) << key;
  }
}

TEST_F(PayloadCipherTest, OnlyTheFirstEightKeyBytesCount) {
  const std::string plain = "{\"page\":2}";
  std::string cipher = JoDes::encode(plain, kTestPayloadKey);
  EXPECT_EQ(JoDes::encode(plain, std::string(kTestPayloadKey) + "andmore"), cipher);
  EXPECT_EQ(JoDes::decode(cipher, std::string(kTestPayloadKey) + "X"), plain);
  kit::Settings::shared().set("api.payloadKey", std::string(kTestPayloadKey) + "-longer");
  EXPECT_EQ(PXMSecurityTools::encryptWithText(plain), cipher);
}

TEST(Jop, NullInputsGiveNothingAndOperationsOtherThanOneEncrypt) {
  EXPECT_EQ(Jop(nullptr, 0, kTestPayloadKey), std::nullopt);
  EXPECT_EQ(Jop("text", 0, nullptr), std::nullopt);
  EXPECT_EQ(Jop(nullptr, 1, nullptr), std::nullopt);

  std::optional<std::string> encrypted = Jop("{}", 0, kTestPayloadKey);
  ASSERT_TRUE(encrypted);
  EXPECT_EQ(*encrypted, "3KQM1Oio3HE=");
  EXPECT_EQ(Jop("{}", 7, kTestPayloadKey), encrypted);
  EXPECT_EQ(JoDes::encryptWithContent("{}", 0, kTestPayloadKey), *encrypted);
  EXPECT_EQ(JoDes::encryptWithContent(*encrypted, 1, kTestPayloadKey), "{}");
}

TEST(Jop, DecryptedBytesThatAreNotUtf8GiveNoText) {
  // Cipher texts of a lone continuation byte, a cut three-byte sequence and an encoded
  // surrogate, made with the same key: they decrypt fine but are not text.
  for (std::string bytes :
       {std::string("\x80"), std::string("ab\xe4\xb8"), std::string("\xed\xa0\x80")}) {
    std::string cipher = *Jop(bytes.c_str(), 0, kTestPayloadKey);
    EXPECT_EQ(Jop(cipher.c_str(), 1, kTestPayloadKey), std::nullopt);
    EXPECT_EQ(JoDes::decode(cipher, kTestPayloadKey), "");
  }
}

TEST(JoDesBase64, EncodesOnOneLineAndDecodesStrictly) {
  EXPECT_EQ(JoDes::encodeBase64WithString("中文"), "5Lit5paH");
  JoDes::Data bytes = {0xff, 0xfe, 0x00, 0x41};
  std::string text = JoDes::encodeBase64WithData(bytes);
  EXPECT_EQ(text, "//4AQQ==");
  EXPECT_EQ(JoDes::decodeBase64WithString(text), bytes);
  EXPECT_EQ(JoDes::decodeBase64WithString(""), JoDes::Data{});
  EXPECT_EQ(JoDes::decodeBase64WithString("//4A\nQQ=="), std::nullopt);
  EXPECT_EQ(JoDes::decodeBase64WithString("//4AQQ="), std::nullopt);

  std::string long64 = JoDes::encodeBase64WithData(JoDes::Data(200, 7));
  EXPECT_EQ(long64.find('\n'), std::string::npos);
}

}  // namespace
