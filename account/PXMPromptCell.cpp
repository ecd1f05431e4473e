/*
 * Builds a table row holding a single bordered label, centred and shrunk to fit. The constructor
 * sets up the label's fixed traits, awakeFromNib() adds border, text and font, and
 * layoutSubviews() sizes it to the row.
 */
#include "account/PXMPromptCell.h"

#include <algorithm>

#include "util/CoBaseUtils.h"
#include "kit/core/Settings.h"
#include "kit/render/Font.h"
#include "kit/render/GraphicsContext.h"
#include "kit/ui/Label.h"

namespace {

// Room between the prompt's border and its text on either side.
constexpr double kPromptTextInset = 8;
// How far the prompt's font may shrink so that the whole line fits within the border.
constexpr double kPromptMinimumScale = 0.7;

// The bordered prompt: its text keeps clear of the border on both sides.
class PromptLabel : public kit::Label {
 public:
  void drawTextInRect(kit::GraphicsContext& context, const kit::Rect& rect) override {
    // Only the text is moved inwards; the border stays on the label's edge. A rect 290 wide leaves
    // 274 for the text, and one narrower than 16 leaves 0 instead of a negative width.
    kit::Label::drawTextInRect(
        context, {rect.x() + kPromptTextInset, rect.y(),
                  std::max(0.0, rect.width() - 2 * kPromptTextInset), rect.height()});
  }
};

}  // namespace

double PXMPromptCell::textInset() {
  return kPromptTextInset;
}

std::shared_ptr<PXMPromptCell> PXMPromptCell::loadFromNib(const std::string& reuseIdentifier) {
  auto cell = std::make_shared<PXMPromptCell>(reuseIdentifier);
  // The constructor does not call this, so a cell created directly has no text until
  // awakeFromNib() is run.
  cell->awakeFromNib();
  return cell;
}

std::string PXMPromptCell::promptText() {
  // The group number is read here, so a later change of the setting does not reach a cell already
  // filled.
  return std::string(kPromptText) + "(QQ群:" + kit::Settings::shared().string(kGroupSetting) + ")";
}

PXMPromptCell::PXMPromptCell(const std::string& reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseIdentifier) {
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  promptLabel_ = std::make_shared<PromptLabel>();
  promptLabel_->setTextAlignment(kit::TextAlignment::Center);
  promptLabel_->setAdjustsFontSizeToFitWidth(true);
  promptLabel_->setMinimumScaleFactor(kPromptMinimumScale);
  promptLabel_->setTextColor(kit::Color::rgb(127, 127, 127));
  contentView()->addSubview(promptLabel_);
}

PXMPromptCell::~PXMPromptCell() = default;

void PXMPromptCell::awakeFromNib() {
  promptLabel_->layer().borderWidth = 0.5;
  promptLabel_->layer().borderColor = kit::Color::rgb(232, 232, 232);
  promptLabel_->setText(promptText());
  promptLabel_->setFont(kit::Font::systemFont(CoBaseUtils::isiPhone5() ? 12 : 14));
}

void PXMPromptCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  // Keeps 15 points free on each side: a row 320 wide gives a label 290 wide.
  promptLabel_->setFrame({15, 0, std::max(0.0, b.width() - 30), b.height()});
}
