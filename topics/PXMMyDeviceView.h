#pragma once

#include <memory>
#include <string>

#include "kit/ui/View.h"

namespace kit {
class Label;
}  // namespace kit

// The chooser's header under its picture: "当前设备" with the chosen headset's name beside it,
// and a line of advice below. Built in code by deviceHeaderView; the
// chooser sets the labels' fonts and the name.
class PXMMyDeviceView : public kit::View {
 public:
  static constexpr const char* kCurrentDeviceText = "当前设备：";
  static constexpr const char* kSummaryText = "请选择与手机搭配使用的VR眼镜，以获得最佳观影效果";
  // Left and right margins, the same as the chooser's grid.
  static constexpr double kSideMargin = 24;

  // A new header view with its labels built.
  static std::shared_ptr<PXMMyDeviceView> deviceHeaderView();

  PXMMyDeviceView();
  ~PXMMyDeviceView() override;

  const std::string& deviceName() const { return deviceName_; }
  // A changed name is shown in deviceLabel.
  void setDeviceName(const std::string& name);

  kit::Label* deviceLabel() const { return deviceLabel_.get(); }
  kit::Label* summaryLabel() const { return summaryLabel_.get(); }
  kit::Label* currentDeviceLabel() const { return currentDeviceLabel_.get(); }

  void layoutSubviews() override;

 private:
  std::string deviceName_;
  std::shared_ptr<kit::Label> deviceLabel_;
  std::shared_ptr<kit::Label> summaryLabel_;
  std::shared_ptr<kit::Label> currentDeviceLabel_;
};
