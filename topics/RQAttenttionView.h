#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "kit/ui/View.h"

class RQTopicCustomHomePageModel;
class RQVerticalLabel;
namespace kit {
class Button;
class ImageView;
class LayoutConstraint;
}  // namespace kit

// The white follow block under a topic page's banner. For a brand it shows the round logo, the
// follow button under it and, to their right, the figures ("关注:… 播放量:… 视频:…") over the
// introduction; for a custom topic (brand type 5) only the orange " 导语 " badge followed by the
// introduction. A tap on the button reports the page head and the state shown at the tap; the
// button itself changes only when the page sets the new state after the server has answered.
class RQAttenttionView : public kit::View {
 public:
  using AttentBlock =
      std::function<void(const std::shared_ptr<RQTopicCustomHomePageModel>& model, bool following)>;

  static constexpr int64_t kBrandTypeOne = 1;
  static constexpr int64_t kBrandTypeTwo = 2;
  static constexpr int64_t kBrandTypeCustom = 5;
  static constexpr const char* kFollowNormalImage = "subject_brand_icon_nor";
  static constexpr const char* kFollowSelectedImage = "subject_brand_icon_sel";
  static constexpr const char* kLogoPlaceholder = "landHolder";
  static constexpr const char* kBadgeText = " 导语 ";
  // The brand's line: "关注:F  播放量:P  视频:N", then the introduction on the next line.
  static constexpr const char* kFollowersLabel = "关注:";
  static constexpr const char* kPlaysLabel = "  播放量:";
  static constexpr const char* kVideosLabel = "  视频:";
  static constexpr double kParagraphSpacing = 6;
  static constexpr double kStripHeight = 6;
  static constexpr double kLogoCornerRadius = 28;

  RQAttenttionView();
  explicit RQAttenttionView(const kit::Rect& frame);
  ~RQAttenttionView() override;

  int64_t brandType() const { return brandType_; }
  // Type 5 hides logo and button and moves the text to the left edge; any other shows them.
  void setBrandType(int64_t type);
  const std::shared_ptr<RQTopicCustomHomePageModel>& model() const { return model_; }
  // Stores and renders the head (nothing changes for a null one).
  void setModel(std::shared_ptr<RQTopicCustomHomePageModel> model);
  // Selects the button and renders again, so that the follower figure follows it.
  void setAttenttion(bool following);
  bool isAttenttion() const;
  void setHandleAttentBlock(AttentBlock block) { handleBlock_ = std::move(block); }
  // The button's action.
  void handleAttentBtn(kit::Button* button);

  kit::ImageView* logImageView() const { return logImageView_.get(); }
  kit::Button* attentButton() const { return attentButton_.get(); }
  RQVerticalLabel* introduceLabel() const { return introduceLabel_.get(); }
  kit::View* bottomView() const { return bottomView_.get(); }

 private:
  void setup();
  void render();

  int64_t brandType_ = 0;
  std::shared_ptr<RQTopicCustomHomePageModel> model_;
  // The head the label shows.
  std::shared_ptr<RQTopicCustomHomePageModel> rendered_;
  AttentBlock handleBlock_;
  std::shared_ptr<kit::ImageView> logImageView_;
  std::shared_ptr<kit::Button> attentButton_;
  std::shared_ptr<RQVerticalLabel> introduceLabel_;
  std::shared_ptr<kit::View> bottomView_;
  std::shared_ptr<kit::LayoutConstraint> logoImageConstrainWidth_;
  std::shared_ptr<kit::LayoutConstraint> logoImageConstrainLeft_;
  std::shared_ptr<kit::LayoutConstraint> labelConstrainTop_;
  std::shared_ptr<kit::LayoutConstraint> labelConstrainLeft_;
  std::shared_ptr<kit::LayoutConstraint> labelConstrainBottom_;
  std::shared_ptr<kit::LayoutConstraint> labelConstrainRight_;
};
