#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "kit/core/KeyedArchive.h"

// The logged-in user as the server's "member/login" and "member/forgot-pwd" replies describe
// it. Filled from one reply dictionary by key (keys that name no property are ignored); archived
// to ".account.plist" with every property under its own name, absent ones left out so that they
// read back as absent.
//
// `password_encrypt` is a password token issued by the server (the clear password is never
// kept) and `token` the access token: neither is ever logged.
class PXMUserAccount : public kit::Codable {
 public:
  static constexpr const char* kClassName = "PXMUserAccount";

  PXMUserAccount() = default;
  // A record filled from `dict`; a null (or non-object) dictionary gives an empty record.
  explicit PXMUserAccount(const nlohmann::json& dict);
  static std::shared_ptr<PXMUserAccount> userAccountModelWithDict(const nlohmann::json& dict);

  // Makes sure the user folder exists, then archives the record to ".account.plist",
  // replacing the file. Failures are ignored (the previous file stays).
  void save() const;
  // Available: `user_id` and `password_encrypt` both present (an empty text counts).
  bool isAvailable() const { return user_id_.has_value() && password_encrypt_.has_value(); }
  // Removes ".account.plist"; an error is ignored. Touches no record in memory.
  static void clearAccount();
  // The archived account, or null for a missing, empty or unreadable file.
  static std::shared_ptr<PXMUserAccount> loadArchived();

  void encode(kit::Coder& coder) const override;
  static std::shared_ptr<PXMUserAccount> initWithCoder(const kit::Coder& coder);

  const std::optional<int64_t>& status() const { return status_; }
  void setStatus(std::optional<int64_t> v) { status_ = v; }
  const std::optional<std::string>& user_id() const { return user_id_; }
  void setUser_id(std::optional<std::string> v) { user_id_ = std::move(v); }
  const std::optional<std::string>& user_name() const { return user_name_; }
  void setUser_name(std::optional<std::string> v) { user_name_ = std::move(v); }
  const std::optional<std::string>& phone() const { return phone_; }
  void setPhone(std::optional<std::string> v) { phone_ = std::move(v); }
  const std::optional<std::string>& nick_name() const { return nick_name_; }
  void setNick_name(std::optional<std::string> v) { nick_name_ = std::move(v); }
  const std::optional<std::string>& avatar() const { return avatar_; }
  void setAvatar(std::optional<std::string> v) { avatar_ = std::move(v); }
  const std::optional<std::string>& password_encrypt() const { return password_encrypt_; }
  void setPassword_encrypt(std::optional<std::string> v) { password_encrypt_ = std::move(v); }
  const std::optional<std::string>& token() const { return token_; }
  void setToken(std::optional<std::string> v) { token_ = std::move(v); }
  const std::optional<int64_t>& role() const { return role_; }
  void setRole(std::optional<int64_t> v) { role_ = v; }

  // Field by field (an absent field equals only an absent one).
  bool operator==(const PXMUserAccount& other) const;

 private:
  std::optional<int64_t> status_;
  std::optional<std::string> user_id_;
  std::optional<std::string> user_name_;
  std::optional<std::string> phone_;
  std::optional<std::string> nick_name_;
  std::optional<std::string> avatar_;
  std::optional<std::string> password_encrypt_;
  std::optional<std::string> token_;
  std::optional<int64_t> role_;
};
