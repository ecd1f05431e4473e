#include "community/PXMPermission.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMPermission>& PXMPermission::jsonMapper() {
  static const auto mapper = kit::JsonMapper<PXMPermission>()
                                 .text("start_time", &PXMPermission::setStart_time)
                                 .text("deny_days", &PXMPermission::setDeny_days);
  return mapper;
}

std::shared_ptr<PXMPermission> PXMPermission::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
