/*
 * Stacks the picture over the title once the base layout has run; a picture 40 points high puts
 * the title's top at 50, and without a picture it sits at 10.
 */
#include "community/RQShareButton.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

void RQShareButton::layoutSubviews() {
  kit::Button::layoutSubviews();
  const double width = bounds().width();
  double imageHeight = 0;
  if (kit::ImageView* image = imageView()) {
    imageHeight = image->frame().height();
    image->setCenter({width / 2, imageHeight / 2});
    image->setContentMode(kit::ContentMode::Center);
  }
  if (kit::Label* title = titleLabel()) {
    double height = title->frame().height();
    // A title not yet given a height takes its intrinsic one.
    if (height <= 0) height = title->intrinsicContentSize().height;
    title->setFrame({0, imageHeight + kTitleGap, width, height});
    title->setTextAlignment(kit::TextAlignment::Center);
  }
}
