/*
 * Keeps an arrow and a spinner in step with the refresh state. setState() lets the kit's header
 * take the new state first and then decides which of the two shows, while placeSubviews() puts
 * both on the same centre point, so they take turns in one spot. Both come from getters that make
 * them on demand, so layout and state changes can arrive in either order.
 */
#include "app/feedback/PXMRefreshHeader.h"

#include "kit/render/Image.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace {
const kit::Color kSpinnerOrange = kit::Color::rgb(255, 159, 56);
}  // namespace

PXMRefreshHeader::PXMRefreshHeader() = default;
PXMRefreshHeader::~PXMRefreshHeader() = default;

kit::ImageView* PXMRefreshHeader::arrowView() {
  if (!arrowView_) {
    arrowView_ = kit::make<kit::ImageView>(kit::Image::named(kArrowImageName));
    addSubview(arrowView_);
  }
  return arrowView_.get();
}

kit::ActivityIndicatorView* PXMRefreshHeader::loadingView() {
  // The local shared pointer keeps a new spinner alive until addSubview() hands it to the header;
  // the member is only a weak reference. Once nobody holds the spinner, the next call makes
  // another.
  auto view = loadingView_.lock();
  if (!view) {
    view = kit::make<kit::ActivityIndicatorView>(kit::ActivityIndicatorViewStyle::Gray);
    view->setHidesWhenStopped(true);
    view->setColor(kSpinnerOrange);
    loadingView_ = view;
    addSubview(view);
  }
  return view.get();
}

void PXMRefreshHeader::setLoadingView(const std::shared_ptr<kit::ActivityIndicatorView>& view) {
  loadingView_ = view;
}

void PXMRefreshHeader::prepare() {
  kit::RefreshStateHeader::prepare();
  setNeedsLayout();
}

void PXMRefreshHeader::placeSubviews() {
  kit::RefreshStateHeader::placeSubviews();
  lastUpdatedTimeLabel()->setHidden(true);

  // Arrow and spinner sit left of the state text, or in the middle without it.
  double x = bounds().width() / 2;
  // With a width of 320 the centre is x = 160 - 100 = 60 beside the label, and 160 when the label
  // is hidden.
  if (!stateLabel()->isHidden()) x -= 100;
  const kit::Point centre{x, bounds().height() / 2};

  kit::ImageView* arrow = arrowView();
  // A view with constraints of its own keeps its place. An arrow whose image is missing gets a
  // size of zero.
  if (arrow->constraints().empty()) {
    kit::Size size = arrow->image() ? arrow->image()->size() : kit::Size{};
    arrow->setBounds({0, 0, size.width, size.height});
    arrow->setCenter(centre);
  }
  kit::ActivityIndicatorView* spinner = loadingView();
  if (spinner->constraints().empty()) spinner->setCenter(centre);
}

void PXMRefreshHeader::setState(kit::RefreshState state) {
  // Read before the base class takes the new state, because the Idle case depends on which state
  // was left.
  const kit::RefreshState old = this->state();
  if (state == old) return;
  kit::RefreshStateHeader::setState(state);

  kit::ImageView* arrow = arrowView();
  kit::ActivityIndicatorView* spinner = loadingView();
  switch (state) {
    case kit::RefreshState::Refreshing:
      spinner->setAlpha(1);
      spinner->startAnimating();
      arrow->setHidden(true);
      break;
    case kit::RefreshState::Pulling:
      spinner->stopAnimating();
      arrow->setHidden(false);
      kit::View::animate(kArrowTurnDuration, [arrow] {
        arrow->setTransform(kit::AffineTransform::rotation(kArrowUpRotation));
      });
      break;
    case kit::RefreshState::Idle:
      if (old == kit::RefreshState::Refreshing) {
        // The spinner fades out; the arrow comes back only if nothing started meanwhile.
        arrow->setTransform(kit::AffineTransform::identity());
        // The completion runs after the fade, when the header may be gone or in another state, so
        // it holds the header weakly and checks both.
        kit::Weak<PXMRefreshHeader> weak(this);
        kit::View::animate(
            kSlowAnimationDuration, [spinner] { spinner->setAlpha(0); },
            [weak](bool) {
              PXMRefreshHeader* self = weak.get();
              if (!self || self->state() != kit::RefreshState::Idle) return;
              kit::ActivityIndicatorView* spinner = self->loadingView();
              // The alpha is restored for the next use; stopping then hides the spinner, since
              // hidesWhenStopped is set.
              spinner->setAlpha(1);
              spinner->stopAnimating();
              self->arrowView()->setHidden(false);
            });
      } else {
        spinner->stopAnimating();
        arrow->setHidden(false);
        kit::View::animate(kArrowTurnDuration,
                           [arrow] { arrow->setTransform(kit::AffineTransform::identity()); });
      }
      break;
    // The remaining states leave arrow and spinner as they were.
    default:
      break;
  }
}
