#include "community/PXMHotspotCell.h"

#include <optional>
#include <utility>

#include "app/controls/UIImage+Color.h"
#include "util/PXMFont.h"
#include "util/PXMTimeStamp.h"
#include "util/UIColor+Helper.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"
#include "records/PXMChoseDeviceModel.h"

namespace {

using kit::LayoutAttribute;
using kit::LayoutRelation;

constexpr double kMargin = 15;
constexpr double kCoverWidth = 110;
constexpr double kCoverHeight = 62;
constexpr double kCoverTop = 44;
// The headline wraps at the screen's width less the cover and the margins around it.
constexpr double kHeadlineInset = 150;

std::shared_ptr<kit::LayoutConstraint> pin(kit::View* a, LayoutAttribute aa, kit::View* b,
                                           LayoutAttribute ba, double constant = 0) {
  return kit::LayoutConstraint::make(a, aa, LayoutRelation::Equal, b, ba, 1, constant);
}

std::shared_ptr<kit::LayoutConstraint> size(kit::View* a, LayoutAttribute aa, double constant) {
  return kit::LayoutConstraint::make(a, aa, LayoutRelation::Equal, nullptr,
                                     LayoutAttribute::NotAnAttribute, 1, constant);
}

}  // namespace

std::shared_ptr<PXMHotspotCell> PXMHotspotCell::loadFromNib(std::string reuseIdentifier) {
  auto cell = std::make_shared<PXMHotspotCell>(std::move(reuseIdentifier));
  cell->awakeFromNib();
  return cell;
}

PXMHotspotCell::PXMHotspotCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  titleName_ = std::make_shared<kit::Label>();
  line_ = std::make_shared<kit::ImageView>();
  line_->setContentMode(kit::ContentMode::ScaleToFill);
  // The rule takes the room between the tag and the time, not its picture's one point.
  line_->setContentHuggingPriority(1, kit::LayoutConstraintAxis::Horizontal);
  line_->setContentCompressionResistancePriority(1, kit::LayoutConstraintAxis::Horizontal);
  hotspotTime_ = std::make_shared<kit::Label>();
  hotspotTime_->setTextColor(kit::Color::rgb(153, 153, 153));
  hotspotTime_->setTextAlignment(kit::TextAlignment::Right);
  detailContain_ = std::make_shared<kit::Label>();
  detailContain_->setTextColor(kit::Color::rgb(51, 51, 51));
  detailContain_->setNumberOfLines(2);
  iconImage_ = std::make_shared<kit::ImageView>();
  iconImage_->setContentMode(kit::ContentMode::ScaleAspectFill);
  iconImage_->setClipsToBounds(true);
  iconImage_->setBackgroundColor(kit::Color::rgb(242, 242, 242));
  comment_ = std::make_shared<kit::Label>();
  comment_->setTextColor(kit::Color::rgb(153, 153, 153));

  kit::View* content = contentView();
  // The labels come before the rule: the rule takes the width that the tag and the time leave.
  for (const std::shared_ptr<kit::View>& v : std::initializer_list<std::shared_ptr<kit::View>>{
           titleName_, hotspotTime_, line_, detailContain_, iconImage_, comment_}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(v);
  }
  // Top: tag name, a rule in the tag colour, the time at the right. Below: the headline beside
  // the cover, the comment count level with the cover's foot.
  kit::View* tag = titleName_.get();
  kit::View* rule = line_.get();
  kit::View* time = hotspotTime_.get();
  kit::View* headline = detailContain_.get();
  kit::View* cover = iconImage_.get();
  kit::View* count = comment_.get();
  lineHeight_ = size(rule, LayoutAttribute::Height, 1);
  content->addConstraints({
      pin(tag, LayoutAttribute::Left, content, LayoutAttribute::Left, kMargin),
      pin(tag, LayoutAttribute::Top, content, LayoutAttribute::Top, 14),
      pin(rule, LayoutAttribute::Left, tag, LayoutAttribute::Right, 8),
      pin(rule, LayoutAttribute::Right, time, LayoutAttribute::Left, -8),
      pin(rule, LayoutAttribute::CenterY, tag, LayoutAttribute::CenterY),
      lineHeight_,
      pin(time, LayoutAttribute::Right, content, LayoutAttribute::Right, -kMargin),
      pin(time, LayoutAttribute::CenterY, tag, LayoutAttribute::CenterY),
      pin(cover, LayoutAttribute::Right, content, LayoutAttribute::Right, -kMargin),
      pin(cover, LayoutAttribute::Top, content, LayoutAttribute::Top, kCoverTop),
      size(cover, LayoutAttribute::Width, kCoverWidth),
      size(cover, LayoutAttribute::Height, kCoverHeight),
      pin(headline, LayoutAttribute::Left, content, LayoutAttribute::Left, kMargin),
      pin(headline, LayoutAttribute::Top, cover, LayoutAttribute::Top),
      pin(headline, LayoutAttribute::Right, cover, LayoutAttribute::Left,
          -(kHeadlineInset - 2 * kMargin - kCoverWidth)),
      pin(count, LayoutAttribute::Left, content, LayoutAttribute::Left, kMargin),
      pin(count, LayoutAttribute::Bottom, cover, LayoutAttribute::Bottom),
  });
}

PXMHotspotCell::~PXMHotspotCell() = default;

void PXMHotspotCell::awakeFromNib() {
  contentView()->setBackgroundColor(kit::Color::whiteColor());
  lineHeight_->setConstant(0.5);
  detailContain_->setPreferredMaxLayoutWidth(kit::Screen::main().bounds().width() - kHeadlineInset);
  PXMFont& fonts = PXMFont::shareFont();
  titleName_->setFont(fonts.hotSpotTitleFont());
  hotspotTime_->setFont(fonts.hotSpotTitleTimeFont());
  detailContain_->setFont(fonts.hotSpotContainFont());
  comment_->setFont(fonts.hotSpotCommentFont());
}

void PXMHotspotCell::setChoseDeviceModel(std::shared_ptr<PXMChoseDeviceModel> model) {
  if (model != choseDeviceModel_) choseDeviceModel_ = std::move(model);
  const PXMChoseDeviceModel empty;
  const PXMChoseDeviceModel& m = choseDeviceModel_ ? *choseDeviceModel_ : empty;

  // A tag colour that is missing or no colour leaves the rule empty and the tag name in the
  // label's own colour.
  std::optional<kit::Color> tagColor;
  if (m.tag_color()) tagColor = UIColor_Helper::colorWithHexString(*m.tag_color());
  line_->setImage(tagColor ? UIImage_Color::imageFromContextWithColor(*tagColor) : nullptr);
  titleName_->setText(m.tag_name().value_or(""));
  titleName_->setTextColor(tagColor.value_or(kit::Color::black()));
  // No update time shows no time rather than the first of January 1970.
  const std::string stamp = m.update_time().value_or("");
  hotspotTime_->setText(stamp.empty() ? "" : PXMTimeStamp::hotSpotTimeLabelStringWithStamp(stamp));
  detailContain_->setText(m.title().value_or(""));
  // The placeholder shows until the picture at img_url arrives; with no address it stays.
  auto placeholder = kit::Image::named(kPlaceholderImageName);
  const std::string cover = m.img_url().value_or("");
  kit::setImageWithURLOrPlaceholder(*iconImage_, cover, placeholder);
  comment_->setText(m.comment_count() + kCommentSuffix);
  setNeedsLayout();
}
