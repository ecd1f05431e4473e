/*
 * Draws a voting row for a device: a like and a dislike button at the sides, with the total, a
 * ratio bar and the two counts between them. A tap changes the counts in the shared model and
 * calls the click block, but leaves the labels, the bar and the button states alone. They follow
 * when the page answers with setEvaluateType, which marks the chosen button and redraws through
 * setModel.
 */
#include "topics/RQDeviceLikeCell.h"

#include <utility>

#include "api/facade/PXMDBToNetManager.h"
#include "util/NSString+PlayCount.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressView.h"
#include "records/RQVRDeviceDetailModel.h"

namespace {

const kit::Color kVoteTextColor = kit::Color::rgb(84, 84, 84);
const kit::Color kVoteLikeColor = kit::Color::rgb(254, 126, 0);
const kit::Color kVoteTrackColor = kit::Color::rgb(221, 221, 221);
constexpr double kVoteButtonSide = 44;
constexpr double kVoteSideMargin = 20;
constexpr double kVoteBarGap = 16;

std::string voteCount(int64_t n) {
  return NSString_PlayCount::stringWithPlayCount(std::to_string(n));
}

}  // namespace

// Builds the cell in code and then runs awakeFromNib by hand. A cell made through the constructor
// alone lacks the doubled bar height set there.
std::shared_ptr<RQDeviceLikeCell> RQDeviceLikeCell::loadFromNib(std::string reuseIdentifier) {
  auto cell = std::make_shared<RQDeviceLikeCell>(std::move(reuseIdentifier));
  cell->awakeFromNib();
  return cell;
}

RQDeviceLikeCell::RQDeviceLikeCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  setBackgroundColor(kit::Color::whiteColor());
  // Both buttons share clickButton as their handler, and the tag is what tells it which one was
  // tapped.
  auto button = [this](int tag, const char* normal, const char* selected) {
    auto b = kit::make<kit::Button>(kit::Rect{0, 0, kVoteButtonSide, kVoteButtonSide});
    b->setTag(tag);
    b->setImage(kit::Image::named(normal), kit::ControlState::Normal);
    b->setImage(kit::Image::named(selected), kit::ControlState::Selected);
    b->setAdjustsImageWhenHighlighted(false);
    b->addTarget(this, &RQDeviceLikeCell::clickButton, kit::ControlEvent::TouchUpInside);
    contentView()->addSubview(b);
    return b;
  };
  goodButton_ = button(kGoodButtonTag, kLikeImage, kLikeSelectedImage);
  badButton_ = button(kBadButtonTag, kDislikeImage, kDislikeSelectedImage);
  auto label = [this](double size) {
    auto l = std::make_shared<kit::Label>();
    l->setTextAlignment(kit::TextAlignment::Center);
    l->setTextColor(kVoteTextColor);
    l->setFont(kit::Font::systemFont(size));
    contentView()->addSubview(l);
    return l;
  };
  totalCountLabel_ = label(13);
  scaleLabel_ = label(12);
  progressView_ = std::make_shared<kit::ProgressView>(kit::ProgressViewStyle::Default);
  progressView_->setProgressTintColor(kVoteLikeColor);
  progressView_->setTrackTintColor(kVoteTrackColor);
  contentView()->addSubview(progressView_);
}

RQDeviceLikeCell::~RQDeviceLikeCell() = default;

void RQDeviceLikeCell::awakeFromNib() {
  // Stretches the bar to twice its height about its centre. layoutSubviews relies on this and sets
  // bounds and centre rather than a frame.
  progressView_->setTransform(kit::AffineTransform::scale(1, 2));
  progressView_->setProgress(0);
}

std::string RQDeviceLikeCell::totalText(int64_t likes, int64_t dislikes) {
  return std::string(kTotalFormatPrefix) + voteCount(likes + dislikes) + kTotalFormatSuffix;
}

std::string RQDeviceLikeCell::scaleText(int64_t likes, int64_t dislikes) {
  return voteCount(likes) + ":" + voteCount(dislikes);
}

// The share of likes, from 0 to 1: 3 likes and 1 dislike give 0.75. Without votes it is 0, which
// avoids dividing by zero and leaves the bar empty.
double RQDeviceLikeCell::ratio(int64_t likes, int64_t dislikes) {
  const int64_t sum = likes + dislikes;
  return sum == 0 ? 0 : double(likes) / double(sum);
}

void RQDeviceLikeCell::clickButton(kit::Button* button) {
  if (!button) return;
  const bool like = button->tag() == kGoodButtonTag;
  // Tapping the choice already made does nothing, so a vote is not counted twice. This depends on
  // the page keeping evaluateType_ up to date through setEvaluateType.
  if ((like && evaluateType_ == kVoteLike) || (!like && evaluateType_ == kVoteDislike)) return;
  // Checked before the model is touched: without a block, the counts stay as they are.
  if (!clickButtonBlock_) return;
  // The vote stored for this device, 0 being treated as none. It is read before the block runs, so
  // the block cannot influence the counting below.
  const int64_t previous =
      model_ ? PXMDBToNetManager::deviceGoodOrBadWithDeviceID(model_->device_id()) : 0;
  if (model_) {
    RQVRDeviceDetailModel& m = *model_;
    // Keeps the counts from before this tap; the next counted tap overwrites them.
    likesBeforeVote_ = m.like_count();
    dislikesBeforeVote_ = m.dislike_count();
    if (like) {
      m.setLike_count(m.like_count() + 1);
      // A stored vote is taken to be for the other side, since a repeat of the current choice has
      // already returned. With 10 likes and 4 dislikes, a like gives 11 and 3 after an earlier
      // vote, 11 and 4 without one. The check above zero keeps the count from going negative.
      if (previous != 0 && m.dislike_count() > 0) m.setDislike_count(m.dislike_count() - 1);
    } else {
      m.setDislike_count(m.dislike_count() + 1);
      if (previous != 0 && m.like_count() > 0) m.setLike_count(m.like_count() - 1);
    }
  }
  // The row shows the new counts once the page sets its selection.
  clickButtonBlock_(model_, like ? kVoteLike : kVoteDislike);
}

// A type that is neither like nor dislike clears both buttons. Setting the same model again is
// what brings the counts changed by clickButton onto the row.
void RQDeviceLikeCell::setEvaluateType(int64_t type) {
  evaluateType_ = type;
  goodButton_->setSelected(type == kVoteLike);
  badButton_->setSelected(type == kVoteDislike);
  setModel(model_);
}

// Without a model the row shows zero counts and an empty bar. The button selection is not touched
// here, so a cell reused for another device also needs setEvaluateType.
void RQDeviceLikeCell::setModel(std::shared_ptr<RQVRDeviceDetailModel> model) {
  model_ = std::move(model);
  const int64_t likes = model_ ? model_->like_count() : 0;
  const int64_t dislikes = model_ ? model_->dislike_count() : 0;
  totalCountLabel_->setText(totalText(likes, dislikes));
  scaleLabel_->setText(scaleText(likes, dislikes));
  progressView_->setProgress(ratio(likes, dislikes));
}

kit::Size RQDeviceLikeCell::sizeThatFits(kit::Size size) const {
  return {size.width, kRowHeight};
}

void RQDeviceLikeCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const double w = contentView()->bounds().width(), h = contentView()->bounds().height();
  const double mid = h / 2;
  goodButton_->setFrame(
      {kVoteSideMargin, mid - kVoteButtonSide / 2, kVoteButtonSide, kVoteButtonSide});
  badButton_->setFrame({w - kVoteSideMargin - kVoteButtonSide, mid - kVoteButtonSide / 2,
                        kVoteButtonSide, kVoteButtonSide});
  // The same margin is kept on both sides: 20 + 44 + 16 = 80, so a 375-point row leaves 215 for
  // the bar and the labels. A row narrower than 160 would give a negative width, hence the floor
  // at 0.
  const double barX = kVoteSideMargin + kVoteButtonSide + kVoteBarGap;
  const double barWidth = std::max(0.0, w - 2 * barX);
  totalCountLabel_->setFrame({barX, mid - 28, barWidth, 20});
  // The bar keeps its transform (twice as high): place it by its centre.
  progressView_->setBounds({0, 0, barWidth, kit::ProgressView::kHeight});
  progressView_->setCenter({w / 2, mid});
  // Starts 8 points below the middle, as the total's label ends 8 points above it, which leaves a
  // 16-point band for the bar.
  scaleLabel_->setFrame({barX, mid + 8, barWidth, 18});
}
