#pragma once

#include <memory>
#include <string>

namespace kit {
class Label;
class View;
}  // namespace kit

// Small helpers of the account screens.
class ConFunc {
 public:
  ConFunc() = delete;

  // Gives the label the text, the system font of `theFont` points, centred alignment, a clear
  // background and light grey text, then adds it to the view.
  static void initTheLabel(const std::shared_ptr<kit::Label>& label, const std::string& theText,
                           kit::View& theView, double theFont);

  // A phone number as the account settings show it: the four characters from the fourth
  // (UTF-16 index 3) replaced by "****", so an 11-digit number keeps its first 3 and last 4
  // digits. The empty text for a text shorter than 6 characters; a text of exactly 6, which
  // has no four characters from the fourth, comes back unchanged.
  static std::string getTheHiddenMobile(const std::string& phone);
};
