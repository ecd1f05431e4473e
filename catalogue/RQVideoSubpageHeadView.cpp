/*
 * Fills the header above a poster grid from a category or tag and reports taps on its sort
 * buttons. Both model kinds are first reduced to one name, icon and list of orders, so the rest
 * need not know which it has. A button is tied to its order by its tag, which setModel writes and
 * clickSortBtn reads back. A tap changes the orders inside the shared model, not the buttons, so
 * their new look needs another setModel.
 */
#include "catalogue/RQVideoSubpageHeadView.h"

#include <string>

#include "catalogue/PXMMovieSortModel.h"
#include "catalogue/PXMMovieTagsModel.h"
#include "catalogue/PXMSortTypesModel.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace {

const kit::Color kButtonGrey = kit::Color::rgb(239, 239, 239);
const kit::Color kButtonBlue = kit::Color::rgb(55, 183, 252);

// sortTypes borrows the list inside the model object, so it may only be used while that model is
// held. Null means a value of neither kind, unlike a model with an empty list.
struct HeadContent {
  std::string name;
  std::string icon;
  const PXMSortTypesList* sortTypes = nullptr;
};

HeadContent headContent(const std::any& model) {
  // The pointer form of any_cast gives null for another type instead of throwing, and `*c` rules
  // out an empty shared_ptr; either way the next kind is tried.
  if (const auto* c = std::any_cast<std::shared_ptr<PXMMovieSortModel>>(&model); c && *c)
    return {(*c)->cate_name().value_or(""), (*c)->cate_img().value_or(""), &(*c)->sort_types()};
  if (const auto* t = std::any_cast<std::shared_ptr<PXMMovieTagsModel>>(&model); t && *t)
    return {(*t)->name().value_or(""), (*t)->img().value_or(""), &(*t)->sort_types()};
  return {};
}

}  // namespace

kit::Size RQVideoSubpageHeadView::headerReferenceSize() {
  const double w = kit::Screen::main().bounds().width();
  return {w, w * 38 / 375};
}

RQVideoSubpageHeadView::RQVideoSubpageHeadView() {
  build();
}

RQVideoSubpageHeadView::RQVideoSubpageHeadView(const kit::Rect& frame)
    : kit::CollectionReusableView(frame) {
  build();
}

RQVideoSubpageHeadView::~RQVideoSubpageHeadView() = default;

void RQVideoSubpageHeadView::build() {
  setBackgroundColor(kit::Color::whiteColor());
  imageView_ = kit::make<kit::ImageView>();
  imageView_->setContentMode(kit::ContentMode::ScaleAspectFit);
  addSubview(imageView_);
  sortLabel_ = kit::make<kit::Label>();
  sortLabel_->setFont(kit::Font::systemFont(15));
  sortLabel_->setTextColor(kit::Color::rgb(55, 55, 55));
  sortLabel_->setNumberOfLines(1);
  sortLabel_->setTextAlignment(kit::TextAlignment::Left);
  addSubview(sortLabel_);
  buttons();
}

const std::vector<std::shared_ptr<kit::Button>>& RQVideoSubpageHeadView::buttons() {
  // build() calls this, so the buttons exist before the first setModel; later calls add no second
  // set of subviews and targets.
  if (buttons_.empty()) {
    for (int i = 0; i < kButtonCount; ++i) {
      auto button = kit::make<kit::Button>();
      button->titleLabel()->setFont(kit::Font::systemFont(13));
      button->setTitleColor(kit::Color::rgb(127, 127, 127), kit::ControlState::Normal);
      button->setTitleColor(kit::Color::whiteColor(), kit::ControlState::Selected);
      button->setBackgroundColor(kButtonGrey);
      button->addTarget(this, &RQVideoSubpageHeadView::clickSortBtn,
                        kit::ControlEvent::TouchUpInside);
      addSubview(button);
      buttons_.push_back(std::move(button));
    }
  }
  return buttons_;
}

void RQVideoSubpageHeadView::setModel(std::any model) {
  model_ = std::move(model);
  const HeadContent content = headContent(model_);
  sortLabel_->setText(content.name);
  kit::setImageWithURLOrPlaceholder(*imageView_, content.icon,
                                    kit::Image::named(kPlaceholderImageName));

  static const PXMSortTypesList kNone;
  const PXMSortTypesList& types = content.sortTypes ? *content.sortTypes : kNone;
  const size_t n = types.size();
  // Fewer orders than buttons fill the last buttons; more show the first four.
  const size_t firstFilled = n < size_t(kButtonCount) ? size_t(kButtonCount) - n : 0;
  // With two orders firstFilled is 2: buttons 0 and 1 are hidden, buttons 2 and 3 take orders 0
  // and 1. With six it is 0, and orders 4 and 5 get no button.
  for (size_t i = 0; i < buttons().size(); ++i) {
    kit::Button& button = *buttons_[i];
    if (i < firstFilled) {
      button.setHidden(true);
      button.setTag(0);
      button.setTitle(std::string(), kit::ControlState::Normal);
      continue;
    }
    const PXMSortTypesModel& type = *types[i - firstFilled];
    button.setHidden(false);
    button.setSelected(type.typeState());
    button.setBackgroundColor(type.typeState() ? kButtonBlue : kButtonGrey);
    button.setTitle(type.name().value_or(""), kit::ControlState::Normal);
    button.setTag(int(kit::integerValue(type.ID().value_or(""))));
  }
  setNeedsLayout();
}

void RQVideoSubpageHeadView::clickSortBtn(kit::Button* button) {
  const HeadContent content = headContent(model_);
  if (!content.sortTypes || !button) return;
  std::shared_ptr<PXMSortTypesModel> chosen;
  // Goes on past the match, since the orders not tapped must lose their choice too.
  for (const auto& type : *content.sortTypes) {
    const bool match = kit::integerValue(type->ID().value_or("")) == button->tag();
    type->setTypeState(match);
    if (match && !chosen) chosen = type;
  }
  if (chosen && sortBlock_) {
    // The copy keeps the function alive while it runs, even if the call sets another sort block.
    auto block = sortBlock_;
    block(model_, chosen);
  }
}

void RQVideoSubpageHeadView::layoutSubviews() {
  kit::CollectionReusableView::layoutSubviews();
  const double w = bounds().width(), h = bounds().height();
  imageView_->setFrame({kIconLeft, (h - kIconSide) / 2, kIconSide, kIconSide});
  sortLabel_->setFrame({imageView_->frame().maxX() + kNameGap, 0, kNameWidth, h});
  // At a width of 375 the buttons start at 143, 198, 253 and 308, with one point between
  // neighbours.
  for (size_t i = 0; i < buttons().size(); ++i)
    buttons_[i]->setFrame({w - kButtonsRight + kButtonStep * double(i), (h - kButtonHeight) / 2,
                           kButtonWidth, kButtonHeight});
}
