#include "app/feedback/RQEmptyView.h"

#include <utility>

#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"

namespace {

using kit::LayoutAttribute;
using kit::LayoutRelation;

const kit::Color kOrange = kit::Color::rgb(254, 126, 0);

std::shared_ptr<kit::LayoutConstraint> pin(kit::View* a, LayoutAttribute aa, kit::View* b,
                                           LayoutAttribute ba, double constant = 0) {
  return kit::LayoutConstraint::make(a, aa, LayoutRelation::Equal, b, ba, 1, constant);
}

std::shared_ptr<kit::LayoutConstraint> size(kit::View* a, LayoutAttribute aa, double constant) {
  return kit::LayoutConstraint::make(a, aa, LayoutRelation::Equal, nullptr,
                                     LayoutAttribute::NotAnAttribute, 1, constant);
}

}  // namespace

std::shared_ptr<RQEmptyView> RQEmptyView::getEmptyViewWithStyle(int64_t style) {
  auto view = std::make_shared<RQEmptyView>();
  view->awakeFromNib();
  view->setShowStyle(style);
  return view;
}

// The interface file's layout: on a light grey ground, the picture a little above the middle,
// the tip below it and the button below the tip, all centred.
RQEmptyView::RQEmptyView() {
  setBackgroundColor(kit::Color::rgb(239, 239, 239));
  imageView_ = std::make_shared<kit::ImageView>();
  imageView_->setContentMode(kit::ContentMode::Center);
  tipLabel_ = std::make_shared<kit::Label>();
  tipLabel_->setFont(kit::Font::systemFont(14));
  tipLabel_->setTextColor(kit::Color::rgb(153, 153, 153));
  tipLabel_->setTextAlignment(kit::TextAlignment::Center);
  skipButton_ = std::make_shared<kit::Button>();
  skipButton_->setTitleColor(kOrange);
  skipButton_->titleLabel()->setFont(kit::Font::systemFont(15));
  skipButton_->layer().cornerRadius = 4;
  skipButton_->layer().borderColor = kOrange;
  skipButton_->addTarget(this, &RQEmptyView::handleSkipButton, kit::ControlEvent::TouchUpInside);

  for (const std::shared_ptr<kit::View>& v :
       std::initializer_list<std::shared_ptr<kit::View>>{imageView_, tipLabel_, skipButton_}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(v);
  }
  kit::View* picture = imageView_.get();
  kit::View* tip = tipLabel_.get();
  kit::View* button = skipButton_.get();
  addConstraints({
      pin(picture, LayoutAttribute::CenterX, this, LayoutAttribute::CenterX),
      pin(picture, LayoutAttribute::CenterY, this, LayoutAttribute::CenterY, -70),
      pin(tip, LayoutAttribute::Top, picture, LayoutAttribute::Bottom, 18),
      pin(tip, LayoutAttribute::Left, this, LayoutAttribute::Left, 20),
      pin(tip, LayoutAttribute::Right, this, LayoutAttribute::Right, -20),
      pin(button, LayoutAttribute::Top, tip, LayoutAttribute::Bottom, 20),
      pin(button, LayoutAttribute::CenterX, this, LayoutAttribute::CenterX),
      size(button, LayoutAttribute::Width, 110),
      size(button, LayoutAttribute::Height, 34),
  });
  // Without a picture (a list of another style) the picture keeps the pictures' usual size.
  for (auto [attribute, points] : {std::pair{LayoutAttribute::Width, 150.0},
                                   std::pair{LayoutAttribute::Height, 120.0}}) {
    auto c = size(picture, attribute, points);
    c->setPriority(200);
    addConstraints({c});
  }
}

RQEmptyView::~RQEmptyView() = default;

void RQEmptyView::awakeFromNib() {
  skipButton_->layer().borderWidth = 0.5;
  skipButton_->setNeedsDisplay();
}

void RQEmptyView::setEmptyType(int64_t type) {
  emptyType_ = type;
  const bool history = showStyle_ == kStyleHistory, attention = showStyle_ == kStyleAttention;
  if (type == kTypeNotLogin) {
    if (history) imageName("history_pic_notlogin", "登陆后同步您的播放记录");
    else if (attention) imageName("attention_pic_notlogin", "登录后查看你的关注");
    skipButton_->setTitle(std::string(kLoginTitle));
  } else if (type == kTypeNoRecord) {
    if (history) imageName("history_pic_norecord", "你还没有看过任何视频");
    else if (attention) imageName("attention_pic_norecord", "你还没有关注任何专题");
    skipButton_->setTitle(std::string(kLookTitle));
  }
}

void RQEmptyView::imageName(const std::string& pictureName, const std::string& tipText) {
  imageView_->setImage(kit::Image::named(pictureName));
  tipLabel_->setText(tipText);
}

void RQEmptyView::handleSkipButton(kit::Button*) {
  if (skipBlock_) skipBlock_(emptyType_);
}
