#include "kit/crypto/Des.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <mutex>

#include "kit/core/Log.h"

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

std::optional<std::string> run(bool encrypt, std::string_view input, std::string_view key,
                               std::optional<std::string_view> iv) {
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

  std::string out(input.size() + 8, '\0');
  int written = 0;
  int finalWritten = 0;
  auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), outBytes, &written,
                       reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1)
    return std::nullopt;
  if (EVP_CipherFinal_ex(ctx.get(), outBytes + written, &finalWritten) != 1) return std::nullopt;
  out.resize(static_cast<size_t>(written + finalWritten));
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

bool desAvailable() { return desCipher().cipher != nullptr; }

}  // namespace kit::crypto
