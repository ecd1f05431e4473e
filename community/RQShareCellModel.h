/*
 * Carries the values of one share target from whoever builds the panel's list to the cell that
 * draws it. The setters only store: nothing is checked and no one is told of a change.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// One target of the share panel: its picture names in the "rqshare" bundle, its title and its
// kind (RQShare::kType...).
class RQShareCellModel {
 public:
  // Each call returns a new model, shared by its holders.
  static std::shared_ptr<RQShareCellModel> shareCellModelWith(std::string imageName,
                                                              std::string highlightImageName,
                                                              std::string title, int64_t type);

  const std::string& imageName() const { return imageName_; }
  void setImageName(std::string value) { imageName_ = std::move(value); }
  const std::string& highlightImageName() const { return highlightImageName_; }
  void setHighlightImageName(std::string value) { highlightImageName_ = std::move(value); }
  const std::string& title() const { return title_; }
  void setTitle(std::string value) { title_ = std::move(value); }
  int64_t type() const { return type_; }
  void setType(int64_t value) { type_ = value; }

 private:
  std::string imageName_;
  std::string highlightImageName_;
  std::string title_;
  // Zero matches none of the RQShare kinds, which run from 1 to 6.
  int64_t type_ = 0;
};
