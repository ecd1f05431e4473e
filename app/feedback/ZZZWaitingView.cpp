/*
 * Covers a view with a rotating ring drawn by shape layers rather than loaded from an image. The
 * static functions find an existing cover by its tag, so showing twice on the same view reuses the
 * first one. A new cover builds its image view, draws the rings into that view's layer, is given
 * its source view and only then attaches itself with show().
 */
#include "app/feedback/ZZZWaitingView.h"

#include <cmath>

#include "kit/ui/ImageView.h"
#include "kit/ui/Layer.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"

namespace {

using kit::LayoutAttribute;
using kit::LayoutRelation;

std::shared_ptr<kit::LayoutConstraint> pin(kit::View* a, LayoutAttribute aa, kit::View* b,
                                           LayoutAttribute ba) {
  return kit::LayoutConstraint::make(a, aa, LayoutRelation::Equal, b, ba, 1, 0);
}

std::shared_ptr<kit::LayoutConstraint> size(kit::View* a, LayoutAttribute aa, double constant) {
  // With no second view to relate to, the constant alone is the size.
  return kit::LayoutConstraint::make(a, aa, LayoutRelation::Equal, nullptr,
                                     LayoutAttribute::NotAnAttribute, 1, constant);
}

}  // namespace

void ZZZWaitingView::showWaitViewInView(kit::View* view) { showWaitingView(0, view); }

void ZZZWaitingView::showWaitingView(uint64_t style, kit::View* view) {
  if (!view) return;
  // An existing cover keeps the style it was made with; the `style` passed here is then ignored.
  if (kit::View* existing = view->viewWithTag(kTag)) {
    view->bringSubviewToFront(existing);
    return;
  }
  // The view must be owned by a shared pointer because show() calls shared_from_this(), and
  // without a source view show() would return without adding anything.
  auto waiting = std::make_shared<ZZZWaitingView>(style);
  waiting->setTag(kTag);
  waiting->setSrcView(view);
  waiting->show();
}

void ZZZWaitingView::hideInView(kit::View* view) {
  if (!view) return;
  // The cast leaves a view of another class alone even if it carries the same tag, and also covers
  // the case where none is found.
  if (auto* waiting = dynamic_cast<ZZZWaitingView*>(view->viewWithTag(kTag))) waiting->hidden();
}

ZZZWaitingView::ZZZWaitingView(uint64_t style) {
  // This must come before setStyle(), which draws into the layer of the image view made here.
  setup();
  setStyle(style);
}

ZZZWaitingView::~ZZZWaitingView() = default;

void ZZZWaitingView::setup() {
  setBackgroundColor(kit::Color::clear());
  setupWebView();
}

void ZZZWaitingView::setupWebView() {
  imageView_ = std::make_shared<kit::ImageView>();
  imageView_->setBackgroundColor(kit::Color::clear());
  imageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(imageView_);
  kit::View* centre = imageView_.get();
  addConstraints({pin(centre, LayoutAttribute::CenterX, this, LayoutAttribute::CenterX),
                  pin(centre, LayoutAttribute::CenterY, this, LayoutAttribute::CenterY),
                  size(centre, LayoutAttribute::Width, 50), size(centre, LayoutAttribute::Height, 50)});
}

void ZZZWaitingView::setStyle(uint64_t style) {
  style_ = style;
  loadGifWithStyle(style);
}

std::shared_ptr<kit::ShapeLayer> ZZZWaitingView::creatLayerWithColor(const kit::Color& color,
                                                                     double lineWidth) {
  auto ring = std::make_shared<kit::ShapeLayer>();
  ring->strokeStart = 0;
  // The full circle is 2π x 24, about 150.8 points long, so stopping at 0.88 leaves a gap of about
  // 18 points, slightly narrowed by the round caps.
  ring->strokeEnd = 0.88;
  ring->strokeColor = color;
  ring->fillColor = kit::Color::clear();
  // A 48-point square at (1, 1) is centred in the 50-point image view, so the ring stays in place
  // while that view's layer turns about its centre.
  ring->frame = {1, 1, 48, 48};
  kit::Path arc;
  arc.addArc({24, 24}, 24, 0, 2 * M_PI, true);
  ring->path = arc;
  ring->lineWidth = lineWidth;
  ring->lineCap = "round";
  return ring;
}

void ZZZWaitingView::loadGifWithStyle(uint64_t) {
  kit::Layer& layer = imageView_->layer();
  // Both rings follow the same path, so the 2.0 line lies within the 2.25 one.
  layer.addSublayer(creatLayerWithColor(kit::Color::whiteColor(), 2.25));
  layer.addSublayer(creatLayerWithColor(kit::Color::whiteColor(), 2.0));
  // The animation sits on the image view's layer and so turns both rings together. A full turn
  // ends where it began, so repeats join without a jump.
  auto turn = kit::BasicAnimation::make("transform.rotation", 0, 2 * M_PI, kTurnSeconds);
  turn->repeatCount = 9.223372036854775808e18;  // 2^63 turns: without end
  turn->removedOnCompletion = false;
  layer.addAnimation(turn, "");
}

void ZZZWaitingView::show() {
  // The source is held weakly, so this is null if it was never set or is already gone.
  kit::View* source = srcView_.get();
  if (!source) return;
  // The cover joins the source first, since the constraints below relate the two views and need
  // them in one hierarchy.
  source->addSubview(shared_from_this());
  setTranslatesAutoresizingMaskIntoConstraints(false);
  source->addConstraints({pin(this, LayoutAttribute::Leading, source, LayoutAttribute::Leading),
                          pin(source, LayoutAttribute::Trailing, this, LayoutAttribute::Trailing),
                          pin(this, LayoutAttribute::Top, source, LayoutAttribute::Top),
                          pin(source, LayoutAttribute::Bottom, this, LayoutAttribute::Bottom)});
}

void ZZZWaitingView::hidden() { removeFromSuperview(); }
