#pragma once

#include <memory>
#include <string>

#include "kit/render/Color.h"
#include "kit/ui/View.h"

namespace kit {

class ActivityIndicatorView;
class Label;

// What the box of a progress overlay shows: a turning spinner above the label, a view of the
// caller's above the label, or the label alone (a toast).
enum class ProgressOverlayMode { Indeterminate, CustomView, Text };

// A heads-up view laid over a host view or a window: it covers the host (its own background
// tints everything below it), draws a rounded box in the middle sized by what the box holds,
// and fades in and out on the clock. While it takes touches (the default) nothing under it
// gets them; with user interaction off they reach the views below. Main thread only.
//
// Made for a host, it takes the host's bounds and follows its size; the caller adds it to
// the host and shows it.
class ProgressOverlay : public View {
 public:
  // The box's defaults.
  static constexpr double kMargin = 20;  // between the box's edge and its content
  static constexpr double kPadding = 4;  // between the indicator and the label
  static constexpr double kCornerRadius = 10;
  static constexpr double kLabelFontSize = 16;  // bold
  static constexpr double kFadeDuration = 0.3;
  static Color defaultColor() { return Color::white(0, 0.8); }

  explicit ProgressOverlay(View& host);
  ~ProgressOverlay() override;

  // The last progress overlay among `view`'s direct subviews (a hidden one or one fading out
  // included); null when there is none.
  static std::shared_ptr<ProgressOverlay> overlayForView(const View& view);

  ProgressOverlayMode mode() const { return mode_; }
  void setMode(ProgressOverlayMode mode);
  // Shown in the box in CustomView mode, at its own frame size.
  const std::shared_ptr<View>& customView() const { return customView_; }
  void setCustomView(std::shared_ptr<View> view);
  // Under the indicator; the empty text shows no label.
  const std::string& labelText() const { return labelText_; }
  void setLabelText(const std::string& text);
  // The box's colour (black at 80 % by default; clear leaves only the content).
  const Color& color() const { return color_; }
  void setColor(const Color& color);
  // A box as high as it is wide, the larger of the two.
  bool isSquare() const { return square_; }
  void setSquare(bool square);
  // When set, hiding ends with the overlay leaving its superview; otherwise it stays there,
  // transparent.
  bool removeFromSuperViewOnHide() const { return removeOnHide_; }
  void setRemoveFromSuperViewOnHide(bool remove) { removeOnHide_ = remove; }

  // Shows the overlay, fading in over kFadeDuration when animated.
  void show(bool animated);
  // Hides the overlay, fading out over kFadeDuration when animated; touches go through it
  // from the start of the fade.
  void hide(bool animated);
  // Hides it after `delay` seconds of clock time (0: on the next turn of the run loop).
  void hide(bool animated, double delay);

  // The box as laid out, in the overlay's coordinates.
  Rect boxFrame();
  // The label, for its text and font.
  Label& label() { return *label_; }

  void layoutSubviews() override;

 private:
  void updateContent();
  void done(unsigned generation);

  ProgressOverlayMode mode_ = ProgressOverlayMode::Indeterminate;
  std::string labelText_;
  Color color_ = defaultColor();
  bool square_ = false;
  bool removeOnHide_ = false;
  std::shared_ptr<View> box_;
  std::shared_ptr<Label> label_;
  std::shared_ptr<ActivityIndicatorView> indicator_;
  std::shared_ptr<View> customView_;
  // Counts show and hide calls, so that a fade-out that ends after a later show does nothing.
  unsigned generation_ = 0;
};

}  // namespace kit
