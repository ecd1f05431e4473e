/*
 * Builds three stacked views, fills them from one special and lays them out from the header's
 * width. The factory makes the object and then calls awakeFromNib, which sets the picture's
 * clipping and fill mode; a header made by the constructor alone lacks both. setModel swaps the
 * contents and asks for a new layout, since the height of the text decides where the label goes.
 * layoutSubviews measures from the picture's foot at topHeight(), not from the header's bottom, so
 * the strip below stays free.
 */
#include "catalogue/PXMSpecialLandHeaderView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "records/PXMSlideShowListModel.h"

namespace {

constexpr double kSHeadSummaryInset = 12;
constexpr double kSHeadSummaryBottomGap = 10;
// The shade covers this share of the picture, from its foot up.
constexpr double kSHeadShadeShare = 0.55;

}  // namespace

std::shared_ptr<PXMSpecialLandHeaderView> PXMSpecialLandHeaderView::specialLandHeaderView() {
  auto header = kit::make<PXMSpecialLandHeaderView>();
  header->awakeFromNib();
  return header;
}

PXMSpecialLandHeaderView::PXMSpecialLandHeaderView() {
  setBackgroundColor(kit::Color::rgb(239, 239, 239));
  // The page enlarges the picture past the header's bounds during a pull, and clipping here would
  // cut that off.
  setClipsToBounds(false);
  imageIcon_ = kit::make<kit::ImageView>();
  imageIcon_->setImage(kit::Image::named(kPlaceholderImageName));
  projectImageIcon_ = kit::make<kit::ImageView>();
  projectImageIcon_->setContentMode(kit::ContentMode::ScaleToFill);
  projectImageIcon_->setImage(kit::Image::named(kShadeImageName));
  summaryLabel_ = kit::make<kit::Label>();
  summaryLabel_->setFont(kit::Font::systemFont(13));
  summaryLabel_->setTextColor(kit::Color::whiteColor());
  summaryLabel_->setNumberOfLines(2);
  summaryLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  // Later subviews lie on top, so the order is picture, shade, text; the white text needs the
  // shade behind it.
  addSubview(imageIcon_);
  addSubview(projectImageIcon_);
  addSubview(summaryLabel_);
}

PXMSpecialLandHeaderView::~PXMSpecialLandHeaderView() = default;

void PXMSpecialLandHeaderView::awakeFromNib() {
  imageIcon_->setClipsToBounds(true);
  imageIcon_->setContentMode(kit::ContentMode::ScaleAspectFill);
}

void PXMSpecialLandHeaderView::setModel(std::shared_ptr<PXMSlideShowListModel> model) {
  model_ = std::move(model);
  auto placeholder = kit::Image::named(kPlaceholderImageName);
  // A null special goes through the same path as one without a picture: no address and an empty
  // description, so nothing of the previous special stays.
  const std::optional<std::string> img2 = model_ ? model_->img2() : std::nullopt;
  kit::setImageWithURLOrPlaceholder(*imageIcon_, img2, placeholder);
  summaryLabel_->setText(model_ ? model_->desc().value_or("") : "");
  setNeedsLayout();
}

void PXMSpecialLandHeaderView::layoutSubviews() {
  kit::View::layoutSubviews();
  const double w = bounds().width();
  const double h = topHeight();
  // Frames are set with the transforms undone: the page scales the two pictures when the table
  // is pulled down.
  const kit::AffineTransform imageTransform = imageIcon_->transform();
  const kit::AffineTransform shadeTransform = projectImageIcon_->transform();
  imageIcon_->setTransform(kit::AffineTransform::identity());
  projectImageIcon_->setTransform(kit::AffineTransform::identity());
  imageIcon_->setFrame({0, 0, w, h});
  // At width 360 the picture is 360 / 2.25 = 160 high, so the shade is 88 high and starts at 72,
  // ending exactly at the picture's foot.
  const double shadeHeight = std::round(h * kSHeadShadeShare);
  projectImageIcon_->setFrame({0, h - shadeHeight, w, shadeHeight});
  // Put back after the frames are set, so that a layout in the middle of a pull does not drop the
  // current zoom.
  imageIcon_->setTransform(imageTransform);
  projectImageIcon_->setTransform(shadeTransform);
  const double textWidth = std::max(0.0, w - 2 * kSHeadSummaryInset);
  // Rounded up so that a fraction of a point does not cut the last line. The label grows upwards:
  // a text 32 high on a picture 160 high starts at 160 - 10 - 32 = 118.
  const double textHeight = std::ceil(summaryLabel_->sizeThatFits({textWidth, 0}).height);
  summaryLabel_->setFrame(
      {kSHeadSummaryInset, h - kSHeadSummaryBottomGap - textHeight, textWidth, textHeight});
}
