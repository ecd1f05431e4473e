/*
 * Turns a category model into a strip of tags and a row of sort buttons. Setting the model
 * rebuilds both: the tags go into the base class's itemNames(), which the collection callbacks
 * read by index, and the buttons are matched to sort_types() by position. The chosen order is kept
 * in the model's own records and not in the buttons, so a tap first changes the model, then
 * repaints the buttons from it, then tells the second delegate. Anyone else holding the same model
 * sees the new choice too.
 */
#include "catalogue/PXMSecondaryView.h"

#include "catalogue/PXMMovieSortModel.h"
#include "catalogue/PXMMovieTagsModel.h"
#include "catalogue/PXMSortTypesModel.h"
#include "catalogue/PXMTopCollectionViewCell.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

PXMSecondaryView::PXMSecondaryView() {
  setUp();
}

PXMSecondaryView::PXMSecondaryView(const kit::Rect& frame) : PXMHeaderBaseView(frame) {
  setUp();
}

PXMSecondaryView::~PXMSecondaryView() = default;

void PXMSecondaryView::setUp() {
  setBackgroundColor(kit::Color::whiteColor());
  // During construction this virtual call resolves to this class's version, so an override in a
  // subclass is not reached from here.
  configeCollectionView();
}

void PXMSecondaryView::configeCollectionView() {
  kit::CollectionView* strip = collectionView();
  strip->registerClass<PXMTopCollectionViewCell>(PXMTopCollectionViewCell::kReuseIdentifier);
  addSubview(strip->shared<kit::View>());
  line_ = kit::make<kit::View>();
  line_->setBackgroundColor(kit::Color::rgb(238, 238, 238));
  addSubview(line_);
}

void PXMSecondaryView::setSecSortModel(std::shared_ptr<PXMMovieSortModel> model) {
  secSortModel_ = std::move(model);
  itemNames().clear();
  // The old buttons must leave the view before the vector is cleared, since afterwards nothing
  // here could find them to remove them.
  for (const auto& button : sortButtons_) button->removeFromSuperview();
  sortButtons_.clear();
  if (secSortModel_) {
    for (const auto& tag : secSortModel_->tags()) itemNames().push_back({nullptr, tag});
    // A null sort type still gets an untitled button, which keeps button i paired with
    // sort_types()[i].
    for (const auto& sortType : secSortModel_->sort_types()) {
      auto button = kit::make<kit::Button>();
      button->setTitle(sortType ? sortType->name().value_or("") : std::string());
      button->setTitleColor(kit::Color::rgb(102, 102, 102));
      button->setTitleColor(kit::Color::whiteColor(), kit::ControlState::Selected);
      button->titleLabel()->setFont(kit::Font::systemFont(13));
      button->layer().cornerRadius = kSortButtonHeight / 2;
      button->addTarget(this, &PXMSecondaryView::sortButtonClick, kit::ControlEvent::TouchUpInside);
      addSubview(button);
      sortButtons_.push_back(button);
    }
  }
  markSortButtons();
  collectionView()->reloadData();
  setNeedsLayout();
}

void PXMSecondaryView::markSortButtons() {
  if (!secSortModel_) return;
  const auto& types = secSortModel_->sort_types();
  for (size_t i = 0; i < sortButtons_.size() && i < types.size(); ++i) {
    const bool chosen = types[i] && types[i]->typeState();
    sortButtons_[i]->setSelected(chosen);
    sortButtons_[i]->setBackgroundColor(chosen ? kit::Color::rgb(254, 126, 0)
                                               : kit::Color::rgb(244, 244, 244));
  }
}

void PXMSecondaryView::sortButtonClick(kit::Button* button) {
  if (!secSortModel_) return;
  const auto& types = secSortModel_->sort_types();
  for (size_t i = 0; i < sortButtons_.size() && i < types.size(); ++i) {
    if (sortButtons_[i].get() != button) continue;
    for (const auto& type : types)
      if (type) type->setTypeState(false);
    if (!types[i]) return;
    types[i]->setTypeState(true);
    markSortButtons();
    if (PXMSecondaryViewDelegate* d = secondDelegate())
      d->clickSortType(this, types[i]->ID().value_or(""));
    return;
  }
}

std::shared_ptr<kit::CollectionViewCell> PXMSecondaryView::cellForItem(kit::CollectionView* view,
                                                                       kit::IndexPath indexPath) {
  auto cell = view->dequeueReusableCell<PXMTopCollectionViewCell>(
      PXMTopCollectionViewCell::kReuseIdentifier, indexPath);
  // A negative item turns into a huge size_t, so the one upper bound check below rejects it as
  // well.
  const size_t i = size_t(indexPath.item());
  if (i >= itemNames().size() || !itemNames()[i].tag) return cell;
  const PXMMovieTagsModel& tag = *itemNames()[i].tag;
  cell->setItemType(0);
  cell->setItemState(tag.secondTitleState());
  cell->setTitle(tag.name().value_or(""));
  return cell;
}

void PXMSecondaryView::didSelectItem(kit::CollectionView* view, kit::IndexPath indexPath) {
  PXMHeaderBaseView::didSelectItem(view, indexPath);
  const int64_t i = indexPath.item();
  if (i < 0 || size_t(i) >= itemNames().size()) return;
  if (PXMHeaderBaseViewDelegate* d = delegate()) d->clickHeaderViewItemState(1, itemNames()[i], i);
}

void PXMSecondaryView::layoutSubviews() {
  PXMHeaderBaseView::layoutSubviews();
  const kit::Rect b = bounds();
  collectionView()->setFrame({0, 0, b.width(), kTagRowHeight});
  // Centres the buttons in the space under the tags: at a height of 100 that is 43 + (100 - 43 -
  // 26) / 2 = 58.5.
  const double rowTop = kTagRowHeight + (b.height() - kTagRowHeight - kSortButtonHeight) / 2;
  // Buttons are 8 apart, so their left edges fall at 10, 70, 130 and so on.
  for (size_t i = 0; i < sortButtons_.size(); ++i)
    sortButtons_[i]->setFrame({kSortButtonSide + double(i) * (kSortButtonWidth + 8), rowTop,
                               kSortButtonWidth, kSortButtonHeight});
  line_->setFrame({0, b.height() - 0.5, b.width(), 0.5});
}
