#pragma once

#include <functional>
#include <memory>

#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"

namespace kit {
class TapGestureRecognizer;
}  // namespace kit

// The help overlay laid over the video the first time the player opens (and again after an
// update): three full-screen help pictures side by side in a paged, horizontally scrolling
// area. A tap on the left or right part of the screen turns back or forward a page; a tap in
// the middle of the last page records that the guide was seen, takes the guide off the screen
// and calls the completion. Main thread only.
class PXMUserGuide : public kit::View, public kit::ScrollViewDelegate {
 public:
  // User-defaults flag, set when the user closes the guide and never cleared.
  static constexpr const char* kShowedKey = "_SHOWED_KEY_";
  static constexpr int kPageCount = 3;
  // The pictures are "player_help_pic01" to "player_help_pic03".
  static constexpr const char* kPageImageFormat = "player_help_pic%02d";
  // Tap zones, as fractions of the guide's width: back up to the first, forward from the second.
  static constexpr double kBackZone = 0.3;
  static constexpr double kForwardZone = 0.6;

  static std::shared_ptr<PXMUserGuide> userGuide();
  PXMUserGuide();
  ~PXMUserGuide() override;

  // Whether the guide counts as seen: the flag is set and this is not the first question about
  // the first launch of a new version. That question is shared with the start-up sequence and
  // answered yes only once per version, so after an update the guide shows again only when the
  // player asks first. Without the flag the question is not asked.
  bool isShowed() const;

  // The paged area holding the pictures, made on first use.
  kit::ScrollView* scrollView();
  kit::TapGestureRecognizer* tapGesture() const { return tap_.get(); }

  const std::function<void()>& completionBlock() const { return completionBlock_; }
  void setCompletionCallBackBlock(std::function<void()> block) {
    completionBlock_ = std::move(block);
  }

  // Page turning and closing, by where the tap falls.
  void scrollViewGestureTap(kit::TapGestureRecognizer* recognizer);

 private:
  void setupUI();

  std::shared_ptr<kit::ScrollView> scrollView_;
  std::shared_ptr<kit::TapGestureRecognizer> tap_;
  std::function<void()> completionBlock_;
};
