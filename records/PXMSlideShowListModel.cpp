/*
 * Parses carousel and special entries from JSON and controls how their comment count is read. The
 * table stores the server's text through the setters; formatting happens only when comment_count()
 * is called, and copy() stores that formatted result in the new record.
 */
#include "records/PXMSlideShowListModel.h"

#include "util/NSString+PlayCount.h"
#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMSlideShowListModel>& PXMSlideShowListModel::jsonMapper() {
  // Numeric fields such as video_type and definition are registered as text too, because their
  // setters take optional strings. The key "description" goes to setDesc, the one key here whose
  // setter has a different name.
  static const auto mapper = kit::JsonMapper<PXMSlideShowListModel>()
                                 .text("id", &PXMSlideShowListModel::setId)
                                 .text("img", &PXMSlideShowListModel::setImg)
                                 .text("img2", &PXMSlideShowListModel::setImg2)
                                 .text("type", &PXMSlideShowListModel::setType)
                                 .text("title", &PXMSlideShowListModel::setTitle)
                                 .text("description", &PXMSlideShowListModel::setDesc)
                                 .text("post_url", &PXMSlideShowListModel::setPost_url)
                                 .text("comment_count", &PXMSlideShowListModel::setComment_count)
                                 .text("cate_id", &PXMSlideShowListModel::setCate_id)
                                 .text("item_id", &PXMSlideShowListModel::setItem_id)
                                 .text("video_type", &PXMSlideShowListModel::setVideo_type)
                                 .text("definition", &PXMSlideShowListModel::setDefinition)
                                 .text("browser_type", &PXMSlideShowListModel::setBrowser_type);
  return mapper;
}

std::shared_ptr<PXMSlideShowListModel> PXMSlideShowListModel::fromJson(
    const nlohmann::json& object) {
  return jsonMapper().make(object);
}

std::string PXMSlideShowListModel::comment_count() const {
  return NSString_PlayCount::stringWithPlayCount(comment_count_);
}

std::shared_ptr<PXMSlideShowListModel> PXMSlideShowListModel::copy() const {
  auto copy = std::make_shared<PXMSlideShowListModel>(*this);
  // The copy constructor has already taken the raw count; this replaces it with the formatted one.
  // A raw "12345" becomes "1.2万" in the copy, so the exact number remains only in the source
  // record.
  copy->setComment_count(comment_count());
  return copy;
}
