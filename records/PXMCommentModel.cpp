/*
 * Turns one JSON comment into a PXMCommentModel: fromJson passes the object to the shared mapper,
 * which stores the values through the setter bound to each key.
 */
#include "records/PXMCommentModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMCommentModel>& PXMCommentModel::jsonMapper() {
  // Built once on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const auto mapper = kit::JsonMapper<PXMCommentModel>()
                                 .text("commenter_id", &PXMCommentModel::setCommenter_id)
                                 .text("commenter_name", &PXMCommentModel::setCommenter_name)
                                 .text("commente_time", &PXMCommentModel::setCommente_time)
                                 .text("comment", &PXMCommentModel::setComment)
                                 .text("star", &PXMCommentModel::setStar)
                                 .text("avatar", &PXMCommentModel::setAvatar);
  return mapper;
}

std::shared_ptr<PXMCommentModel> PXMCommentModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
