/*
 * Gives state views one common arrangement: layOut() hangs a picture, a text and a button in a
 * chain from the host's centre, and two separate helpers set the looks of the text and the button.
 */
#include "app/feedback/PXMStateLayout.h"

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/View.h"

namespace PXMStateLayout {

void layOut(kit::View& host, kit::View& picture, kit::View& text, kit::View& button) {
  host.setBackgroundColor(kit::Color::rgb(239, 239, 239));
  // The views must already be owned by shared pointers for shared_from_this(). They join the host
  // before the constraints that tie them to it are activated.
  for (kit::View* v : {&picture, &text, &button}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    host.addSubview(v->shared_from_this());
  }
  auto pictureWidth = picture.widthAnchor().constraintEqualToConstant(150);
  auto pictureHeight = picture.heightAnchor().constraintEqualToConstant(120);
  pictureWidth->setPriority(200);  // a picture's own size wins
  pictureHeight->setPriority(200);
  // In a host 600 high, a picture 120 high is centred at 300 - 70 = 230 and ends at 290, so the
  // text starts at 308. The text has no fixed height, so a longer tip pushes the button down.
  kit::LayoutConstraint::activate({
      picture.centerXAnchor().constraintEqualToAnchor(host.centerXAnchor()),
      picture.centerYAnchor().constraintEqualToAnchor(host.centerYAnchor(), -70),
      pictureWidth,
      pictureHeight,
      text.topAnchor().constraintEqualToAnchor(picture.bottomAnchor(), 18),
      text.leftAnchor().constraintEqualToAnchor(host.leftAnchor(), 20),
      text.rightAnchor().constraintEqualToAnchor(host.rightAnchor(), -20),
      button.topAnchor().constraintEqualToAnchor(text.bottomAnchor(), 20),
      button.centerXAnchor().constraintEqualToAnchor(host.centerXAnchor()),
      button.widthAnchor().constraintEqualToConstant(110),
      button.heightAnchor().constraintEqualToConstant(34),
  });
}

void styleText(kit::Label& text) {
  text.setFont(kit::Font::systemFont(14));
  text.setTextColor(kit::Color::rgb(153, 153, 153));
  text.setTextAlignment(kit::TextAlignment::Center);
}

// The border colour is set even for a `border` of 0, so changing borderWidth later is enough to
// show it.
void styleButton(kit::Button& button, double border) {
  const kit::Color orange = kit::Color::rgb(254, 126, 0);
  button.setTitleColor(orange);
  button.titleLabel()->setFont(kit::Font::systemFont(15));
  button.layer().cornerRadius = 4;
  button.layer().borderWidth = border;
  button.layer().borderColor = orange;
}

}  // namespace PXMStateLayout
