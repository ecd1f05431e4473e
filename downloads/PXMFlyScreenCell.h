#pragma once

#include <memory>
#include <string>

#include "kit/ui/TableViewCell.h"

class FlyUDPData;

namespace kit {
class Label;
}  // namespace kit

// One row of the fly-screen screen's drop-down list: the address of one PC companion.
class PXMFlyScreenCell : public kit::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "PXMFlyScreenCellReuseID";

  // A new row with its views built, awoken.
  static std::shared_ptr<PXMFlyScreenCell> loadFromNib(
      std::string reuseIdentifier = kReuseIdentifier);

  explicit PXMFlyScreenCell(std::string reuseIdentifier);
  ~PXMFlyScreenCell() override;

  // The default selection style, with a light blue selected background of the row's bounds.
  virtual void awakeFromNib();

  const std::shared_ptr<FlyUDPData>& dataModel() const { return dataModel_; }
  // Keeps the PC and shows its address.
  void setDataModel(std::shared_ptr<FlyUDPData> dataModel);

  kit::Label* ipLabel() const { return ipLabel_.get(); }

 private:
  std::shared_ptr<FlyUDPData> dataModel_;
  std::shared_ptr<kit::Label> ipLabel_;
};
