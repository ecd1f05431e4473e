#include "catalogue/PXMDetailTableViewCell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "util/PXMFont.h"
#include "kit/core/Text.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "records/PXMMovieDetailModel.h"

namespace {

const kit::Color kLabelColour = kit::Color::rgb(85, 85, 85);

std::string formatted(const char* format, const std::string& value) {
  char text[512];
  std::snprintf(text, sizeof text, format, value.c_str());
  // Values longer than the buffer keep their text whole.
  if (std::string(text).size() + 1 >= sizeof text) {
    std::string out(format);
    auto at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
  }
  return text;
}

}  // namespace

std::shared_ptr<PXMDetailTableViewCell> PXMDetailTableViewCell::loadFromNib(
    std::string reuseIdentifier) {
  return kit::make<PXMDetailTableViewCell>(std::move(reuseIdentifier));
}

PXMDetailTableViewCell::PXMDetailTableViewCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setBackgroundColor(kit::Color::whiteColor());
  contentView()->setBackgroundColor(kit::Color::whiteColor());
  for (auto* slot :
       {&screenTime_, &movieLength_, &movieArea_, &movieType_, &moviePlayer_, &synopsisLabel_}) {
    *slot = kit::make<kit::Label>();
    (*slot)->setTextColor(kLabelColour);
    contentView()->addSubview(*slot);
  }
  awakeFromNib();
}

PXMDetailTableViewCell::~PXMDetailTableViewCell() = default;

void PXMDetailTableViewCell::awakeFromNib() {
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  setUserInteractionEnabled(false);
  const double wrapWidth = kit::Screen::main().bounds().width() - 2 * kSideMargin;
  for (auto* label : {moviePlayer_.get(), synopsisLabel_.get()}) {
    label->setNumberOfLines(0);
    label->setLineBreakMode(kit::LineBreakMode::WordWrap);
    label->setPreferredMaxLayoutWidth(wrapWidth);
  }
  const kit::Font font = PXMFont::shareFont().videoInstroduceFont();
  for (auto* label : {screenTime_.get(), movieLength_.get(), movieArea_.get(), movieType_.get(),
                      moviePlayer_.get(), synopsisLabel_.get()})
    label->setFont(font);
}

void PXMDetailTableViewCell::setDetailModel(std::shared_ptr<PXMMovieDetailModel> detailModel) {
  detailModel_ = std::move(detailModel);
  const PXMMovieDetailModel empty;
  const PXMMovieDetailModel& m = detailModel_ ? *detailModel_ : empty;
  screenTime_->setText(formatted(kScreenTimeFormat, m.release_age().value_or("")));
  char length[64];
  std::snprintf(length, sizeof length, kLengthFormat,
                static_cast<long>(kit::integerValue(m.duration().value_or(""))));
  movieLength_->setText(length);
  movieArea_->setText(formatted(kAreaFormat, m.location().value_or("")));
  movieType_->setText(formatted(kTypeFormat, m.type().value_or("")));
  moviePlayer_->setText(formatted(kPlayerFormat, m.starring().value_or("")));
  synopsisLabel_->setText(m.content().value_or(""));
  setNeedsLayout();
}

double PXMDetailTableViewCell::placeLabels(double width, bool apply) const {
  const double inner = std::max(0.0, width - 2 * kSideMargin);
  const double half = inner / 2;
  double y = kTopMargin;
  auto lineHeight = [](const kit::Label& label, double w) {
    return std::ceil(label.sizeThatFits({w, 0}).height);
  };
  const double row1 = std::max(lineHeight(*screenTime_, half), lineHeight(*movieLength_, half));
  if (apply) {
    screenTime_->setFrame({kSideMargin, y, half, row1});
    movieLength_->setFrame({kSideMargin + half, y, half, row1});
  }
  y += row1 + kRowSpacing;
  const double row2 = std::max(lineHeight(*movieArea_, half), lineHeight(*movieType_, half));
  if (apply) {
    movieArea_->setFrame({kSideMargin, y, half, row2});
    movieType_->setFrame({kSideMargin + half, y, half, row2});
  }
  y += row2 + kRowSpacing;
  const double players = lineHeight(*moviePlayer_, inner);
  if (apply) moviePlayer_->setFrame({kSideMargin, y, inner, players});
  y += players + kRowSpacing;
  const double synopsis = synopsisLabel_->text().empty() ? 0 : lineHeight(*synopsisLabel_, inner);
  if (apply) synopsisLabel_->setFrame({kSideMargin, y, inner, synopsis});
  y += synopsis + kBottomMargin;
  return y;
}

kit::Size PXMDetailTableViewCell::sizeThatFits(kit::Size size) const {
  return {size.width, placeLabels(size.width, false)};
}

void PXMDetailTableViewCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  placeLabels(contentView()->bounds().width(), true);
}
