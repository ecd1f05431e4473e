/*
 * Builds the header's views once in the constructor and places them in layoutSubviews from the
 * current bounds and the width of the score text. The page reaches the views through the getters,
 * so no name, score, star value or play count is set here. Placement is a chain: the free height
 * gives the poster's size, the poster's left and bottom edges give the text rows, and the two
 * buttons at the right limit how wide those rows may grow.
 */
#include "topics/RQTopicDetailViewHeader.h"

#include <algorithm>
#include <cmath>

#include "app/controls/ImageAndTitleButton.h"
#include "app/controls/PXMStarRateView.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace {

constexpr double kHeaderPosterGap = 8;
constexpr double kHeaderPlaySide = 50;

// `otherState` lets one helper serve both buttons: the favourite button changes its look when
// selected, the download button when disabled. Image, title and title colour are all bound to the
// state, so the page has only to flip that state.
std::shared_ptr<ImageAndTitleButton> headerActionButton(const char* normalImage,
                                                        const char* otherImage, unsigned otherState,
                                                        const char* title, const char* otherTitle) {
  auto button = kit::make<ImageAndTitleButton>();
  button->setAdjustsImageWhenHighlighted(false);
  button->setImage(kit::Image::named(normalImage), kit::ControlState::Normal);
  button->setImage(kit::Image::named(otherImage), otherState);
  button->setTitle(std::string(title), kit::ControlState::Normal);
  button->setTitle(std::string(otherTitle), otherState);
  button->setTitleColor(kit::Color::white(1, 0.9), kit::ControlState::Normal);
  button->setTitleColor(kit::Color::white(1, 0.6), otherState);
  button->titleLabel()->setFont(kit::Font::systemFont(11));
  return button;
}

}  // namespace

std::shared_ptr<RQTopicDetailViewHeader> RQTopicDetailViewHeader::loadFromNib() {
  return kit::make<RQTopicDetailViewHeader>();
}

// The order of the addSubview calls is the stacking order: the shade lies at the back, the poster
// above it, then the poster-sized button, and the round play button in front, where it gets the
// taps at the centre.
RQTopicDetailViewHeader::RQTopicDetailViewHeader() {
  setBackgroundColor(kit::Color::clear());

  shadeView_ = kit::make<kit::View>();
  shadeView_->setBackgroundColor(kit::Color::black().withAlpha(0.2));
  shadeView_->setUserInteractionEnabled(false);
  addSubview(shadeView_);

  videoIcon_ = kit::make<kit::ImageView>();
  videoIcon_->setContentMode(kit::ContentMode::ScaleAspectFill);
  // Aspect fill can draw past the frame; clipping cuts that off and lets the rounded corners show
  // on the image.
  videoIcon_->setClipsToBounds(true);
  videoIcon_->layer().cornerRadius = 4;
  addSubview(videoIcon_);

  videoTypeIcon_ = kit::make<kit::ImageView>();
  addSubview(videoTypeIcon_);

  playButton_ = kit::make<kit::Button>(kit::ButtonType::Custom);
  addSubview(playButton_);

  moviePlayButton_ = kit::make<kit::Button>(kit::ButtonType::Custom);
  moviePlayButton_->setImage(kit::Image::named(kPlayImageName));
  addSubview(moviePlayButton_);

  videoNameLabel_ = kit::make<kit::Label>();
  videoNameLabel_->setFont(kit::Font::systemFont(17, kit::FontWeight::Medium));
  videoNameLabel_->setTextColor(kit::Color::whiteColor());
  videoNameLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  addSubview(videoNameLabel_);

  scoreLabel_ = kit::make<kit::Label>();
  scoreLabel_->setFont(kit::Font::systemFont(15, kit::FontWeight::Medium));
  scoreLabel_->setTextColor(kit::Color::rgb(254, 126, 0));
  addSubview(scoreLabel_);

  starRateView_ = kit::make<PXMStarRateView>(kit::Rect{0, 0, 5 * kStarSide, kStarSide});
  // The header's stars only show the score.
  starRateView_->setUserInteractionEnabled(false);
  addSubview(starRateView_);

  watchCount_ = kit::make<kit::Button>(kit::ButtonType::Custom);
  // A button used for display only, so it must not take touches.
  watchCount_->setUserInteractionEnabled(false);
  watchCount_->titleLabel()->setFont(kit::Font::systemFont(12));
  watchCount_->setTitleColor(kit::Color::white(1, 0.85), kit::ControlState::Normal);
  watchCount_->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
  addSubview(watchCount_);

  enshrineBtn_ = headerActionButton(kEnshrineNormalImage, kEnshrineSelectedImage,
                                    kit::ControlState::Selected, kEnshrineTitle, kEnshrinedTitle);
  addSubview(enshrineBtn_);
  downloadBtn_ = headerActionButton(kDownloadNormalImage, kDownloadDisabledImage,
                                    kit::ControlState::Disabled, kDownloadTitle, kDownloadedTitle);
  addSubview(downloadBtn_);
}

RQTopicDetailViewHeader::~RQTopicDetailViewHeader() = default;

void RQTopicDetailViewHeader::layoutSubviews() {
  kit::View::layoutSubviews();
  const kit::Rect b = bounds();
  shadeView_->setFrame({0, 0, b.width(), b.height()});
  // The poster fills the width below the bar, leaving room for two lines of text under it.
  const double room = std::max(0.0, b.height() - kTopInset - kHeaderPosterGap);
  // The rows and buttons end 54 below the poster (a gap of 10, then 44), so with the second gap at
  // least 12 points stay free at the bottom while the poster has any height.
  const double textRoom = 58;
  // For a width of 375 the side margins leave 351, which gives a height of 197; a header lower
  // than 335 limits the poster instead, and the outer max stops it at zero.
  const double posterHeight =
      std::max(0.0, std::min(std::round((b.width() - 2 * kSideMargin) / kPosterAspect),
                             room - textRoom - kHeaderPosterGap));
  // Taken from the final height, so a poster limited by the header's height gets narrower and
  // keeps its ratio: height 197 gives width 350 and a left edge of 13.
  const double posterWidth = std::round(posterHeight * kPosterAspect);
  const double posterLeft = std::round((b.width() - posterWidth) / 2);
  const double posterTop = kTopInset + kHeaderPosterGap;
  videoIcon_->setFrame({posterLeft, posterTop, posterWidth, posterHeight});
  playButton_->setFrame(videoIcon_->frame());
  videoTypeIcon_->setFrame({posterLeft + posterWidth - 32, posterTop + 6, 26, 14});
  moviePlayButton_->setFrame({posterLeft + (posterWidth - kHeaderPlaySide) / 2,
                              posterTop + (posterHeight - kHeaderPlaySide) / 2, kHeaderPlaySide,
                              kHeaderPlaySide});

  const double textTop = posterTop + posterHeight + 10;
  const double buttonsLeft = b.width() - kSideMargin - 2 * kButtonWidth - 6;
  downloadBtn_->setFrame({buttonsLeft, textTop, kButtonWidth, kButtonHeight});
  enshrineBtn_->setFrame({buttonsLeft + kButtonWidth + 6, textTop, kButtonWidth, kButtonHeight});
  const double textWidth = std::max(0.0, buttonsLeft - 8 - posterLeft);
  videoNameLabel_->setFrame({posterLeft, textTop, textWidth, 22});
  // The stars and the play count start where the score ends, so a new score text moves them only
  // at the next layout pass.
  const double scoreWidth = std::ceil(scoreLabel_->sizeThatFits({0, 0}).width);
  scoreLabel_->setFrame({posterLeft, textTop + 26, scoreWidth, 18});
  starRateView_->setFrame({posterLeft + scoreWidth + 6, textTop + 28, 5 * kStarSide, kStarSide});
  const double countLeft = posterLeft + scoreWidth + 6 + 5 * kStarSide + 10;
  // At a width of 375 the buttons start at 269; a score 24 wide puts the count at 123 and leaves
  // it 138. The max keeps a long score from giving a negative width.
  watchCount_->setFrame({countLeft, textTop + 26, std::max(0.0, buttonsLeft - 8 - countLeft), 18});
}
