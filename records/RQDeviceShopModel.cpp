/*
 * Parses one shop link of a device from JSON through a table built on first use.
 */
#include "records/RQDeviceShopModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<RQDeviceShopModel>& RQDeviceShopModel::jsonMapper() {
  // browser_type is registered as an integer here, matching its int64_t setter, whereas
  // PXMSlideShowListModel keeps a key of that name as text.
  static const auto mapper = kit::JsonMapper<RQDeviceShopModel>()
                                 .text("shop_name", &RQDeviceShopModel::setShop_name)
                                 .text("shop_url", &RQDeviceShopModel::setShop_url)
                                 .text("shop_img", &RQDeviceShopModel::setShop_img)
                                 .integer("browser_type", &RQDeviceShopModel::setBrowser_type);
  return mapper;
}

std::shared_ptr<RQDeviceShopModel> RQDeviceShopModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
