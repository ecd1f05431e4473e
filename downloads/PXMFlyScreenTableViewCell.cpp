#include "downloads/PXMFlyScreenTableViewCell.h"

#include <utility>

#include "downloads/FlayScreenModel.h"
#include "downloads/PXMFlyScreenURL.h"
#include "kit/render/Font.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"

namespace {

constexpr double kIconWidth = 112;
constexpr double kIconHeight = 63;
constexpr double kMargin = 12;
const kit::Color kAliveGrey = kit::Color::white(55 / 255.0);
const kit::Color kDeadGrey = kit::Color::white(127 / 255.0);

}  // namespace

std::shared_ptr<PXMFlyScreenTableViewCell> PXMFlyScreenTableViewCell::loadFromNib(
    std::string reuseIdentifier) {
  auto cell = std::make_shared<PXMFlyScreenTableViewCell>(std::move(reuseIdentifier));
  cell->awakeFromNib();
  return cell;
}

// The row's layout: the 16:9 thumbnail on the left, centred in the 85-point row;
// the name beside it, up to two lines; the transcoded badge under the name.
PXMFlyScreenTableViewCell::PXMFlyScreenTableViewCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  iconView_ = std::make_shared<kit::ImageView>();
  iconView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  iconView_->setClipsToBounds(true);
  iconView_->layer().cornerRadius = 3;
  nameLabel_ = std::make_shared<kit::Label>();
  nameLabel_->setFont(kit::Font::systemFont(15));
  nameLabel_->setTextColor(kAliveGrey);
  nameLabel_->setNumberOfLines(2);
  codedIcon_ = std::make_shared<kit::ImageView>(kit::Image::named(kCodedImageName));

  kit::View* content = contentView();
  for (const auto& v :
       {std::shared_ptr<kit::View>(iconView_), std::shared_ptr<kit::View>(nameLabel_),
        std::shared_ptr<kit::View>(codedIcon_)}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(v);
  }
  kit::LayoutConstraint::activate({
      iconView_->leftAnchor().constraintEqualToAnchor(content->leftAnchor(), kMargin),
      iconView_->centerYAnchor().constraintEqualToAnchor(content->centerYAnchor()),
      iconView_->widthAnchor().constraintEqualToConstant(kIconWidth),
      iconView_->heightAnchor().constraintEqualToConstant(kIconHeight),
      nameLabel_->leftAnchor().constraintEqualToAnchor(iconView_->rightAnchor(), kMargin),
      nameLabel_->rightAnchor().constraintEqualToAnchor(content->rightAnchor(), -kMargin),
      nameLabel_->topAnchor().constraintEqualToAnchor(iconView_->topAnchor()),
      codedIcon_->leftAnchor().constraintEqualToAnchor(nameLabel_->leftAnchor()),
      codedIcon_->bottomAnchor().constraintEqualToAnchor(iconView_->bottomAnchor()),
  });
}

PXMFlyScreenTableViewCell::~PXMFlyScreenTableViewCell() = default;

void PXMFlyScreenTableViewCell::awakeFromNib() {
  codedIcon_->setHidden(true);
  setSelectionStyle(kit::TableViewCellSelectionStyle::Default);
  auto selected = std::make_shared<kit::View>(bounds());
  selected->setBackgroundColor(kit::Color::rgb(229, 231, 235));
  setSelectedBackgroundView(selected);
}

void PXMFlyScreenTableViewCell::setModel(std::shared_ptr<FlayScreenModel> model) {
  model_ = std::move(model);
  updateUI();
}

void PXMFlyScreenTableViewCell::setServerAddress(std::optional<std::string> serverAddress) {
  serverAddress_ = std::move(serverAddress);
  updateUI();
}

std::string PXMFlyScreenTableViewCell::thumbnailURL(const std::string& serverAddress,
                                                    const std::string& fileName) {
  return serverAddress + "/image/" + PXMFlyScreenURL::pathSegment(fileName + ".jpg");
}

void PXMFlyScreenTableViewCell::updateUI() {
  if (!serverAddress_) {
    kit::cancelImageLoad(*iconView_);
    iconView_->setImage(kit::Image::named(kNotLoadedImageName));
    return;
  }
  if (!model_) return;
  const bool alive = model_->alive() != 0;
  if (!alive) {
    kit::cancelImageLoad(*iconView_);
    iconView_->setImage(kit::Image::named(kFailureImageName));
  } else if (model_->thumb() == 1) {
    // Thumbnails stay in memory only and are asked again each time (the PC may have made a
    // new one), first, even after a failure; the placeholder waits until the load has ended.
    kit::Weak<PXMFlyScreenTableViewCell> weak(this);
    using kit::ImageLoadOption;
    const kit::ImageLoadOptions options =
        kit::ImageLoadOptions(ImageLoadOption::RetryFailed) | ImageLoadOption::MemoryOnly |
        ImageLoadOption::RefreshCached | ImageLoadOption::HighPriority |
        ImageLoadOption::DelayPlaceholder;
    kit::setImageWithURL(*iconView_, thumbnailURL(*serverAddress_, model_->fileName().value_or("")),
                         kit::Image::named(kNotLoadedImageName), options,
                         [weak](std::shared_ptr<const kit::Image>, std::optional<kit::Error>,
                                kit::ImageCacheType, const std::string&) {
                           auto* self = weak.get();
                           if (self && self->model_ && self->model_->alive() == 0)
                             self->iconView_->setImage(kit::Image::named(kFailureImageName));
                         });
  } else {
    kit::cancelImageLoad(*iconView_);
    iconView_->setImage(kit::Image::named(kNotLoadedImageName));
  }
  nameLabel_->setText(model_->name().value_or(""));
  nameLabel_->setTextColor(alive ? kAliveGrey : kDeadGrey);
  codedIcon_->setHidden(model_->cmd() != kTranscodedType);
}
