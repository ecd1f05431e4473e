/*
 * Builds a device description from JSON, nested shops and images included. The like and dislike
 * counts are kept as numbers, while the comment count is kept as text and formatted on reading.
 */
#include "records/RQVRDeviceDetailModel.h"

#include "util/NSString+PlayCount.h"
#include "kit/core/JsonMapper.h"

const kit::JsonMapper<RQVRDeviceDetailModel>& RQVRDeviceDetailModel::jsonMapper() {
  static const auto mapper =
      kit::JsonMapper<RQVRDeviceDetailModel>()
          .text("cate_id", &RQVRDeviceDetailModel::setCate_id)
          .text("device_id", &RQVRDeviceDetailModel::setDevice_id)
          .text("device_name", &RQVRDeviceDetailModel::setDevice_name)
          .integer("like_count", &RQVRDeviceDetailModel::setLike_count)
          .integer("dislike_count", &RQVRDeviceDetailModel::setDislike_count)
          .text("comment_count", &RQVRDeviceDetailModel::setComment_count)
          .list<RQDeviceShopModel>("shops", &RQVRDeviceDetailModel::setShops)
          .list<PXMSlideShowListModel>("imgs", &RQVRDeviceDetailModel::setImgs);
  return mapper;
}

std::shared_ptr<RQVRDeviceDetailModel> RQVRDeviceDetailModel::fromJson(
    const nlohmann::json& object) {
  return jsonMapper().make(object);
}

// Formats anew on each call and returns a string of its own, so the result does not follow a later
// setComment_count.
std::string RQVRDeviceDetailModel::comment_count() const {
  return NSString_PlayCount::stringWithPlayCount(comment_count_);
}
