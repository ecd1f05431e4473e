#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "kit/core/KeyedArchive.h"

// The result of the last registration (the first element of the "member/register" reply),
// kept in ".register.plist" so that the automatic login can use its `phone` and
// `password_encrypt` until the next manual login or logout empties the file. `status` is filled
// from the reply but not archived. A plain new record has every field absent.
class PXMRegisterUserModel : public kit::Codable {
 public:
  static constexpr const char* kClassName = "PXMRegisterUserModel";

  PXMRegisterUserModel() = default;
  explicit PXMRegisterUserModel(const nlohmann::json& dict);
  static std::shared_ptr<PXMRegisterUserModel> registerModelWithDict(const nlohmann::json& dict);

  // The registration file, written by the API facade: `model` replaces it (an empty record
  // empties it). False when it could not be written.
  static bool archiveToRegisterFile(const PXMRegisterUserModel& model);
  // The archived record, or null for a missing, empty or unreadable file.
  static std::shared_ptr<PXMRegisterUserModel> unarchiveRegisterFile();

  void encode(kit::Coder& coder) const override;
  static std::shared_ptr<PXMRegisterUserModel> initWithCoder(const kit::Coder& coder);

  const std::optional<int64_t>& status() const { return status_; }
  void setStatus(std::optional<int64_t> v) { status_ = v; }
  const std::optional<std::string>& phone() const { return phone_; }
  void setPhone(std::optional<std::string> v) { phone_ = std::move(v); }
  const std::optional<std::string>& user_id() const { return user_id_; }
  void setUser_id(std::optional<std::string> v) { user_id_ = std::move(v); }
  const std::optional<std::string>& password_encrypt() const { return password_encrypt_; }
  void setPassword_encrypt(std::optional<std::string> v) { password_encrypt_ = std::move(v); }
  const std::optional<std::string>& token() const { return token_; }
  void setToken(std::optional<std::string> v) { token_ = std::move(v); }
  const std::optional<std::string>& nick_name() const { return nick_name_; }
  void setNick_name(std::optional<std::string> v) { nick_name_ = std::move(v); }

  // Field by field (an absent field equals only an absent one).
  bool operator==(const PXMRegisterUserModel& other) const;

 private:
  std::optional<int64_t> status_;
  std::optional<std::string> phone_;
  std::optional<std::string> user_id_;
  std::optional<std::string> password_encrypt_;
  std::optional<std::string> token_;
  std::optional<std::string> nick_name_;
};
