#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

// The version of the server's glasses database, from the reply of "conf/glass-db": where the
// file lies (`url`) and its version stamp (`create_time`), both texts filled by key.
class PXMDeviceDBModel {
 public:
  static std::shared_ptr<PXMDeviceDBModel> fromJson(const nlohmann::json& object);

  // The stamp of the database installed at RQPathTool::glassDataPath(): the stored
  // "DEVICE_DB_MODEL_TIMESTAMP" when a regular file stands there (nullopt when none was ever
  // stored), else the empty text, so that a missing file is always downloaded again.
  static std::optional<std::string> currentTimeStampStr();
  // Stores `create_time` under "DEVICE_DB_MODEL_TIMESTAMP" and writes the defaults at once.
  void saveTimeStamp() const;

  std::optional<std::string> url;
  std::optional<std::string> create_time;
};

inline constexpr const char* kPXMDeviceDBTimeStampKey = "DEVICE_DB_MODEL_TIMESTAMP";
