#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/Value.h"

// One headset (one row of the glasses database's table "glassinfo") with the twelve lens
// numbers that the VR engine warps its picture with.
class GlassDBModel {
 public:
  static constexpr int kLensNumberCount = 12;

  // A record of the row's columns `id`, `glass_type`, `glass_name` and `data1` ... `data12`
  // (the family fields stay empty). Columns are converted as SQLite converts them: a missing
  // or NULL number reads 0, an integer column reads as 32 bits.
  static std::shared_ptr<GlassDBModel> analysFMReultSet(const kit::Value::Dictionary& row);

  // the family's name; set only when the row was read family by family
  const std::optional<std::string>& group_name() const { return group_name_; }
  void setGroup_name(std::optional<std::string> value) { group_name_ = std::move(value); }
  // the decimal text of the family's `group_id`; set only when read family by family
  const std::optional<std::string>& groupID() const { return groupID_; }
  void setGroupID(std::optional<std::string> value) { groupID_ = std::move(value); }
  // the headset's number; a saved choice names it
  int64_t ID() const { return ID_; }
  void setID(int64_t value) { ID_ = value; }
  int64_t glass_type() const { return glass_type_; }
  void setGlass_type(int64_t value) { glass_type_ = value; }
  // the name shown for the headset
  const std::optional<std::string>& glass_name() const { return glass_name_; }
  void setGlass_name(std::optional<std::string> value) { glass_name_ = std::move(value); }
  // data1 ... data12 in order: what the player hands to the engine
  const std::vector<double>& glassInfo() const { return glassInfo_; }
  void setGlassInfo(std::vector<double> value) { glassInfo_ = std::move(value); }
  // dataNum1 ... dataNum12, the same numbers one by one (n from 1 to 12; none outside)
  std::optional<double> dataNum(int n) const;
  void setDataNum(int n, std::optional<double> value);

  // Sets the field named `key` ("ID", "glass_name", "dataNum7", ...) from `value`; a key that
  // names no field, or a value of the wrong kind, is ignored.
  void setValueForKey(const kit::Value& value, const std::string& key);

 private:
  std::optional<std::string> group_name_;
  std::optional<std::string> groupID_;
  int64_t ID_ = 0;
  int64_t glass_type_ = 0;
  std::optional<std::string> glass_name_;
  std::vector<double> glassInfo_;
  std::array<std::optional<double>, kLensNumberCount> dataNums_;
};
