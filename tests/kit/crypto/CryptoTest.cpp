#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/crypto/Base64.h"
#include "kit/crypto/Des.h"
#include "kit/crypto/Md5.h"

using namespace kit::crypto;

namespace {

constexpr const char* kKey = "k3yTest!";

// Runs a shell command and returns what it printed (the independent implementation the
// cipher is checked against).
std::string shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string hexOf(const std::string& s) { return hexLower(s); }

// DES-CBC with IV = key, PKCS#7, Base64, by the openssl command line (the openssl package is
// installed with the build's dependencies).
std::string opensslEncrypt(const std::string& plain, const std::string& key) {
  char path[] = "/tmp/crypto-test-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "<no temp file>";
  FILE* f = fdopen(fd, "wb");
  fwrite(plain.data(), 1, plain.size(), f);
  fclose(f);
  std::string k = hexOf(key.substr(0, 8));
  std::string out = shell("openssl enc -des-cbc -provider legacy -provider default -K " + k + " -iv " + k +
                          " -in " + path + " 2>/dev/null | base64 -w0");
  std::remove(path);
  return out;
}

std::string encryptB64(const std::string& plain, const std::string& key) {
  auto c = desCbcEncrypt(plain, key);
  return c ? base64Encode(*c) : std::string("<none>");
}

}  // namespace

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"},
  };
  for (auto [plain, encoded] : cases) {
    EXPECT_EQ(base64Encode(plain), encoded) << plain;
    auto back = base64Decode(encoded);
    ASSERT_TRUE(back) << encoded;
    EXPECT_EQ(*back, plain);
    std::string inPlace = encoded;
    EXPECT_TRUE(base64DecodeInPlace(inPlace)) << encoded;
    EXPECT_EQ(inPlace, plain);
  }
}

// Every byte value, at each of the three lengths modulo 3 (no padding, one, two), through
// every digit of the alphabet.
TEST(Base64, RoundTripsEveryByteValueAtEachPadding) {
  std::string bytes;
  for (int i = 0; i < 3 * 256; ++i) bytes += static_cast<char>((i * 7 + i / 256) & 0xff);
  for (size_t cut : {size_t(0), size_t(1), size_t(2)}) {
    const std::string plain = bytes.substr(cut);
    auto back = base64Decode(base64Encode(plain));
    ASSERT_TRUE(back) << cut;
    EXPECT_EQ(*back, plain) << cut;
    std::string inPlace = base64Encode(plain);
    EXPECT_TRUE(base64DecodeInPlace(inPlace)) << cut;
    EXPECT_EQ(inPlace, plain) << cut;
  }
}

TEST(Base64, StrictDecodingRefusesAnythingOutsideTheAlphabetAndPadding) {
  const char* refused[] = {
      "Zm9v\nYmFy",  // a line break in the middle
      "Zm9v YmFy",   // a space
      "Zm9vYmF",     // length not a multiple of 4
      "Zm9",         // likewise
      "Zg=",         // one pad short
      "Z===",        // too much padding
      "Zg==Zm9v",    // padding before the end
      "Zm=v",        // "=" inside a group
      "Zm9v-_8=",    // URL-safe alphabet
      "Zm9vYmFy\n",  // trailing line break
      "====",
  };
  for (const char* text : refused) {
    EXPECT_FALSE(base64Decode(text)) << text;
    std::string inPlace = text;
    EXPECT_FALSE(base64DecodeInPlace(inPlace)) << text;
    EXPECT_EQ(inPlace, "") << text;
  }
}

TEST(Md5, MatchesTheReferenceVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (auto [text, hex] : cases) EXPECT_EQ(md5Hex(text), hex) << text;
  EXPECT_EQ(md5Hex("视频").size(), 32u);
}

TEST(Des, KnownAnswersAndLengths) {
  ASSERT_TRUE(desAvailable());
  // Fixed answers, computed once with the openssl command line.
  EXPECT_EQ(encryptB64("", kKey), "1UjvoA3/n9s=");
  EXPECT_EQ(encryptB64("{\"id\":\"视频\"}", kKey), "ZzMlIc5w4WJYVlkdxmzuJQ==");

  // n plain bytes give 8 * (n / 8 + 1) cipher bytes: a whole block of padding at multiples of 8.
  const std::pair<size_t, size_t> lengths[] = {{0, 8}, {7, 8}, {8, 16}, {17, 24}, {64, 72}};
  for (auto [plain, cipher] : lengths) {
    auto c = desCbcEncrypt(std::string(plain, 'a'), kKey);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->size(), cipher) << plain;
    EXPECT_EQ(base64Encode(*c).size(), 4 * ((cipher + 2) / 3));
  }
}

TEST(Des, AgreesWithOpensslAndRoundTrips) {
  const std::string texts[] = {
      "",
      "1234567",
      "12345678",
      "12345678901234567",
      "{\"title\":\"全景视频 360° 测试\",\"page\":1}",
      std::string("\x00\x01\x02", 3),
  };
  for (const auto& text : texts) {
    std::string ours = encryptB64(text, kKey);
    EXPECT_EQ(ours, opensslEncrypt(text, kKey)) << text;
    auto cipher = base64Decode(ours);
    ASSERT_TRUE(cipher);
    auto plain = desCbcDecrypt(*cipher, kKey);
    ASSERT_TRUE(plain) << text;
    EXPECT_EQ(*plain, text);
  }
  // In the cipher text's own memory, over many chained blocks.
  std::string longText;
  for (int i = 0; i < 20'000; ++i) longText += "块" + std::to_string(i);
  for (const std::string& text : {std::string(), std::string("1234567"), longText}) {
    std::string data = *desCbcEncrypt(text, kKey);
    EXPECT_TRUE(desCbcDecryptInPlace(data, kKey));
    EXPECT_EQ(data, text);
  }
}

TEST(Des, KeyLongerThanEightBytesActsAsItsFirstEight) {
  EXPECT_EQ(encryptB64("abc", std::string(kKey) + "tail"), encryptB64("abc", kKey));
}

TEST(Des, DecryptionRefusesDamagedInput) {
  auto cipher = desCbcEncrypt("hello, world", kKey);
  ASSERT_TRUE(cipher);
  EXPECT_FALSE(desCbcDecrypt(cipher->substr(0, cipher->size() - 1), kKey));  // not whole blocks
  EXPECT_FALSE(desCbcDecrypt(cipher->substr(0, 8), kKey));  // truncated: the padding is wrong
  EXPECT_FALSE(desCbcDecrypt(*cipher, "otherKey"));         // wrong key: the padding is wrong
  auto empty = desCbcDecrypt("", kKey);
  EXPECT_FALSE(empty);  // no block at all: no padding to check
  for (const std::string& damaged : {cipher->substr(0, cipher->size() - 1), cipher->substr(0, 8),
                                     std::string()}) {
    std::string data = damaged;
    EXPECT_FALSE(desCbcDecryptInPlace(data, kKey));
    EXPECT_EQ(data, "");
  }
  std::string wrongKey = *cipher;
  EXPECT_FALSE(desCbcDecryptInPlace(wrongKey, "otherKey"));
}
