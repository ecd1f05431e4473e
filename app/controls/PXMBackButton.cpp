/*
 * Widens the area in which a button takes touches and lets a bar item trigger the button's own
 * actions. pointInside asks touchArea, which works from the current bounds and content at each
 * call, so nothing has to be refreshed after a layout change.
 */
#include "app/controls/PXMBackButton.h"

#include <algorithm>

#include "kit/ui/BarItems.h"

PXMBackButton::PXMBackButton(const kit::Rect& frame, kit::ButtonType type)
    : kit::Button(frame, type) {}

std::shared_ptr<PXMBackButton> PXMBackButton::create(const kit::Rect& frame, kit::ButtonType type) {
  return std::make_shared<PXMBackButton>(frame, type);
}

kit::Rect PXMBackButton::touchArea() const {
  const kit::Rect content = contentRectForBounds(bounds());
  kit::Rect area = bounds().united(imageRectForContentRect(content));
  area = area.united(titleRectForContentRect(content));
  // An area 30 wide grows by (44 - 30) / 2 = 7 on each side; one of 44 or more gives 0 and is left
  // as it is.
  const double growX = std::max(0.0, kMinimumTouchSide - area.width()) / 2;
  const double growY = std::max(0.0, kMinimumTouchSide - area.height()) / 2;
  return area.insetBy(-growX, -growY);
}

bool PXMBackButton::pointInside(kit::Point point, const kit::Event*) const {
  return touchArea().contains(point);
}

std::shared_ptr<kit::BarButtonItem> PXMBackButton::barButtonItem() {
  auto item = kit::BarButtonItem::withCustomView(shared_from_this());
  // The item receives the button as its custom view, so a strong capture here could keep the two
  // alive through each other. The weak one yields null once the button is gone.
  kit::Weak<PXMBackButton> weak(this);
  item->setAction(
      [weak](kit::BarButtonItem*) {
        if (PXMBackButton* button = weak.get())
          button->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
      },
      this);
  return item;
}
