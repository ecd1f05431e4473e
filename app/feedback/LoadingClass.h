#pragma once

#include <memory>
#include <string>

#include "kit/core/Object.h"

namespace kit {
class ProgressOverlay;
class TapGestureRecognizer;
class View;
class Window;
}  // namespace kit

// The one object through which screens show transient feedback: the loading overlay over the
// whole window, the same animation inside a view (the loading shade's), text toasts and a
// plain spinner. Every piece is a kit::ProgressOverlay.
//
// The window-level requests and the spinners and toasts share one slot (`HUD`): each of them
// first hides whatever the slot holds, so at most one of these overlays is on screen at a
// time. A toast stays for its whole time, unless a later request replaces it: hideLoading()
// ends a loading overlay or a spinner, never a message. The in-view loading overlay of
// showInView() is outside the slot: it belongs to its host view and is found again among the
// view's subviews. Main thread only.
class LoadingClass : public kit::Object {
 public:
  static constexpr const char* kLoadingText = "正在加载...";
  static constexpr const char* kFirstFrameName = "loading1";
  static constexpr const char* kSecondFrameName = "loading2";
  // One cycle of the two-frame animation.
  static constexpr double kFrameCycleSeconds = 0.3;
  static constexpr double kInViewFontSize = 15;
  static constexpr double kInViewTextGap = 10;

  // The single instance; the first call creates it and takes the application's first window
  // as the host of the window-level overlays for the rest of the process.
  static LoadingClass& shared();
  // Drops the single instance (and with it the window it holds), so that the next shared()
  // starts over with the first window of that moment. Tests only.
  static void resetForTesting();

  LoadingClass(const LoadingClass&) = delete;
  LoadingClass& operator=(const LoadingClass&) = delete;
  ~LoadingClass() override;

  // showLoading("").
  void show();
  // The loading animation over the window, blocking its touches, with `text` under it (the
  // empty text shows none). Stays until hideLoading() or the next slot request.
  void showLoading(const std::string& text);
  // Hides the slot's overlay with the fade and empties the slot; nothing when it is empty, or
  // when it holds a toast (which leaves after its time).
  void hideLoading();
  void hide() { hideLoading(); }

  // The loading animation above "正在加载..." inside `view`, blocking its touches. An overlay
  // already in the view is hidden first (and stays there, transparent).
  void showInView(kit::View* view);
  // Hides the view's overlay (the last one among its subviews) with the fade and lets it leave
  // the view when the fade ends; nothing when the view has none.
  void hideInView(kit::View* view);
  // Whether an overlay is among the view's direct subviews (one fading out included).
  bool isShowingInView(kit::View* view) const;

  // A text toast on the window, or in `view`, hidden after `time` whole seconds; touches pass
  // through it.
  void showContent(const std::string& text, int time);
  void showContent(const std::string& text, int time, kit::View* view);

  // A spinner on the window, or in `view`, until hideLoading() or the next slot request;
  // touches pass through it.
  void showWaitingCircle();
  void showWaitingCircleInView(kit::View* view);

  // The loading overlays' tap: swallows the tap and does nothing else.
  void tapGestureClick(kit::TapGestureRecognizer* recognizer);

  // The slot's overlay (null when empty) and the window the instance took.
  kit::ProgressOverlay* HUD() const { return HUD_.get(); }
  kit::Window* window() const { return window_.get(); }

 private:
  LoadingClass();

  // Hides the slot's overlay and makes a new one for `host` (null when there is no host),
  // removed from its host when hidden.
  kit::ProgressOverlay* replaceHUD(kit::View* host);
  // Hides whatever the slot holds and empties it.
  void hideSlot();
  void showToast(const std::string& text, int time, kit::View* host);
  void showSpinner(kit::View* host);
  void addTapRecognizer(kit::ProgressOverlay& overlay);

  std::shared_ptr<kit::ProgressOverlay> HUD_;
  bool HUDIsToast_ = false;
  std::shared_ptr<kit::Window> window_;
};
