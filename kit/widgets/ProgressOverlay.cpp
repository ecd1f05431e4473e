/*
 * Covers a host view with a centred box that shows a spinner or a custom view above a text label.
 * Changes of mode or custom view swap the box's subviews through updateContent, and the box is
 * sized around its content at the next layout. Showing and hiding only fade the overlay; making
 * one does not add it to the host, which is left to the caller. Each show or hide takes a new
 * generation number, so the end of an older fade cannot take down an overlay that has been shown
 * again.
 */
#include "kit/widgets/ProgressOverlay.h"

#include <algorithm>
#include <cmath>

#include "kit/core/RunLoop.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Label.h"

namespace kit {

ProgressOverlay::ProgressOverlay(View& host) : View(host.bounds()) {
  setOpaque(false);
  setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  // Hidden until shown.
  setAlpha(0);

  // The box only draws: a touch on it lands on the overlay, where the caller's recognisers are.
  box_ = make<View>();
  box_->setUserInteractionEnabled(false);
  box_->setOpaque(false);
  box_->layer().cornerRadius = kCornerRadius;
  box_->setBackgroundColor(color_);
  addSubview(box_);

  indicator_ = make<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
  label_ = make<Label>();
  label_->setFont(Font::boldSystemFont(kLabelFontSize));
  label_->setTextColor(Color::whiteColor());
  label_->setTextAlignment(TextAlignment::Center);
  // A message is shown whole: past the width the box may take, it goes on in lines below.
  label_->setNumberOfLines(0);
  label_->setLineBreakMode(LineBreakMode::WordWrap);
  label_->setOpaque(false);
  box_->addSubview(label_);
  // Last, as it touches the box, the spinner and the label made above.
  updateContent();
}

ProgressOverlay::~ProgressOverlay() = default;

std::shared_ptr<ProgressOverlay> ProgressOverlay::overlayForView(const View& view) {
  const auto& subviews = view.subviews();
  // From the back of the list, so of several overlays the one added last is found.
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
    if (auto overlay = std::dynamic_pointer_cast<ProgressOverlay>(*it)) return overlay;
  return nullptr;
}

void ProgressOverlay::setMode(ProgressOverlayMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  updateContent();
}

void ProgressOverlay::setCustomView(std::shared_ptr<View> view) {
  if (view == customView_) return;
  // Done while the old view is still known, since updateContent sees only the new one. A view that
  // has since been moved to another parent is left there.
  if (customView_ && customView_->superview() == box_.get()) customView_->removeFromSuperview();
  customView_ = std::move(view);
  updateContent();
}

void ProgressOverlay::setLabelText(const std::string& text) {
  labelText_ = text;
  label_->setText(text);
  label_->setHidden(text.empty());
  setNeedsLayout();
}

void ProgressOverlay::setColor(const Color& color) {
  color_ = color;
  box_->setBackgroundColor(color);
}

void ProgressOverlay::setSquare(bool square) {
  square_ = square;
  setNeedsLayout();
}

// Puts into the box what the mode shows above the label.
void ProgressOverlay::updateContent() {
  // Checks where each view sits before moving it, so it may be called repeatedly in any state.
  bool spinner = mode_ == ProgressOverlayMode::Indeterminate;
  if (spinner && indicator_->superview() != box_.get()) box_->addSubview(indicator_);
  if (!spinner && indicator_->superview()) indicator_->removeFromSuperview();
  if (spinner)
    indicator_->startAnimating();
  else
    indicator_->stopAnimating();

  // In custom mode without a view, the box shows the label alone.
  bool custom = mode_ == ProgressOverlayMode::CustomView && customView_;
  if (custom && customView_->superview() != box_.get()) box_->addSubview(customView_);
  if (!custom && customView_ && customView_->superview() == box_.get())
    customView_->removeFromSuperview();
  label_->setHidden(labelText_.empty());
  setNeedsLayout();
}

void ProgressOverlay::layoutSubviews() {
  View::layoutSubviews();
  const Rect bounds = this->bounds();

  // The view above the label, at its own size.
  View* top = nullptr;
  if (mode_ == ProgressOverlayMode::Indeterminate)
    top = indicator_.get();
  else if (mode_ == ProgressOverlayMode::CustomView)
    top = customView_.get();
  // A custom view is taken at the size it already has, so it must be sized before the layout.
  Size topSize = top ? top->bounds().size : Size{};

  Size labelSize;
  if (!labelText_.empty()) {
    // Two margins go inside the box and two outside it. If the margin were 20, a width of 320
    // would leave 240 for the text, a box of at most 280 and 20 free on each side. The floor of 1
    // keeps the width positive in a tiny host.
    const double widest = std::max(1.0, bounds.width() - 4 * kMargin);
    labelSize = label_->sizeThatFits({widest, 0});
    labelSize.width = std::min(labelSize.width, widest);
  }

  double contentWidth = std::max(topSize.width, labelSize.width);
  // No gap when either part is absent, so a lone spinner or label stays centred.
  double gap = topSize.height > 0 && labelSize.height > 0 ? kPadding : 0;
  double contentHeight = topSize.height + gap + labelSize.height;
  Size box{contentWidth + 2 * kMargin, contentHeight + 2 * kMargin};
  // The longer side wins. With margins of 20, content of 100 by 60 makes a box of 140 by 100,
  // squared to 140 by 140; the content then starts at 40 from the top instead of 20.
  if (square_) box.width = box.height = std::max(box.width, box.height);

  // Whole points keep the box's edges and the text sharp.
  double x = std::round(bounds.x() + (bounds.width() - box.width) / 2);
  double y = std::round(bounds.y() + (bounds.height() - box.height) / 2);
  box_->setFrame({x, y, box.width, box.height});

  double contentTop = std::round((box.height - contentHeight) / 2);
  if (top)
    top->setFrame(
        {std::round((box.width - topSize.width) / 2), contentTop, topSize.width, topSize.height});
  label_->setFrame({std::round((box.width - labelSize.width) / 2),
                    contentTop + topSize.height + gap, labelSize.width, labelSize.height});
}

Rect ProgressOverlay::boxFrame() {
  // Setters only mark the layout as due, so without this the frame could be from before the last
  // change.
  layoutIfNeeded();
  return box_->frame();
}

void ProgressOverlay::show(bool animated) {
  // Makes the completion of a fade-out still under way do nothing.
  ++generation_;
  // The end of an earlier hide stopped the spinner, and an overlay kept for reuse needs it started
  // again.
  if (mode_ == ProgressOverlayMode::Indeterminate) indicator_->startAnimating();
  if (animated) {
    // Sets the starting point at once, so the fade in begins from transparent whatever the alpha
    // was.
    performWithoutAnimation([this] { setAlpha(0); });
    animate(kFadeDuration, [this] { setAlpha(1); });
  } else {
    performWithoutAnimation([this] { setAlpha(1); });
  }
}

void ProgressOverlay::hide(bool animated) {
  unsigned generation = ++generation_;
  if (!animated) {
    performWithoutAnimation([this] { setAlpha(0); });
    done(generation);
    return;
  }
  // The overlay may be destroyed before the fade ends; the completion then finds null and does
  // nothing.
  Weak<ProgressOverlay> weak(this);
  animate(
      kFadeDuration, [this] { setAlpha(0); },
      [weak, generation](bool) {
        if (auto* overlay = weak.get()) overlay->done(generation);
      });
}

void ProgressOverlay::hide(bool animated, double delay) {
  Weak<ProgressOverlay> weak(this);
  // Takes no generation number while waiting: the hide gets its own when the timer fires.
  Timer::scheduled(delay, false, [weak, animated](Timer&) {
    if (auto* overlay = weak.get()) overlay->hide(animated);
  });
}

// The end of a hide, unless the overlay was shown (or hidden) again since.
void ProgressOverlay::done(unsigned generation) {
  // For example, a hide takes number 5 and a show during its fade makes the count 6; the
  // completion arrives with 5 and leaves the overlay alone.
  if (generation != generation_) return;
  // Stops even when the overlay stays in its superview, so a hidden spinner does not keep running.
  indicator_->stopAnimating();
  if (removeOnHide_ && superview()) {
    auto self = shared();  // the superview may hold the last reference
    removeFromSuperview();
  }
}

}  // namespace kit
