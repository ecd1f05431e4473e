/*
 * Draws one strip item as a picture with a caption, in one of three forms. The constructor builds
 * a picture view for each form and one shared caption label; each model setter first calls show,
 * then loads its picture and replaces the caption's paragraphs. show records the form in the
 * hidden flags and in three priorities, and layoutSubviews later reads those priorities to place
 * the caption.
 */
#include "catalogue/PXMDetailMoreLinkCell.h"

#include <algorithm>
#include <cstdio>

#include "app/controls/BDWVerticalLabel.h"
#include "app/controls/BDWVerticalLabelItem.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMMovieModel.h"
#include "records/RQDeviceShopModel.h"

namespace {

constexpr double kGameIconTop = 10;
constexpr double kCaptionGap = 4;
constexpr double kCaptionInset = 4;
const kit::Color kNameColour = kit::Color::rgb(55, 55, 55);
const kit::Color kLikeColour = kit::Color::rgb(127, 127, 127);

// A centred paragraph; `cut` ends a text that does not fit with an ellipsis.
std::shared_ptr<BDWVerticalLabelItem> linkParagraph(const std::string& text, double size,
                                                    const kit::Color& colour, bool cut) {
  kit::TextAttributes attributes;
  attributes.font = kit::Font::systemFont(size);
  attributes.foregroundColor = colour;
  if (cut) {
    kit::ParagraphStyle style;
    style.alignment = kit::TextAlignment::Center;
    style.lineBreakMode = kit::LineBreakMode::TruncateTail;
    attributes.paragraphStyle = style;
  }
  auto item = BDWVerticalLabelItem::verticalLabel(kit::AttributedString(text, attributes), nullptr);
  item->setTextAlignment(1);
  return item;
}

}  // namespace

double PXMDetailMoreLinkCell::deviceIconSide() {
  // A screen 375 points wide gives 375 / 4 - 28 = 65.75.
  return kit::Screen::main().bounds().width() / 4 - 28;
}

PXMDetailMoreLinkCell::PXMDetailMoreLinkCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame) {
  contentView()->setBackgroundColor(kit::Color::whiteColor());
  // The loop goes over the addresses of the members, so it fills the fields themselves. All three
  // start hidden, in line with kind_ being None until a setter runs.
  for (auto* slot : {&gameIconView_, &movieIconView_, &deviceIconView_}) {
    *slot = kit::make<kit::ImageView>();
    (*slot)->setContentMode(kit::ContentMode::ScaleAspectFill);
    (*slot)->setClipsToBounds(true);
    (*slot)->setHidden(true);
    contentView()->addSubview(*slot);
  }
  gameIconView_->layer().cornerRadius = 10;
  tipLabel_ = kit::make<BDWVerticalLabel>();
  tipLabel_->setAlwaysShow(false);
  tipLabel_->setVerticalAlignment(0);
  tipLabel_->setVerticalMargin(2);
  tipLabel_->setFont(kit::Font::systemFont(13));
  contentView()->addSubview(tipLabel_);
  // Called from the constructor, this runs the class's own version even if a subclass overrides
  // it. It needs deviceIconView_, which exists by now.
  awakeFromNib();
}

PXMDetailMoreLinkCell::~PXMDetailMoreLinkCell() = default;

void PXMDetailMoreLinkCell::awakeFromNib() {
  // Half the side makes the circle, so this radius and the side in layoutSubviews must both keep
  // coming from deviceIconSide: 65.75 across gives 32.875.
  deviceIconView_->layer().cornerRadius = deviceIconSide() / 2;
  deviceIconView_->setClipsToBounds(true);
}

// For a movie, game or shop this leaves one picture visible and one priority at kRequired. The
// hidden flags and priorities have to change together, or the caption would be placed under a
// picture that is not shown.
void PXMDetailMoreLinkCell::show(Kind kind) {
  kind_ = kind;
  movieIconView_->setHidden(kind != Kind::Movie);
  gameIconView_->setHidden(kind != Kind::Game);
  deviceIconView_->setHidden(kind != Kind::Shop);
  // Only a changed priority is set, so that showing the same kind again leaves the layout be.
  auto want = [](double& priority, bool mine) {
    const double wanted = mine ? kRequired : kLowered;
    if (priority != wanted) priority = wanted;
  };
  want(moviePriority_, kind == Kind::Movie);
  want(gamePriority_, kind == Kind::Game);
  want(devicePriority_, kind == Kind::Shop);
  setNeedsLayout();
}

void PXMDetailMoreLinkCell::setMovieModel(const std::shared_ptr<PXMMovieModel>& model) {
  show(Kind::Movie);
  // A null model still sets the caption, to an empty text, so the former record's name does not
  // stay in a reused item.
  kit::setImageWithURLOrPlaceholder(*movieIconView_, model ? model->img() : std::nullopt,
                                    kit::Image::named(kPlaceholderImageName));
  const std::string name = model ? model->name().value_or("") : "";
  tipLabel_->setDataSource({linkParagraph(name, 13, kNameColour, true)});
  tipLabel_->setNumberOfLines(1);
}

void PXMDetailMoreLinkCell::setGameAppModel(const std::shared_ptr<PXMGameAppModel>& model) {
  show(Kind::Game);
  kit::setImageWithURLOrPlaceholder(*gameIconView_, model ? model->logo_url() : std::nullopt,
                                    kit::Image::named(kGamePlaceholderImageName));
  const std::string name = model ? model->name().value_or("") : "";
  const std::string count = model ? model->download_count() : "0";
  char like[128];
  std::snprintf(like, sizeof like, kLikeFormat, count.c_str());
  tipLabel_->setDataSource(
      {linkParagraph(name, 13, kNameColour, false), linkParagraph(like, 12, kLikeColour, false)});
  // Replaces the limit of one line that the other two setters leave on the shared label, as two
  // paragraphs are shown here.
  tipLabel_->setNumberOfLines(0);
}

void PXMDetailMoreLinkCell::setShopModel(const std::shared_ptr<RQDeviceShopModel>& model) {
  show(Kind::Shop);
  kit::setImageWithURLOrPlaceholder(*deviceIconView_, model ? model->shop_img() : std::nullopt,
                                    kit::Image::named(kPlaceholderImageName));
  const std::string name = model ? model->shop_name().value_or("") : "";
  tipLabel_->setDataSource({linkParagraph(name, 13, kNameColour, true)});
  tipLabel_->setNumberOfLines(1);
}

void PXMDetailMoreLinkCell::layoutSubviews() {
  kit::CollectionViewCell::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  // The video poster fills the item above its caption.
  const double posterHeight = std::max(0.0, b.height() - kMovieCaptionHeight);
  // An item 120 high gives the poster 98 and leaves 22 for the caption; below 22 the poster height
  // stops at 0.
  movieIconView_->setFrame({0, 0, b.width(), posterHeight});
  // The square and round pictures sit centred near the top, as wide as the item less margins.
  const double side = std::max(0.0, std::min(deviceIconSide(), b.width() - 2 * kCaptionInset));
  // A side of 65.75 in an item 120 wide puts left at 27.125. An item 60 wide limits the side to 60
  // - 8 = 52, with left at 4.
  const double left = (b.width() - side) / 2;
  gameIconView_->setFrame({left, kGameIconTop, side, side});
  deviceIconView_->setFrame({left, kGameIconTop, side, side});
  // Stays 0 until a kind is shown. With a side of 65.75, a game's or shop's caption starts at 10 +
  // 65.75 + 4 = 79.75.
  double captionTop = 0;
  if (moviePriority_ == kRequired)
    captionTop = posterHeight;
  else if (gamePriority_ == kRequired)
    captionTop = gameIconView_->frame().maxY() + kCaptionGap;
  else if (devicePriority_ == kRequired)
    captionTop = deviceIconView_->frame().maxY() + kCaptionGap;
  tipLabel_->setFrame({kCaptionInset, captionTop, std::max(0.0, b.width() - 2 * kCaptionInset),
                       std::max(0.0, b.height() - captionTop)});
}
