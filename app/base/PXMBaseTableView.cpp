#include "app/base/PXMBaseTableView.h"

#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"

namespace {

using kit::LayoutAttribute;

std::shared_ptr<kit::LayoutConstraint> equal(kit::View* a, LayoutAttribute attribute,
                                             kit::View* b) {
  return kit::LayoutConstraint::make(a, attribute, kit::LayoutRelation::Equal, b, attribute, 1, 0);
}

std::shared_ptr<kit::LayoutConstraint> fixed(kit::View* a, LayoutAttribute attribute,
                                             double points) {
  return kit::LayoutConstraint::make(a, attribute, kit::LayoutRelation::Equal, nullptr,
                                     LayoutAttribute::NotAnAttribute, 1, points);
}

}  // namespace

PXMBaseTableView::PXMBaseTableView(const kit::Rect& frame, kit::TableViewStyle style)
    : kit::TableView(frame, style) {
  configEmptyView();
}

PXMBaseTableView::~PXMBaseTableView() = default;

void PXMBaseTableView::configEmptyView() {
  setEmptyDataSetSource(this);
  setEmptyDataSetDelegate(this);
}

std::shared_ptr<kit::View> PXMBaseTableView::customViewForEmptyDataSet(kit::ScrollView*) {
  auto container =
      kit::make<kit::View>(kit::Rect{0, 0, kit::Screen::main().bounds().width(), kEmptyHeight});
  emptyView_ = container;

  std::shared_ptr<kit::View> content;
  if (loading_) {
    auto animation = kit::make<kit::ImageView>();
    animation->setAnimationImages(
        {kit::Image::named(kLoadingFirstImageName), kit::Image::named(kLoadingSecondImageName)});
    animation->setAnimationDuration(kLoadingCycle);
    animation->setAnimationRepeatCount(0);
    animation->startAnimating();
    content = animation;
  } else {
    auto button = kit::make<kit::Button>();
    button->setImage(kit::Image::named(kReloadImageName), kit::ControlState::Normal);
    button->addTarget(this, &PXMBaseTableView::reloadBtnClick, kit::ControlEvent::TouchUpInside);
    content = button;
  }
  content->setTranslatesAutoresizingMaskIntoConstraints(false);
  container->addSubview(content);
  kit::View* v = content.get();
  container->addConstraints({
      equal(v, LayoutAttribute::CenterX, container.get()),
      equal(v, LayoutAttribute::CenterY, container.get()),
      fixed(v, LayoutAttribute::Width, kEmptyContentSize),
      fixed(v, LayoutAttribute::Height, kEmptyContentSize),
  });
  return container;
}

void PXMBaseTableView::reloadBtnClick(kit::Button*) {
  if (PXMBaseTableViewDelegate* delegate = baseDelegate_.get())
    delegate->baseTableViewRefreshClick(this);
}
