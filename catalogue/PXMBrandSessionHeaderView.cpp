/*
 * Builds and fills a section header with a title on the left and a button on the right that starts
 * hidden. The constructor creates both views and then runs awakeFromNib, which dereferences them,
 * so that order must hold. setModel stores the record and shows the button only when the record
 * asks for it; a tap passes the stored record, with the page type, to the owner's block.
 */
#include "catalogue/PXMBrandSessionHeaderView.h"

#include <algorithm>

#include "app/controls/ImageAndTitleButton.h"
#include "util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/ui/Label.h"
#include "records/RQTopicGroupModel.h"
#include "records/RQTopicModel.h"
#include "records/RQVRDeviceListModel.h"

namespace {

constexpr double kSideMargin = 10;
constexpr double kMoreWidth = 60;

// Matches only an any that holds exactly a std::shared_ptr<T>, and gives null for another type or
// a null pointer. The result is borrowed and lives as long as the record's owners.
template <class T>
const T* headerRecord(const std::any& model) {
  if (auto* p = std::any_cast<std::shared_ptr<T>>(&model); p && *p) return p->get();
  return nullptr;
}

}  // namespace

std::shared_ptr<PXMBrandSessionHeaderView> PXMBrandSessionHeaderView::loadFromNib() {
  return kit::make<PXMBrandSessionHeaderView>();
}

// The header's layout: the title at the left, vertically centred; the button at the right.
PXMBrandSessionHeaderView::PXMBrandSessionHeaderView() {
  setBackgroundColor(kit::Color::whiteColor());
  groupTitleLabel_ = kit::make<kit::Label>();
  groupTitleLabel_->setTextColor(kit::Color::rgb(55, 55, 55));
  addSubview(groupTitleLabel_);

  moreButton_ = kit::make<ImageAndTitleButton>();
  moreButton_->setTitle(std::string(kMoreTitle));
  moreButton_->setTitleColor(kit::Color::rgb(127, 127, 127));
  moreButton_->titleLabel()->setFont(PXMFont::shareFont().videoMoreButtonFont());
  moreButton_->setImage(kit::Image::named(kMoreImageName));
  moreButton_->addTarget(this, &PXMBrandSessionHeaderView::moreButtonClick,
                         kit::ControlEvent::TouchUpInside);
  addSubview(moreButton_);
  awakeFromNib();
}

PXMBrandSessionHeaderView::~PXMBrandSessionHeaderView() = default;

void PXMBrandSessionHeaderView::awakeFromNib() {
  moreButton_->setHidden(true);
  groupTitleLabel_->setFont(PXMFont::shareFont().selectionGameGroupTitleFont());
  moreButton_->setDirection(ImageAndTitleButton::kDirectionRow);
}

void PXMBrandSessionHeaderView::setTitle(const std::string& title) {
  groupTitleLabel_->setText(title);
  moreButton_->setHidden(true);
}

void PXMBrandSessionHeaderView::setModel(std::any model) {
  // A reused header may still show its button, and neither the group branch nor an unknown record
  // touches it below.
  moreButton_->setHidden(true);
  model_ = std::move(model);
  if (auto* group = headerRecord<RQTopicGroupModel>(model_)) {
    groupTitleLabel_->setText(group->name().value_or(""));
  } else if (auto* section = headerRecord<RQTopicModel>(model_)) {
    groupTitleLabel_->setText(section->title().value_or(""));
    moreButton_->setHidden(section->show_more() != 1);
  } else if (auto* category = headerRecord<RQVRDeviceListModel>(model_)) {
    groupTitleLabel_->setText(category->cate_name().value_or(""));
    moreButton_->setHidden(category->show_more() != 1);
  }
}

void PXMBrandSessionHeaderView::moreButtonClick() {
  if (!buttonBlock_) return;
  // The copy keeps the callable alive if the block replaces buttonBlock_ while it runs.
  auto block = buttonBlock_;
  block(model_, pageType_);
}

void PXMBrandSessionHeaderView::layoutSubviews() {
  kit::CollectionReusableView::layoutSubviews();
  kit::Rect b = bounds();
  // The third applies below a width of 180. At 375 the button is 60 wide from x 305, and the title
  // gets 285 from x 10, which leaves 10 between them.
  double moreWidth = std::min(kMoreWidth, b.width() / 3);
  moreButton_->setFrame({b.width() - kSideMargin - moreWidth, 0, moreWidth, b.height()});
  groupTitleLabel_->setFrame(
      {kSideMargin, 0, std::max(0.0, b.width() - 3 * kSideMargin - moreWidth), b.height()});
}
