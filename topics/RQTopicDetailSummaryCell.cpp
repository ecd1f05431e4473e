#include "topics/RQTopicDetailSummaryCell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kit/render/Image.h"
#include "kit/render/Text.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "records/PXMMovieDetailModel.h"
#include "records/RQTopicDetailInfoModel.h"

namespace {

const kit::Color kSummaryColour = kit::Color::rgb(55, 55, 55);
const kit::Color kContentColour = kit::Color::rgb(127, 127, 127);
const kit::Color kFollowColour = kit::Color::rgb(254, 126, 0);
const kit::Color kSeparatorColour = kit::Color::rgb(235, 235, 235);

kit::AttributedString summaryOrnament(const char* name) {
  auto attachment = std::make_shared<kit::TextAttachment>();
  attachment->image = kit::Image::named(name);
  const kit::Size size = attachment->image ? attachment->image->size() : kit::Size{};
  attachment->bounds = {0, -6, size.width, size.height};
  return kit::AttributedString::withAttachment(attachment);
}

}  // namespace

std::shared_ptr<RQTopicDetailSummaryCell> RQTopicDetailSummaryCell::loadFromNib(
    std::string reuseIdentifier) {
  return kit::make<RQTopicDetailSummaryCell>(std::move(reuseIdentifier));
}

RQTopicDetailSummaryCell::RQTopicDetailSummaryCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setBackgroundColor(kit::Color::whiteColor());
  contentView()->setBackgroundColor(kit::Color::whiteColor());

  topicIconView_ = kit::make<kit::ImageView>();
  topicIconView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  contentView()->addSubview(topicIconView_);

  topicNameLabel_ = kit::make<kit::Label>();
  topicNameLabel_->setFont(kit::Font::systemFont(15, kit::FontWeight::Medium));
  topicNameLabel_->setTextColor(kSummaryColour);
  contentView()->addSubview(topicNameLabel_);

  topicDetailLabel_ = kit::make<kit::Label>();
  topicDetailLabel_->setFont(kit::Font::systemFont(12));
  topicDetailLabel_->setTextColor(kContentColour);
  contentView()->addSubview(topicDetailLabel_);

  attentionBtn_ = kit::make<kit::Button>(kit::ButtonType::Custom);
  attentionBtn_->setTitle(std::string(kFollowTitle), kit::ControlState::Normal);
  attentionBtn_->setTitle(std::string(kFollowedTitle), kit::ControlState::Selected);
  attentionBtn_->setTitleColor(kFollowColour, kit::ControlState::Normal);
  attentionBtn_->setTitleColor(kContentColour, kit::ControlState::Selected);
  attentionBtn_->titleLabel()->setFont(kit::Font::systemFont(13));
  attentionBtn_->layer().cornerRadius = kFollowHeight / 2;
  attentionBtn_->layer().borderWidth = 1;
  attentionBtn_->layer().borderColor = kFollowColour;
  attentionBtn_->addTarget(this, &RQTopicDetailSummaryCell::attentionBtnClick,
                           kit::ControlEvent::TouchUpInside);
  contentView()->addSubview(attentionBtn_);

  separator_ = kit::make<kit::View>();
  separator_->setBackgroundColor(kSeparatorColour);
  contentView()->addSubview(separator_);

  summaryLabel_ = kit::make<kit::Label>();
  summaryLabel_->setNumberOfLines(0);
  summaryLabel_->setLineBreakMode(kit::LineBreakMode::WordWrap);
  contentView()->addSubview(summaryLabel_);
  awakeFromNib();
}

RQTopicDetailSummaryCell::~RQTopicDetailSummaryCell() = default;

void RQTopicDetailSummaryCell::awakeFromNib() {
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
}

bool RQTopicDetailSummaryCell::isAttention() const {
  return attentionBtn_->isSelected();
}

void RQTopicDetailSummaryCell::setAttention(bool attention) {
  attentionBtn_->setSelected(attention);
  // The follow border turns grey with the followed state.
  attentionBtn_->layer().borderColor = attention ? kContentColour : kFollowColour;
  setDetailModel(detailModel_);
}

void RQTopicDetailSummaryCell::attentionBtnClick(kit::Button* button) {
  if (attentionBlock_) attentionBlock_(detailModel_, button ? button->isSelected() : isAttention());
  setDetailModel(detailModel_);
}

kit::AttributedString RQTopicDetailSummaryCell::summaryText(const PXMMovieDetailModel& detail) {
  kit::AttributedString text = summaryOrnament(kTitleBeforeImage);
  if (detail.summary()) {
    kit::TextAttributes title;
    title.font = kit::Font::systemFont(kSummarySize);
    title.foregroundColor = kSummaryColour;
    text.append(" " + *detail.summary() + " ", title);
  }
  text.append(summaryOrnament(kTitleAfterImage));
  text.append("\n");
  kit::TextAttributes centred;
  centred.paragraphStyle = kit::ParagraphStyle{};
  centred.paragraphStyle->alignment = kit::TextAlignment::Center;
  centred.paragraphStyle->paragraphSpacing = kTitleParagraphSpacing;
  text.addAttributes(centred, {0, text.length()});
  if (detail.content()) {
    kit::TextAttributes body;
    body.font = kit::Font::systemFont(kContentSize);
    body.foregroundColor = kContentColour;
    body.paragraphStyle = kit::ParagraphStyle{};
    body.paragraphStyle->alignment = kit::TextAlignment::Left;
    body.paragraphStyle->lineSpacing = kContentLineSpacing;
    text.append(*detail.content(), body);
  }
  return text;
}

void RQTopicDetailSummaryCell::setDetailModel(std::shared_ptr<PXMMovieDetailModel> detailModel) {
  detailModel_ = std::move(detailModel);
  const PXMMovieDetailModel empty;
  const PXMMovieDetailModel& detail = detailModel_ ? *detailModel_ : empty;
  const RQTopicDetailInfoModel noTopic;
  const RQTopicDetailInfoModel& topic = detail.topic() ? *detail.topic() : noTopic;

  topicNameLabel_->setText(topic.name().value_or(""));
  char counts[256];
  std::snprintf(counts, sizeof counts, kCountsFormat,
                static_cast<long long>(topic.follow_count() + (isAttention() ? 1 : 0)),
                topic.play_count().c_str(), static_cast<long long>(topic.item_count()));
  topicDetailLabel_->setText(counts);

  auto placeholder = kit::Image::named(kPlaceholderImageName);
  kit::setImageWithURLOrPlaceholder(*topicIconView_, topic.logo(), placeholder);
  summaryLabel_->setAttributedText(summaryText(detail));
  setNeedsLayout();
}

double RQTopicDetailSummaryCell::place(double width, bool apply) const {
  const double textLeft = kMargin + kIconSide + 10;
  const double followLeft = width - kMargin - kFollowWidth;
  const double textWidth = std::max(0.0, followLeft - 8 - textLeft);
  const double summaryTop = kMargin + kIconSide + kSummaryGap;
  const double summaryWidth = std::max(0.0, width - 2 * kMargin);
  const double summaryHeight = std::ceil(summaryLabel_->sizeThatFits({summaryWidth, 0}).height);
  if (apply) {
    topicIconView_->setFrame({kMargin, kMargin, kIconSide, kIconSide});
    topicNameLabel_->setFrame({textLeft, kMargin + 3, textWidth, 20});
    topicDetailLabel_->setFrame({textLeft, kMargin + 26, textWidth, 16});
    attentionBtn_->setFrame(
        {followLeft, kMargin + (kIconSide - kFollowHeight) / 2, kFollowWidth, kFollowHeight});
    separator_->setFrame({kMargin, kMargin + kIconSide + kSummaryGap / 2, summaryWidth, 0.5});
    summaryLabel_->setFrame({kMargin, summaryTop, summaryWidth, summaryHeight});
  }
  return summaryTop + summaryHeight + kSummaryGap;
}

kit::Size RQTopicDetailSummaryCell::sizeThatFits(kit::Size size) const {
  return {size.width, place(size.width, false)};
}

void RQTopicDetailSummaryCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  place(contentView()->bounds().width(), true);
  // The logo is round.
  topicIconView_->layer().cornerRadius = topicIconView_->bounds().width() / 2;
  topicIconView_->setClipsToBounds(true);
}
