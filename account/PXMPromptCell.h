#pragma once

#include <memory>
#include <string>

#include "kit/ui/TableViewCell.h"

namespace kit {
class Label;
}

// The search page's row for a failed search: a bordered line that asks the user to tell the
// administrators, with the service's chat-group number (the setting "search.qqGroup"), its text
// clear of the border on both sides.
class PXMPromptCell : public kit::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "PXMPromptCell";
  static constexpr const char* kPromptText = "内容未找到,请通知管理员上传吧！";
  static constexpr const char* kGroupSetting = "search.qqGroup";
  static double height() { return 40; }
  // The room the label keeps between its border and its text on either side; a text longer
  // than the rest is drawn in a smaller font.
  static double textInset();

  static std::shared_ptr<PXMPromptCell> loadFromNib(const std::string& reuseIdentifier);
  // "内容未找到,请通知管理员上传吧！(QQ群:<number>)".
  static std::string promptText();

  explicit PXMPromptCell(const std::string& reuseIdentifier = kReuseIdentifier);
  ~PXMPromptCell() override;

  virtual void awakeFromNib();

  kit::Label* promptLabel() const { return promptLabel_.get(); }

  void layoutSubviews() override;

 private:
  std::shared_ptr<kit::Label> promptLabel_;
};
