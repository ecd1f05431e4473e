#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/JsonMapperFwd.h"

class PXMMovieModel;

// One group of the discovery feed ("video/discovery"): a date label, the cursor that asks for
// the groups after it, and the group's videos in server order.
class RQFindMovieModel {
 public:
  static const kit::JsonMapper<RQFindMovieModel>& jsonMapper();
  static std::shared_ptr<RQFindMovieModel> fromJson(const nlohmann::json& object);

  // shown in the group's date header
  const std::optional<std::string>& date() const { return date_; }
  void setDate(std::optional<std::string> value) { date_ = std::move(value); }
  // the next page is asked for with the time of the last group received
  int64_t time() const { return time_; }
  void setTime(int64_t value) { time_ = value; }
  const std::vector<std::shared_ptr<PXMMovieModel>>& videos() const { return videos_; }
  void setVideos(std::vector<std::shared_ptr<PXMMovieModel>> value) { videos_ = std::move(value); }

 private:
  std::optional<std::string> date_;
  int64_t time_ = 0;
  std::vector<std::shared_ptr<PXMMovieModel>> videos_;
};
