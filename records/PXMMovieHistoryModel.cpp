/*
 * Reads one watch-history entry from JSON, each key stored as text by the setter bound to it in a
 * mapper shared between calls.
 */
#include "records/PXMMovieHistoryModel.h"

#include "kit/core/JsonMapper.h"

const kit::JsonMapper<PXMMovieHistoryModel>& PXMMovieHistoryModel::jsonMapper() {
  // isSelected has no key here: it is screen state, so a freshly parsed entry starts unselected
  // and a reloaded list loses earlier selections unless the caller restores them. play_time and
  // play_duration stay texts, so a caller must convert them before doing arithmetic.
  static const auto mapper = kit::JsonMapper<PXMMovieHistoryModel>()
                                 .text("history_id", &PXMMovieHistoryModel::setHistory_id)
                                 .text("name", &PXMMovieHistoryModel::setName)
                                 .text("cate_id", &PXMMovieHistoryModel::setCate_id)
                                 .text("video_id", &PXMMovieHistoryModel::setVideo_id)
                                 .text("img", &PXMMovieHistoryModel::setImg)
                                 .text("play_time", &PXMMovieHistoryModel::setPlay_time)
                                 .text("play_duration", &PXMMovieHistoryModel::setPlay_duration)
                                 .text("user_id", &PXMMovieHistoryModel::setUser_id)
                                 .text("system", &PXMMovieHistoryModel::setSystem)
                                 .text("token", &PXMMovieHistoryModel::setToken);
  return mapper;
}

std::shared_ptr<PXMMovieHistoryModel> PXMMovieHistoryModel::fromJson(const nlohmann::json& object) {
  return jsonMapper().make(object);
}
