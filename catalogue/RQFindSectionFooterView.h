#pragma once

#include <memory>
#include <string>

#include "kit/ui/CollectionReusableView.h"

namespace kit {
class Label;
class Layer;
}  // namespace kit

// The date header of a discovery group (registered as a section header although its name
// says footer): a grey band with a hairline across its middle, 101 points in from each side,
// and the date centred on the line, on the band's grey so that it hides the line there.
class RQFindSectionFooterView : public kit::CollectionReusableView {
 public:
  static constexpr const char* kReuseIdentifier = "findSesstionHeadID";
  static constexpr double kHeight = 42;
  static constexpr double kLineInset = 101;
  static constexpr double kLineHeight = 0.5;
  static constexpr double kLabelPadding = 20;

  // (main screen width, 42).
  static kit::Size footerRefrieSize();

  RQFindSectionFooterView();
  explicit RQFindSectionFooterView(const kit::Rect& frame);
  ~RQFindSectionFooterView() override;

  void setupUI();
  const std::string& dateString() const { return dateString_; }
  void setDateString(std::string date);
  kit::Label* dateLabel() const { return dateLabel_.get(); }
  kit::Layer* lineLayer() const { return lineLayer_.get(); }

  void layoutSubviews() override;

 private:
  std::string dateString_;
  std::shared_ptr<kit::Label> dateLabel_;
  std::shared_ptr<kit::Layer> lineLayer_;
};
