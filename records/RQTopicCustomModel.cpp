/*
 * Ties the JSON keys of a topic item to the record's setters; fromJson runs that table over one
 * object.
 */
#include "records/RQTopicCustomModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<RQTopicCustomModel>& RQTopicCustomModel::jsonMapper() {
  // Built on the first call and reused afterwards; C++ runs this initialiser once even if threads
  // race to it.
  static const auto mapper = kit::JsonMapper<RQTopicCustomModel>()
                                 .text("topic_name", &RQTopicCustomModel::setTopic_name)
                                 .text("topic_id", &RQTopicCustomModel::setTopic_id)
                                 .text("img", &RQTopicCustomModel::setImg)
                                 .text("template_type", &RQTopicCustomModel::setTemplate_type)
                                 .real("proportion", &RQTopicCustomModel::setProportion);
  return mapper;
}

std::shared_ptr<RQTopicCustomModel> RQTopicCustomModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
