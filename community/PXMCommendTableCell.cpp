#include "community/PXMCommendTableCell.h"

#include <initializer_list>
#include <utility>

#include "util/CoBaseUtils.h"
#include "util/PXMFont.h"
#include "community/PXMCommentViewModel.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"
#include "records/PXMCommentModel.h"

namespace {

using kit::LayoutAttribute;
using kit::LayoutRelation;

constexpr double kCommendSideMargin = 10;
constexpr double kCommendNameGap = 8;
constexpr double kCommendBodyTop = 8;
constexpr double kCommendBodyBottom = 10;

std::shared_ptr<kit::LayoutConstraint> commendPin(kit::View* a, LayoutAttribute aa, kit::View* b,
                                                  LayoutAttribute ba, double constant = 0) {
  return kit::LayoutConstraint::make(a, aa, LayoutRelation::Equal, b, ba, 1, constant);
}

std::shared_ptr<kit::LayoutConstraint> commendSize(kit::View* a, LayoutAttribute aa,
                                                   double constant) {
  return kit::LayoutConstraint::make(a, aa, LayoutRelation::Equal, nullptr,
                                     LayoutAttribute::NotAnAttribute, 1, constant);
}

}  // namespace

std::shared_ptr<PXMCommendTableCell> PXMCommendTableCell::loadFromNib(std::string reuseIdentifier) {
  auto cell = std::make_shared<PXMCommendTableCell>(std::move(reuseIdentifier));
  cell->awakeFromNib();
  return cell;
}

// The row's layout: the avatar at the top left, the name and under it the time beside it, the
// comment across the row below the avatar, the rule along the foot.
PXMCommendTableCell::PXMCommendTableCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  headImageView_ = std::make_shared<kit::ImageView>();
  headImageView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  headImageView_->setClipsToBounds(true);
  headImageView_->layer().cornerRadius = kAvatarSide / 2;
  userNameLabel_ = std::make_shared<kit::Label>();
  userNameLabel_->setTextColor(kit::Color::rgb(84, 84, 84));
  timeLabel_ = std::make_shared<kit::Label>();
  timeLabel_->setTextColor(kit::Color::rgb(153, 153, 153));
  commendContentLabel_ = std::make_shared<kit::Label>();
  commendContentLabel_->setTextColor(kit::Color::rgb(51, 51, 51));
  commendContentLabel_->setNumberOfLines(0);
  line_ = std::make_shared<kit::View>();
  line_->setBackgroundColor(kit::Color::rgb(221, 221, 221));

  kit::View* content = contentView();
  for (const std::shared_ptr<kit::View>& v : std::initializer_list<std::shared_ptr<kit::View>>{
           headImageView_, userNameLabel_, timeLabel_, commendContentLabel_, line_}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(v);
  }
  kit::View* avatar = headImageView_.get();
  kit::View* name = userNameLabel_.get();
  kit::View* time = timeLabel_.get();
  kit::View* body = commendContentLabel_.get();
  kit::View* rule = line_.get();
  topHeight_ = commendPin(avatar, LayoutAttribute::Top, content, LayoutAttribute::Top, 7);
  lineHeight_ = commendSize(rule, LayoutAttribute::Height, 1);
  content->addConstraints({
      topHeight_,
      commendPin(avatar, LayoutAttribute::Left, content, LayoutAttribute::Left, kCommendSideMargin),
      commendSize(avatar, LayoutAttribute::Width, kAvatarSide),
      commendSize(avatar, LayoutAttribute::Height, kAvatarSide),
      commendPin(name, LayoutAttribute::Left, avatar, LayoutAttribute::Right, kCommendNameGap),
      commendPin(name, LayoutAttribute::Top, avatar, LayoutAttribute::Top, 1),
      kit::LayoutConstraint::make(name, LayoutAttribute::Right, LayoutRelation::LessThanOrEqual,
                                  content, LayoutAttribute::Right, 1, -kCommendSideMargin),
      commendPin(time, LayoutAttribute::Left, name, LayoutAttribute::Left),
      commendPin(time, LayoutAttribute::Bottom, avatar, LayoutAttribute::Bottom, -1),
      commendPin(body, LayoutAttribute::Left, content, LayoutAttribute::Left, kCommendSideMargin),
      commendPin(body, LayoutAttribute::Right, content, LayoutAttribute::Right,
                 -kCommendSideMargin),
      commendPin(body, LayoutAttribute::Top, avatar, LayoutAttribute::Bottom, kCommendBodyTop),
      commendPin(rule, LayoutAttribute::Top, body, LayoutAttribute::Bottom, kCommendBodyBottom),
      commendPin(rule, LayoutAttribute::Left, content, LayoutAttribute::Left),
      commendPin(rule, LayoutAttribute::Right, content, LayoutAttribute::Right),
      lineHeight_,
      commendPin(rule, LayoutAttribute::Bottom, content, LayoutAttribute::Bottom),
  });
}

PXMCommendTableCell::~PXMCommendTableCell() = default;

void PXMCommendTableCell::awakeFromNib() {
  contentView()->setBackgroundColor(kit::Color::whiteColor());
  lineHeight_->setConstant(0.5);
  topHeight_->setConstant(CoBaseUtils::isiPhone6Plus() ? 10 : 7);
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  commendContentLabel_->setPreferredMaxLayoutWidth(kit::Screen::main().bounds().width() -
                                                   kCommentInset);
  PXMFont& fonts = PXMFont::shareFont();
  userNameLabel_->setFont(fonts.gameDetailCommentTipLabelFont());
  commendContentLabel_->setFont(fonts.videoHorSumFont());
  timeLabel_->setFont(fonts.gameDetailCommentInPutFiledFont());
}

void PXMCommendTableCell::setModel(std::shared_ptr<PXMCommentModel> model) {
  model_ = std::move(model);
  const PXMCommentModel empty;
  const PXMCommentModel& m = model_ ? *model_ : empty;
  commendContentLabel_->setText(m.comment().value_or(""));
  userNameLabel_->setText(m.commenter_name().value_or(""));
  timeLabel_->setText(PXMCommentViewModel(model_).time());
  auto placeholder = kit::Image::named(kPlaceholderImageName);
  const std::string address = m.avatar().value_or("");
  kit::setImageWithURLOrPlaceholder(*headImageView_, address, placeholder);
  setNeedsLayout();
}
