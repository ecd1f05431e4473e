#pragma once

#include <memory>
#include <optional>
#include <string>

namespace kit {
class Button;
class Label;
}  // namespace kit

// A red dot at the top-right corner of a button's title, shown while the badge value is set
// (any text, the empty text included; the text itself is never drawn). The dot is a 5 × 5
// label made on the first value and kept on the button afterwards: clearing the value only
// takes it out of the title label, and a later value puts the same label back. Main thread
// only.
namespace UIButton_BDWCategory {

std::optional<std::string> badgeValue(kit::Button& button);
// A value places the dot centred on (title width + 2.5, −2.5) of the button's title label as
// it is laid out now, so that it touches the title's top-right corner from outside; nullopt
// takes it away.
void setBadgeValue(kit::Button& button, std::optional<std::string> value);

std::shared_ptr<kit::Label> badgeLabel(kit::Button& button);
void setBadgeLabel(kit::Button& button, std::shared_ptr<kit::Label> label);

}  // namespace UIButton_BDWCategory
