/*
 * Builds a header from a banner carousel, a gradient over it and a follow block below, and passes
 * their taps on to blocks set by the owner. Both constructors run setup, which creates the three
 * views and the constraints between them; setBrandType then adds the one rule still open, the
 * block's height. The banner has no height rule of its own and takes what the block leaves. Items
 * reach the carousel through setSlideshows or setModelsArray, and modelsArray_ is kept so that a
 * tapped index can be turned back into its item.
 */
#include "topics/RQThemeHeaderView.h"

#include <utility>

#include "app/controls/BDWInfinityView.h"
#include "app/controls/BDWInfinityViewItem.h"
#include "app/controls/GradientView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"
#include "records/PXMSlideShowListModel.h"
#include "topics/RQAttenttionView.h"
#include "topics/RQTopicCustomHomePageModel.h"

// The 120 is a fixed number of points and does not grow with the screen: a width of 375 gives 211
// + 120 = 331, a width of 414 about 232.9 + 120 = 352.9.
kit::Size RQThemeHeaderView::headerViewSize() {
  const double w = kit::Screen::main().bounds().width();
  return {w, w * kBannerScale + 120};
}

RQThemeHeaderView::RQThemeHeaderView() {
  setup();
}

RQThemeHeaderView::RQThemeHeaderView(const kit::Rect& frame) : kit::CollectionReusableView(frame) {
  setup();
}

RQThemeHeaderView::~RQThemeHeaderView() = default;

void RQThemeHeaderView::setup() {
  // Without a frame the width here is 0 and the carousel starts empty in size; the constraints
  // below give it its real one.
  unlimitedPalyView_ = kit::make<BDWInfinityView>(
      kit::Rect{0, 0, bounds().width(), bounds().width() * kBannerScale}, kAutoScrollInterval);
  unlimitedPalyView_->setPlaceHolder(std::string(kPlaceholderImageName));
  unlimitedPalyView_->setCurrentDotColor(kit::Color::orange());
  for (kit::ImageView* page :
       {unlimitedPalyView_->leftImageView(), unlimitedPalyView_->currentImageView(),
        unlimitedPalyView_->rightImageView()}) {
    page->setContentMode(kit::ContentMode::ScaleAspectFill);
    // Aspect fill lets a picture reach beyond its page, so without clipping it would be drawn over
    // the neighbouring ones.
    page->setClipsToBounds(true);
  }
  kit::Weak<RQThemeHeaderView> weak(this);
  unlimitedPalyView_->setClickCallBackBlock(
      [weak](const std::shared_ptr<BDWInfinityViewItem>&, int64_t index) {
        if (auto* self = weak.get()) self->cycleScrollViewDidSelectItemAtIndex(index);
      });
  gradientView_ = kit::make<GradientView>();
  attentView_ = kit::make<RQAttenttionView>();
  attentView_->setHandleAttentBlock(
      [weak](const std::shared_ptr<RQTopicCustomHomePageModel>& model, bool following) {
        auto* self = weak.get();
        if (!self || !self->handleAttentCallBack_) return;
        // Runs a copy, so a block that replaces the stored one or releases the header does not
        // destroy the function while it is running.
        auto block = self->handleAttentCallBack_;
        block(model, following);
      });
  // The order is also the stacking order: the gradient has to follow the carousel to lie over it.
  for (const auto& view : {std::static_pointer_cast<kit::View>(unlimitedPalyView_),
                           std::static_pointer_cast<kit::View>(gradientView_),
                           std::static_pointer_cast<kit::View>(attentView_)}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(view);
  }
  // One step below the required priority of 1000. The two links that close the vertical chain can
  // then give way while the header's height does not fit the content, instead of conflicting with
  // the block's required height.
  auto low = [](std::shared_ptr<kit::LayoutConstraint> c) {
    c->setPriority(999);
    return c;
  };
  kit::LayoutConstraint::activate({
      attentView_->leftAnchor().constraintEqualToAnchor(leftAnchor()),
      attentView_->rightAnchor().constraintEqualToAnchor(rightAnchor()),
      low(attentView_->bottomAnchor().constraintEqualToAnchor(bottomAnchor())),
      unlimitedPalyView_->leftAnchor().constraintEqualToAnchor(leftAnchor()),
      unlimitedPalyView_->rightAnchor().constraintEqualToAnchor(rightAnchor()),
      unlimitedPalyView_->topAnchor().constraintEqualToAnchor(topAnchor()),
      low(unlimitedPalyView_->bottomAnchor().constraintEqualToAnchor(attentView_->topAnchor())),
      gradientView_->leftAnchor().constraintEqualToAnchor(unlimitedPalyView_->leftAnchor()),
      gradientView_->rightAnchor().constraintEqualToAnchor(unlimitedPalyView_->rightAnchor()),
      gradientView_->topAnchor().constraintEqualToAnchor(unlimitedPalyView_->topAnchor()),
      gradientView_->bottomAnchor().constraintEqualToAnchor(unlimitedPalyView_->bottomAnchor()),
  });
}

void RQThemeHeaderView::setBrandType(int64_t type) {
  brandType_ = type;
  attentView_->setBrandType(type);
  // Stays 0 for a type not listed below, which leaves the block without a height rule.
  double scale = 0;
  if (type == RQAttenttionView::kBrandTypeOne || type == RQAttenttionView::kBrandTypeTwo)
    scale = kBrandBlockScale;
  else if (type == RQAttenttionView::kBrandTypeCustom)
    scale = kCustomBlockScale;
  // The old rule has to go first: 120/375 and 86/375 of the same width, both required, could not
  // hold together.
  if (blockHeight_) kit::LayoutConstraint::deactivateConstraints({blockHeight_});
  blockHeight_.reset();
  if (scale > 0) {
    // Tied to the header's width, so it follows a resize: at 375 wide the block is 120 high for a
    // brand and 86 for a custom topic.
    blockHeight_ = attentView_->heightAnchor().constraintEqualToAnchor(widthAnchor(), scale, 0);
    kit::LayoutConstraint::activate({blockHeight_});
  }
  setNeedsLayout();
}

void RQThemeHeaderView::setModelsArray(std::vector<std::any> items) {
  modelsArray_ = std::move(items);
  std::vector<std::shared_ptr<BDWInfinityViewItem>> pictures;
  for (const auto& item : modelsArray_) {
    // The pointer form of any_cast gives null for a record of another type instead of throwing, so
    // such items are simply passed over.
    const auto* slide = std::any_cast<std::shared_ptr<PXMSlideShowListModel>>(&item);
    if (!slide || !*slide) continue;
    pictures.push_back(BDWInfinityViewItem::infinityItemWith((*slide)->img(), *slide));
  }
  // The carousel measures its pages when it gets the list: lay it out at its size first.
  layoutIfNeeded();
  unlimitedPalyView_->setDataSource(std::move(pictures));
}

void RQThemeHeaderView::setSlideshows(
    const std::vector<std::shared_ptr<PXMSlideShowListModel>>& slideshows) {
  // A header that is set up again with the list it shows keeps its carousel where it is.
  if (slideshows.size() == modelsArray_.size() && !slideshows.empty()) {
    bool same = true;
    for (size_t i = 0; i < slideshows.size() && same; ++i) {
      const auto* shown = std::any_cast<std::shared_ptr<PXMSlideShowListModel>>(&modelsArray_[i]);
      // Compares pointers, not contents: freshly parsed records count as a new list even when
      // their fields are equal. An empty list skips this test and is handed on, which clears the
      // carousel.
      same = shown && *shown == slideshows[i];
    }
    if (same) return;
  }
  setModelsArray(std::vector<std::any>(slideshows.begin(), slideshows.end()));
}

void RQThemeHeaderView::setModel(std::shared_ptr<RQTopicCustomHomePageModel> model) {
  // The same object again is ignored, even if its fields have changed since. Null goes through
  // each time, so the block can be reset.
  if (model && model == model_) return;
  model_ = model;
  attentView_->setModel(std::move(model));
}

void RQThemeHeaderView::setAttenttion(bool following) {
  // Depends on the stored type, so setBrandType has to run before this for a custom topic.
  if (brandType_ == RQAttenttionView::kBrandTypeCustom) return;
  attentView_->setAttenttion(following);
}

bool RQThemeHeaderView::isAttenttion() const {
  return attentView_->isAttenttion();
}

void RQThemeHeaderView::cycleScrollViewDidSelectItemAtIndex(int64_t index) {
  // Rejects an index outside the current items, such as a tap reported after the list has become
  // shorter.
  if (index < 0 || index >= int64_t(modelsArray_.size()) || !handleRoundItem_) return;
  auto block = handleRoundItem_;
  block(modelsArray_[size_t(index)], index);
}
