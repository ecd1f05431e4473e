#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "kit/ui/CollectionViewCell.h"

class RQVideoHomeController;
namespace kit {
class ViewController;
}

// Page 0 of a category page's pager: hosts the video home page's view (the page is no child
// of any screen) and passes it its type and its push block.
class RQVideoHomeCell : public kit::CollectionViewCell {
 public:
  using PushBlock = std::function<void(std::shared_ptr<kit::ViewController> page)>;
  static constexpr const char* kReuseIdentifier = "RQVideoHomeCell";

  RQVideoHomeCell();
  explicit RQVideoHomeCell(const kit::Rect& frame);
  ~RQVideoHomeCell() override;

  const std::shared_ptr<RQVideoHomeController>& homeVC() const { return homeVC_; }
  // The hosted page's homeType (6 or 7); the cell keeps no value of its own.
  void setCellType(int64_t type);
  void setPushVCCallBackBlock(PushBlock block);
  void willDisPlay() {}
  void endDisplay() {}

 private:
  void build();
  std::shared_ptr<RQVideoHomeController> homeVC_;
};
