#include "api/facade/PXMDeviceDBModel.h"

#include <filesystem>

#include "api/transport/RQPathTool.h"
#include "kit/core/Json.h"
#include "kit/core/UserDefaults.h"

namespace {
std::optional<std::string> textOf(const nlohmann::json& object, const char* key) {
  const nlohmann::json* member = kit::jsonMember(object, key);
  if (!member || !(member->is_string() || member->is_number())) return std::nullopt;
  return kit::jsonString(object, key);
}
}  // namespace

std::shared_ptr<PXMDeviceDBModel> PXMDeviceDBModel::fromJson(const nlohmann::json& object) {
  auto model = std::make_shared<PXMDeviceDBModel>();
  model->url = textOf(object, "url");
  model->create_time = textOf(object, "create_time");
  return model;
}

std::optional<std::string> PXMDeviceDBModel::currentTimeStampStr() {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(RQPathTool::glassDataPath(), ec)) return std::string();
  return kit::UserDefaults::standard().stringForKey(kPXMDeviceDBTimeStampKey);
}

void PXMDeviceDBModel::saveTimeStamp() const {
  auto& defaults = kit::UserDefaults::standard();
  if (create_time)
    defaults.setString(kPXMDeviceDBTimeStampKey, *create_time);
  else
    defaults.removeObject(kPXMDeviceDBTimeStampKey);
  defaults.synchronize();
}
