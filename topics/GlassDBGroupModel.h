#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "topics/GlassDBModel.h"

// One family of headsets of the glasses database, as the headset chooser shows it.
class GlassDBGroupModel {
 public:
  // the family's name; none when the database gives none
  const std::optional<std::string>& group_name() const { return group_name_; }
  void setGroup_name(std::optional<std::string> value) { group_name_ = std::move(value); }
  // the decimal text of `group_id`
  const std::optional<std::string>& groupID() const { return groupID_; }
  void setGroupID(std::optional<std::string> value) { groupID_ = std::move(value); }
  // the family's headsets in ascending `id`
  const std::vector<std::shared_ptr<GlassDBModel>>& group_items() const { return group_items_; }
  void setGroup_items(std::vector<std::shared_ptr<GlassDBModel>> value) {
    group_items_ = std::move(value);
  }

 private:
  std::optional<std::string> group_name_;
  std::optional<std::string> groupID_;
  std::vector<std::shared_ptr<GlassDBModel>> group_items_;
};
