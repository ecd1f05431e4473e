/*
 * Builds one table row in code and fills it from a topic model: a picture on the left, three texts
 * beside it and a separator along the bottom. loadFromNib constructs the cell and then calls
 * awakeFromNib, which sets the fonts whose line heights layoutSubviews measures. Setting a model
 * or the fonts requests a new layout, so positions are worked out in one place.
 */
#include "topics/RQAttentionViewCell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "records/RQTopicBrandModel.h"

namespace {

constexpr double kAttentionSide = 12;
constexpr double kAttentionTop = 12;
// The picture is 16:9, as high as the row less its margins.
constexpr double kAttentionPictureScale = 16.0 / 9.0;

}  // namespace

std::shared_ptr<RQAttentionViewCell> RQAttentionViewCell::loadFromNib(std::string reuseIdentifier) {
  // No nib is read here. The explicit awakeFromNib call matters, because a cell made by the
  // constructor alone keeps a separator height of 1 and has none of these fonts set.
  auto cell = kit::make<RQAttentionViewCell>(std::move(reuseIdentifier));
  cell->awakeFromNib();
  return cell;
}

RQAttentionViewCell::RQAttentionViewCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  logoImageView_ = kit::make<kit::ImageView>();
  logoImageView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  logoImageView_->setClipsToBounds(true);
  logoImageView_->setImage(kit::Image::named(kPlaceholderImageName));
  titleLabel_ = kit::make<kit::Label>();
  titleLabel_->setTextColor(kit::Color::rgb(51, 51, 51));
  titleLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  videoCountLabel_ = kit::make<kit::Label>();
  videoCountLabel_->setTextColor(kit::Color::rgb(254, 126, 0));
  descriptlabel_ = kit::make<kit::Label>();
  descriptlabel_->setTextColor(kit::Color::rgb(127, 127, 127));
  descriptlabel_->setNumberOfLines(2);
  descriptlabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  line_ = kit::make<kit::View>();
  line_->setBackgroundColor(kit::Color::rgb(221, 221, 221));
  kit::View* content = contentView();
  // The casts give the braced list a single element type, without which its type could not be
  // deduced. The views are added in drawing order, so the separator lies on top.
  for (const auto& view : {std::static_pointer_cast<kit::View>(logoImageView_),
                           std::static_pointer_cast<kit::View>(titleLabel_),
                           std::static_pointer_cast<kit::View>(videoCountLabel_),
                           std::static_pointer_cast<kit::View>(descriptlabel_), line_})
    content->addSubview(view);
}

RQAttentionViewCell::~RQAttentionViewCell() = default;

void RQAttentionViewCell::awakeFromNib() {
  PXMFont& fonts = PXMFont::shareFont();
  titleLabel_->setFont(fonts.userCenterCurrentDeviceFont());
  videoCountLabel_->setFont(fonts.userCenterDeviceNameFont());
  descriptlabel_->setFont(fonts.userCenterDeviceNameFont());
  lineHeight_ = 0.5;
  setNeedsLayout();
}

void RQAttentionViewCell::setTopicModel(std::shared_ptr<RQTopicBrandModel> model) {
  topicModel_ = std::move(model);
  // The empty model lets a null one take the same path as a real one, with absent texts shown as
  // "".
  const RQTopicBrandModel empty;
  const RQTopicBrandModel& m = topicModel_ ? *topicModel_ : empty;
  if (m.img())
    kit::setImageWithURL(*logoImageView_, *m.img(), kit::Image::named(kPlaceholderImageName));
  const std::string name = m.topic_name().value_or("");
  titleLabel_->setText(name.empty() ? m.brand_name().value_or("") : name);
  // 64 bytes are ample: the longest long long has 20 characters with its sign, and the suffix adds
  // three bytes in UTF-8 before the terminator.
  char count[64];
  std::snprintf(count, sizeof count, kCountFormat, static_cast<long long>(m.item_count()));
  videoCountLabel_->setText(std::string(count));
  descriptlabel_->setText(m.desc().value_or(""));
  setNeedsLayout();
}

void RQAttentionViewCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  // With a content area of 375 by 105 the picture is 105 - 24 = 81 high and 144 wide, so the texts
  // start at x = 168 and are 195 wide.
  const double pictureHeight = std::max(0.0, b.height() - 2 * kAttentionTop);
  const double pictureWidth = std::round(pictureHeight * kAttentionPictureScale);
  logoImageView_->setFrame({kAttentionSide, kAttentionTop, pictureWidth, pictureHeight});
  const double x = kAttentionSide * 2 + pictureWidth;
  const double textWidth = std::max(0.0, b.width() - x - kAttentionSide);
  const double titleHeight = std::ceil(titleLabel_->font().lineHeight());
  titleLabel_->setFrame({x, kAttentionTop, textWidth, titleHeight});
  const double countHeight = std::ceil(videoCountLabel_->font().lineHeight());
  videoCountLabel_->setFrame({x, kAttentionTop + titleHeight + 4, textWidth, countHeight});
  // The 8 is two gaps of 4, one above the count and one below it. With line heights of 20 and 17
  // the count sits at 36 and the description at 57, which leaves it 36 high; larger fonts can
  // shrink that to zero but not below.
  const double describeTop = kAttentionTop + titleHeight + countHeight + 8;
  descriptlabel_->setFrame(
      {x, describeTop, textWidth, std::max(0.0, b.height() - kAttentionTop - describeTop)});
  // Measured up from the bottom edge, so the line stays inside the row: at a height of 105 and a
  // thickness of 0.5 it starts at 104.5.
  line_->setFrame({0, b.height() - lineHeight_, b.width(), lineHeight_});
}
