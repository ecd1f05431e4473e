/*
 * Builds a table row from three stacked views: a picture, a dark shade and a title, each added
 * after the one it must cover. loadFromNib constructs the cell and then awakens it, and only that
 * second step sets the title font and turns the selection style off. setModel supplies the content
 * and layoutSubviews the frames; neither depends on the other having run.
 */
#include "catalogue/PXMGameHeaderViewCell.h"

#include <utility>

#include "util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "records/PXMSlideShowListModel.h"

namespace {

constexpr double kGHeadTitleBandHeight = 32;
constexpr double kGHeadTitleInset = 10;

}  // namespace

double PXMGameHeaderViewCell::height() {
  // Being static, the result does not follow a later change of the screen's width. A 414-point
  // screen gives about 192 points.
  static const double h = kit::Screen::main().bounds().width() / kWidthOverHeight;
  return h;
}

std::shared_ptr<PXMGameHeaderViewCell> PXMGameHeaderViewCell::loadFromNib(
    std::string reuseIdentifier) {
  auto cell = std::make_shared<PXMGameHeaderViewCell>(std::move(reuseIdentifier));
  cell->awakeFromNib();
  return cell;
}

PXMGameHeaderViewCell::PXMGameHeaderViewCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  headerImg_ = std::make_shared<kit::ImageView>();
  headerImg_->setContentMode(kit::ContentMode::ScaleAspectFill);
  // Aspect fill scales the picture past the frame when the proportions differ, so the overflow has
  // to be cut off.
  headerImg_->setClipsToBounds(true);
  headerImg_->setImage(kit::Image::named(kPlaceholderImageName));
  // A dark band under the title keeps it readable on any picture.
  titleShade_ = std::make_shared<kit::View>();
  titleShade_->setBackgroundColor(kit::Color::white(0, 0.35));
  summaryLabel_ = std::make_shared<kit::Label>();
  summaryLabel_->setTextColor(kit::Color::whiteColor());
  summaryLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  contentView()->addSubview(headerImg_);
  contentView()->addSubview(titleShade_);
  contentView()->addSubview(summaryLabel_);
}

PXMGameHeaderViewCell::~PXMGameHeaderViewCell() = default;

void PXMGameHeaderViewCell::awakeFromNib() {
  summaryLabel_->setFont(PXMFont::shareFont().playGameHeadTitleFont());
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
}

void PXMGameHeaderViewCell::setModel(std::shared_ptr<PXMSlideShowListModel> model) {
  model_ = std::move(model);
  auto placeholder = kit::Image::named(kPlaceholderImageName);
  // With no item both the picture's URL and the title are blank, so a reused row does not keep the
  // previous item's content.
  const std::optional<std::string> img = model_ ? model_->img() : std::nullopt;
  kit::setImageWithURLOrPlaceholder(*headerImg_, img, placeholder);
  summaryLabel_->setText(model_ ? model_->title().value_or("") : "");
}

void PXMGameHeaderViewCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  headerImg_->setFrame(b);
  // In a 375 by 174 row the band starts at y = 142, and the title inside it runs from x = 10 for
  // 355 points.
  titleShade_->setFrame({0, b.height() - kGHeadTitleBandHeight, b.width(), kGHeadTitleBandHeight});
  summaryLabel_->setFrame({kGHeadTitleInset, b.height() - kGHeadTitleBandHeight,
                           b.width() - 2 * kGHeadTitleInset, kGHeadTitleBandHeight});
}
