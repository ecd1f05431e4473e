#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "kit/core/KeyedArchive.h"

// The server's page-size setting: how many entries each kind of list asks for per page.
// Archived with one key per field, the field's name; an absent field stays absent.
class PXMGlobalSettingModel : public kit::Codable {
 public:
  static constexpr const char* kClassName = "PXMGlobalSettingModel";

  std::optional<int64_t> video_page_size;
  std::optional<int64_t> video_page_size_2;
  std::optional<int64_t> video_related_page_size;
  std::optional<int64_t> video_history_page_size;
  std::optional<int64_t> app_page_size;
  std::optional<int64_t> app_related_page_size;
  std::optional<int64_t> article_page_size;
  std::optional<int64_t> collection_page_size;
  std::optional<int64_t> comment_page_size;
  std::optional<double> timeStamp;

  void encode(kit::Coder& coder) const override;
  static std::shared_ptr<PXMGlobalSettingModel> initWithCoder(const kit::Coder& coder);
};
