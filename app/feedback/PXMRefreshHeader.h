#pragma once

#include <memory>

#include "kit/widgets/RefreshStateHeader.h"

namespace kit {
class ActivityIndicatorView;
class ImageView;
}  // namespace kit

// The app's pull-down refresh header: the kit's state label beside a pull-down arrow that
// turns over once the pull is far enough, and an orange spinner while refreshing. The
// last-updated line is never shown; the state texts are the kit's.
class PXMRefreshHeader : public kit::RefreshStateHeader {
 public:
  static constexpr const char* kArrowImageName = "pulldown_refresh";
  static constexpr double kArrowTurnDuration = 0.25;
  // The arrow points up when pulling; a hair short of a half turn so it turns back the same way.
  static constexpr double kArrowUpRotation = 0.000001 - 3.14159265358979323846;

  static std::shared_ptr<PXMRefreshHeader> headerWithRefreshingBlock(RefreshingBlock block) {
    return withRefreshingBlock<PXMRefreshHeader>(std::move(block));
  }

  PXMRefreshHeader();
  ~PXMRefreshHeader() override;

  // Made on first use and added to the header.
  kit::ImageView* arrowView();
  // Made on first use and added to the header, which holds it; a replacement given here is
  // only referred to (the caller adds it).
  kit::ActivityIndicatorView* loadingView();
  void setLoadingView(const std::shared_ptr<kit::ActivityIndicatorView>& view);

  void setState(kit::RefreshState state) override;

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  std::shared_ptr<kit::ImageView> arrowView_;
  std::weak_ptr<kit::ActivityIndicatorView> loadingView_;
};
