/*
 * Rearranges a button's image and title after the standard layout has sized them. setDirection
 * stores the choice and forces a layout pass, in which layoutSubviews hands over to layoutRow or
 * layoutColumn.
 */
#include "app/controls/ImageAndTitleButton.h"

#include "kit/render/Text.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

ImageAndTitleButton::ImageAndTitleButton() : kit::Button(kit::ButtonType::Custom) { setup(); }

ImageAndTitleButton::ImageAndTitleButton(const kit::Rect& frame) : kit::Button(frame, kit::ButtonType::Custom) {
  setup();
}

void ImageAndTitleButton::setup() { leftImage_ = true; }

void ImageAndTitleButton::setDirection(int64_t direction) {
  direction_ = direction;
  setClipsToBounds(false);
  setNeedsLayout();
  layoutIfNeeded();
}

void ImageAndTitleButton::layoutSubviews() {
  // Has to come first: the row and column code reads the frames that the base class sets here.
  kit::Button::layoutSubviews();
  if (direction_ != kDirectionRow && direction_ != kDirectionColumn) return;
  if (direction_ == kDirectionRow) layoutRow();
  else layoutColumn();
  imageView()->setContentMode(kit::ContentMode::Center);
  titleLabel()->setTextAlignment(kit::TextAlignment::Center);
}

void ImageAndTitleButton::layoutRow() {
  const double width = frame().width();
  kit::ImageView* image = imageView();
  kit::Label* title = titleLabel();
  kit::Rect i = image->frame(), t = title->frame();
  if (!leftImage_) {
    // Centres the pair: with a width of 100, a title of 40 and an image of 17, the margin is (100
    // - 60) / 2 = 20, so the title spans 20 to 60 and the image starts at 63.
    double margin = (width - (t.width() + i.width() + kRowSpacing)) / 2;
    title->setFrame(kit::Rect{margin, t.y(), t.width(), t.height()});
    image->setFrame(kit::Rect{title->frame().maxX() + kRowSpacing, i.y(), i.width(), i.height()});
    return;
  }
  double imageX = width - i.width() - imageEdgeInsets().right;
  image->setFrame(kit::Rect{imageX, i.y(), i.width(), i.height()});
  bool showsImage = image->image() && !image->isHidden();
  // The title stops where the image begins, or takes the whole width when no image shows.
  title->setFrame(kit::Rect{0, t.y(), showsImage ? imageX : width, t.height()});
}

void ImageAndTitleButton::layoutColumn() {
  const kit::Size size = frame().size;
  kit::ImageView* image = imageView();
  kit::Label* title = titleLabel();
  kit::Rect i = image->frame(), t = title->frame();
  // Without insets, a height of 60, an image of 20 and a title of 10 put the centre at 15 + 10 =
  // 25: the image spans 15 to 35 and the title starts at 35.
  image->setCenter(kit::Point{size.width / 2,
                              imageEdgeInsets().top + (size.height - (i.height() + t.height())) / 2 + i.height() / 2});
  title->setFrame(kit::Rect{0, imageEdgeInsets().bottom + titleEdgeInsets().top + image->frame().maxY(), size.width,
                            t.height()});
}
