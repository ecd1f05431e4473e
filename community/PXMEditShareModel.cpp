#include "community/PXMEditShareModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMEditShareModel>& PXMEditShareModel::jsonMapper() {
  static const auto mapper = kit::JsonMapper<PXMEditShareModel>()
                                 .text("user_id", &PXMEditShareModel::setUser_id)
                                 .text("cate_id", &PXMEditShareModel::setCate_id)
                                 .text("post_id", &PXMEditShareModel::setPost_id)
                                 .text("title", &PXMEditShareModel::setTitle)
                                 .text("content", &PXMEditShareModel::setContent)
                                 .text("share_url", &PXMEditShareModel::setShare_url)
                                 .text("share_url_desc", &PXMEditShareModel::setShare_url_desc)
                                 .list<PXMImgsModel>("imgs", &PXMEditShareModel::setImgs);
  return mapper;
}

std::shared_ptr<PXMEditShareModel> PXMEditShareModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}

std::shared_ptr<PXMEditShareModel> PXMEditShareModel::defaultEditModel() {
  auto model = std::make_shared<PXMEditShareModel>();
  model->setTitle("");
  model->setContent("");
  model->setShare_url("");
  model->setShare_url_desc("");
  return model;
}

std::shared_ptr<PXMEditShareModel> PXMEditShareModel::copy() const {
  return std::make_shared<PXMEditShareModel>(*this);
}
