#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/render/Color.h"
#include "kit/ui/View.h"

namespace kit {
class Button;
class Label;
class LayoutConstraint;
}  // namespace kit

class BDWVideoSlider;

// The player's bottom control bar: play/pause button, elapsed time, progress slider with its
// buffer bar, remaining time, the VR/flat switch and the play-model button. It knows nothing
// of the player: the screen feeds it times and states and hears the user through the
// callbacks. Laid out by constraints in whatever frame the screen gives it. Main thread only.
class BDWVideoPalyBootomView : public kit::View {
 public:
  using PlayButtonClickBlock = std::function<void(bool play)>;
  using SliderBlock = std::function<void(BDWVideoSlider* slider)>;
  using SliderValueBlock = std::function<void(double value)>;
  using ButtonBlock = std::function<void(kit::Button* button)>;
  using SwitchBlock = std::function<void(bool switchNormal)>;

  static std::shared_ptr<BDWVideoPalyBootomView> videoPlayBootomView();
  BDWVideoPalyBootomView();
  ~BDWVideoPalyBootomView() override;

  // The video plays: the play button shows "pause" (unselected) exactly then.
  bool isReady() const { return ready_; }
  void setReady(bool ready);
  // While set, time updates move neither the thumb nor the buffer bar.
  bool isSliderChange() const { return sliderChange_; }
  void setSliderChange(bool sliderChange) { sliderChange_ = sliderChange; }
  // True: the switch shows the flat look (distortion off); false: the 3D look.
  bool isSwitchNormal() const { return switchNormal_; }
  void setSwitchNormal(bool switchNormal);
  const std::optional<kit::Color>& topLineColor() const { return topLineColor_; }
  void setTopLineColor(std::optional<kit::Color> color);

  // Times in seconds. A NaN total, current or loaded time is taken as 0.
  double totalSeconds() const { return totalSeconds_; }
  // Picks "HH:mm:ss" from an hour on, else "mm:ss", and widens both time labels to the
  // widest text of that format.
  void setTotalSeconds(double totalSeconds);
  double currentSeconds() const { return currentSeconds_; }
  // Kept within 0..total; moves the thumb unless the slider is being changed.
  void setCurrentSeconds(double currentSeconds);
  // Kept as given; the label shows it within 0..total.
  double reusideSeconds() const { return reusideSeconds_; }
  void setReusideSeconds(double reusideSeconds);
  double loadedSeconds() const { return loadedSeconds_; }
  // Moves the buffer bar to the buffered end (never behind the elapsed time).
  void setLoadedSeconds(double loadedSeconds);

  // Seconds as a time of day from midnight (GMT) in the current format: "mm:ss" or
  // "HH:mm:ss" ("HH:mm:ss" before a total was given).
  std::string timeStringWithSeconds(double seconds) const;

  // The switch can be tapped, showing the 3D look when `selected`.
  void setEnableNormalSwitchBtnWithSelected(bool selected);
  // The switch is fixed, its disabled image telling which look: 3D when `selected`.
  void setDisableNormalSwitchBtnWithSelected(bool selected);
  bool isSwitchEnable() const;
  bool isSwitchSeleted() const { return !switchNormal_; }

  // --- Parts ---
  kit::View* topLineView() const { return topLineView_.get(); }
  kit::Button* playButton() const { return playButton_.get(); }
  kit::Label* currentTimeLabel() const { return currentTimeLabel_.get(); }
  BDWVideoSlider* progressSlider() const { return progressSlider_.get(); }
  kit::Label* residueTimeLabel() const { return residueTimeLabel_.get(); }
  kit::Button* normalSwitchBtn() const { return normalSwitchBtn_.get(); }
  // The screen sets its title (the play model's label), tag and whether it is enabled.
  kit::Button* playModelBtn() const { return playModelBtn_.get(); }
  // The width constraint shared by the two time labels.
  kit::LayoutConstraint* timeLabelWithCons() const { return timeLabelWithCons_.get(); }

  // --- Callbacks (a missing one is not called; the bar's own changes happen anyway) ---
  // A tap on the play button: true when the user now wants it to play.
  void setPlayButtonClickCallBackBlock(PlayButtonClickBlock block) {
    playButtonClickBlock_ = std::move(block);
  }
  // The finger went down on the slider (the bar is no longer ready by then).
  void setSliderWillChangeValueCallBackBlock(SliderBlock block) {
    sliderWillChangeValueBlock_ = std::move(block);
  }
  // Every move of the finger, with the slider's value; the elapsed time follows.
  void setSliderChangeValueCallBackBlock(SliderValueBlock block) {
    sliderChangeValueBlock_ = std::move(block);
  }
  // The value was changed by the user, once when the finger lifts.
  void setSliderDidChangeValueCallBackBlock(SliderBlock block) {
    sliderDidChangeValueBlock_ = std::move(block);
  }
  // The finger lifted, on or off the slider.
  void setSliderEndChangeValueCallBackBlock(SliderBlock block) {
    sliderEndChangeValueBlock_ = std::move(block);
  }
  void setChangeModelButtonClickCallBackBlock(ButtonBlock block) {
    changeModelButtonClickBlock_ = std::move(block);
  }
  // A tap on the switch, with the new switchNormal.
  void setNormalSwitchCallBackBlock(SwitchBlock block) { normalSwitchBlock_ = std::move(block); }

  const PlayButtonClickBlock& playButtonClickBlock() const { return playButtonClickBlock_; }
  const SliderBlock& sliderWillChangeValueBlock() const { return sliderWillChangeValueBlock_; }
  const SliderValueBlock& sliderChangeValueBlock() const { return sliderChangeValueBlock_; }
  const SliderBlock& sliderDidChangeValueBlock() const { return sliderDidChangeValueBlock_; }
  const SliderBlock& sliderEndChangeValueBlock() const { return sliderEndChangeValueBlock_; }
  const ButtonBlock& changeModelButtonClickBlock() const { return changeModelButtonClickBlock_; }
  const SwitchBlock& normalSwitchBlock() const { return normalSwitchBlock_; }

 private:
  void setupUI();
  void playButtonClick();
  void playModelButtonClick();
  void normalSwitchButtonClick();
  void sliderTouchDown();
  void sliderValueChanging();
  void sliderValueChanged();
  void sliderTouchEnded();

  bool ready_ = false;
  bool sliderChange_ = false;
  bool switchNormal_ = true;
  std::optional<kit::Color> topLineColor_;
  double totalSeconds_ = 0, currentSeconds_ = 0, reusideSeconds_ = 0, loadedSeconds_ = 0;
  // Whether times show hours: the time format the last total chose.
  bool showsHours_ = true;

  std::shared_ptr<kit::View> topLineView_;
  std::shared_ptr<kit::Button> playButton_;
  std::shared_ptr<kit::Label> currentTimeLabel_;
  std::shared_ptr<BDWVideoSlider> progressSlider_;
  std::shared_ptr<kit::Label> residueTimeLabel_;
  std::shared_ptr<kit::Button> normalSwitchBtn_;
  std::shared_ptr<kit::Button> playModelBtn_;
  std::shared_ptr<kit::LayoutConstraint> timeLabelWithCons_;

  PlayButtonClickBlock playButtonClickBlock_;
  SliderBlock sliderWillChangeValueBlock_;
  SliderValueBlock sliderChangeValueBlock_;
  SliderBlock sliderDidChangeValueBlock_;
  SliderBlock sliderEndChangeValueBlock_;
  ButtonBlock changeModelButtonClickBlock_;
  SwitchBlock normalSwitchBlock_;
};
