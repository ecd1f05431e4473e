#pragma once

#include <memory>
#include <optional>

#include "kit/ui/View.h"

namespace kit {

class Timer;

// The platform's styles: a large white spinner (37 points), a small white one and a small
// grey one (20 points).
enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

// A spinner of twelve spokes whose bright head steps round once a second on the clock (the
// platform's UIActivityIndicatorView). Hidden while stopped unless told otherwise.
class ActivityIndicatorView : public View {
 public:
  static constexpr double kPeriod = 1.0;  // seconds per turn
  static constexpr int kSpokes = 12;

  explicit ActivityIndicatorView(
      ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
  // A White spinner centred in `frame`.
  explicit ActivityIndicatorView(const Rect& frame);
  ~ActivityIndicatorView() override;

  ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
  void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);
  // The spokes' colour (white, or grey for the Gray style, unless set).
  Color color() const;
  void setColor(std::optional<Color> color);

  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool hides);

  // The spoke drawn brightest now (0 = straight up, counting clockwise).
  int headSpoke() const;
  static Size sizeForStyle(ActivityIndicatorViewStyle style);

  Size sizeThatFits(Size) const override { return sizeForStyle(style_); }
  Size intrinsicContentSize() const override { return sizeForStyle(style_); }
  void draw(GraphicsContext& context, const Rect& rect) override;
  // The spinner asks for its steps only while it is in a window (its head follows the clock).
  void didMoveToWindow() override;

 private:
  // Schedules the timer that asks for a frame at each step, or drops it out of a window.
  void followSteps();

  ActivityIndicatorViewStyle style_;
  std::optional<Color> color_;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
  double start_ = 0;
  std::shared_ptr<Timer> timer_;
};

}  // namespace kit
