#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"

// The newest published version as the version check answers it (keys equal to the fields).
class PXMUpdateModel {
 public:
  static const kit::JsonMapper<PXMUpdateModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMUpdateModel> fromJson(const nlohmann::json& object);

  // number of the newest version, compared with the running version's number
  int64_t version_code() const { return version_code_; }
  void setVersion_code(int64_t value) { version_code_ = value; }
  // display form of the newest version
  const std::optional<std::string>& version() const { return version_; }
  void setVersion(std::optional<std::string> value) { version_ = std::move(value); }
  // address the update button opens
  const std::optional<std::string>& url() const { return url_; }
  void setUrl(std::optional<std::string> value) { url_ = std::move(value); }
  // kept as received
  int64_t update_type() const { return update_type_; }
  void setUpdate_type(int64_t value) { update_type_ = value; }
  // release notes
  const std::optional<std::string>& content() const { return content_; }
  void setContent(std::optional<std::string> value) { content_ = std::move(value); }

  // The running version's number: the short version text without its dots, read by its
  // leading digits as a 32-bit integer ("2.1.3" is 213, "2.1.10" is 2110, "beta" is 0).
  static int32_t versionNumber(const std::string& shortVersion);

 private:
  int64_t version_code_ = 0;
  std::optional<std::string> version_;
  std::optional<std::string> url_;
  int64_t update_type_ = 0;
  std::optional<std::string> content_;
};
