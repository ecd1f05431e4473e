#include "community/PXMShareListModel.h"

#include "util/NSString+PlayCount.h"
#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMShareListModel>& PXMShareListModel::jsonMapper() {
  static const auto mapper = kit::JsonMapper<PXMShareListModel>()
                                 .text("post_id", &PXMShareListModel::setPost_id)
                                 .text("cate_id", &PXMShareListModel::setCate_id)
                                 .text("title", &PXMShareListModel::setTitle)
                                 .text("post_url", &PXMShareListModel::setPost_url)
                                 .text("comment_count", &PXMShareListModel::setComment_count)
                                 .text("update_time", &PXMShareListModel::setUpdate_time)
                                 .text("rank", &PXMShareListModel::setRank)
                                 .text("user_id", &PXMShareListModel::setUser_id)
                                 .text("user_name", &PXMShareListModel::setUser_name)
                                 .text("avatar", &PXMShareListModel::setAvatar)
                                 .text("title_color", &PXMShareListModel::setTitle_color)
                                 .text("img", &PXMShareListModel::setImg_url)
                                 .text("status", &PXMShareListModel::setStatus)
                                 .number("page", &PXMShareListModel::setPage);
  return mapper;
}

std::shared_ptr<PXMShareListModel> PXMShareListModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}

std::string PXMShareListModel::comment_count() const {
  return NSString_PlayCount::stringWithPlayCount(comment_count_);
}
