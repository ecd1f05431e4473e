#pragma once

#include <memory>

#include "kit/widgets/RefreshBackFooter.h"

namespace kit {
class ImageView;
class Label;
}  // namespace kit

// The app's pull-up load-more footer, revealed by pulling past the end of a list: a two-frame
// animation and a grey state text beside it, centred together 10 points below its top. Lists
// end it with endRefreshing, or with endRefreshingWithNoMoreData once the server has nothing
// more (pulling then starts nothing). The scroll-view hooks are the kit's own.
class PXMRefreshFooter : public kit::RefreshBackFooter {
 public:
  static constexpr const char* kIdleText = "上拉显示更多...";
  static constexpr const char* kPullingText = "松开刷新...";
  static constexpr const char* kRefreshingText = "努力加载中...";
  static constexpr const char* kNoMoreDataText = "啊,没啦!";
  static constexpr const char* kFirstFrameName = "uploading_1";
  static constexpr const char* kSecondFrameName = "uploading_2";
  static constexpr double kFooterHeight = 30;
  static constexpr double kAnimationDuration = 0.2;
  static constexpr double kFontSize = 13;

  static std::shared_ptr<PXMRefreshFooter> footerWithRefreshingBlock(RefreshingBlock block) {
    return withRefreshingBlock<PXMRefreshFooter>(std::move(block));
  }

  PXMRefreshFooter();
  ~PXMRefreshFooter() override;

  // Made on first use; placed by frames in placeSubviews.
  kit::Label* textTipLabel();
  void setTextTipLabel(std::shared_ptr<kit::Label> label) { textTipLabel_ = std::move(label); }
  kit::ImageView* animationView();
  void setAnimationView(std::shared_ptr<kit::ImageView> view) { animationView_ = std::move(view); }

  void setState(kit::RefreshState state) override;

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  std::shared_ptr<kit::Label> textTipLabel_;
  std::shared_ptr<kit::ImageView> animationView_;
};
