/*
 * Turns a registration reply into a record and moves that record to and from the registration
 * file. Two paths fill the fields: the constructor matches JSON keys, and initWithCoder reads the
 * archive under the same key constants. Both file methods go through PXMUserArchive with the same
 * path and class name, while encode and initWithCoder decide which fields are saved and restored.
 */
#include "session/PXMRegisterUserModel.h"

#include <nlohmann/json.hpp>

#include "session/PXMUserArchive.h"
#include "session/PXMUserRecordFields.h"

namespace {
// Used for the reply only: neither encode nor initWithCoder touches it.
constexpr const char* kStatusKey = "status";
// Archive keys, in the order written and read (no status).
constexpr const char* kPhoneKey = "phone";
constexpr const char* kUserIdKey = "user_id";
constexpr const char* kPasswordEncryptKey = "password_encrypt";
constexpr const char* kTokenKey = "token";
constexpr const char* kNickNameKey = "nick_name";
}  // namespace

PXMRegisterUserModel::PXMRegisterUserModel(const nlohmann::json& dict) {
  // Anything but an object, null included, leaves every field absent.
  if (!dict.is_object()) return;
  using namespace PXMUserRecordFields;
  for (const auto& [key, value] : dict.items()) {
    if (key == kStatusKey)
      status_ = number(value);
    else if (key == kPhoneKey)
      phone_ = text(value);
    else if (key == kUserIdKey)
      user_id_ = text(value);
    else if (key == kPasswordEncryptKey)
      password_encrypt_ = text(value);
    else if (key == kTokenKey)
      token_ = text(value);
    else if (key == kNickNameKey)
      nick_name_ = text(value);
  }
}

std::shared_ptr<PXMRegisterUserModel> PXMRegisterUserModel::registerModelWithDict(
    const nlohmann::json& dict) {
  return std::make_shared<PXMRegisterUserModel>(dict);
}

bool PXMRegisterUserModel::archiveToRegisterFile(const PXMRegisterUserModel& model) {
  return PXMUserArchive::write(model, kClassName, PXMUserArchive::registerPath());
}

std::shared_ptr<PXMRegisterUserModel> PXMRegisterUserModel::unarchiveRegisterFile() {
  auto coder = PXMUserArchive::read(PXMUserArchive::registerPath(), kClassName);
  // No coder means no usable archive, and that is passed on as null instead of an empty record.
  return coder ? initWithCoder(*coder) : nullptr;
}

void PXMRegisterUserModel::encode(kit::Coder& coder) const {
  coder.encodeString(kPhoneKey, phone_);
  coder.encodeString(kUserIdKey, user_id_);
  coder.encodeString(kPasswordEncryptKey, password_encrypt_);
  coder.encodeString(kTokenKey, token_);
  coder.encodeString(kNickNameKey, nick_name_);
}

std::shared_ptr<PXMRegisterUserModel> PXMRegisterUserModel::initWithCoder(const kit::Coder& coder) {
  // status_ stays absent here, as encode does not write it.
  auto model = std::make_shared<PXMRegisterUserModel>();
  model->phone_ = coder.decodeString(kPhoneKey);
  model->user_id_ = coder.decodeString(kUserIdKey);
  model->password_encrypt_ = coder.decodeString(kPasswordEncryptKey);
  model->token_ = coder.decodeString(kTokenKey);
  model->nick_name_ = coder.decodeString(kNickNameKey);
  return model;
}

// status_ takes part, so a record with status 1 does not equal its own copy read back from the
// file, where status is absent.
bool PXMRegisterUserModel::operator==(const PXMRegisterUserModel& other) const {
  return status_ == other.status_ && phone_ == other.phone_ && user_id_ == other.user_id_ &&
         password_encrypt_ == other.password_encrypt_ && token_ == other.token_ &&
         nick_name_ == other.nick_name_;
}
