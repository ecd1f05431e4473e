#include "downloads/PXMLocalTableViewCell.h"

#include <algorithm>
#include <utility>

#include "util/PXMFont.h"
#include "downloads/PXMLocalVideoModel.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace {

const kit::Color kNameColor = kit::Color::rgb(51, 51, 51);
const kit::Color kSizeColor = kit::Color::rgb(153, 153, 153);
const kit::Color kThumbBackground = kit::Color::rgb(221, 221, 221);
// White enough to read as "marked" while the thumbnail still shows through.
const kit::Color kShadeColor = kit::Color::white(1, 0.55);
constexpr double kMarkRight = 15;
constexpr double kLineGap = 8;

}  // namespace

std::shared_ptr<PXMLocalTableViewCell> PXMLocalTableViewCell::loadFromNib(
    std::string reuseIdentifier) {
  auto cell = std::make_shared<PXMLocalTableViewCell>(std::move(reuseIdentifier));
  cell->awakeFromNib();
  return cell;
}

PXMLocalTableViewCell::PXMLocalTableViewCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  buildFromNib();
}

PXMLocalTableViewCell::~PXMLocalTableViewCell() = default;

// The row's views: the thumbnail at the left with the play mark over its centre,
// name and size to its right, the shade over the whole row and the selection mark above it at
// the right edge. Frames are set in layoutSubviews.
void PXMLocalTableViewCell::buildFromNib() {
  kit::View* content = contentView();
  content->setBackgroundColor(kit::Color::whiteColor());

  auto icon = kit::make<kit::ImageView>();
  icon->setContentMode(kit::ContentMode::ScaleAspectFill);
  icon->setClipsToBounds(true);
  icon->setBackgroundColor(kThumbBackground);

  auto play = kit::Button::create();
  play->setImage(kit::Image::named(kPlayImageName), kit::ControlState::Normal);
  play->setAdjustsImageWhenHighlighted(false);
  play->setUserInteractionEnabled(false);

  auto name = kit::make<kit::Label>();
  name->setFont(PXMFont::shareFont().videoVerNameFont());
  name->setTextColor(kNameColor);
  name->setNumberOfLines(2);
  name->setLineBreakMode(kit::LineBreakMode::TruncateTail);

  auto size = kit::make<kit::Label>();
  size->setFont(PXMFont::shareFont().videoVerSumFont());
  size->setTextColor(kSizeColor);

  auto shade = kit::make<kit::View>();
  shade->setBackgroundColor(kShadeColor);
  shade->setUserInteractionEnabled(false);

  auto mark = kit::Button::create();
  mark->setImage(kit::Image::named(kSelectImageName), kit::ControlState::Normal);
  mark->setAdjustsImageWhenHighlighted(false);
  mark->setUserInteractionEnabled(false);

  for (const std::shared_ptr<kit::View>& v :
       {std::shared_ptr<kit::View>(icon), std::shared_ptr<kit::View>(play),
        std::shared_ptr<kit::View>(name), std::shared_ptr<kit::View>(size), shade,
        std::shared_ptr<kit::View>(mark)})
    content->addSubview(v);

  iconView_ = icon;
  playBtn_ = play;
  nameLabel_ = name;
  sizeLabel_ = size;
  shadowView_ = shade;
  selectBtn_ = mark;
}

void PXMLocalTableViewCell::awakeFromNib() {
  if (kit::View* shade = shadowView_.get()) shade->setHidden(true);
  if (kit::Button* mark = selectBtn_.get()) mark->setHidden(true);
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
}

void PXMLocalTableViewCell::setSelected(bool selected, bool animated) {
  kit::TableViewCell::setSelected(selected, animated);
  if (!editState_) return;
  if (kit::View* shade = shadowView_.get()) shade->setHidden(!selected);
  if (kit::Button* mark = selectBtn_.get()) mark->setHidden(!selected);
}

void PXMLocalTableViewCell::setFileModel(std::shared_ptr<PXMLocalVideoModel> model) {
  fileModel_ = std::move(model);
  if (kit::Label* name = nameLabel_.get()) name->setText(fileModel_ ? fileModel_->videoName() : "");
  if (kit::Label* size = sizeLabel_.get()) size->setText(fileModel_ ? fileModel_->videoSize() : "");
  if (kit::ImageView* icon = iconView_.get())
    icon->setImage(fileModel_ ? fileModel_->thumbImage() : nullptr);
  setNeedsLayout();
}

void PXMLocalTableViewCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const kit::Rect bounds = contentView()->bounds();
  const double thumbHeight = std::max(0.0, bounds.height() - 2 * kThumbTop);
  const kit::Rect thumb{kThumbLeft, kThumbTop, thumbHeight * kThumbAspect, thumbHeight};
  if (kit::ImageView* icon = iconView_.get()) icon->setFrame(thumb);
  if (kit::Button* play = playBtn_.get())
    play->setFrame(
        {thumb.midX() - kPlaySide / 2, thumb.midY() - kPlaySide / 2, kPlaySide, kPlaySide});
  if (kit::View* shade = shadowView_.get()) shade->setFrame(bounds);
  const kit::Rect mark{bounds.width() - kMarkRight - kMarkSide, (bounds.height() - kMarkSide) / 2,
                       kMarkSide, kMarkSide};
  if (kit::Button* button = selectBtn_.get()) button->setFrame(mark);

  // Name and size as one block centred beside the thumbnail, clear of the mark.
  const double textLeft = thumb.maxX() + kTextGap;
  const double textWidth = std::max(0.0, mark.minX() - kTextGap - textLeft);
  kit::Label* name = nameLabel_.get();
  kit::Label* size = sizeLabel_.get();
  if (!name || !size) return;
  const double nameHeight = name->sizeThatFits({textWidth, bounds.height()}).height;
  const double sizeHeight = size->sizeThatFits({textWidth, bounds.height()}).height;
  const double top = (bounds.height() - nameHeight - kLineGap - sizeHeight) / 2;
  name->setFrame({textLeft, top, textWidth, nameHeight});
  size->setFrame({textLeft, top + nameHeight + kLineGap, textWidth, sizeHeight});
}
