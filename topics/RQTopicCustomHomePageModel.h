#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/JsonMapperFwd.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"

// Head of a custom topic page (first element of "topic/topic_index" with type 5).
class RQTopicCustomHomePageModel {
 public:
  virtual ~RQTopicCustomHomePageModel() = default;

  static const kit::JsonMapper<RQTopicCustomHomePageModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<RQTopicCustomHomePageModel> fromJson(const nlohmann::json& object);

  // introduction shown after the " 导语 " badge (JSON "description")
  const std::optional<std::string>& des() const { return des_; }
  void setDes(std::optional<std::string> value) { des_ = std::move(value); }
  // topic name (not displayed)
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> value) { name_ = std::move(value); }
  int64_t follow_count() const { return follow_count_; }
  void setFollow_count(int64_t value) { follow_count_ = value; }
  // the rows of the custom topic page
  const std::vector<std::shared_ptr<PXMMovieModel>>& videos() const { return videos_; }
  void setVideos(std::vector<std::shared_ptr<PXMMovieModel>> value) { videos_ = std::move(value); }
  // items of the header banner
  const std::vector<std::shared_ptr<PXMSlideShowListModel>>& slideshows() const {
    return slideshows_;
  }
  void setSlideshows(std::vector<std::shared_ptr<PXMSlideShowListModel>> value) {
    slideshows_ = std::move(value);
  }

 private:
  std::optional<std::string> des_;
  std::optional<std::string> name_;
  int64_t follow_count_ = 0;
  std::vector<std::shared_ptr<PXMMovieModel>> videos_;
  std::vector<std::shared_ptr<PXMSlideShowListModel>> slideshows_;
};
