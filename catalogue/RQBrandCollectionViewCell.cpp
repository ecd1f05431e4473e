/*
 * Fills one catalogue tile from a record held in a std::any. Both constructors build the views and
 * constraints first and then collapse the optional parts, since the layout switches work on those
 * stored constraints. setModel finds the record's kind, stores the record, resets the tile to a
 * bare picture and turns on what that kind has; the caption height and the picture's tap data are
 * read from the stored record, so it must be in place before they are set. The badges have no
 * constraints and get their frames in layoutSubviews.
 */
#include "catalogue/RQBrandCollectionViewCell.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <typeinfo>
#include <utility>

#include "app/controls/BDWInfinityView.h"
#include "app/controls/BDWInfinityViewItem.h"
#include "app/controls/BDWVerticalLabel.h"
#include "app/controls/BDWVerticalLabelItem.h"
#include "util/PXMAdResourceModel.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMMovieModel.h"
#include "records/RQDeviceModel.h"
#include "records/RQTopicBrandModel.h"
#include "records/RQTopicCustomModel.h"

namespace {

constexpr double kCaptionMargin = 10;
// With the two top spacings this leaves 6 points under the lines in either layout: 4 + 36 = 40 of
// 46 without an icon, 11 + 36 = 47 of 53 for a brand topic.
constexpr double kCaptionLinesHeight = 36;
constexpr double kBadgeInset = 6;
constexpr double kCountPadding = 4;
constexpr double kCountHeight = 16;

// The record classes a tile knows, told apart by the exact class of the record.
enum class TileKind { Movie, Game, Advert, Brand, Custom, Device, Other };

// Matches on the pointer type stored in the any, so a shared_ptr to a base or derived class of T
// does not match. A null pointer counts as no match, so callers may dereference a non-null result.
template <class T>
const T* exactly(const std::any& model) {
  if (auto* p = std::any_cast<std::shared_ptr<T>>(&model); p && *p) return p->get();
  return nullptr;
}

// A custom topic reached through its base pointer may be a brand, or another subclass.
TileKind topicKind(const RQTopicCustomModel& topic) {
  // typeid on the reference gives the object's run-time class, which the declared pointer type
  // does not tell.
  const std::type_info& type = typeid(topic);
  if (type == typeid(RQTopicBrandModel)) return TileKind::Brand;
  if (type == typeid(RQTopicCustomModel)) return TileKind::Custom;
  return TileKind::Other;
}

// Picks the kind that setModel switches on. An empty any, a null pointer or an unlisted class
// gives Other. Topics held by either pointer type go on to topicKind, so a brand stored as a
// custom topic still ends up as Brand.
TileKind kindOf(const std::any& model) {
  if (exactly<PXMMovieModel>(model)) return TileKind::Movie;
  if (exactly<PXMGameAppModel>(model)) return TileKind::Game;
  if (exactly<PXMAdResourceModel>(model)) return TileKind::Advert;
  if (exactly<RQDeviceModel>(model)) return TileKind::Device;
  if (auto* topic = exactly<RQTopicCustomModel>(model)) return topicKind(*topic);
  if (auto* brand = exactly<RQTopicBrandModel>(model)) return topicKind(*brand);
  return TileKind::Other;
}

// Covers both ways a brand can be stored: under its own pointer type, or under the custom-topic
// one, where the dynamic_cast finds it. The cast of a null pointer is null, so a record that is no
// topic gives null.
const RQTopicBrandModel* brandOf(const std::any& model) {
  if (auto* brand = exactly<RQTopicBrandModel>(model)) return brand;
  return dynamic_cast<const RQTopicBrandModel*>(exactly<RQTopicCustomModel>(model));
}

// Names the definition badge of a video; a value outside 1 to 3 gives null, meaning no badge
// picture.
const char* definitionImage(int64_t definition) {
  switch (definition) {
    case 1:
      return RQBrandCollectionViewCell::kHDImageName;
    case 2:
      return RQBrandCollectionViewCell::k1080ImageName;
    case 3:
      return RQBrandCollectionViewCell::k2KImageName;
    default:
      return nullptr;
  }
}

// Names the mark that follows a video's title: types 2 to 5 share one image and 6 to 8 another,
// while for instance 1 or 9 gives null and the title stands alone.
const char* formatImage(int32_t videoType) {
  if (videoType >= 2 && videoType <= 5) return RQBrandCollectionViewCell::k3DImageName;
  if (videoType >= 6 && videoType <= 8) return RQBrandCollectionViewCell::k360ImageName;
  return nullptr;
}

// Lets the null results of the two functions above pass through as a null image without a lookup
// by name.
std::shared_ptr<const kit::Image> named(const char* name) {
  return name ? kit::Image::named(name) : nullptr;
}

// Ratio tables, by size class 1 to 7; a class without an entry takes the last element.
struct RatioTable {
  // Class n is stored at index n - 1, so class 3 reads byClass[2]; 0, 8 or a negative class skips
  // the array and reads the fallback.
  std::array<double, 7> byClass;
  double fallback;
  double operator()(int64_t type) const {
    return type >= 1 && type <= 7 ? byClass[size_t(type - 1)] : fallback;
  }
};
constexpr double k257 = 257.0 / 375, k152 = 152.0 / 187, k210 = 210.0 / 375, k212 = 212.0 / 375;
// Example: class 3 gives 358 / 375, so a tile 375 wide is 358 high; class 9 falls back to 257 /
// 375.
constexpr RatioTable kBigWithCaption{{302.0 / 375, k257, 358.0 / 375, k257, k257, k257, k257},
                                     k257};
constexpr RatioTable kSmallWithCaption{
    {k152, 352.0 / 375, 358.0 / 375, k152, k152, 304.0 / 375, 304.0 / 375}, k152};
constexpr RatioTable kBigWithoutCaption{{140.0 / 375, k210, 252.0 / 375, k210, k210, k210, k210},
                                        k210};
constexpr RatioTable kSmallWithoutCaption{{k212, 252.0 / 375, 252.0 / 375, k212, k212, k212, k212},
                                          k212};

}  // namespace

std::shared_ptr<RQBrandCollectionViewCell> RQBrandCollectionViewCell::loadFromNib() {
  return kit::make<RQBrandCollectionViewCell>();
}

RQBrandCollectionViewCell::RQBrandCollectionViewCell() {
  buildFromNib();
  awakeFromNib();
}

RQBrandCollectionViewCell::RQBrandCollectionViewCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame) {
  buildFromNib();
  awakeFromNib();
}

RQBrandCollectionViewCell::~RQBrandCollectionViewCell() = default;

// The tile's layout: the picture over the caption area, which sits at the bottom with a
// height of its own; the brand mark in the picture's top right corner and the count at its
// bottom left; in the caption area an icon at the left, centred, and the lines beside it.
void RQBrandCollectionViewCell::buildFromNib() {
  kit::View* content = contentView();
  content->setBackgroundColor(kit::Color::whiteColor());
  content->setClipsToBounds(true);

  topInfinityView_ = kit::make<BDWInfinityView>();
  topInfinityView_->setPlaceHolder(std::string(kPlaceholderImageName));
  for (kit::ImageView* page :
       {topInfinityView_->leftImageView(), topInfinityView_->currentImageView(),
        topInfinityView_->rightImageView()}) {
    page->setContentMode(kit::ContentMode::ScaleAspectFill);
    page->setClipsToBounds(true);
  }
  // The tile owns the picture view and the view keeps this block, so a strong reference here would
  // form a cycle and neither would be freed. A tap that comes after the tile is gone finds null
  // and does nothing.
  kit::Weak<RQBrandCollectionViewCell> weak(this);
  topInfinityView_->setClickCallBackBlock(
      [weak](const std::shared_ptr<BDWInfinityViewItem>& item, int64_t) {
        if (auto* self = weak.get(); self && item) self->onPictureTap(item->customData());
      });

  rightTopImageView_ = kit::make<kit::ImageView>();
  leftBootomLabel_ = kit::make<kit::Label>();
  leftBootomLabel_->setFont(kit::Font::systemFont(11));
  leftBootomLabel_->setTextColor(kit::Color::whiteColor());
  leftBootomLabel_->setTextAlignment(kit::TextAlignment::Center);
  leftBootomLabel_->setBackgroundColor(kit::Color::black().withAlpha(0.5));
  leftBootomLabel_->layer().cornerRadius = 2;
  leftBootomLabel_->setClipsToBounds(true);

  bootomView_ = kit::make<kit::View>();
  bootomView_->setBackgroundColor(kit::Color::whiteColor());
  bootomView_->setClipsToBounds(true);
  bootomViewImageView_ = kit::make<kit::ImageView>();
  bootomViewImageView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  bootomViewImageView_->setClipsToBounds(true);
  bootomViewLabel_ = kit::make<BDWVerticalLabel>();

  // Views placed by constraints must have their autoresizing mask translation off, or the
  // constraints made from it would conflict with those below. The badges are left out because they
  // are placed by frame, and they are added after the picture so that they lie over it.
  for (const auto& v : {std::shared_ptr<kit::View>(topInfinityView_), bootomView_}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(v);
  }
  // The badges are placed by layoutSubviews: they size themselves to what they show.
  content->addSubview(rightTopImageView_);
  content->addSubview(leftBootomLabel_);
  for (const auto& v : {std::shared_ptr<kit::View>(bootomViewImageView_),
                        std::shared_ptr<kit::View>(bootomViewLabel_)}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    bootomView_->addSubview(v);
  }

  kit::View* picture = topInfinityView_.get();
  kit::View* caption = bootomView_.get();
  kit::View* icon = bootomViewImageView_.get();
  kit::View* lines = bootomViewLabel_.get();
  // These four constraints are kept as members because the layout switches change their constants
  // later; the others stay as they are activated here.
  bootomViewHeightCons_ = caption->heightAnchor().constraintEqualToConstant(kCaptionHeight);
  bootomImageViewHeightCons_ = icon->heightAnchor().constraintEqualToConstant(kCaptionIconHeight);
  botomLabelLeftCons_ =
      lines->leftAnchor().constraintEqualToAnchor(icon->rightAnchor(), kIconLabelLeft);
  bootomLabelTopCons_ =
      lines->topAnchor().constraintEqualToAnchor(caption->topAnchor(), kIconLabelTop);
  // The picture ends where the caption begins, so the caption's height alone divides the tile: 46
  // in a tile 200 high leaves the picture 154, and a collapsed caption gives it practically all.
  // The icon's width follows its height, so one constant collapses both, and the lines, tied to
  // the icon's right edge, move from 10 + 28 + 8 = 46 points in to about 10.
  kit::LayoutConstraint::activate({
      picture->leftAnchor().constraintEqualToAnchor(content->leftAnchor()),
      picture->rightAnchor().constraintEqualToAnchor(content->rightAnchor()),
      picture->topAnchor().constraintEqualToAnchor(content->topAnchor()),
      picture->bottomAnchor().constraintEqualToAnchor(caption->topAnchor()),
      caption->leftAnchor().constraintEqualToAnchor(content->leftAnchor()),
      caption->rightAnchor().constraintEqualToAnchor(content->rightAnchor()),
      caption->bottomAnchor().constraintEqualToAnchor(content->bottomAnchor()),
      bootomViewHeightCons_,
      icon->leftAnchor().constraintEqualToAnchor(caption->leftAnchor(), kCaptionMargin),
      icon->centerYAnchor().constraintEqualToAnchor(caption->centerYAnchor()),
      icon->widthAnchor().constraintEqualToAnchor(icon->heightAnchor()),
      bootomImageViewHeightCons_,
      botomLabelLeftCons_,
      bootomLabelTopCons_,
      lines->rightAnchor().constraintEqualToAnchor(caption->rightAnchor(), -kCaptionMargin),
      lines->heightAnchor().constraintEqualToConstant(kCaptionLinesHeight),
  });
}

// Runs once from each constructor, after buildFromNib, because it uses the label and constraints
// made there. Called from a constructor, it is this class's version that runs, even for a subclass
// that overrides it.
void RQBrandCollectionViewCell::awakeFromNib() {
  bootomViewLabel_->setVerticalMargin(kLineGap);
  bootomViewLabel_->setImageLeftMargin(kTrailingImageGap);
  bootomViewLabel_->setVerticalAlignment(0);
  // Trailing images are drawn as high as the label's font: the first line's size.
  bootomViewLabel_->setFont(kit::Font::systemFont(13));
  // Half the icon's side, 14 of 28, so the clipped square shows as a circle.
  bootomViewImageView_->layer().cornerRadius = kCaptionIconHeight / 2;
  hiddenMoreUI();
}

// Resets only the layout. The stored record, the click block and the topic type stay until they
// are set again.
void RQBrandCollectionViewCell::prepareForReuse() {
  kit::CollectionViewCell::prepareForReuse();
  hiddenMoreUI();
}

// --- Layout switches ---

void RQBrandCollectionViewCell::hiddenMoreUI() {
  // Hiding a view does not release the space its constraints hold, so the lengths are collapsed as
  // well. This is the base state that the two show methods add to; neither of them hides anything,
  // so going from one kind to another has to pass through here.
  rightTopImageView_->setHidden(true);
  leftBootomLabel_->setHidden(true);
  bootomView_->setHidden(true);
  bootomViewImageView_->setHidden(true);
  bootomViewLabel_->setHidden(true);
  bootomViewHeightCons_->setConstant(kCollapsed);
  bootomImageViewHeightCons_->setConstant(kCollapsed);
  botomLabelLeftCons_->setConstant(kCollapsed);
  bootomLabelTopCons_->setConstant(kCollapsedLabelTop);
}

void RQBrandCollectionViewCell::showTipRightTop(bool rightTop, bool leftBootom) {
  if (rightTop) rightTopImageView_->setHidden(false);
  if (leftBootom) leftBootomLabel_->setHidden(false);
  // The badge frames depend on the image and text now set, so a new layout pass is needed to place
  // them.
  setNeedsLayout();
}

void RQBrandCollectionViewCell::showBootomViewWithImage(bool image, bool label) {
  bootomView_->setHidden(false);
  // The height follows the stored record and not the `image` flag, so the record must be stored
  // before this is called.
  bootomViewHeightCons_->setConstant(kindOf(model_) == TileKind::Brand ? kBrandCaptionHeight
                                                                       : kCaptionHeight);
  // Without an icon the collapsed constants from hiddenMoreUI stay in force, which keeps the lines
  // at the left margin and 4 from the top.
  if (image) {
    bootomViewImageView_->setHidden(false);
    bootomImageViewHeightCons_->setConstant(kCaptionIconHeight);
    botomLabelLeftCons_->setConstant(kIconLabelLeft);
    bootomLabelTopCons_->setConstant(kIconLabelTop);
  }
  if (label) bootomViewLabel_->setHidden(false);
}

// --- Filling ---

void RQBrandCollectionViewCell::setModel(std::any model) {
  // The kind has to be read before the record is moved from.
  TileKind kind = kindOf(model);
  if (kind == TileKind::Other) {
    // Only the stored record changes here; the views are not touched.
    model_ = std::move(model);
    return;
  }
  model_ = std::move(model);
  // Every known record starts from the bare picture and shows what its kind has.
  hiddenMoreUI();
  switch (kind) {
    case TileKind::Movie: {
      const PXMMovieModel& movie = *exactly<PXMMovieModel>(model_);
      // Set even when there is no badge picture, so that the image of an earlier video does not
      // stay on a reused tile.
      rightTopImageView_->setImage(named(definitionImage(movie.definition())));
      showTipRightTop(true, false);
      showBootomViewWithImage(false, true);
      showLines(movie.name(), movie.summary(), formatImage(movie.video_type()));
      showPicture(movie.img());
      break;
    }
    case TileKind::Game: {
      const PXMGameAppModel& game = *exactly<PXMGameAppModel>(model_);
      showBootomViewWithImage(false, true);
      showLines(game.name(), game.summary(), nullptr);
      showPicture(game.logo_url());
      break;
    }
    case TileKind::Advert:
      showPicture(exactly<PXMAdResourceModel>(model_)->img());
      break;
    case TileKind::Brand: {
      // Not null here: kindOf answers Brand only for a record that brandOf can reach.
      const RQTopicBrandModel& brand = *brandOf(model_);
      rightTopImageView_->setImage(kit::Image::named(kBrandBadgeImageName));
      // Room enough for any count: at most 20 characters of a 64-bit number, 3 bytes for the UTF-8
      // suffix and the closing zero make 24.
      char count[32];
      std::snprintf(count, sizeof count, kItemCountFormat,
                    static_cast<long long>(brand.item_count()));
      leftBootomLabel_->setText(count);
      showTipRightTop(true, true);
      showBootomViewWithImage(true, true);
      // Without a logo, a load started for an earlier record is cancelled, so that its picture
      // cannot arrive late in this brand's icon.
      if (brand.logo() && !brand.logo()->empty())
        kit::setImageWithURL(*bootomViewImageView_, *brand.logo(),
                             kit::Image::named(kPlaceholderImageName));
      else
        kit::cancelImageLoad(*bootomViewImageView_);
      showLines(brand.topic_name(), brand.brand_name(), nullptr);
      showPicture(brand.img());
      break;
    }
    case TileKind::Custom:
      showPicture(exactly<RQTopicCustomModel>(model_)->img());
      break;
    case TileKind::Device:
      showPicture(exactly<RQDeviceModel>(model_)->img());
      break;
    case TileKind::Other:
      break;
  }
}

// A missing and an empty address are treated alike. The item carries model_ as its data, which is
// what a tap later hands to onPictureTap.
void RQBrandCollectionViewCell::showPicture(const std::optional<std::string>& url) {
  std::optional<std::string> image =
      url && !url->empty() ? url : std::string(kPlaceholderImageName);
  topInfinityView_->setDataSource({BDWInfinityViewItem::infinityItemWith(image, model_)});
}

// Both lines are always supplied, a missing text as an empty string, so the new list replaces both
// lines of an earlier record.
void RQBrandCollectionViewCell::showLines(const std::optional<std::string>& line1,
                                          const std::optional<std::string>& line2,
                                          const char* lastImage) {
  kit::TextAttributes first, second;
  first.font = kit::Font::systemFont(13);
  first.foregroundColor = kit::Color::white(55.0 / 255);
  second.font = kit::Font::systemFont(10);
  second.foregroundColor = kit::Color::white(127.0 / 255);
  bootomViewLabel_->setDataSource({
      BDWVerticalLabelItem::verticalLabel(kit::AttributedString(line1.value_or(""), first),
                                          named(lastImage)),
      BDWVerticalLabelItem::verticalLabel(kit::AttributedString(line2.value_or(""), second),
                                          nullptr),
  });
}

void RQBrandCollectionViewCell::onPictureTap(const std::any& data) {
  if (!clickBlock_) return;
  // Calls a copy, because the block may set a new click block on this tile, which would otherwise
  // destroy the function while it runs.
  auto block = clickBlock_;
  block(data, topicType_);
}

void RQBrandCollectionViewCell::layoutSubviews() {
  kit::CollectionViewCell::layoutSubviews();
  // The picture fills the tile above the caption area (as its constraints will place it).
  kit::Rect bounds = contentView()->bounds();
  // Computed from the caption's constant instead of the picture view's frame. The lower limit
  // keeps the height from going negative in a tile shorter than its caption.
  kit::Rect picture{0, 0, bounds.width(),
                    std::max(0.0, bounds.height() - bootomViewHeightCons_->constant())};
  // The badge takes the image's own size, flush with the top right corner; with no image there is
  // nothing to measure and the old frame stays.
  if (auto image = rightTopImageView_->image()) {
    kit::Size size = image->size();
    rightTopImageView_->setFrame(
        {picture.maxX() - size.width, picture.minY(), size.width, size.height});
  }
  // Example: a brand tile 200 high has a picture of 200 - 53 = 147. A text 30 wide gives a label
  // 30 + 2 * 4 = 38 wide at x 6 and y 147 - 6 - 16 = 125.
  kit::Size text = leftBootomLabel_->sizeThatFits({picture.width(), kCountHeight});
  double width = text.width + 2 * kCountPadding;
  leftBootomLabel_->setFrame({picture.minX() + kBadgeInset,
                              picture.maxY() - kBadgeInset - kCountHeight, width, kCountHeight});
}

// --- Ratios ---

double RQBrandCollectionViewCell::brandBigTypeCellScaleWithBootomViewWithTypicType(int64_t type) {
  return kBigWithCaption(type);
}
double RQBrandCollectionViewCell::brandSmallTypeCellScaleWithBootomViewWithTypicType(int64_t type) {
  return kSmallWithCaption(type);
}
double RQBrandCollectionViewCell::brandBigTypeCellScaleWithOutBootomViewWithTypicType(
    int64_t type) {
  return kBigWithoutCaption(type);
}
double RQBrandCollectionViewCell::brandSmallTypeCellScaleWithOutBootomViewWithTypicType(
    int64_t type) {
  return kSmallWithoutCaption(type);
}
