#pragma once

#include <cstdint>
#include <memory>

#include "kit/render/Text.h"
#include "kit/ui/Label.h"

namespace kit {
class Image;
}

// A label that places its text at the top, middle or bottom of its bounds and draws an image
// right after the text, narrowing the text when the image would not fit (the trailing badge
// of list titles).
class BDWFollowImageLabel : public kit::Label {
 public:
  BDWFollowImageLabel();
  explicit BDWFollowImageLabel(const kit::Rect& frame);
  ~BDWFollowImageLabel() override;

  // Attributes laid over the text when it is drawn (empty until reloadLabel fills them).
  kit::TextAttributes& textAttr() { return textAttr_; }
  const kit::TextAttributes& textAttr() const { return textAttr_; }
  void setTextAttr(const kit::TextAttributes& attributes) { textAttr_ = attributes; }

  // 0 top, 1 middle, 2 bottom; any other value is middle.
  int32_t verticalAlignment() const { return verticalAlignment_; }
  void setVerticalAlignment(int32_t alignment);

  // The gap between the text's width and the image.
  double imageLeftMargin() const { return imageLeftMargin_; }
  void setImageLeftMargin(double margin);

  const std::shared_ptr<const kit::Image>& lastImage() const { return lastImage_; }
  void setLastImage(std::shared_ptr<const kit::Image> image);

  // When the text would reach the image's place, the text narrows so that the image fits.
  bool isAlwaysShow() const { return alwaysShow_; }
  void setAlwaysShow(bool alwaysShow) { alwaysShow_ = alwaysShow; }

  // Takes the label's colour, font, line break mode and alignment into textAttr and redraws.
  // Runs when the image or its margin changes, not on changes of the text or its look alone.
  void reloadLabel();

  // Where drawTextInRect puts the text and the image for `rect`; the image rectangle is
  // empty without an image.
  struct Placement {
    kit::Rect text;
    kit::Rect image;
  };
  Placement placementInRect(const kit::Rect& rect) const;

  // The inherited rectangle moved to the top, middle or bottom of `bounds`.
  kit::Rect textRectForBounds(const kit::Rect& bounds, int lines) const override;
  void drawTextInRect(kit::GraphicsContext& context, const kit::Rect& rect) override;

 protected:
  // How a text is laid out in `rect` with the label's font, colour and line breaks where its
  // attributes say nothing, wrapped at the rectangle's width and cut to its height.
  kit::TextLayoutOptions optionsForRect(const kit::Rect& rect) const;

 private:
  void build();

  kit::TextAttributes textAttr_;
  int32_t verticalAlignment_ = 1;
  double imageLeftMargin_ = 0;
  std::shared_ptr<const kit::Image> lastImage_;
  bool alwaysShow_ = true;
};
