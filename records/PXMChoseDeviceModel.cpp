/*
 * Fills an article record from JSON through a table of keys and setters, and formats its comment
 * count for display. The count is kept as received and converted only when read.
 */
#include "records/PXMChoseDeviceModel.h"

#include "util/NSString+PlayCount.h"
#include "kit/core/JsonMapper.h"

// The table is made on the first call and kept for the life of the program. Each value goes
// through its setter as text, counts and times included.
const kit::JsonMapper<PXMChoseDeviceModel>& PXMChoseDeviceModel::jsonMapper() {
  static const auto mapper = kit::JsonMapper<PXMChoseDeviceModel>()
                                 .text("post_id", &PXMChoseDeviceModel::setPost_id)
                                 .text("cate_id", &PXMChoseDeviceModel::setCate_id)
                                 .text("title", &PXMChoseDeviceModel::setTitle)
                                 .text("post_url", &PXMChoseDeviceModel::setPost_url)
                                 .text("img_url", &PXMChoseDeviceModel::setImg_url)
                                 .text("comment_count", &PXMChoseDeviceModel::setComment_count)
                                 .text("tag_id", &PXMChoseDeviceModel::setTag_id)
                                 .text("tag_name", &PXMChoseDeviceModel::setTag_name)
                                 .text("tag_color", &PXMChoseDeviceModel::setTag_color)
                                 .text("update_time", &PXMChoseDeviceModel::setUpdate_time)
                                 .text("like_count", &PXMChoseDeviceModel::setLike_count)
                                 .text("summary", &PXMChoseDeviceModel::setSummary);
  return mapper;
}

std::shared_ptr<PXMChoseDeviceModel> PXMChoseDeviceModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}

// Formats anew on each call and leaves the stored text alone, so a caller gets display text here,
// not a number to calculate with.
std::string PXMChoseDeviceModel::comment_count() const {
  return NSString_PlayCount::stringWithPlayCount(comment_count_);
}
