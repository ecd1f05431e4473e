#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kit/ui/CollectionReusableView.h"

class BDWInfinityView;
class GradientView;
class PXMSlideShowListModel;
class RQAttenttionView;
class RQTopicCustomHomePageModel;
namespace kit {
class LayoutConstraint;
}  // namespace kit

// The header of every topic and brand page: the banner carousel of the page's slideshow items,
// darkened at the top by a gradient, over the white follow block (RQAttenttionView). It reports
// banner taps and follow taps to its page and never talks to the server itself.
class RQThemeHeaderView : public kit::CollectionReusableView {
 public:
  using RoundItemBlock = std::function<void(const std::any& item, int64_t index)>;
  using AttentBlock =
      std::function<void(const std::shared_ptr<RQTopicCustomHomePageModel>& model, bool following)>;

  static constexpr const char* kReuseIdentifier = "RQThemeHeaderViewReuseID";
  static constexpr const char* kPlaceholderImageName = "landHolder";
  static constexpr double kAutoScrollInterval = 3.0;
  // Height / width of the banner and of the follow block (brands, custom topics).
  static constexpr double kBannerScale = 211.0 / 375.0;
  static constexpr double kBrandBlockScale = 120.0 / 375.0;
  static constexpr double kCustomBlockScale = 86.0 / 375.0;

  // (screen width, screen width × 211/375 + 120): what the template-two page asks for.
  static kit::Size headerViewSize();

  RQThemeHeaderView();
  explicit RQThemeHeaderView(const kit::Rect& frame);
  ~RQThemeHeaderView() override;

  int64_t brandType() const { return brandType_; }
  // Stores the type, hands it to the follow block and adds the block's height rule for it.
  void setBrandType(int64_t type);
  const std::vector<std::any>& modelsArray() const { return modelsArray_; }
  // The items (any records): the carousel shows the picture of each PXMSlideShowListModel and
  // loops, scrolls itself and shows dots only with 2 or more items.
  void setModelsArray(std::vector<std::any> items);
  void setSlideshows(const std::vector<std::shared_ptr<PXMSlideShowListModel>>& slideshows);
  const std::shared_ptr<RQTopicCustomHomePageModel>& model() const { return model_; }
  void setModel(std::shared_ptr<RQTopicCustomHomePageModel> model);
  // Ignored for custom topics (brand type 5).
  void setAttenttion(bool following);
  bool isAttenttion() const;
  void setHandleRoundItemClickBlock(RoundItemBlock block) { handleRoundItem_ = std::move(block); }
  void setHandleAttentClickBlock(AttentBlock block) { handleAttentCallBack_ = std::move(block); }
  // The carousel's delegate answer: the index-th element of the whole item list.
  void cycleScrollViewDidSelectItemAtIndex(int64_t index);

  BDWInfinityView* unlimitedPalyView() const { return unlimitedPalyView_.get(); }
  GradientView* gradientView() const { return gradientView_.get(); }
  RQAttenttionView* attentView() const { return attentView_.get(); }

 private:
  void setup();

  int64_t brandType_ = 0;
  std::vector<std::any> modelsArray_;
  std::shared_ptr<RQTopicCustomHomePageModel> model_;
  RoundItemBlock handleRoundItem_;
  AttentBlock handleAttentCallBack_;
  std::shared_ptr<BDWInfinityView> unlimitedPalyView_;
  std::shared_ptr<GradientView> gradientView_;
  std::shared_ptr<RQAttenttionView> attentView_;
  std::shared_ptr<kit::LayoutConstraint> blockHeight_;
};
