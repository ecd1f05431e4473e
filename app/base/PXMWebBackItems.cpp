/*
 * Builds the left bar buttons over a web page and decides what a tap on one of them does to the
 * page. setItems() reads the web view's history only at the moment it is called, so the caller has
 * to call it again once the history has changed. Both buttons report to the same callback, which
 * can pass its button to walkBack() and leave the screen when that returns false.
 */
#include "app/base/PXMWebBackItems.h"

#include <memory>
#include <utility>

#include "app/controls/PXMBackButton.h"
#include "kit/render/Image.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"
#include "kit/web/WebView.h"

namespace PXMWebBackItems {

namespace {

const kit::Color kItemGrey = kit::Color::rgb(84, 84, 84);
constexpr double kItemFontSize = 17;
constexpr double kButtonSide = 44;

}  // namespace

void setItems(kit::ViewController& controller, const kit::WebView& web,
              const std::string& backTitle, std::function<void(kit::Button*)> tapped) {
  // One handler serves both buttons, so the callback tells them apart by tag. The cast relies on
  // the handler being attached to buttons only.
  auto action = [tapped = std::move(tapped)](kit::Control* control) {
    tapped(static_cast<kit::Button*>(control));
  };

  auto back = PXMBackButton::create(kit::Rect{0, 0, kButtonSide, kButtonSide});
  back->setTag(kBackButtonTag);
  back->setImage(kit::Image::named(kBackImageName), kit::ControlState::Normal);
  back->setAdjustsImageWhenHighlighted(false);
  back->setTitle(backTitle, kit::ControlState::Normal);
  back->titleLabel()->setFont(kit::Font::systemFont(kItemFontSize));
  back->setTitleColor(kItemGrey, kit::ControlState::Normal);
  // Image and title get the same insets, so they shift together and keep their distance.
  back->setImageEdgeInsets({0, -15, 0, 0});
  back->setTitleEdgeInsets({0, -15, 0, 0});
  back->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
  // The handler is copied here because the close button may still need it; that later use can move
  // it.
  back->addTarget(&controller, action, kit::ControlEvent::TouchUpInside);
  auto backItem = back->barButtonItem();
  backItem->setTintColor(kItemGrey);

  if (!web.canGoBack()) {
    // Setting the whole list also drops a close button left from an earlier call.
    controller.navigationItem().setLeftBarButtonItems({backItem});
    return;
  }
  auto close = kit::make<kit::Button>(kit::Rect{0, 0, kButtonSide, kButtonSide});
  close->setTag(kCloseButtonTag);
  close->setTitle(kCloseTitle, kit::ControlState::Normal);
  close->titleLabel()->setFont(kit::Font::systemFont(kItemFontSize));
  close->setTitleColor(kItemGrey, kit::ControlState::Normal);
  close->setAdjustsImageWhenHighlighted(false);
  close->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
  close->addTarget(&controller, std::move(action), kit::ControlEvent::TouchUpInside);
  auto closeItem = kit::BarButtonItem::withCustomView(close);
  closeItem->setTintColor(kItemGrey);
  controller.navigationItem().setLeftBarButtonItems({backItem, closeItem});
}

bool walkBack(kit::WebView& web, const kit::Button* button) {
  // A null button, the close tag and an exhausted history all give false, which tells the caller
  // to leave.
  if (!button || button->tag() != kBackButtonTag || !web.canGoBack()) return false;
  web.goBack();
  return true;
}

}  // namespace PXMWebBackItems
