#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/JsonMapperFwd.h"

// One sort order of a video category ("最新", "最热", ...): the id the list pages send as their
// sort type and the title of its sort button. Built by hand from "video/cate-tag-list".
class PXMSortTypesModel {
 public:
  // The plain fields ("id" → ID, "name"); the selection is not part of the reply.
  static const kit::JsonMapper<PXMSortTypesModel>& jsonMapper();

  // One record per object of a "sort_types" list, in order; the first is chosen, the others
  // not. Anything but an array gives an empty list.
  static std::vector<std::shared_ptr<PXMSortTypesModel>> analysisSortTypesArray(
      const nlohmann::json& list);

  // A new record with the same ID, name and choice.
  std::shared_ptr<PXMSortTypesModel> copy() const;

  const std::optional<std::string>& ID() const { return ID_; }
  void setID(std::optional<std::string> value) { ID_ = std::move(value); }
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> value) { name_ = std::move(value); }
  // true = the chosen order of its list; the sort buttons change it
  bool typeState() const { return typeState_; }
  void setTypeState(bool value) { typeState_ = value; }

 private:
  std::optional<std::string> ID_;
  std::optional<std::string> name_;
  bool typeState_ = false;
};

using PXMSortTypesList = std::vector<std::shared_ptr<PXMSortTypesModel>>;
