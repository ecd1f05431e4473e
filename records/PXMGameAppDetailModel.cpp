/*
 * Fills a game's full description from JSON and formats its two counts for display. fromJson runs
 * the object through one shared mapper, whose setters keep the texts as received. Formatting
 * happens only on reading, in the download_count and comment_count getters.
 */
#include "records/PXMGameAppDetailModel.h"

#include "util/NSString+PlayCount.h"
#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMGameAppDetailModel>& PXMGameAppDetailModel::jsonMapper() {
  // Each key is bound to the setter of the same name except "description", which goes to setDesc,
  // so a renamed setter must not change the key string beside it.
  static const auto mapper =
      kit::JsonMapper<PXMGameAppDetailModel>()
          .text("app_id", &PXMGameAppDetailModel::setApp_id)
          .text("cate_id", &PXMGameAppDetailModel::setCate_id)
          .text("logo_url", &PXMGameAppDetailModel::setLogo_url)
          .text("name", &PXMGameAppDetailModel::setName)
          .text("star", &PXMGameAppDetailModel::setStar)
          .text("app_size", &PXMGameAppDetailModel::setApp_size)
          .text("download_count", &PXMGameAppDetailModel::setDownload_count)
          .text("download_url", &PXMGameAppDetailModel::setDownload_url)
          .textList("img_urls", &PXMGameAppDetailModel::setImg_urls)
          .text("game_type", &PXMGameAppDetailModel::setGame_type)
          .text("control_type", &PXMGameAppDetailModel::setControl_type)
          .text("device_requirements", &PXMGameAppDetailModel::setDevice_requirements)
          .text("features", &PXMGameAppDetailModel::setFeatures)
          .text("installation_requirement", &PXMGameAppDetailModel::setInstallation_requirement)
          .text("description", &PXMGameAppDetailModel::setDesc)
          .text("guide", &PXMGameAppDetailModel::setGuide)
          .text("comment_count", &PXMGameAppDetailModel::setComment_count);
  return mapper;
}

std::shared_ptr<PXMGameAppDetailModel> PXMGameAppDetailModel::fromJson(
    const nlohmann::json& object) {
  return jsonMapper().make(object);
}

// Formats the stored text anew on each call and returns a new string. The result is for display:
// 12345 reads "1.2万", which no longer holds the exact number.
std::string PXMGameAppDetailModel::download_count() const {
  return NSString_PlayCount::stringWithPlayCount(download_count_);
}

std::string PXMGameAppDetailModel::comment_count() const {
  return NSString_PlayCount::stringWithPlayCount(comment_count_);
}
