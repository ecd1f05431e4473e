/*
 * Lays out an article row with constraints, so that the row's height follows its text. The
 * constructor builds the views and the constraints, loadFromNib adds the setup in awakeFromNib,
 * and setModel fills the views and asks for a new layout. layoutSubviews then gives the wrapping
 * labels their width before the base class lays out the row.
 */
#include "catalogue/PXMChoseDeviceCell.h"

#include <algorithm>
#include <utility>

#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "records/PXMChoseDeviceModel.h"

namespace {

using kit::LayoutAttribute;
using kit::LayoutRelation;

constexpr double kMargin = 10;
constexpr double kCoverWidth = 120;
// A 16:9 cover, 120 × 9 / 16 = 67.5 points high.
constexpr double kCoverHeight = kCoverWidth * 9 / 16;
constexpr double kGap = 10;

// Reads as a.aa = b.ba + constant, or with the given relation in place of equality. A positive
// constant therefore moves a to the right of or below b's edge, and insets from a right edge have
// to be negative.
std::shared_ptr<kit::LayoutConstraint> pin(kit::View* a, LayoutAttribute aa, kit::View* b,
                                           LayoutAttribute ba, double constant = 0,
                                           LayoutRelation relation = LayoutRelation::Equal) {
  return kit::LayoutConstraint::make(a, aa, relation, b, ba, 1, constant);
}

// Fixes a width or height to a constant, so there is no second view to refer to.
std::shared_ptr<kit::LayoutConstraint> size(kit::View* a, LayoutAttribute aa, double constant) {
  return kit::LayoutConstraint::make(a, aa, LayoutRelation::Equal, nullptr,
                                     LayoutAttribute::NotAnAttribute, 1, constant);
}

}  // namespace

std::shared_ptr<PXMChoseDeviceCell> PXMChoseDeviceCell::loadFromNib(std::string reuseIdentifier) {
  auto cell = std::make_shared<PXMChoseDeviceCell>(std::move(reuseIdentifier));
  // The constructor does not call awakeFromNib, so a cell made directly keeps the default
  // selection style until someone calls it.
  cell->awakeFromNib();
  return cell;
}

PXMChoseDeviceCell::PXMChoseDeviceCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  // Cover on the left; headline, summary and comment count stacked beside it.
  imageIconView_ = std::make_shared<kit::ImageView>();
  imageIconView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  imageIconView_->setClipsToBounds(true);
  imageIconView_->setBackgroundColor(kit::Color::rgb(242, 242, 242));

  articleTitleLabel_ = std::make_shared<kit::Label>();
  articleTitleLabel_->setFont(kit::Font::boldSystemFont(15));
  articleTitleLabel_->setTextColor(kit::Color::rgb(51, 51, 51));
  articleTitleLabel_->setNumberOfLines(2);

  articleSummaryLabel_ = std::make_shared<kit::Label>();
  articleSummaryLabel_->setFont(kit::Font::systemFont(13));
  articleSummaryLabel_->setTextColor(kit::Color::rgb(153, 153, 153));
  articleSummaryLabel_->setNumberOfLines(2);

  commentLabel_ = std::make_shared<kit::Label>();
  commentLabel_->setFont(kit::Font::systemFont(11));
  commentLabel_->setTextColor(kit::Color::rgb(153, 153, 153));
  commentLabel_->setTextAlignment(kit::TextAlignment::Right);

  kit::View* content = contentView();
  for (const std::shared_ptr<kit::View>& v : std::initializer_list<std::shared_ptr<kit::View>>{
           imageIconView_, articleTitleLabel_, articleSummaryLabel_, commentLabel_}) {
    // Constraints alone must place these views; otherwise ones derived from their initial frames
    // would conflict with those below. Each view also has to be in the content view before
    // constraints relating the two are added there.
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(v);
  }
  kit::View* cover = imageIconView_.get();
  kit::View* title = articleTitleLabel_.get();
  kit::View* summary = articleSummaryLabel_.get();
  kit::View* count = commentLabel_.get();
  // Title, summary and count form a chain from the cover's top downwards, sharing the title's left
  // and right edges. The gap above the count is a minimum of 6, which lets the count drop to the
  // cover's foot when the text is short.
  content->addConstraints({
      pin(cover, LayoutAttribute::Left, content, LayoutAttribute::Left, kMargin),
      pin(cover, LayoutAttribute::Top, content, LayoutAttribute::Top, kMargin),
      size(cover, LayoutAttribute::Width, kCoverWidth),
      size(cover, LayoutAttribute::Height, kCoverHeight),
      pin(title, LayoutAttribute::Left, cover, LayoutAttribute::Right, kGap),
      pin(title, LayoutAttribute::Right, content, LayoutAttribute::Right, -kMargin),
      pin(title, LayoutAttribute::Top, cover, LayoutAttribute::Top),
      pin(summary, LayoutAttribute::Left, title, LayoutAttribute::Left),
      pin(summary, LayoutAttribute::Right, title, LayoutAttribute::Right),
      pin(summary, LayoutAttribute::Top, title, LayoutAttribute::Bottom, 6),
      pin(count, LayoutAttribute::Right, title, LayoutAttribute::Right),
      pin(count, LayoutAttribute::Left, title, LayoutAttribute::Left),
      pin(count, LayoutAttribute::Top, summary, LayoutAttribute::Bottom, 6,
          LayoutRelation::GreaterThanOrEqual),
  });
  // The count sits level with the cover's foot unless a long summary pushes it lower.
  auto foot = pin(count, LayoutAttribute::Bottom, cover, LayoutAttribute::Bottom);
  // Below the required priority, so this one gives way when the text is tall. The cover ends at 10
  // + 67.5 = 77.5; if the summary ends at 80, the count starts at 86 or lower and the row grows
  // with it. With short text the row needs only 87.5 points.
  foot->setPriority(750);
  content->addConstraint(foot);
  // The row ends one margin below its lowest part, the cover or the count.
  content->addConstraints({
      pin(content, LayoutAttribute::Bottom, cover, LayoutAttribute::Bottom, kMargin,
          LayoutRelation::GreaterThanOrEqual),
      pin(content, LayoutAttribute::Bottom, count, LayoutAttribute::Bottom, kMargin,
          LayoutRelation::GreaterThanOrEqual),
  });
}

PXMChoseDeviceCell::~PXMChoseDeviceCell() = default;

void PXMChoseDeviceCell::awakeFromNib() {
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
}

void PXMChoseDeviceCell::setModel(std::shared_ptr<PXMChoseDeviceModel> model) {
  model_ = std::move(model);
  // Stands in for a null model, so that a reused row loses its old texts and picture. It must live
  // as long as m, which may refer to it.
  const PXMChoseDeviceModel empty;
  const PXMChoseDeviceModel& m = model_ ? *model_ : empty;
  // The cover shows the placeholder until the picture at img_url arrives; with no address the
  // placeholder stays.
  kit::setImageWithURLOrPlaceholder(*imageIconView_, m.img_url(),
                                    kit::Image::named(kPlaceholderImageName));
  articleTitleLabel_->setText(m.title().value_or(""));
  articleSummaryLabel_->setText(m.summary().value_or(""));
  commentLabel_->setText(m.comment_count());
  // New texts can wrap to a different number of lines, so the positions below them have to be
  // worked out again.
  setNeedsLayout();
}

void PXMChoseDeviceCell::layoutSubviews() {
  // The wrapped labels measure their height at the width their constraints give them.
  double textWidth = std::max(0.0, bounds().width() - kMargin - kCoverWidth - kGap - kMargin);
  // This must come before the base class's layout, which uses the wrapping width to find the
  // labels' heights. A row 375 wide gives 375 − 10 − 120 − 10 − 10 = 225, and one narrower than
  // 150 gives 0 instead of a negative width. The sum mirrors the horizontal constraints, so a
  // change to those margins belongs here too.
  articleTitleLabel_->setPreferredMaxLayoutWidth(textWidth);
  articleSummaryLabel_->setPreferredMaxLayoutWidth(textWidth);
  kit::TableViewCell::layoutSubviews();
}
