/*
 * Builds a picture-over-title grid tile and fills it from a dictionary. Both constructors end in
 * build(), which makes the two views and pins them in the content view, so setDict can use them
 * without a null check. setDict keeps the dictionary it last showed and compares the next one with
 * it.
 */
#include "account/PXMCollectionCell.h"

#include "util/CoBaseUtils.h"
#include "util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"

namespace {

constexpr const char* kGridImageNameKey = "imageName";
constexpr const char* kGridTitleKey = "title";
constexpr double kGridTitleGap = 3;

// A missing key and a value that is not a string both give empty text, so an incomplete item still
// goes through setDict.
std::string textOfGrid(const kit::Value::Dictionary& dict, const char* key) {
  auto it = dict.find(key);
  return it != dict.end() && it->second.isString() ? it->second.asString() : std::string();
}

}  // namespace

PXMCollectionCell::PXMCollectionCell() {
  build();
}

PXMCollectionCell::PXMCollectionCell(const std::string& reuseIdentifier) {
  setReuseIdentifier(reuseIdentifier);
  build();
}

PXMCollectionCell::~PXMCollectionCell() = default;

// The picture sits a little above the cell's middle (12 points on the iPhone 6 Plus class, 10
// elsewhere) and the title 3 points under it.
void PXMCollectionCell::build() {
  imgView_ = std::make_shared<kit::ImageView>();
  titleLabel_ = std::make_shared<kit::Label>();
  titleLabel_->setTextAlignment(kit::TextAlignment::Center);
  titleLabel_->setTextColor(kit::Color::rgb(83, 83, 83));
  titleLabel_->setFont(PXMFont::shareFont().userCenterTopFont());
  kit::View* content = contentView();
  imgView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  titleLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  content->addSubview(imgView_);
  content->addSubview(titleLabel_);
  const double raise = CoBaseUtils::isiPhone6Plus() ? 12 : 10;
  // These constraints fix positions and no sizes: the picture and the title take their width and
  // height from their own contents.
  kit::LayoutConstraint::activate({
      imgView_->centerXAnchor().constraintEqualToAnchor(content->centerXAnchor()),
      imgView_->centerYAnchor().constraintEqualToAnchor(content->centerYAnchor(), -raise),
      titleLabel_->topAnchor().constraintEqualToAnchor(imgView_->bottomAnchor(), kGridTitleGap),
      titleLabel_->centerXAnchor().constraintEqualToAnchor(imgView_->centerXAnchor()),
  });
}

void PXMCollectionCell::setDict(const kit::Value::Dictionary& dict) {
  // hasDict_ tells a new cell from one that was given an empty dictionary. Without it, a first
  // empty item would equal the initial dict_ and be skipped.
  if (hasDict_ && dict == dict_) return;
  dict_ = dict;
  hasDict_ = true;
  imgView_->setImage(kit::Image::named(textOfGrid(dict, kGridImageNameKey)));
  imgView_->sizeToFit();
  titleLabel_->setText(textOfGrid(dict, kGridTitleKey));
}
