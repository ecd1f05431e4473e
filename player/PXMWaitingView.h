#pragma once

#include <memory>
#include <string>

#include "kit/ui/View.h"

namespace kit {
class DisplayLink;
class ImageView;
class Label;
}  // namespace kit

// The card that covers the player while a video opens: a turning loader above "正在加载:" with
// the video's name and an optional second line (the tip). It is drawn twice, once in each
// eye's half, except in the flat play model, where both copies lie on top of each other at the
// centre.
//
// The name and the tip are shared text objects: setting the object already held changes
// nothing, while another object rebuilds the text even when its characters are the same (the
// screen hands the same object from its list of names again and again). Null means none.
class PXMWaitingView : public kit::View {
 public:
  using Text = std::shared_ptr<const std::string>;

  static constexpr const char* kLoadingImageName = "player_loading";
  static constexpr const char* kBackgroundImageName = "player_loading_bgx";
  static constexpr const char* kLoadingPrefix = "正在加载:";  // followed by the name
  static constexpr double kRotationStep = 0.21;               // radians per display frame
  static constexpr double kRotationWrap = 6.28;               // past it the angle starts at 0
  static constexpr double kFadeDuration = 1.0;
  static constexpr double kLoaderLabelGap = 8;
  static constexpr double kTipFontSize = 12;
  static constexpr double kParagraphSpacing = 2;
  static constexpr double kLabelWidth = 200;
  static constexpr double kLabelWidthIPhone5 = 150;

  PXMWaitingView();
  explicit PXMWaitingView(Text videoName);
  ~PXMWaitingView() override;

  const Text& videoName() const { return videoName_; }
  void setVideoName(Text videoName);
  const Text& tip() const { return tip_; }
  void setTip(Text tip);

  int playModel() const { return playModel_; }
  // A new play model places the copies again at the next layout pass.
  void setPlayModel(int playModel);
  bool isDistorition() const { return distorition_; }
  // Stored only: the copies move at the next adjustSubviewPlace, play model or text change.
  void setDistorition(bool distorition) { distorition_ = distorition; }

  // Starts turning the loaders (keeping a display link already running) and fades in over a
  // second.
  void show();
  // Stops the loaders at once and fades out over a second.
  void hide();
  // Whether the card is shown or fading in: the fade's target alpha is 1.
  bool isShowing() const;

  // Places the copies again at the next layout pass (after the screen's view changed size).
  void adjustSubviewPlace();

  kit::ImageView* loadingViewLeft() const { return loadingViewLeft_.get(); }
  kit::ImageView* loadingViewRight() const { return loadingViewRight_.get(); }
  kit::Label* videoNameLabelLeft() const { return videoNameLabelLeft_.get(); }
  kit::Label* videoNameLabelRight() const { return videoNameLabelRight_.get(); }

  void layoutSubviews() override;
  void didMoveToWindow() override;

 private:
  void setupUI();
  void setLabelText();
  void loadingViewRotate();
  void startDisplayLink();
  void stopDisplayLink();
  void recountSize();

  Text videoName_;
  Text tip_;
  int playModel_ = 0;
  bool distorition_ = false;
  std::shared_ptr<kit::DisplayLink> displayLink_;
  std::shared_ptr<kit::ImageView> loadingViewLeft_;
  std::shared_ptr<kit::ImageView> loadingViewRight_;
  std::shared_ptr<kit::Label> videoNameLabelLeft_;
  std::shared_ptr<kit::Label> videoNameLabelRight_;

  double angle_ = 0;
  double leftCenterX_ = 0;
  double rightCenterX_ = 0;
  double loadingViewLeftCenterY_ = 0;
  double loadingViewRightCenterY_ = 0;
  double nameLabelLeftCenterY_ = 0;
  double nameLabelRightCenterY_ = 0;
  bool reCountSize_ = true;
};
