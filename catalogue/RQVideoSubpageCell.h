#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>

#include "kit/ui/CollectionViewCell.h"

class RQVideoSubpageController;
namespace kit {
class ViewController;
}

// A page of a category page's pager after the first: hosts one category sub-page's view (the
// page is no child of any screen) and hands it the category page's type, the category or tag
// it shows, and the push block. A reused cell given another record reloads its page; the same
// record again does nothing.
class RQVideoSubpageCell : public kit::CollectionViewCell {
 public:
  using PushBlock = std::function<void(std::shared_ptr<kit::ViewController> page)>;
  static constexpr const char* kReuseIdentifier = "RQVideoSubpageCell";

  RQVideoSubpageCell();
  explicit RQVideoSubpageCell(const kit::Rect& frame);
  ~RQVideoSubpageCell() override;

  const std::shared_ptr<RQVideoSubpageController>& subpageController() const {
    return subpageController_;
  }
  void setCellType(int64_t type);
  const std::any& model() const { return model_; }
  // A std::shared_ptr<PXMMovieSortModel> or std::shared_ptr<PXMMovieTagsModel>.
  void setModel(std::any model);
  void setPushVCCallBackBlock(PushBlock block);
  void willDisPlay() {}
  void endDisplay() {}

 private:
  void build();
  std::shared_ptr<RQVideoSubpageController> subpageController_;
  std::any model_;
};
