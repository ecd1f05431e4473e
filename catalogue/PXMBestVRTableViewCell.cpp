/*
 * Builds, fills and lays out one table row for a video. The constructor makes the subviews and
 * awakeFromNib then gives the labels their fonts, so a cell should come from loadFromNib, which
 * runs both in that order. setMovieModel refills the whole row each time the cell is used for
 * another video, and layoutSubviews places the parts. A tap does no playing, saving or downloading
 * here: it goes to the callback the page has set, with the model in movieModel_, and the flag that
 * comes back decides the button's mark.
 */
#include "catalogue/PXMBestVRTableViewCell.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "records/PXMMovieModel.h"

namespace {

constexpr double kBestSide = 15;
constexpr double kBestNameTop = 12;
constexpr double kBestButtonsHeight = 36;
constexpr double kBestButtonsBottom = 14;
constexpr double kBestGapHeight = 8;
constexpr double kBestPlaySide = 56;
constexpr double kBestBadgeWidth = 58;
constexpr double kBestBadgeHeight = 46;

// Null for selectedImage or selectedTitle sets nothing for the selected state; the play button,
// which has no mark to show, is made this way.
std::shared_ptr<kit::Button> bestVRRowButton(const char* image, const char* selectedImage,
                                             const char* title, const char* selectedTitle) {
  auto button = kit::make<kit::Button>();
  button->setImage(kit::Image::named(image));
  if (selectedImage)
    button->setImage(kit::Image::named(selectedImage), kit::ControlState::Selected);
  button->setTitle(title);
  if (selectedTitle) button->setTitle(selectedTitle, kit::ControlState::Selected);
  button->setTitleColor(kit::Color::rgb(102, 102, 102));
  button->setTitleColor(kit::Color::rgb(254, 126, 0), kit::ControlState::Selected);
  button->titleLabel()->setFont(kit::Font::systemFont(13));
  button->setTitleEdgeInsets({0, 6, 0, 0});
  button->setBackgroundColor(kit::Color::rgb(246, 246, 246));
  // Half the height makes the ends full half circles: 36 / 2 = 18. layoutSubviews takes the height
  // from the same constant, which keeps the shape.
  button->layer().cornerRadius = kBestButtonsHeight / 2;
  return button;
}

}  // namespace

double PXMBestVRTableViewCell::rowHeight() {
  // A main screen 375 points wide gives 375 × 0.568 + 150 = 213 + 150 = 363. The 150 must hold all
  // that layoutSubviews puts below the picture: name, introduction, buttons and the grey strip.
  return kit::Screen::main().bounds().width() * kPictureRatio + kTextAndButtonsHeight;
}

std::shared_ptr<PXMBestVRTableViewCell> PXMBestVRTableViewCell::loadFromNib(
    std::string reuseIdentifier) {
  auto cell = std::make_shared<PXMBestVRTableViewCell>(std::move(reuseIdentifier));
  cell->awakeFromNib();
  return cell;
}

PXMBestVRTableViewCell::PXMBestVRTableViewCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  kit::View* content = contentView();
  content->setBackgroundColor(kit::Color::whiteColor());

  // Later subviews lie on top of earlier ones, so the picture goes in before the badge and the
  // play button that cover parts of it.
  pictureView_ = kit::make<kit::ImageView>();
  pictureView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  pictureView_->setClipsToBounds(true);
  pictureView_->setImage(kit::Image::named(kPlaceholderImageName));
  content->addSubview(pictureView_);

  // The number sits on a dark tab over the picture's top left corner.
  indexBadge_ = kit::make<kit::View>();
  indexBadge_->setBackgroundColor(kit::Color::black().withAlpha(0.55));
  content->addSubview(indexBadge_);
  indexLabel_ = kit::make<kit::Label>();
  indexLabel_->setTextColor(kit::Color::rgb(254, 126, 0));
  indexLabel_->setTextAlignment(kit::TextAlignment::Center);
  indexBadge_->addSubview(indexLabel_);

  pictureButton_ = kit::make<kit::Button>();
  pictureButton_->setImage(kit::Image::named("native_btn_play"));
  pictureButton_->addTarget(this, &PXMBestVRTableViewCell::playClick,
                            kit::ControlEvent::TouchUpInside);
  content->addSubview(pictureButton_);

  nameLabel_ = kit::make<kit::Label>();
  nameLabel_->setTextColor(kit::Color::rgb(51, 51, 51));
  nameLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  content->addSubview(nameLabel_);

  contentLabel_ = kit::make<kit::Label>();
  contentLabel_->setTextColor(kit::Color::rgb(127, 127, 127));
  contentLabel_->setNumberOfLines(2);
  contentLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  content->addSubview(contentLabel_);

  playButton_ = bestVRRowButton("video_detail_btn_play", nullptr, kPlayTitle, nullptr);
  playButton_->addTarget(this, &PXMBestVRTableViewCell::playClick,
                         kit::ControlEvent::TouchUpInside);
  enshrineButton_ = bestVRRowButton("details_icon_collect_nor", "details_icon_collect_sel",
                                    kEnshrineTitle, kEnshrinedTitle);
  enshrineButton_->addTarget(this, &PXMBestVRTableViewCell::enshrineClick,
                             kit::ControlEvent::TouchUpInside);
  downloadButton_ = bestVRRowButton("video_detail_btn_download", "video_detail_btn_download_sel",
                                    kDownloadTitle, kDownloadedTitle);
  downloadButton_->addTarget(this, &PXMBestVRTableViewCell::downloadClick,
                             kit::ControlEvent::TouchUpInside);
  content->addSubview(playButton_);
  content->addSubview(enshrineButton_);
  content->addSubview(downloadButton_);

  gap_ = kit::make<kit::View>();
  gap_->setBackgroundColor(kit::Color::rgb(239, 239, 239));
  content->addSubview(gap_);
}

PXMBestVRTableViewCell::~PXMBestVRTableViewCell() = default;

void PXMBestVRTableViewCell::awakeFromNib() {
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  indexLabel_->setFont(kit::Font::boldSystemFont(30));
  nameLabel_->setFont(kit::Font::boldSystemFont(16));
  contentLabel_->setFont(kit::Font::systemFont(13));
}

void PXMBestVRTableViewCell::setMovieModel(std::shared_ptr<PXMMovieModel> model) {
  movieModel_ = std::move(model);
  // A null model, which the page passes for a row beyond its records, is shown as an empty one. m
  // only refers to it, so empty has to live as long as m does.
  const PXMMovieModel empty;
  const PXMMovieModel& m = movieModel_ ? *movieModel_ : empty;
  auto placeholder = kit::Image::named(kPlaceholderImageName);
  kit::setImageWithURLOrPlaceholder(*pictureView_, m.img(), placeholder);
  // Missing texts are written as empty ones instead of being skipped, because a reused cell still
  // holds those of its last video.
  nameLabel_->setText(m.name().value_or(""));
  contentLabel_->setText(m.content().value_or(""));
  // The lookup uses the same three keys, with type "1", as the page's enshrine does when it adds a
  // favourite; if one side changes, the mark no longer matches.
  enshrineButton_->setSelected(
      PXMDBToNetManager::getCollectionID({{"item_id", m.video_id().value_or("")},
                                          {"cate_id", m.cate_id().value_or("")},
                                          {"type", "1"}})
          .has_value());
  // The download list is asked by name alone, so two videos of one name show the same mark.
  downloadButton_->setSelected(
      VAZOdurovurez::shareDownloader().haveAddToDownloadWithFileName(m.name().value_or("")));
  setNeedsLayout();
}

void PXMBestVRTableViewCell::setIndex(int64_t index) {
  index_ = index;
  indexLabel_->setText(std::to_string(index));
}

void PXMBestVRTableViewCell::playClick() {
  // Both the button on the picture and the one in the lower row end here. The model can be null,
  // so the receiver has to check it.
  if (playCallBack_) playCallBack_(movieModel_);
}

void PXMBestVRTableViewCell::enshrineClick() {
  if (!enshrineCallBack_) return;
  kit::Weak<kit::Button> weak(enshrineButton_.get());
  // The mark stays as it is until the answer comes, and a false answer leaves it so. The button is
  // held weakly since the answer may come after the cell is gone.
  enshrineCallBack_(movieModel_, enshrineButton_->isSelected(), [weak](bool flipped) {
    if (!flipped) return;
    if (kit::Button* button = weak.get()) button->setSelected(!button->isSelected());
  });
}

void PXMBestVRTableViewCell::downloadClick() {
  // A marked button does nothing, so a video already in the download list is not asked for again.
  if (downloadButton_->isSelected() || !cacheCallBack_) return;
  kit::Weak<kit::Button> weak(downloadButton_.get());
  cacheCallBack_(movieModel_, [weak](bool added) {
    // Set to the answer, not flipped: the button was unmarked at the tap, so false leaves it
    // unmarked.
    if (kit::Button* button = weak.get()) button->setSelected(added);
  });
}

void PXMBestVRTableViewCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  const double w = b.width();
  // In a content view of 375 × 363 the picture is 213 high, and the play button on it starts at
  // (375 - 56) / 2 = 159.5 across and (213 - 56) / 2 = 78.5 down.
  const double pictureHeight = std::round(w * kPictureRatio);
  pictureView_->setFrame({0, 0, w, pictureHeight});
  indexBadge_->setFrame({0, 0, kBestBadgeWidth, kBestBadgeHeight});
  indexLabel_->setFrame({0, 0, kBestBadgeWidth, kBestBadgeHeight});
  pictureButton_->setFrame(
      {(w - kBestPlaySide) / 2, (pictureHeight - kBestPlaySide) / 2, kBestPlaySide, kBestPlaySide});
  const double textWidth = std::max(0.0, w - 2 * kBestSide);
  double y = pictureHeight + kBestNameTop;
  const double nameHeight = std::ceil(nameLabel_->font().lineHeight());
  nameLabel_->setFrame({kBestSide, y, textWidth, nameHeight});
  y += nameHeight + 6;
  // The buttons are placed from the bottom up: 363 - 8 - 14 - 36 = 305. The name is placed from
  // the picture down, and the introduction takes what is left between them, less 8 points, or no
  // height if nothing is left.
  const double buttonsTop = b.height() - kBestGapHeight - kBestButtonsBottom - kBestButtonsHeight;
  contentLabel_->setFrame({kBestSide, y, textWidth, std::max(0.0, buttonsTop - 8 - y)});
  const double spacing = 12;
  // Three equal buttons with two spaces between them: at width 375 the text width is 345, so each
  // is (345 - 24) / 3 = 107 wide. They start at 15, 134 and 253, and the last ends at 360, 15
  // points from the edge.
  const double buttonWidth = std::max(0.0, (textWidth - 2 * spacing) / 3);
  kit::Button* buttons[] = {playButton_.get(), enshrineButton_.get(), downloadButton_.get()};
  for (int i = 0; i < 3; ++i)
    buttons[i]->setFrame(
        {kBestSide + i * (buttonWidth + spacing), buttonsTop, buttonWidth, kBestButtonsHeight});
  gap_->setFrame({0, b.height() - kBestGapHeight, w, kBestGapHeight});
}
