/*
 * Shows records of one of three kinds in a single horizontal strip. Each list setter stores its
 * vector and ends in setType, which records the kind, works out the strip's height and reloads.
 * After that the item count, the record lookup and the item size all depend on type_, so the
 * setter called last decides what is shown, even if its list is empty and another list still holds
 * records. The height goes from setType through collectionViewHeight_ to sizeThatFits and
 * layoutSubviews.
 */
#include "catalogue/PXMLinkMoreTableViewCell.h"

#include <algorithm>

#include "app/base/PXMFlowGrid.h"
#include "catalogue/PXMDetailMoreLinkCell.h"
#include "kit/ui/Screen.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMMovieModel.h"
#include "records/RQDeviceShopModel.h"

std::shared_ptr<PXMLinkMoreTableViewCell> PXMLinkMoreTableViewCell::loadFromNib(
    std::string reuseIdentifier) {
  return kit::make<PXMLinkMoreTableViewCell>(std::move(reuseIdentifier));
}

PXMLinkMoreTableViewCell::PXMLinkMoreTableViewCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setBackgroundColor(kit::Color::whiteColor());
  contentView()->setBackgroundColor(kit::Color::whiteColor());
  // The item size follows the kind of records shown (the delegate's sizeForItem).
  collectionView_ = PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Horizontal,
                                .lineSpacing = 0,
                                .itemSpacing = 0,
                                .sectionInset = kit::EdgeInsets{0, 0, 0, 0},
                                .dataSource = this,
                                .delegate = this,
                                .background = kit::Color::whiteColor(),
                                .showsVerticalIndicator = false,
                                .showsHorizontalIndicator = false}
                        .cell<PXMDetailMoreLinkCell>(PXMDetailMoreLinkCell::kReuseIdentifier)
                        .make(&flowLayout_);
  contentView()->addSubview(collectionView_);
  // Inside a constructor a virtual call runs this class's own version, so an override in a
  // subclass is not reached from here.
  awakeFromNib();
}

PXMLinkMoreTableViewCell::~PXMLinkMoreTableViewCell() = default;

void PXMLinkMoreTableViewCell::awakeFromNib() {
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
}

void PXMLinkMoreTableViewCell::prepareForReuse() {
  kit::TableViewCell::prepareForReuse();
  // Each setter also reloads the strip and sets its height, so the order of these calls fixes the
  // final type. The callback is not touched and stays set until setCallBlock replaces it.
  setMovieModels({});
  setGameAppModels({});
  setDeviceShopModels({});
}

void PXMLinkMoreTableViewCell::setMovieModels(std::vector<std::shared_ptr<PXMMovieModel>> models) {
  movieModels_ = std::move(models);
  setType(kTypeMovies);
}

void PXMLinkMoreTableViewCell::setGameAppModels(
    std::vector<std::shared_ptr<PXMGameAppModel>> models) {
  gameAppModels_ = std::move(models);
  setType(kTypeGames);
}

void PXMLinkMoreTableViewCell::setDeviceShopModels(
    std::vector<std::shared_ptr<RQDeviceShopModel>> models) {
  deviceShopModels_ = std::move(models);
  setType(kTypeShops);
}

// Movies take a third of the usable width, turned into a poster height by the aspect, plus fixed
// room. With w = 375 and zero insets and spacings that is 125 / 1.7777 + 30, about 100.3. Games
// give 93.75 + 44 = 137.75. Any other type falls to the shops' formula, 93.75 + 20 = 113.75.
double PXMLinkMoreTableViewCell::stripHeight(int64_t type, double w,
                                             const kit::CollectionViewFlowLayout& layout) {
  const kit::EdgeInsets inset = layout.sectionInset();
  switch (type) {
    case kTypeMovies:
      return ((w - inset.left - inset.right - 2 * layout.minimumInteritemSpacing()) / 3) /
                 kPosterAspect +
             2 * layout.minimumLineSpacing() + 20 + 10;
    case kTypeGames:
      return w / 4 + 34 + 10;
    default:
      return w / 4 + 10 + 10;
  }
}

void PXMLinkMoreTableViewCell::setType(int64_t type) {
  type_ = type;
  // Reads flowLayout_, so the constructor must have built the grid before any setter runs. The
  // width is the screen's, not the row's, because the height may be needed before the row has been
  // laid out.
  collectionViewHeight_ = stripHeight(type, kit::Screen::main().bounds().width(), *flowLayout_);
  setNeedsLayout();
  collectionView_->reloadData();
}

int PXMLinkMoreTableViewCell::numberOfItems(kit::CollectionView*, int) {
  switch (type_) {
    case kTypeShops:
      return int(deviceShopModels_.size());
    case kTypeGames:
      return int(gameAppModels_.size());
    case kTypeMovies:
      return int(movieModels_.size());
    // Before any setter has run type_ is 0, which gives an empty strip.
    default:
      return 0;
  }
}

// The std::any holds the exact shared_ptr type of the chosen list, which is what cellForItem tests
// for. An index past the end yields an empty std::any; a negative item number, cast to size_t,
// becomes huge and ends the same way.
std::any PXMLinkMoreTableViewCell::recordAt(size_t index) const {
  if (type_ == kTypeMovies && !movieModels_.empty()) {
    if (index < movieModels_.size()) return movieModels_[index];
  } else if (type_ == kTypeGames && !gameAppModels_.empty()) {
    if (index < gameAppModels_.size()) return gameAppModels_[index];
  } else if (type_ == kTypeShops && !deviceShopModels_.empty()) {
    if (index < deviceShopModels_.size()) return deviceShopModels_[index];
  }
  return {};
}

std::shared_ptr<kit::CollectionViewCell> PXMLinkMoreTableViewCell::cellForItem(
    kit::CollectionView* view, kit::IndexPath indexPath) {
  auto cell = view->dequeueReusableCell<PXMDetailMoreLinkCell>(
      PXMDetailMoreLinkCell::kReuseIdentifier, indexPath);
  const std::any record = recordAt(size_t(indexPath.item()));
  // The pointer form of any_cast returns null on a type mismatch instead of throwing, so the three
  // tests can be chained and an empty record matches none of them.
  if (auto* movie = std::any_cast<std::shared_ptr<PXMMovieModel>>(&record))
    cell->setMovieModel(*movie);
  else if (auto* game = std::any_cast<std::shared_ptr<PXMGameAppModel>>(&record))
    cell->setGameAppModel(*game);
  else if (auto* shop = std::any_cast<std::shared_ptr<RQDeviceShopModel>>(&record))
    cell->setShopModel(*shop);
  return cell;
}

void PXMLinkMoreTableViewCell::didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) {
  const std::any record = recordAt(size_t(indexPath.item()));
  if (!record.has_value() || !callBlock_) return;
  // The call runs on a local copy, so the callback may replace or clear callBlock_ without
  // destroying the function that is still executing.
  auto block = callBlock_;
  block(record);
}

kit::Size PXMLinkMoreTableViewCell::sizeForItem(kit::CollectionView* view,
                                                kit::CollectionViewLayout*, kit::IndexPath) {
  const double w = view->bounds().width();
  const double h = view->bounds().height();
  switch (type_) {
    case kTypeMovies:
      // The width is derived from the height here, unlike the quarter-width items below. The lower
      // bound of 0 matters while the strip is shorter than the caption, for instance at zero
      // height before the first layout, when the difference would be negative.
      return {std::max(0.0, h - PXMDetailMoreLinkCell::kMovieCaptionHeight) * kPosterAspect, h};
    case kTypeGames:
      if (gameAppModels_.empty()) return {0, 0};
      return {w / 4, h};
    default:
      if (deviceShopModels_.empty()) return {0, 0};
      return {w / 4, h};
  }
}

// The height depends only on the last setType call, not on the offered size; it is 0 until a type
// has been set.
kit::Size PXMLinkMoreTableViewCell::sizeThatFits(kit::Size size) const {
  return {size.width, collectionViewHeight_};
}

void PXMLinkMoreTableViewCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  // A row taller than the strip leaves blank space below it, and a shorter row shrinks the strip:
  // with a strip height of 100, a row of 120 gives 100 and a row of 80 gives 80.
  collectionView_->setFrame({0, 0, b.width(), std::min(b.height(), collectionViewHeight_)});
}
