#pragma once

#include <functional>
#include <memory>

namespace kit {
class NavigationBar;
class ProgressView;
class Timer;
}  // namespace kit

// The thin orange bar that web pages show along their navigation bar's lower edge. The web view
// reports no real progress, so the bar creeps forward on a 1/60 s timer (which also runs while a
// scroll view is dragged) as long as the page says it is loading, stops short of the ceiling,
// and fills and fades out when the load ends. The in-app browser, the article page and the
// device page share it. Main thread only.
class PXMNavProgressBar {
 public:
  static constexpr const char* kProgressImageName = "orange_nav_color";
  // The timer's interval: 1/60 s in single precision.
  static constexpr double kProgressInterval = double(1.0f / 60.0f);
  // The bar stops short of this until the page has loaded.
  static constexpr double kProgressCeiling = 0.95;
  // After the bar has filled it waits this long, then fades out over as long again.
  static constexpr double kFadeDelay = 0.3;
  static constexpr double kFadeDuration = 0.3;

  // `isLoading` says whether the page still loads; a tick while it says false moves nothing.
  explicit PXMNavProgressBar(std::function<bool()> isLoading);
  // Stops the timer and takes the bar off the navigation bar.
  ~PXMNavProgressBar();
  PXMNavProgressBar(const PXMNavProgressBar&) = delete;
  PXMNavProgressBar& operator=(const PXMNavProgressBar&) = delete;

  // The bar, created on first use (full width of the screen, at the top).
  kit::ProgressView* view();
  bool hasView() const;
  // Places the bar along the lower edge of `bar`, `width` wide, as its subview.
  void attach(kit::NavigationBar& bar, double width);
  // Takes the bar off whatever holds it.
  void detach();

  // Empties and shows the bar and starts the timer (one timer however often it is called).
  void start();
  // Stops the timer, fills the bar, then fades it out and hides it.
  void stop();
  // The running timer, or null.
  kit::Timer* timer() const;

  // How far one tick moves a bar at `progress`.
  static double step(float progress) {
    return progress < 0.75f ? 0.005 / (double(progress) + 0.2) : 0.0005;
  }

 private:
  struct State;
  std::shared_ptr<State> state_;
};
