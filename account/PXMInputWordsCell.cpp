/*
 * Shows one search suggestion as a title with its kind in brackets and the parts matching the
 * search text coloured, framed by rules that depend on the row's place in the list. setModel
 * builds the title through titleText and needs the search name and the label's font to be in place
 * already. setLinePlace picks the visible rules, and layoutSubviews positions all three whether
 * hidden or not.
 */
#include "account/PXMInputWordsCell.h"

#include <algorithm>
#include <utility>

#include "util/PXMFont.h"
#include "kit/core/Text.h"
#include "kit/ui/Label.h"
#include "records/IntputWordsModel.h"

namespace {

const kit::Color kSuggestionLine = kit::Color::rgb(232, 232, 232);
const kit::Color kSuggestionHighlight = kit::Color::rgb(254, 131, 9);
constexpr double kSuggestionSide = 15;

std::shared_ptr<kit::View> suggestionLine() {
  auto line = std::make_shared<kit::View>();
  line->setBackgroundColor(kSuggestionLine);
  return line;
}

}  // namespace

std::shared_ptr<PXMInputWordsCell> PXMInputWordsCell::loadFromNib(
    const std::string& reuseIdentifier) {
  auto cell = std::make_shared<PXMInputWordsCell>(reuseIdentifier);
  cell->awakeFromNib();
  return cell;
}

// The type arrives as text and is read as a number, so "3" gives kHotNewsKind. Numbers without a
// case, such as 2, give no kind, and titleText then leaves out the brackets.
std::optional<std::string> PXMInputWordsCell::kindText(const std::optional<std::string>& type) {
  switch (kit::integerValue(type.value_or(""))) {
    case 1:
      return std::string(kVideoKind);
    case 3:
      return std::string(kHotNewsKind);
    case 4:
      return std::string(kGameKind);
    default:
      return std::nullopt;
  }
}

kit::AttributedString PXMInputWordsCell::titleText(const IntputWordsModel& model,
                                                   const std::string& searchName,
                                                   const kit::Font& font) {
  std::string text = model.title().value_or("");
  // The kind is added before matching, so search text that occurs in it is coloured too.
  if (auto kind = kindText(model.type())) text += "  (" + *kind + ")";
  kit::TextAttributes plain;
  plain.font = font;
  plain.foregroundColor = kit::Color::rgb(84, 84, 84);
  kit::AttributedString title(text, plain);
  kit::Regex::Options options;
  options.caseInsensitive = true;
  options.allowCommentsAndWhitespace = true;
  options.timeLimit = kHighlightTimeLimit;
  // The search text is compiled as a pattern, not compared literally: "a.c" also finds "abc". Some
  // patterns can take very long to run, hence the time limit on matching.
  const kit::Regex pattern(searchName, options);
  bool timedOut = false;
  const auto matches = pattern.allMatches(text, &timedOut);
  // After a timeout the matches may be incomplete, so the title goes back without any colouring.
  if (timedOut) return title;
  kit::TextAttributes highlight;
  highlight.foregroundColor = kSuggestionHighlight;
  // A pattern such as "x*" can match nothing at a position; those empty matches are skipped. The
  // highlight sets just the colour, so the font given to the whole text stays.
  for (const auto& match : matches)
    if (match.length > 0) title.addAttributes(highlight, {match.location, match.length});
  return title;
}

PXMInputWordsCell::PXMInputWordsCell(const std::string& reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseIdentifier) {
  titleLabel_ = std::make_shared<kit::Label>();
  titleLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  topLine_ = suggestionLine();
  bottomLine_ = suggestionLine();
  shortBottomLine_ = suggestionLine();
  for (const auto& view :
       {std::static_pointer_cast<kit::View>(titleLabel_), topLine_, bottomLine_, shortBottomLine_})
    contentView()->addSubview(view);
}

PXMInputWordsCell::~PXMInputWordsCell() = default;

void PXMInputWordsCell::awakeFromNib() {
  // Has to come before setModel, which copies the label's font into the attributed title.
  titleLabel_->setFont(PXMFont::shareFont().searchInputwordsFont());
  hairline_ = 0.5;
}

void PXMInputWordsCell::setModel(std::shared_ptr<IntputWordsModel> model) {
  model_ = std::move(model);
  // The record is stored even when no search name is set, but the label is then left untouched.
  if (!searchName_ || !model_) return;
  titleLabel_->setAttributedText(titleText(*model_, *searchName_, titleLabel_->font()));
}

// Single shows the top and full bottom rules, First the top and the short one, Middle the short
// one alone, and Last the full bottom one. Neighbouring rows thus share one short rule between
// them.
void PXMInputWordsCell::setLinePlace(LinePlace place) {
  topLine_->setHidden(place != LinePlace::Single && place != LinePlace::First);
  bottomLine_->setHidden(place != LinePlace::Single && place != LinePlace::Last);
  shortBottomLine_->setHidden(place != LinePlace::First && place != LinePlace::Middle);
}

void PXMInputWordsCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  const double width = std::max(0.0, b.width() - 2 * kSuggestionSide);
  // The last row is taller: its text keeps the others' place at the top.
  titleLabel_->setFrame({kSuggestionSide, 0, width, std::min(b.height(), height())});
  topLine_->setFrame({kSuggestionSide, 0, width, hairline_});
  bottomLine_->setFrame({kSuggestionSide, b.height() - hairline_, width, hairline_});
  // Indented twice on the left but ending level with the others: for a width of 375 it runs from
  // 30 to 360, and the full rules from 15 to 360.
  shortBottomLine_->setFrame({2 * kSuggestionSide, b.height() - hairline_,
                              std::max(0.0, width - kSuggestionSide), hairline_});
}
