/*
 * Saves the page-size setting to a keyed archive and restores it. Both directions walk one table
 * that pairs each key with a pointer to its field, so a page size added there is written and read
 * alike. The time stamp is a double and cannot share that table, so each direction handles it
 * separately.
 */
#include "util/PXMGlobalSettingModel.h"

#include <array>
#include <string>
#include <utility>

namespace {

// The page-size fields in their order, by name.
template <class Model>
auto pageSizeFields(Model& m) {
  using Field = std::pair<const char*, decltype(&m.video_page_size)>;
  // The pointers reach into `m`, so the array must not outlive it. A const model yields pointers
  // to const, which lets encode share the table.
  return std::array<Field, 9>{{
      {"video_page_size", &m.video_page_size},
      {"video_page_size_2", &m.video_page_size_2},
      {"video_related_page_size", &m.video_related_page_size},
      {"video_history_page_size", &m.video_history_page_size},
      {"app_page_size", &m.app_page_size},
      {"app_related_page_size", &m.app_related_page_size},
      {"article_page_size", &m.article_page_size},
      {"collection_page_size", &m.collection_page_size},
      {"comment_page_size", &m.comment_page_size},
  }};
}

constexpr const char* kTimeStampKey = "timeStamp";

}  // namespace

void PXMGlobalSettingModel::encode(kit::Coder& coder) const {
  for (const auto& [key, field] : pageSizeFields(*this))
    coder.encodeValue(key, *field ? kit::Value(**field) : kit::Value());
  coder.encodeValue(kTimeStampKey, timeStamp ? kit::Value(*timeStamp) : kit::Value());
}

std::shared_ptr<PXMGlobalSettingModel> PXMGlobalSettingModel::initWithCoder(
    const kit::Coder& coder) {
  auto model = std::make_shared<PXMGlobalSettingModel>();
  for (const auto& [key, field] : pageSizeFields(*model)) {
    auto value = coder.decodeValue(key);
    // A missing or non-numeric entry leaves the field empty and does not fail the decode.
    if (value && value->isNumber()) *field = value->asInt();
  }
  auto stamp = coder.decodeValue(kTimeStampKey);
  if (stamp && stamp->isNumber()) model->timeStamp = stamp->asDouble();
  return model;
}
