#include "community/PXMDeleteImgView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/base/PXMFlowGrid.h"
#include "util/PXMFont.h"
#include "community/PXMImageViewCell.h"
#include "kit/render/Image.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

PXMDeleteImgView::PXMDeleteImgView(const kit::Rect& frame) : kit::View(frame) {
  setBackgroundColor(kit::Color::rgb(40, 40, 40));
  setAutoresizesSubviews(true);
  const double W = frame.width(), H = frame.height();

  collectionView_ = PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Horizontal,
                                .itemSize = kit::Size{W + kPageGap, H},
                                .lineSpacing = 0,
                                .itemSpacing = 0,
                                .frame = {-kPageGap / 2, 0, W + kPageGap, H},
                                .dataSource = this,
                                .delegate = this,
                                .background = kit::Color::clear(),
                                .showsVerticalIndicator = false,
                                .showsHorizontalIndicator = false,
                                .pagingEnabled = true}
                        .cell<PXMImageViewCell>(PXMImageViewCell::kReuseIdentifier)
                        .make(&flowLayout_);
  addSubview(collectionView_);

  topView_ = std::make_shared<kit::View>(kit::Rect{0, 0, W, kTopBarHeight});
  topView_->setBackgroundColor(kit::Color::black().withAlpha(0.8));
  topView_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth);
  addSubview(topView_);

  numberLabel_ = std::make_shared<kit::Label>(kit::Rect{std::floor((W - 100) / 2), 32, 100, 20});
  numberLabel_->setTextColor(kit::Color::whiteColor());
  numberLabel_->setFont(kit::Font::systemFont(17));
  numberLabel_->setTextAlignment(kit::TextAlignment::Center);
  numberLabel_->setBackgroundColor(kit::Color::clear());
  numberLabel_->setText("0/0");
  topView_->addSubview(numberLabel_);

  closeButton_ = kit::Button::create();
  auto closeImage = kit::Image::named(kCloseImage);
  closeButton_->setBackgroundImage(closeImage, kit::ControlState::Normal);
  closeButton_->setBackgroundImage(kit::Image::named(kCloseImageHighlighted),
                                   kit::ControlState::Highlighted);
  const kit::Size closeSize = closeImage ? closeImage->size() : kit::Size{30, 30};
  closeButton_->setFrame(
      {10, std::floor((44 - closeSize.height) / 2) + 20, closeSize.width, closeSize.height});
  closeButton_->addTarget(this, &PXMDeleteImgView::closePhotoView,
                          kit::ControlEvent::TouchUpInside);
  topView_->addSubview(closeButton_);

  delButton_ = kit::Button::create();
  delButton_->setTitle(kDeleteTitle, kit::ControlState::Normal);
  delButton_->setTitleColor(kit::Color::whiteColor(), kit::ControlState::Normal);
  delButton_->titleLabel()->setFont(PXMFont::shareFont().playGameGameNameFont());
  const double closeCentre = closeButton_->frame().midY();
  delButton_->setFrame({W - 10 - 64, closeCentre - 32, 64, 64});
  delButton_->setExclusiveTouch(true);
  delButton_->setAutoresizingMask(kit::Autoresizing::FlexibleLeftMargin);
  delButton_->addTarget(this, &PXMDeleteImgView::photoDeleteImage,
                        kit::ControlEvent::TouchUpInside);
  topView_->addSubview(delButton_);
}

PXMDeleteImgView::~PXMDeleteImgView() {
  collectionView_->setDataSource(nullptr);
  collectionView_->setDelegate(nullptr);
}

double PXMDeleteImgView::pageWidth() const {
  return collectionView_->frame().width();
}

void PXMDeleteImgView::setImageArray(std::vector<PXMSharePhoto> photos) {
  const bool another = !hasArray_ || photos != imageArray_;
  imageArray_ = std::move(photos);
  hasArray_ = true;
  if (another) reloadPhotoeData();
}

void PXMDeleteImgView::reloadPhotoeData() {
  collectionView_->reloadData();
  collectionView_->layoutIfNeeded();
  collectionView_->setContentOffset({double(currentPage_) * pageWidth(), 0}, false);
  updateStatus();
}

void PXMDeleteImgView::updateStatus() {
  char text[48];
  std::snprintf(text, sizeof text, kCounterFormat, size_t(currentPage_ + 1), imageArray_.size());
  numberLabel_->setText(text);
}

void PXMDeleteImgView::didScrollToPage(long page) {
  currentPage_ = page;
  updateStatus();
}

void PXMDeleteImgView::scrollViewDidEndDecelerating(kit::ScrollView* scrollView) {
  const double x = scrollView->contentOffset().x;
  if (x < 0 || pageWidth() <= 0) return;
  didScrollToPage(static_cast<long>(x / pageWidth() + 1e-6));
}

void PXMDeleteImgView::show(bool animated) {
  kit::Window* window = kit::Application::shared().keyWindow();
  if (!window) return;
  auto self = std::static_pointer_cast<kit::View>(shared_from_this());
  if (!animated) {
    window->addSubview(self);
    return;
  }
  kit::Rect frame = this->frame();
  frame.origin.y = kit::Screen::main().bounds().height();
  setFrame(frame);
  window->addSubview(self);
  kit::Weak<PXMDeleteImgView> weak(this);
  kit::View::animate(kShowDuration, [weak] {
    if (auto* view = weak.get()) {
      kit::Rect f = view->frame();
      f.origin.y = 0;
      view->setFrame(f);
    }
  });
}

void PXMDeleteImgView::hide(bool animated, std::function<void()> completion) {
  if (!animated) {
    removeFromSuperview();
    if (completion) completion();
    return;
  }
  // The window holds the view; keep it alive until the slide has ended.
  auto self = std::static_pointer_cast<PXMDeleteImgView>(shared_from_this());
  kit::View::animate(
      kShowDuration,
      [self] {
        kit::Rect f = self->frame();
        f.origin.y = kit::Screen::main().bounds().height();
        self->setFrame(f);
      },
      [self, completion](bool) {
        self->removeFromSuperview();
        if (completion) completion();
      });
}

void PXMDeleteImgView::closePhotoView() {
  setUserInteractionEnabled(false);
  auto close = closeBlock_;
  hide(true, [close] {
    if (close) close();
  });
}

void PXMDeleteImgView::photoDeleteImage() {
  if (imageArray_.empty()) return;
  const long index = std::clamp<long>(currentPage_, 0, long(imageArray_.size()) - 1);
  imageArray_.erase(imageArray_.begin() + index);
  if (deleteImgeBlock_) deleteImgeBlock_(size_t(index));
  if (imageArray_.empty()) {
    collectionView_->reloadData();
    closePhotoView();
    return;
  }
  // The photo that took the deleted one's place, or the new last one, is shown and counted.
  currentPage_ = std::min<long>(index, long(imageArray_.size()) - 1);
  reloadPhotoeData();
}

int PXMDeleteImgView::numberOfItems(kit::CollectionView*, int) {
  return static_cast<int>(imageArray_.size());
}

std::shared_ptr<kit::CollectionViewCell> PXMDeleteImgView::cellForItem(kit::CollectionView* view,
                                                                       kit::IndexPath indexPath) {
  auto cell =
      view->dequeueReusableCell<PXMImageViewCell>(PXMImageViewCell::kReuseIdentifier, indexPath);
  willDisplayCell(view, cell.get(), indexPath);
  return cell;
}

void PXMDeleteImgView::willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                                       kit::IndexPath indexPath) {
  auto* page = dynamic_cast<PXMImageViewCell*>(cell);
  const auto item = static_cast<size_t>(indexPath.item());
  if (page && item < imageArray_.size()) page->setDataSource(imageArray_[item]);
}
