/*
 * Shows banner pictures in a carousel and turns a tap on a picture back into the record it came
 * from. Both constructors build the carousel at once. A new list is filtered into two parallel
 * lists, the pictures handed to the carousel and the records kept here, and the position of a tap
 * is looked up in the second. The two must be filled together, entry by entry.
 */
#include "catalogue/RQVideoHomeHeaderView.h"

#include <string>
#include <utility>

#include "app/base/PXMScreenRegistry.h"
#include "app/controls/BDWInfinityView.h"
#include "app/controls/BDWInfinityViewItem.h"
#include "app/controls/BDWPageControl.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/LayoutConstraint.h"
#include "records/PXMSlideShowListModel.h"

void RQVideoHomeHeaderView::registerViews(PXMScreenRegistry& registry) {
  registry.registerView(PXMScreenNames::kVideoHomeHeaderView,
                        [](const kit::Rect& frame) -> std::shared_ptr<kit::View> {
                          return kit::make<RQVideoHomeHeaderView>(frame);
                        });
}

RQVideoHomeHeaderView::RQVideoHomeHeaderView() {
  roundView();
}

RQVideoHomeHeaderView::RQVideoHomeHeaderView(const kit::Rect& frame)
    : kit::CollectionReusableView(frame) {
  roundView();
}

RQVideoHomeHeaderView::~RQVideoHomeHeaderView() = default;

BDWInfinityView* RQVideoHomeHeaderView::roundView() {
  if (roundView_) return roundView_.get();
  roundView_ = kit::make<BDWInfinityView>(bounds(), kAdvanceInterval);
  roundView_->setPlaceHolder(std::string(kPlaceholderImageName));
  roundView_->setCurrentDotColor(kit::Color::orange());
  for (kit::ImageView* page : {roundView_->leftImageView(), roundView_->currentImageView(),
                               roundView_->rightImageView()}) {
    page->setContentMode(kit::ContentMode::ScaleAspectFill);
    page->setClipsToBounds(true);
  }
  // The carousel belongs to this view and keeps the block, so the block holds the view weakly; a
  // strong hold would keep both alive for good.
  kit::Weak<RQVideoHomeHeaderView> weak(this);
  roundView_->setClickCallBackBlock(
      [weak](const std::shared_ptr<BDWInfinityViewItem>&, int64_t index) {
        if (auto* self = weak.get()) self->onPictureTap(index);
      });
  roundView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(roundView_);
  using A = kit::LayoutAttribute;
  for (A edge : {A::Top, A::Left, A::Bottom, A::Right})
    addConstraint(kit::LayoutConstraint::make(roundView_.get(), edge, kit::LayoutRelation::Equal,
                                              this, edge, 1, 0));
  return roundView_.get();
}

void RQVideoHomeHeaderView::setRoundImageSource(
    std::vector<std::shared_ptr<PXMSlideShowListModel>> records) {
  roundImageSource_ = std::move(records);
  shownRecords_.clear();
  std::vector<std::shared_ptr<BDWInfinityViewItem>> items;
  for (const auto& record : roundImageSource_) {
    // Records A, B and C where B has no picture give two pages, A and C: a tap on the second
    // reports C with index 1, not its place 2 in roundImageSource_.
    if (!record || !record->img() || record->img()->empty()) continue;
    shownRecords_.push_back(record);
    items.push_back(BDWInfinityViewItem::infinityItemWith(*record->img(), record));
  }
  // The carousel measures its pages when it gets the list: lay it out at the header's size
  // first.
  layoutIfNeeded();
  roundView()->setDataSource(std::move(items));
}

void RQVideoHomeHeaderView::onPictureTap(int64_t index) {
  if (!clickBlock_ || index < 0 || index >= int64_t(shownRecords_.size())) return;
  // The block runs from a copy, so a tap handler may replace clickBlock_ while it runs.
  auto block = clickBlock_;
  block(shownRecords_[size_t(index)], index);
}
