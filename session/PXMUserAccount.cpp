/*
 * Fills the account record from a reply, and saves, loads or removes the account file. JSON keys
 * and archive keys are the same constants, so renaming one changes both what is accepted from the
 * server and what is found in files already saved. Number fields go through two small helpers that
 * keep an absent value distinct from zero. The methods here deal with the record and its file
 * only; the account shared in memory is held by PXMUserAccountViewModel.
 */
#include "session/PXMUserAccount.h"

#include <nlohmann/json.hpp>

#include "session/PXMUserArchive.h"
#include "session/PXMUserRecordFields.h"
#include "kit/core/FileManager.h"

namespace {

// Archive keys, in the order written and read.
constexpr const char* kUserIdKey = "user_id";
constexpr const char* kUserNameKey = "user_name";
constexpr const char* kPhoneKey = "phone";
constexpr const char* kNickNameKey = "nick_name";
constexpr const char* kAvatarKey = "avatar";
constexpr const char* kPasswordEncryptKey = "password_encrypt";
constexpr const char* kTokenKey = "token";
constexpr const char* kStatusKey = "status";
constexpr const char* kRoleKey = "role";

// An absent number writes no key at all; writing 0 in its place would read back as a present 0.
void encodeNumber(kit::Coder& coder, const char* key, const std::optional<int64_t>& value) {
  if (value) coder.encodeInt(key, *value);
}

std::optional<int64_t> decodeNumber(const kit::Coder& coder, const char* key) {
  auto value = coder.decodeValue(key);
  // A missing key and a value of another kind both count as absent, so such an entry costs one
  // field and not the whole record.
  if (!value || !value->isNumber()) return std::nullopt;
  return value->asInt();
}

}  // namespace

PXMUserAccount::PXMUserAccount(const nlohmann::json& dict) {
  if (!dict.is_object()) return;
  using namespace PXMUserRecordFields;
  // A field whose key is missing from the reply stays absent, since nothing is assigned for it.
  for (const auto& [key, value] : dict.items()) {
    if (key == kStatusKey)
      status_ = number(value);
    else if (key == kUserIdKey)
      user_id_ = text(value);
    else if (key == kUserNameKey)
      user_name_ = text(value);
    else if (key == kPhoneKey)
      phone_ = text(value);
    else if (key == kNickNameKey)
      nick_name_ = text(value);
    else if (key == kAvatarKey)
      avatar_ = text(value);
    else if (key == kPasswordEncryptKey)
      password_encrypt_ = text(value);
    else if (key == kTokenKey)
      token_ = text(value);
    else if (key == kRoleKey)
      role_ = number(value);
  }
}

std::shared_ptr<PXMUserAccount> PXMUserAccount::userAccountModelWithDict(
    const nlohmann::json& dict) {
  return std::make_shared<PXMUserAccount>(dict);
}

void PXMUserAccount::save() const {
  PXMUserArchive::write(*this, kClassName, PXMUserArchive::accountPath());
}

void PXMUserAccount::clearAccount() {
  kit::FileManager::removeItem(PXMUserArchive::accountPath());
}

// Counterpart of save: both name the same path and class, so change the two together.
std::shared_ptr<PXMUserAccount> PXMUserAccount::loadArchived() {
  auto coder = PXMUserArchive::read(PXMUserArchive::accountPath(), kClassName);
  return coder ? initWithCoder(*coder) : nullptr;
}

// Each key written here needs its twin in initWithCoder; a new archived field also needs a branch
// in the constructor and a term in operator==.
void PXMUserAccount::encode(kit::Coder& coder) const {
  coder.encodeString(kUserIdKey, user_id_);
  coder.encodeString(kUserNameKey, user_name_);
  coder.encodeString(kPhoneKey, phone_);
  coder.encodeString(kNickNameKey, nick_name_);
  coder.encodeString(kAvatarKey, avatar_);
  coder.encodeString(kPasswordEncryptKey, password_encrypt_);
  coder.encodeString(kTokenKey, token_);
  encodeNumber(coder, kStatusKey, status_);
  encodeNumber(coder, kRoleKey, role_);
}

std::shared_ptr<PXMUserAccount> PXMUserAccount::initWithCoder(const kit::Coder& coder) {
  auto account = std::make_shared<PXMUserAccount>();
  account->user_id_ = coder.decodeString(kUserIdKey);
  account->user_name_ = coder.decodeString(kUserNameKey);
  account->phone_ = coder.decodeString(kPhoneKey);
  account->nick_name_ = coder.decodeString(kNickNameKey);
  account->avatar_ = coder.decodeString(kAvatarKey);
  account->password_encrypt_ = coder.decodeString(kPasswordEncryptKey);
  account->token_ = coder.decodeString(kTokenKey);
  account->status_ = decodeNumber(coder, kStatusKey);
  account->role_ = decodeNumber(coder, kRoleKey);
  return account;
}

// status_ and role_ are both archived, so unlike in PXMRegisterUserModel no compared field is left
// out of the file by encode when it is present.
bool PXMUserAccount::operator==(const PXMUserAccount& other) const {
  return status_ == other.status_ && user_id_ == other.user_id_ && user_name_ == other.user_name_ &&
         phone_ == other.phone_ && nick_name_ == other.nick_name_ && avatar_ == other.avatar_ &&
         password_encrypt_ == other.password_encrypt_ && token_ == other.token_ &&
         role_ == other.role_;
}
