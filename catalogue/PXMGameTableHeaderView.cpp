/*
 * Shows one section's icon and title and turns taps into a single delegate call. The views are
 * made lazily by their getters; the constructor calls them all, then adds the results as subviews.
 * Both the visible more button and the transparent button under it target clickMoreButton, so the
 * delegate learns which header was tapped but not which button. setHeaderModel changes content
 * only, while layoutSubviews computes the frames.
 */
#include "catalogue/PXMGameTableHeaderView.h"

#include <utility>

#include "app/controls/UIView+Extend.h"
#include "util/CoBaseUtils.h"
#include "util/PXMFont.h"
#include "catalogue/PXMGameAppListModel.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

PXMGameTableHeaderView::PXMGameTableHeaderView(const kit::Rect& frame) : kit::View(frame) {
  iconWidth_ = iconHeight_ = CoBaseUtils::isiPhone6Plus() ? 22 : 21;
  setBackgroundColor(kit::Color::whiteColor());
  // The more button lies above the transparent button that covers the header.
  iconImg();
  titleLabel();
  viewButton();
  line();
  moreButton();
  // The list reads the members, not the getters, so the getter calls above must come first or the
  // pointers would still be null.
  UIView_Extend::addSubviewsWithArray(*this,
                                      {iconImg_, titleLabel_, viewButton_, line_, moreButton_});
}

PXMGameTableHeaderView::~PXMGameTableHeaderView() = default;

// Made on first use and kept, like the other four views. The placeholder shows until a section is
// set.
kit::ImageView* PXMGameTableHeaderView::iconImg() {
  if (!iconImg_) {
    iconImg_ = std::make_shared<kit::ImageView>();
    iconImg_->setContentMode(kit::ContentMode::ScaleAspectFit);
    iconImg_->setImage(kit::Image::named(kPlaceholderImageName));
  }
  return iconImg_.get();
}

kit::Label* PXMGameTableHeaderView::titleLabel() {
  if (!titleLabel_) {
    titleLabel_ = std::make_shared<kit::Label>();
    titleLabel_->setNumberOfLines(1);
    titleLabel_->setText(kDefaultTitle);
    titleLabel_->setFont(PXMFont::shareFont().playGameSectionTitleFont());
    titleLabel_->setTextColor(kit::Color::rgb(127, 127, 127));
  }
  return titleLabel_.get();
}

kit::Button* PXMGameTableHeaderView::moreButton() {
  if (!moreButton_) {
    moreButton_ = std::make_shared<kit::Button>(kit::ButtonType::Custom);
    moreButton_->setTitle(std::string(kMoreTitle), kit::ControlState::Normal);
    moreButton_->setTitleColor(kit::Color::rgb(127, 127, 127), kit::ControlState::Normal);
    moreButton_->titleLabel()->setFont(kit::Font::systemFont(13));
    auto image = kit::Image::named(kMoreImageName);
    moreButton_->setImage(image, kit::ControlState::Normal);
    // The arrow goes to the right of the title.
    const double imageWidth = image ? image->size().width : 0;
    // The left inset pushes the image by the button's width less its own: an image 10 points wide
    // gets 70 of the 80. A missing image counts as width 0.
    moreButton_->setImageEdgeInsets({0, kMoreWidth - imageWidth, 0, 0});
    moreButton_->addTarget(this, &PXMGameTableHeaderView::clickMoreButton,
                           kit::ControlEvent::TouchUpInside);
  }
  return moreButton_.get();
}

kit::Button* PXMGameTableHeaderView::viewButton() {
  if (!viewButton_) {
    viewButton_ = std::make_shared<kit::Button>(kit::ButtonType::Custom);
    // The clear background leaves the icon and title visible although this button is added after
    // them.
    viewButton_->setBackgroundColor(kit::Color::clear());
    viewButton_->addTarget(this, &PXMGameTableHeaderView::clickMoreButton,
                           kit::ControlEvent::TouchUpInside);
  }
  return viewButton_.get();
}

kit::View* PXMGameTableHeaderView::line() {
  if (!line_) {
    line_ = std::make_shared<kit::View>();
    line_->setBackgroundColor(kit::Color::rgb(221, 221, 221));
  }
  return line_.get();
}

void PXMGameTableHeaderView::setHeaderModel(std::shared_ptr<PXMGameAppListModel> model) {
  headerModel_ = std::move(model);
  auto placeholder = kit::Image::named(kPlaceholderImageName);
  // The conditional yields a temporary in either case, and binding it to a const reference keeps
  // it alive until the method ends.
  const auto& img = headerModel_ ? headerModel_->img() : std::optional<std::string>();
  kit::setImageWithURLOrPlaceholder(*iconImg(), img, placeholder);
  titleLabel()->setText(headerModel_ ? headerModel_->title().value_or("") : "");
}

void PXMGameTableHeaderView::clickMoreButton(kit::Button*) {
  // The delegate is held weakly: when none is set or it has gone, the tap is dropped. Passing this
  // lets the receiver read headerModel.
  if (PXMGameTableHeaderViewDelegate* target = delegate_.get()) target->selectedMoreButton(this);
}

void PXMGameTableHeaderView::layoutSubviews() {
  kit::View::layoutSubviews();
  const double w = bounds().width();
  const double h = bounds().height();
  const double i = iconWidth_;
  const double j = iconHeight_;
  // Centres the icon vertically: a 21-point icon in a header 40 points high starts at y = 9.5. The
  // title shares this y and height, which keeps the two aligned.
  const double y = (h - i) / 2;
  iconImg()->setFrame({10, y, i, j});
  titleLabel()->setFrame({i + 16, y, 200, j});
  // Placed from the screen's width, not the view's. On a 375-point screen it spans x = 290 to 370,
  // which leaves 5 points at the right when the header fills the width.
  moreButton()->setFrame(
      {kit::Screen::main().bounds().width() - kMoreRightInset, 0, kMoreWidth, h});
  viewButton()->setFrame({0, 0, w, h});
  // The line starts at the bottom edge and so lies outside the bounds; clipping this view to its
  // bounds would hide it.
  line()->setFrame({0, h, w, 0.5});
}
