#pragma once

#include <memory>
#include <string>

#include "kit/ui/TableViewCell.h"

namespace kit {
class Label;
}

// The post editor's fixed notice of what may not be posted, two centred grey lines.
class PXMRemindViewCell : public kit::TableViewCell {
 public:
  static constexpr const char* kText =
      "请勿发布反动 政治 色情 暴力 广告等性质的帖子\n我们会根据举报进行封停账号的处罚";
  static constexpr double kHeight = 100;
  static double height() { return kHeight; }

  explicit PXMRemindViewCell(std::string reuseIdentifier);
  ~PXMRemindViewCell() override;

  kit::Label* contentLabel();

 private:
  std::shared_ptr<kit::Label> contentLabel_;
};
