/*
 * Builds one game of a list from JSON, its tags becoming PXMGameTagsAppModel records, and shortens
 * the like count when it is read, not when it is parsed.
 */
#include "records/PXMGameAppModel.h"

#include "util/NSString+PlayCount.h"
#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMGameAppModel>& PXMGameAppModel::jsonMapper() {
  // The tags setter takes a plain vector, not an optional one, so a game without tags holds an
  // empty list.
  static const auto mapper = kit::JsonMapper<PXMGameAppModel>()
                                 .text("app_id", &PXMGameAppModel::setApp_id)
                                 .text("cate_id", &PXMGameAppModel::setCate_id)
                                 .text("name", &PXMGameAppModel::setName)
                                 .text("logo_url", &PXMGameAppModel::setLogo_url)
                                 .text("star", &PXMGameAppModel::setStar)
                                 .text("summary", &PXMGameAppModel::setSummary)
                                 .text("download_count", &PXMGameAppModel::setDownload_count)
                                 .text("app_size", &PXMGameAppModel::setApp_size)
                                 .text("download_url", &PXMGameAppModel::setDownload_url)
                                 .list<PXMGameTagsAppModel>("tags", &PXMGameAppModel::setTags);
  return mapper;
}

std::shared_ptr<PXMGameAppModel> PXMGameAppModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}

// Don't pass this result back to setDownload_count: the setter would store "1.2万" in place of
// 12345, and the next read would format it a second time.
std::string PXMGameAppModel::download_count() const {
  return NSString_PlayCount::stringWithPlayCount(download_count_);
}
