#include "app/controls/UILabel+MBIBnsepectable.h"

#include "app/controls/UIView+MBIBnspectable.h"

namespace UILabel_MBIBnsepectable {

std::string textHexColor(const kit::Label&) {
  return "0xffffff";
}

void setTextHexColor(kit::Label& label, const std::string& text) {
  if (auto hex = UIView_MBIBnspectable::scanHexInt(text))
    label.setTextColor(colorWithRGBHex(label, *hex));
}

kit::Color colorWithRGBHex(const kit::Label& label, uint32_t hex) {
  return UIView_MBIBnspectable::colorWithRGBHex(label, hex);
}

}  // namespace UILabel_MBIBnsepectable
