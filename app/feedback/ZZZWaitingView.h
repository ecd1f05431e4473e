#pragma once

#include <cstdint>
#include <memory>

#include "kit/core/Object.h"
#include "kit/ui/View.h"

namespace kit {
struct Color;
class ImageView;
class ShapeLayer;
}  // namespace kit

// A self-drawn waiting indicator covering a view: a transparent view filling it with a white
// open ring in its centre that turns once every 0.75 s without end. Found again inside the
// covered view by its tag.
class ZZZWaitingView : public kit::View {
 public:
  static constexpr int kTag = 112233456;
  static constexpr double kTurnSeconds = 0.75;

  // showWaitingView(0, view).
  static void showWaitViewInView(kit::View* view);
  // Brings an existing waiting view (found by tag, at any depth) to the front of the view's
  // subviews; otherwise covers the view with a new one.
  static void showWaitingView(uint64_t style, kit::View* view);
  // Removes the waiting view found by tag, if any.
  static void hideInView(kit::View* view);

  explicit ZZZWaitingView(uint64_t style);
  ~ZZZWaitingView() override;

  kit::View* srcView() const { return srcView_.get(); }
  void setSrcView(kit::View* view) { srcView_ = view; }
  uint64_t style() const { return style_; }
  // Stores the style and adds the rings and their rotation (the same for every style).
  void setStyle(uint64_t style);
  kit::ImageView* imageView() const { return imageView_.get(); }

  // Adds the waiting view to its source view, filling it by constraints.
  void show();
  // Removes it from its superview.
  void hidden();

  // One ring: an 88 % arc of radius 24 in a 48-point square at (1, 1), rounded caps.
  static std::shared_ptr<kit::ShapeLayer> creatLayerWithColor(const kit::Color& color,
                                                              double lineWidth);

 private:
  void setup();
  void setupWebView();
  void loadGifWithStyle(uint64_t style);

  kit::Weak<kit::View> srcView_;
  uint64_t style_ = 0;
  std::shared_ptr<kit::ImageView> imageView_;
};
