#include "util/ConFunc.h"

#include "kit/core/Text.h"
#include "kit/render/Color.h"
#include "kit/render/Font.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

void ConFunc::initTheLabel(const std::shared_ptr<kit::Label>& label, const std::string& theText,
                           kit::View& theView, double theFont) {
  if (!label) return;
  label->setText(theText);
  label->setFont(kit::Font::systemFont(theFont));
  label->setTextAlignment(kit::TextAlignment::Center);
  label->setBackgroundColor(kit::Color::clear());
  label->setTextColor(kit::Color::lightGray());
  theView.addSubview(label);
}

std::string ConFunc::getTheHiddenMobile(const std::string& phone) {
  const size_t length = kit::utf16Length(phone);
  if (length < 6) return "";
  if (length < 7) return phone;
  // Cut by UTF-16 units as the account screens count; the cuts move before a surrogate pair
  // they would split, so the result is always whole characters.
  return kit::utf16Prefix(phone, 3) + "****" + kit::utf16Substring(phone, 7, length - 7);
}
