#pragma once

// What a record's header needs to declare its JSON mapping without including nlohmann/json:
//   static const kit::JsonMapper<Record>& jsonMapper();
//   static std::shared_ptr<Record> fromJson(const nlohmann::json& object);

#include <nlohmann/json_fwd.hpp>

namespace kit {
template <class T>
class JsonMapper;
}  // namespace kit
