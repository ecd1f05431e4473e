/*
 * Ties hot words to a fixed grid of buttons by position: setHotModels puts word i on button i, and
 * clickHotwords turns the button's tag back into i to find the record. The constructor makes the
 * views, awakeFromNib adds fonts and the outer border, and layoutSubviews places everything from
 * the content width.
 */
#include "account/PXMHotwordsCell.h"

#include <algorithm>
#include <utility>

#include "account/HotWordsModel.h"
#include "util/PXMFont.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

namespace {

const kit::Color kHotwordsBorder = kit::Color::rgb(232, 232, 232);
constexpr double kHotwordsSide = 15;
constexpr double kHotwordsTitleHeight = 40;
// The title and two rows take 40 + 2 * 55 = 150 points, which leaves 19 free below the grid in the
// 169-point cell.
constexpr double kHotwordsRowHeight = 55;

}  // namespace

std::shared_ptr<PXMHotwordsCell> PXMHotwordsCell::loadFromNib(const std::string& reuseIdentifier) {
  auto cell = std::make_shared<PXMHotwordsCell>(reuseIdentifier);
  cell->awakeFromNib();
  return cell;
}

PXMHotwordsCell::PXMHotwordsCell(const std::string& reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseIdentifier) {
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  title_ = std::make_shared<kit::Label>();
  title_->setText(kTitle);
  title_->setTextColor(kit::Color::rgb(84, 84, 84));
  bordView_ = std::make_shared<kit::View>();
  contentView()->addSubview(title_);
  contentView()->addSubview(bordView_);
  for (size_t i = 0; i < kButtonCount; ++i) {
    auto button = kit::Button::create();
    button->setTag(kFirstTag + int(i));
    button->setTitleColor(kit::Color::rgb(84, 84, 84), kit::ControlState::Normal);
    button->setTitleColor(kit::Color::rgb(254, 126, 0), kit::ControlState::Selected);
    button->addTarget(this, &PXMHotwordsCell::clickHotwords, kit::ControlEvent::TouchUpInside);
    bordView_->addSubview(button);
    buttons_.push_back(button);
  }
  // One rule between the two rows and two between the three columns.
  for (int i = 0; i < 3; ++i) {
    // The order in lines_ matters: layoutSubviews takes the first as the horizontal rule and the
    // other two as the vertical ones.
    auto line = std::make_shared<kit::View>();
    line->setBackgroundColor(kHotwordsBorder);
    bordView_->addSubview(line);
    lines_.push_back(line);
  }
}

PXMHotwordsCell::~PXMHotwordsCell() = default;

void PXMHotwordsCell::awakeFromNib() {
  PXMFont& fonts = PXMFont::shareFont();
  title_->setFont(fonts.searchCancelButtonFont());
  for (auto& button : buttons_) button->titleLabel()->setFont(fonts.searchHotwordsFont());
  // Replaces the initial thickness of 1; layoutSubviews reads it for the inner rules, so it should
  // match the border width set next.
  hairline_ = 0.5;
  bordView_->layer().borderWidth = 0.5;
  bordView_->layer().borderColor = kHotwordsBorder;
}

// Words past the sixth are kept in hotModels_ but get no button. A null entry shows as an empty
// title.
void PXMHotwordsCell::setHotModels(std::vector<std::shared_ptr<HotWordsModel>> models) {
  hotModels_ = std::move(models);
  for (size_t i = 0; i < kButtonCount && i < hotModels_.size(); ++i) {
    std::string word = hotModels_[i] ? hotModels_[i]->search_string().value_or("") : "";
    // Only the copy for display loses its spaces; the record keeps them. Erasing byte by byte
    // cannot split a UTF-8 character, since the space byte never occurs inside a longer one.
    word.erase(std::remove(word.begin(), word.end(), ' '), word.end());
    buttons_[i]->setTitle(word, kit::ControlState::Normal);
  }
}

void PXMHotwordsCell::clickHotwords(kit::Button* button) {
  if (!button || hotModels_.empty()) return;
  // Walking over all the buttons clears the old selection and sets the new one in a single pass.
  for (auto& other : buttons_) other->setSelected(other.get() == button);
  // Tag 103 gives index 3. With only three words loaded that is out of range, and the delegate is
  // not called.
  const int index = button->tag() - kFirstTag;
  if (index < 0 || size_t(index) >= hotModels_.size()) return;
  if (auto* delegate = delegate_.get()) delegate->selectItem(hotModels_[size_t(index)]);
}

void PXMHotwordsCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  title_->setFrame(
      {kHotwordsSide, 0, std::max(0.0, b.width() - 2 * kHotwordsSide), kHotwordsTitleHeight});
  const double gridWidth = std::max(0.0, b.width() - 2 * kHotwordsSide);
  bordView_->setFrame({kHotwordsSide, kHotwordsTitleHeight, gridWidth, 2 * kHotwordsRowHeight});
  // A content width of 375 gives a grid of 345 and columns of 115. Button 4 then lands in column
  // 1, row 1, at (115, 55).
  const double column = gridWidth / 3;
  for (size_t i = 0; i < buttons_.size(); ++i)
    buttons_[i]->setFrame(
        {column * double(i % 3), kHotwordsRowHeight * double(i / 3), column, kHotwordsRowHeight});
  // Rules are centred on the cell boundaries, in the grid's own coordinates: at a thickness of 0.5
  // the horizontal one starts at 54.75.
  lines_[0]->setFrame({0, kHotwordsRowHeight - hairline_ / 2, gridWidth, hairline_});
  lines_[1]->setFrame({column - hairline_ / 2, 0, hairline_, 2 * kHotwordsRowHeight});
  lines_[2]->setFrame({2 * column - hairline_ / 2, 0, hairline_, 2 * kHotwordsRowHeight});
}
