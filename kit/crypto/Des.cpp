#include "kit/crypto/Des.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <mutex>

#include "kit/core/Log.h"
#include "kit/crypto/OpenSsl.h"

namespace kit::crypto {
namespace {

// DES lives in OpenSSL 3's "legacy" provider. It is loaded, with "default", into a library
// context of our own, so the process-wide default context (used by libcurl's TLS) is untouched.
struct DesCipher {
  OSSL_LIB_CTX* context = nullptr;
  EVP_CIPHER* cipher = nullptr;
};

const DesCipher& desCipher() {
  static DesCipher des;
  static std::once_flag once;
  std::call_once(once, [] {
    initOpenSsl();
    des.context = OSSL_LIB_CTX_new();
    if (!des.context) return;
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(des.context, "legacy");
    OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(des.context, "default");
    if (!legacy || !deflt) {
      kit::log(kit::LogLevel::Error, "crypto: the OpenSSL legacy provider is missing: DES is unavailable");
      return;
    }
    des.cipher = EVP_CIPHER_fetch(des.context, "DES-CBC", nullptr);
    if (!des.cipher) kit::log(kit::LogLevel::Error, "crypto: DES-CBC could not be fetched");
  });
  return des;
}

using ContextPtr = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Runs the cipher over `input` into `out`, which has room for input.size() + 8 bytes when
// encrypting and input.size() when decrypting, and may be the input's own first byte (OpenSSL
// works in place when the two are the same and the data comes in one piece); the number of
// bytes written, or nullopt.
std::optional<size_t> runInto(bool encrypt, std::string_view input, std::string_view key,
                              std::optional<std::string_view> iv, unsigned char* out) {
  const DesCipher& des = desCipher();
  if (!des.cipher) return std::nullopt;
  if (!encrypt && input.size() % 8 != 0) return std::nullopt;

  unsigned char keyBytes[8] = {};
  unsigned char ivBytes[8] = {};
  for (size_t i = 0; i < 8 && i < key.size(); ++i) keyBytes[i] = static_cast<unsigned char>(key[i]);
  std::string_view ivSource = iv ? *iv : key;
  for (size_t i = 0; i < 8 && i < ivSource.size(); ++i)
    ivBytes[i] = static_cast<unsigned char>(ivSource[i]);

  ContextPtr ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) return std::nullopt;
  if (EVP_CipherInit_ex2(ctx.get(), des.cipher, keyBytes, ivBytes, encrypt ? 1 : 0, nullptr) != 1)
    return std::nullopt;
  EVP_CIPHER_CTX_set_padding(ctx.get(), 1);

  int written = 0;
  int finalWritten = 0;
  if (EVP_CipherUpdate(ctx.get(), out, &written,
                       reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1)
    return std::nullopt;
  if (EVP_CipherFinal_ex(ctx.get(), out + written, &finalWritten) != 1) return std::nullopt;
  return static_cast<size_t>(written + finalWritten);
}

std::optional<std::string> run(bool encrypt, std::string_view input, std::string_view key,
                               std::optional<std::string_view> iv) {
  std::string out(input.size() + 8, '\0');
  const std::optional<size_t> length =
      runInto(encrypt, input, key, iv, reinterpret_cast<unsigned char*>(out.data()));
  if (!length) return std::nullopt;
  out.resize(*length);
  return out;
}

}  // namespace

std::optional<std::string> desCbcEncrypt(std::string_view plain, std::string_view key,
                                         std::optional<std::string_view> iv) {
  return run(true, plain, key, iv);
}

std::optional<std::string> desCbcDecrypt(std::string_view cipher, std::string_view key,
                                         std::optional<std::string_view> iv) {
  return run(false, cipher, key, iv);
}

bool desCbcDecryptInPlace(std::string& data, std::string_view key,
                          std::optional<std::string_view> iv) {
  // Decryption writes no more bytes than it reads: the cipher text's own buffer holds them.
  const std::optional<size_t> length =
      runInto(false, data, key, iv, reinterpret_cast<unsigned char*>(data.data()));
  if (!length) {
    data.clear();
    return false;
  }
  data.resize(*length);
  return true;
}

bool desAvailable() { return desCipher().cipher != nullptr; }

}  // namespace kit::crypto
