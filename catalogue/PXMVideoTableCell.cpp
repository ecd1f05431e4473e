/*
 * Builds a table row with a horizontally scrolling poster strip, a centred button under it and a
 * thin line at its bottom edge. The row is the data source and delegate of its own strip: setModel
 * puts the column's videos into movieModels_ and reloads, and the item callbacks then read that
 * vector. Poster and button taps go out through the weakly held delegate, and do nothing when it
 * is gone.
 */
#include "catalogue/PXMVideoTableCell.h"

#include <utility>

#include "app/base/PXMFlowGrid.h"
#include "util/CoBaseUtils.h"
#include "util/PXMFont.h"
#include "catalogue/PXMMovieColumModel.h"
#include "catalogue/PXMVideoCollectionViewCell.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "records/PXMMovieModel.h"

// The 40 is the two 10-point side insets plus the two 10-point gaps between three posters: a
// 375-point screen gives 335 / 3, about 111.67.
double PXMVideoTableCell::posterWidth() {
  return (kit::Screen::main().bounds().width() - 40) / 3;
}

double PXMVideoTableCell::stripHeight() {
  return posterWidth() / 0.6951219512195121 + 41.5;
}

// At a 375-point screen the poster is about 160.64 high and the strip 202.14; adding the 40-point
// button row and 11 points below it gives about 253.14. The first call fixes the result for the
// rest of the run.
double PXMVideoTableCell::height() {
  static const double h = posterWidth() / 0.6951219512195121 + 40 + 41.5 + 10 + 1;
  return h;
}

std::shared_ptr<PXMVideoTableCell> PXMVideoTableCell::loadFromNib(std::string reuseIdentifier) {
  return std::make_shared<PXMVideoTableCell>(std::move(reuseIdentifier));
}

PXMVideoTableCell::PXMVideoTableCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  contentView()->setBackgroundColor(kit::Color::whiteColor());
  // The item size follows the cell's width (layoutSubviews).
  movieListView_ =
      PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Horizontal,
                  .lineSpacing = 10,
                  .itemSpacing = 10,
                  .sectionInset = kit::EdgeInsets{0, 10, 0, 10},
                  .dataSource = this,
                  .delegate = this,
                  .background = kit::Color::whiteColor(),
                  .showsHorizontalIndicator = false}
          .cell<PXMVideoCollectionViewCell>(PXMVideoCollectionViewCell::kReuseIdentifier)
          .make(&movieFlowLayout_);
  contentView()->addSubview(movieListView_);
  moreButton_ = kit::make<kit::Button>();
  moreButton_->setTitle(kMoreTitle);
  moreButton_->setTitleColor(kit::Color::rgb(102, 102, 102));
  moreButton_->setImage(kit::Image::named("about_btn_more"));
  moreButton_->addTarget(this, &PXMVideoTableCell::clickMoreButton,
                         kit::ControlEvent::TouchUpInside);
  contentView()->addSubview(moreButton_);
  line_ = kit::make<kit::View>();
  line_->setBackgroundColor(kit::Color::rgb(238, 238, 238));
  contentView()->addSubview(line_);
  // Has to come after the button is created, because awakeFromNib dereferences moreButton_.
  awakeFromNib();
}

// The list view is shared and can outlive this object, so it must stop pointing back here first.
PXMVideoTableCell::~PXMVideoTableCell() {
  movieListView_->setDataSource({});
  movieListView_->setDelegate({});
}

void PXMVideoTableCell::awakeFromNib() {
  moreButton_->titleLabel()->setFont(PXMFont::shareFont().videoMoreButtonFont());
  rowHeight_ = stripHeight();
  // The arrow after the title.
  const bool plus = CoBaseUtils::isiPhone6Plus();
  moreButton_->setImageEdgeInsets({0, plus ? 132.0 : 130.0, 0, 0});
  moreButton_->setTitleEdgeInsets({0, plus ? -36.0 : -30.0, 0, 0});
}

void PXMVideoTableCell::setModel(std::shared_ptr<PXMMovieColumModel> model) {
  // Compares pointers, not contents: passing the same record again does not reload, even if its
  // list has changed since.
  if (model == model_) return;
  model_ = std::move(model);
  // The vector must be replaced before the reload, since numberOfItems and cellForItem read it. A
  // null column empties the strip.
  movieModels_ = model_ ? model_->list() : std::vector<std::shared_ptr<PXMMovieModel>>{};
  movieListView_->reloadData();
}

std::shared_ptr<kit::CollectionViewCell> PXMVideoTableCell::cellForItem(kit::CollectionView* view,
                                                                        kit::IndexPath indexPath) {
  auto cell = view->dequeueReusableCell<PXMVideoCollectionViewCell>(
      PXMVideoCollectionViewCell::kReuseIdentifier, indexPath);
  // A negative item turns into a huge size_t, so the one upper-bound test below rejects it too.
  const size_t i = size_t(indexPath.item());
  cell->setModel(i < movieModels_.size() ? movieModels_[i] : nullptr);
  return cell;
}

void PXMVideoTableCell::didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) {
  const size_t i = size_t(indexPath.item());
  if (i >= movieModels_.size()) return;
  if (PXMVideoTableCellDelegate* d = delegate_.get())
    d->videoTableCell(this, movieModels_[i], indexPath);
}

void PXMVideoTableCell::clickMoreButton() {
  if (PXMVideoTableCellDelegate* d = delegate_.get()) d->selectVideoTableCell(this);
}

void PXMVideoTableCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  // The item size comes from the screen's width, while the frames below use the content view's
  // bounds.
  movieFlowLayout_->setItemSize({posterWidth(), rowHeight_});
  movieListView_->setFrame({0, 0, b.width(), rowHeight_});
  moreButton_->setFrame({(b.width() - 180) / 2, rowHeight_, 180, kMoreRowHeight});
  line_->setFrame({0, b.height() - 1, b.width(), 1});
}
