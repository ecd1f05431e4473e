/*
 * Builds the six views of a history tile once, refills them for each entry, and places them by
 * arithmetic on the tile's bounds. setModel overwrites what the previous entry showed, which makes
 * a tile reusable, and then asks for layout, because the split of the bottom line depends on the
 * new text. The shade and its mark change only through showShadeView, so they cannot get out of
 * step.
 */
#include "account/PXMMovieHistoryCell.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "account/PXMMovieHistoryViewModel.h"
#include "kit/render/Font.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace {

constexpr double kTileTextSide = 6;
constexpr double kTileNameFontSize = 13;
constexpr double kTileTimeFontSize = 11;
constexpr double kTileMarkSide = 22;
constexpr double kTileTimeGap = 4;
// How far the date's font may shrink before its text is cut.
constexpr double kTileDateMinimumScale = 0.7;

// The three labels share tail truncation, so a text that is too long ends in an ellipsis within
// its frame.
std::shared_ptr<kit::Label> historyTileLabel(double fontSize, const kit::Color& color) {
  auto label = std::make_shared<kit::Label>();
  label->setFont(kit::Font::systemFont(fontSize));
  label->setTextColor(color);
  label->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  return label;
}

}  // namespace

std::shared_ptr<PXMMovieHistoryCell> PXMMovieHistoryCell::loadFromNib() {
  auto cell = std::make_shared<PXMMovieHistoryCell>();
  cell->awakeFromNib();
  return cell;
}

std::string PXMMovieHistoryCell::playedText(const PXMMovieHistoryViewModel& model) {
  return std::string(kPlayedFormatPrefix) + model.moviePlayedTime().value_or(kNoPositionText);
}

PXMMovieHistoryCell::PXMMovieHistoryCell() {
  build();
}

// The identifier is not kept; both constructors give the same tile.
PXMMovieHistoryCell::PXMMovieHistoryCell(const std::string&) {
  build();
}

PXMMovieHistoryCell::~PXMMovieHistoryCell() = default;

void PXMMovieHistoryCell::build() {
  contentView()->setBackgroundColor(kit::Color::whiteColor());
  movieIconView_ = std::make_shared<kit::ImageView>();
  movieIconView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  movieIconView_->setClipsToBounds(true);
  movieIconView_->setImage(kit::Image::named(kPlaceholderImageName));
  movieNameLabel_ = historyTileLabel(kTileNameFontSize, kit::Color::rgb(51, 51, 51));
  timeTipLabel_ = historyTileLabel(kTileTimeFontSize, kit::Color::rgb(153, 153, 153));
  timeTipLabel_->setAdjustsFontSizeToFitWidth(true);
  // At font size 11 the date may shrink to 7.7 points before it is cut.
  timeTipLabel_->setMinimumScaleFactor(kTileDateMinimumScale);
  timeLengthLabel_ = historyTileLabel(kTileTimeFontSize, kit::Color::rgb(254, 126, 0));
  timeLengthLabel_->setTextAlignment(kit::TextAlignment::Right);
  backView_ = std::make_shared<kit::View>();
  backView_->setBackgroundColor(kit::Color(0, 0, 0, 0.4));
  btnSel_ = std::make_shared<kit::ImageView>(kit::Image::named(kMarkImageName));
  kit::View* content = contentView();
  // Order matters: later views lie on top. The shade has to follow the poster and labels to cover
  // them, and the mark follows the shade so that it is not dimmed. The explicit element type gives
  // the differing pointers one common type.
  for (const auto& view : std::initializer_list<std::shared_ptr<kit::View>>{
           movieIconView_, movieNameLabel_, timeTipLabel_, timeLengthLabel_, backView_, btnSel_})
    content->addSubview(view);
}

void PXMMovieHistoryCell::awakeFromNib() {
  // build leaves the shade and mark visible; they are hidden here, or set by the first setModel.
  showShadeView(false);
}

void PXMMovieHistoryCell::setModel(std::shared_ptr<PXMMovieHistoryViewModel> model) {
  model_ = std::move(model);
  const PXMMovieHistoryViewModel empty;
  // A null model is shown as an empty entry, which clears the tile instead of leaving old content.
  // `empty` must be declared in this scope, since `m` may refer to it until the end.
  const PXMMovieHistoryViewModel& m = model_ ? *model_ : empty;
  auto placeholder = kit::Image::named(kPlaceholderImageName);
  const std::optional<std::string> url = m.movieImageUrl();
  kit::setImageWithURLOrPlaceholder(*movieIconView_, url, placeholder);
  movieNameLabel_->setText(m.movieName().value_or(""));
  timeTipLabel_->setText(m.movieStamp().value_or(""));
  timeLengthLabel_->setText(playedText(m));
  showShadeView(m.isSelected());
  setNeedsLayout();
}

void PXMMovieHistoryCell::showShadeView(bool show) {
  backView_->setHidden(!show);
  btnSel_->setHidden(!show);
}

void PXMMovieHistoryCell::layoutSubviews() {
  kit::CollectionViewCell::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  // The poster keeps 16:9 over the tile's width; the name and the two time texts share the
  // rest below it.
  const double posterHeight = std::min(b.height(), b.width() * 9 / 16);
  // A tile 160 wide and 130 high gets a poster 90 high, leaving 40 for the text. In a tile too
  // flat for 16:9 the poster takes the full height and the rest is 0.
  movieIconView_->setFrame({0, 0, b.width(), posterHeight});
  const double textWidth = std::max(0.0, b.width() - 2 * kTileTextSide);
  const double rest = std::max(0.0, b.height() - posterHeight);
  // The shares leave 8% free above the name and below the time line, and the name ends where the
  // time line starts (0.08 + 0.46 = 0.54). With a rest of 40 below 90, the name spans 93.2 to
  // 111.6 and the times 111.6 to 126.8.
  movieNameLabel_->setFrame({kTileTextSide, posterHeight + rest * 0.08, textWidth, rest * 0.46});
  const double timeTop = posterHeight + rest * 0.54;
  const double timeHeight = rest * 0.38;
  // The position ("观看至:1时6分52秒") shows whole, on the right; the date takes the rest of
  // the line, in a smaller font when its text is longer ("12小时59分前").
  const double playedWidth =
      std::min(textWidth, std::ceil(timeLengthLabel_->sizeThatFits({0, 0}).width));
  // With a text width of 148 and a position text of 80, the date gets 64: it spans 6 to 70, and
  // the position starts at 74 after the gap of 4. A position as wide as the line leaves the date
  // 0, never a negative width.
  const double tipWidth = std::max(0.0, textWidth - playedWidth - kTileTimeGap);
  timeTipLabel_->setFrame({kTileTextSide, timeTop, tipWidth, timeHeight});
  timeLengthLabel_->setFrame(
      {kTileTextSide + textWidth - playedWidth, timeTop, playedWidth, timeHeight});
  backView_->setFrame(b);
  btnSel_->setFrame({b.width() - kTileMarkSide - 6, 6, kTileMarkSide, kTileMarkSide});
}
