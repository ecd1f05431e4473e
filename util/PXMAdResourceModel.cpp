/*
 * Fills an advertisement model from server JSON and carries it through a keyed archive. jsonMapper
 * ties JSON names to setters and fromJson applies it; encode and initWithCoder are a pair that
 * must agree on their keys.
 */
#include "util/PXMAdResourceModel.h"

#include "kit/core/JsonMapper.h"
#include "kit/core/KeyedArchive.h"

const kit::JsonMapper<PXMAdResourceModel>& PXMAdResourceModel::jsonMapper() {
  // A function-local static, so the table is built once and the returned reference stays valid
  // between calls.
  static const auto mapper = kit::JsonMapper<PXMAdResourceModel>()
                                 .text("id", &PXMAdResourceModel::setID)
                                 .text("browser_type", &PXMAdResourceModel::setBrowser_type)
                                 .text("title", &PXMAdResourceModel::setTitle)
                                 .text("img", &PXMAdResourceModel::setImg)
                                 .text("url", &PXMAdResourceModel::setUrl)
                                 .real("proportion", &PXMAdResourceModel::setProportion)
                                 .text("click", &PXMAdResourceModel::setClick)
                                 .text("percent", &PXMAdResourceModel::setPercent)
                                 .text("update_time", &PXMAdResourceModel::setUpdate_time);
  return mapper;
}

std::shared_ptr<PXMAdResourceModel> PXMAdResourceModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}

void PXMAdResourceModel::encode(kit::Coder& coder) const {
  // The archive key is "ID" although the JSON name is "id". Renaming a key here means renaming it
  // in initWithCoder too, and archives written earlier would still carry the old one.
  coder.encodeString("ID", ID_);
  coder.encodeString("browser_type", browser_type_);
  coder.encodeString("title", title_);
  coder.encodeString("img", img_);
  coder.encodeString("url", url_);
  coder.encodeString("click", click_);
  coder.encodeString("percent", percent_);
  coder.encodeString("update_time", update_time_);
}

std::shared_ptr<PXMAdResourceModel> PXMAdResourceModel::initWithCoder(const kit::Coder& coder) {
  // Starts from the defaults, so a restored model has proportion 0 and no imageFilePath, whatever
  // the archived one held.
  auto model = std::make_shared<PXMAdResourceModel>();
  model->setID(coder.decodeString("ID"));
  model->setBrowser_type(coder.decodeString("browser_type"));
  model->setTitle(coder.decodeString("title"));
  model->setImg(coder.decodeString("img"));
  model->setUrl(coder.decodeString("url"));
  model->setClick(coder.decodeString("click"));
  model->setPercent(coder.decodeString("percent"));
  model->setUpdate_time(coder.decodeString("update_time"));
  return model;
}
