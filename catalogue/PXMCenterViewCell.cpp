/*
 * Draws a table row with a wide picture, two badges in its upper corners and two single text lines
 * beneath. setListModel copies a slide's fields into the views, while layoutSubviews sets the
 * frames by hand. The static height must agree with that layout, since both use the 176 / 355
 * picture ratio and the 54 points below it hold the text. A tap on the picture goes to the weakly
 * held delegate, not through row selection.
 */
#include "catalogue/PXMCenterViewCell.h"

#include <cmath>
#include <utility>

#include "catalogue/PXMVideoPosterCell.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "records/PXMSlideShowListModel.h"

namespace {

constexpr double kCenterSide = 10;
constexpr double kCenterBadgeWidth = 28;
constexpr double kCenterBadgeHeight = 13;

// A null name clears the image as well as hiding the view, so a reused row does not keep the
// previous slide's badge.
void showCenterBadge(kit::ImageView& view, const char* name) {
  view.setImage(name ? kit::Image::named(name) : nullptr);
  view.setHidden(name == nullptr);
}

}  // namespace

double PXMCenterViewCell::height() {
  // At a screen width of 375 this is 355 × 176 / 355 + 54 = 230. The value is kept for the whole
  // run, so a later change of the screen's width does not alter it.
  static const double h = (kit::Screen::main().bounds().width() - 20) * 176 / 355 + 54;
  return h;
}

std::shared_ptr<PXMCenterViewCell> PXMCenterViewCell::loadFromNib(std::string reuseIdentifier) {
  return std::make_shared<PXMCenterViewCell>(std::move(reuseIdentifier));
}

PXMCenterViewCell::PXMCenterViewCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  kit::View* content = contentView();
  content->setBackgroundColor(kit::Color::whiteColor());
  pictureView_ = kit::make<kit::ImageView>();
  pictureView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  // Aspect fill can draw past the view's edges, so without clipping the picture could cover the
  // labels.
  pictureView_->setClipsToBounds(true);
  pictureView_->setImage(kit::Image::named(kPlaceholderImageName));
  pictureView_->setUserInteractionEnabled(true);
  auto tap = std::make_shared<kit::TapGestureRecognizer>();
  tap->addTarget([this](kit::GestureRecognizer&) { pictureTapped(); }, this);
  pictureView_->addGestureRecognizer(tap);
  content->addSubview(pictureView_);
  typeImageView_ = kit::make<kit::ImageView>();
  typeImageView_->setHidden(true);
  // The badges are children of the picture, so their frames use its coordinates and they sit above
  // the image.
  pictureView_->addSubview(typeImageView_);
  definitionImageView_ = kit::make<kit::ImageView>();
  definitionImageView_->setHidden(true);
  pictureView_->addSubview(definitionImageView_);
  nameLabel_ = kit::make<kit::Label>();
  nameLabel_->setFont(kit::Font::boldSystemFont(15));
  nameLabel_->setTextColor(kit::Color::rgb(51, 51, 51));
  nameLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  content->addSubview(nameLabel_);
  summaryLabel_ = kit::make<kit::Label>();
  summaryLabel_->setFont(kit::Font::systemFont(12));
  summaryLabel_->setTextColor(kit::Color::rgb(153, 153, 153));
  summaryLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  content->addSubview(summaryLabel_);
}

PXMCenterViewCell::~PXMCenterViewCell() = default;

void PXMCenterViewCell::setListModel(std::shared_ptr<PXMSlideShowListModel> model) {
  listModel_ = std::move(model);
  // A null model is shown as an empty record, which resets the views of a reused row. The empty
  // record has to outlive m, which may refer to it.
  const PXMSlideShowListModel empty;
  const PXMSlideShowListModel& m = listModel_ ? *listModel_ : empty;
  auto placeholder = kit::Image::named(kPlaceholderImageName);
  kit::setImageWithURLOrPlaceholder(*pictureView_, m.img(), placeholder);
  nameLabel_->setText(m.title().value_or(""));
  summaryLabel_->setText(m.desc().value_or(""));
  showCenterBadge(*typeImageView_, PXMVideoPosterCell::typeImageName(
                                       kit::integerValue(m.video_type().value_or(""))));
  showCenterBadge(*definitionImageView_, PXMVideoPosterCell::definitionImageName(
                                             kit::integerValue(m.definition().value_or(""))));
}

void PXMCenterViewCell::pictureTapped() {
  // The delegate is looked up at each tap, so one that is unset or already gone makes the tap do
  // nothing. The handler gets the cell and can read the slide from listModel.
  if (PXMCenterViewCellDelegate* d = delegate_.get()) d->handleCurrentViewCell(this);
}

void PXMCenterViewCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const double w = contentView()->bounds().width();
  const double pictureWidth = w - 2 * kCenterSide;
  // For a content width of 375 the picture is 355 by 176, the name spans 184 to 204 and the
  // summary 207 to 223, leaving 7 points of the 230 point row. Rounding here, but not in height(),
  // can shift this by up to half a point.
  const double pictureHeight = std::round(pictureWidth * 176 / 355);
  pictureView_->setFrame({kCenterSide, 0, pictureWidth, pictureHeight});
  typeImageView_->setFrame({0, 0, kCenterBadgeWidth, kCenterBadgeHeight});
  definitionImageView_->setFrame(
      {pictureWidth - kCenterBadgeWidth, 0, kCenterBadgeWidth, kCenterBadgeHeight});
  nameLabel_->setFrame({kCenterSide, pictureHeight + 8, pictureWidth, 20});
  summaryLabel_->setFrame({kCenterSide, pictureHeight + 31, pictureWidth, 16});
}
