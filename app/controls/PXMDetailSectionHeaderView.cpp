/*
 * Builds a section header in code, fills it by section kind and comment count, and places its
 * parts by arithmetic at layout. The constructor makes the views and then calls awakeFromNib for
 * their starting state. Reuse hides the count button, and setSectionType or setCommentCount can
 * show it again. A tap on the button goes through commentBtnClick to the stored callback.
 */
#include "app/controls/PXMDetailSectionHeaderView.h"

#include <algorithm>
#include <cstdio>

#include "app/controls/ImageAndTitleButton.h"
#include "util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/ui/Label.h"

namespace {

constexpr double kCountButtonWidth = 110;
const kit::Color kTitleColour = kit::Color::rgb(55, 55, 55);
const kit::Color kCountColour = kit::Color::rgb(127, 127, 127);
const kit::Color kLineColour = kit::Color::rgb(221, 221, 221);

}  // namespace

std::shared_ptr<PXMDetailSectionHeaderView> PXMDetailSectionHeaderView::loadFromNib(
    std::string reuseIdentifier) {
  return kit::make<PXMDetailSectionHeaderView>(std::move(reuseIdentifier));
}

// The header's layout: the title at the left, vertically centred, the count button at the
// right, the separator line along the bottom.
PXMDetailSectionHeaderView::PXMDetailSectionHeaderView(std::string reuseIdentifier)
    : kit::TableViewHeaderFooterView(std::move(reuseIdentifier)) {
  commentTipLabel_ = kit::make<kit::Label>();
  contentView()->addSubview(commentTipLabel_);

  commentCountButton_ = kit::make<ImageAndTitleButton>();
  commentCountButton_->setTitleColor(kCountColour);
  commentCountButton_->titleLabel()->setFont(PXMFont::shareFont().videoMoreButtonFont());
  commentCountButton_->setImage(kit::Image::named(kCommentCountImageName));
  commentCountButton_->setLeftImage(true);
  commentCountButton_->addTarget(this, &PXMDetailSectionHeaderView::commentBtnClick,
                                 kit::ControlEvent::TouchUpInside);
  contentView()->addSubview(commentCountButton_);

  lineView_ = kit::make<kit::View>();
  lineView_->setBackgroundColor(kLineColour);
  contentView()->addSubview(lineView_);
  // Comes last because it uses the label and button made above. Called from a constructor, it runs
  // this class's version even when a subclass overrides it.
  awakeFromNib();
}

PXMDetailSectionHeaderView::~PXMDetailSectionHeaderView() = default;

void PXMDetailSectionHeaderView::awakeFromNib() {
  lineHeight_ = kLineHeight;
  commentTipLabel_->setFont(PXMFont::shareFont().gameDetailCommentTipLabelFont());
  commentTipLabel_->setTextColor(kTitleColour);
  commentCountButton_->setHidden(true);
  commentCountButton_->setDirection(ImageAndTitleButton::kDirectionRow);
  contentView()->setBackgroundColor(kit::Color::whiteColor());
}

void PXMDetailSectionHeaderView::prepareForReuse() {
  kit::TableViewHeaderFooterView::prepareForReuse();
  // The title and the stored count stay as they were, so a reused header needs its section kind
  // set again.
  commentCountButton_->setHidden(true);
}

void PXMDetailSectionHeaderView::setSectionType(int64_t type) {
  switch (type) {
    case kTypeIntro:
      commentTipLabel_->setText(kIntroTitle);
      commentCountButton_->setHidden(true);
      break;
    case kTypeRelated:
      commentTipLabel_->setText(kRelatedTitle);
      commentCountButton_->setHidden(true);
      break;
    case kTypeComment:
      commentTipLabel_->setText(kCommentTitle);
      commentCountButton_->setHidden(false);
      break;
    case kTypeShop:
      commentTipLabel_->setText(kShopTitle);
      commentCountButton_->setHidden(true);
      break;
    // An unknown kind keeps the previous title and button state, though the layout below still
    // runs.
    default:
      break;
  }
  setNeedsLayout();
  layoutIfNeeded();
}

void PXMDetailSectionHeaderView::setCommentCount(const std::string& commentCount) {
  commentCount_ = commentCount;
  char title[96];
  // Writes at most 95 bytes and a terminating zero, so an overlong count is cut in the title while
  // commentCount_ keeps it whole.
  std::snprintf(title, sizeof title, kCommentCountFormat, commentCount.c_str());
  commentCountButton_->setHidden(false);
  commentCountButton_->setTitle(std::string(title));
  // The direction is already a row; setting it again makes the button lay out its new title at
  // once.
  commentCountButton_->setDirection(ImageAndTitleButton::kDirectionRow);
}

void PXMDetailSectionHeaderView::commentBtnClick() {
  if (!allCommentBtnClickcallBack_) return;
  // Calling a copy keeps the function alive while it runs, even if it replaces or clears the
  // stored callback.
  auto callBack = allCommentBtnClickcallBack_;
  callBack();
}

void PXMDetailSectionHeaderView::layoutSubviews() {
  kit::TableViewHeaderFooterView::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  // The button takes at most a third of the header: a width of 300 gives 100, while 360 gives the
  // full 110 because a third would be 120.
  const double buttonWidth = std::min(kCountButtonWidth, b.width() / 3);
  commentCountButton_->setFrame({b.width() - kSideMargin - buttonWidth, 0, buttonWidth,
                                 std::max(0.0, b.height() - lineHeight_)});
  // The three margins lie left of the title, between title and button, and right of the button. At
  // a width of 300 the title is 300 - 30 - 100 = 170 wide and ends at 180, and the button starts
  // at 190.
  commentTipLabel_->setFrame({kSideMargin, 0,
                              std::max(0.0, b.width() - 3 * kSideMargin - buttonWidth),
                              std::max(0.0, b.height() - lineHeight_)});
  lineView_->setFrame({0, b.height() - lineHeight_, b.width(), lineHeight_});
}
