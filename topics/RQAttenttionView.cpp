/*
 * Builds the follow block and keeps its text in step with the model and the button. Both
 * constructors run setup, which creates the subviews and holds on to the six constraints whose
 * constants depend on the brand type; setBrandType then edits those constants in place. The
 * label's text is made in render, reached from setModel, setAttenttion and a tap, and it reads the
 * brand type, the model and the button's selected state. Set the brand type before the model,
 * since setBrandType does not render.
 */
#include "topics/RQAttenttionView.h"

#include <cstdio>
#include <string>
#include <typeinfo>
#include <utility>

#include "app/controls/RQVerticalLabel.h"
#include "util/CoBaseUtils.h"
#include "util/NSString+PlayCount.h"
#include "kit/render/Image.h"
#include "kit/render/Text.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/LayoutConstraint.h"
#include "topics/RQTopicBrandHomePageModel.h"
#include "topics/RQTopicCustomHomePageModel.h"

namespace {

const kit::Color kAttentTextGrey = kit::Color::white(127.0 / 255, 1);
const kit::Color kAttentStripGrey = kit::Color::white(238.0 / 255, 1);
// Collapsed left margin and width of the logo for a custom topic. The logo's height is tied to its
// width, so it shrinks along with it.
constexpr double kAttentHidden = 0.01;
constexpr float kAttentPriority = 999;

// Lowers a constraint just below the required level and hands the same object back, so the call
// can wrap a constraint inside an activate list. When space runs out, the layout gives up a 999
// constraint before a required one.
std::shared_ptr<kit::LayoutConstraint> attentPriority(std::shared_ptr<kit::LayoutConstraint> c) {
  c->setPriority(kAttentPriority);
  return c;
}

}  // namespace

RQAttenttionView::RQAttenttionView() {
  setup();
}

RQAttenttionView::RQAttenttionView(const kit::Rect& frame) : kit::View(frame) {
  setup();
}

RQAttenttionView::~RQAttenttionView() = default;

void RQAttenttionView::setup() {
  setBackgroundColor(kit::Color::whiteColor());

  bottomView_ = kit::make<kit::View>();
  bottomView_->setBackgroundColor(kAttentStripGrey);
  logImageView_ = kit::make<kit::ImageView>();
  logImageView_->layer().cornerRadius = kLogoCornerRadius;
  logImageView_->setClipsToBounds(true);
  logImageView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  attentButton_ = kit::make<kit::Button>(kit::ButtonType::Custom);
  attentButton_->setBackgroundImage(kit::Image::named(kFollowNormalImage),
                                    kit::ControlState::Normal);
  attentButton_->setBackgroundImage(kit::Image::named(kFollowSelectedImage),
                                    kit::ControlState::Selected);
  attentButton_->setAdjustsImageWhenHighlighted(false);
  attentButton_->setAdjustsImageWhenDisabled(false);
  attentButton_->addTarget(this, &RQAttenttionView::handleAttentBtn,
                           kit::ControlEvent::TouchUpInside);
  introduceLabel_ = kit::make<RQVerticalLabel>();
  introduceLabel_->setVerticalAlignment(RQVerticalLabel::kAlignmentTop);
  introduceLabel_->setFont(kit::Font::systemFont(12));
  introduceLabel_->setTextColor(kAttentTextGrey);
  introduceLabel_->setNumberOfLines(0);
  introduceLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  introduceLabel_->setText("");

  // The casts give the braced list one element type. Autoresizing translation is turned off
  // because the constraints it would derive from the frames would compete with the ones below.
  for (const auto& view : {bottomView_, std::static_pointer_cast<kit::View>(logImageView_),
                           std::static_pointer_cast<kit::View>(attentButton_),
                           std::static_pointer_cast<kit::View>(introduceLabel_)}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(view);
  }

  // setBrandType sets the same 52 and 56 again when the block returns to the brand layout, so
  // change both places together.
  const double logoWidth = CoBaseUtils::isiPhone5() ? 52 : 56;
  logoImageConstrainLeft_ = logImageView_->leftAnchor().constraintEqualToAnchor(leftAnchor(), 21);
  logoImageConstrainWidth_ = logImageView_->widthAnchor().constraintEqualToConstant(logoWidth);
  // With a 56-point logo the text starts at 21 + 56 + 21 = 98 points. The right margin of 13
  // brings the need to 111, so in a narrower view, such as one still of zero width, this
  // constraint gives way.
  labelConstrainLeft_ = attentPriority(
      introduceLabel_->leftAnchor().constraintEqualToAnchor(logImageView_->rightAnchor(), 21));
  labelConstrainTop_ = introduceLabel_->topAnchor().constraintEqualToAnchor(topAnchor(), 17);
  labelConstrainRight_ = introduceLabel_->rightAnchor().constraintEqualToAnchor(rightAnchor(), -13);
  labelConstrainBottom_ =
      introduceLabel_->bottomAnchor().constraintEqualToAnchor(bottomView_->topAnchor(), -14);
  // Vertically the label's margins and the strip take 17 + 14 + 6 = 37 points. In a view lower
  // than that, the strip's 999 bottom constraint yields instead of clashing with the required
  // ones.
  kit::LayoutConstraint::activate({
      bottomView_->leftAnchor().constraintEqualToAnchor(leftAnchor()),
      bottomView_->rightAnchor().constraintEqualToAnchor(rightAnchor()),
      attentPriority(bottomView_->bottomAnchor().constraintEqualToAnchor(bottomAnchor())),
      bottomView_->heightAnchor().constraintEqualToConstant(kStripHeight),
      logoImageConstrainLeft_,
      logImageView_->topAnchor().constraintEqualToAnchor(topAnchor(), 14),
      logoImageConstrainWidth_,
      logImageView_->heightAnchor().constraintEqualToAnchor(logImageView_->widthAnchor()),
      attentButton_->topAnchor().constraintEqualToAnchor(logImageView_->bottomAnchor(), 6),
      attentButton_->centerXAnchor().constraintEqualToAnchor(logImageView_->centerXAnchor()),
      labelConstrainLeft_,
      labelConstrainTop_,
      labelConstrainRight_,
      labelConstrainBottom_,
  });
}

// The constraints stay active and just get new constants. For the custom type the text starts at
// 0.01 + 0.01 + 11, about 11 points, because its left edge still hangs on the logo's right edge.
// The else branch repeats setup's values, so the layout can be switched back and forth.
void RQAttenttionView::setBrandType(int64_t type) {
  brandType_ = type;
  const bool custom = type == kBrandTypeCustom;
  logImageView_->setHidden(custom);
  attentButton_->setHidden(custom);
  if (custom) {
    logoImageConstrainLeft_->setConstant(kAttentHidden);
    logoImageConstrainWidth_->setConstant(kAttentHidden);
    labelConstrainTop_->setConstant(15);
    labelConstrainLeft_->setConstant(11);
    labelConstrainBottom_->setConstant(-15);
    labelConstrainRight_->setConstant(-11);
  } else {
    logoImageConstrainLeft_->setConstant(21);
    logoImageConstrainWidth_->setConstant(CoBaseUtils::isiPhone5() ? 52 : 56);
    labelConstrainTop_->setConstant(17);
    labelConstrainLeft_->setConstant(21);
    labelConstrainBottom_->setConstant(-14);
    labelConstrainRight_->setConstant(-13);
  }
  setNeedsLayout();
}

// Renders even when the same object is passed again, so changes made inside it show up.
void RQAttenttionView::setModel(std::shared_ptr<RQTopicCustomHomePageModel> model) {
  if (!model) return;
  model_ = std::move(model);
  render();
}

// Without a model the button still takes the new state while render returns at once; the next
// setModel then counts it in.
void RQAttenttionView::setAttenttion(bool following) {
  // The same state shows the same text: nothing to render again.
  if (following == attentButton_->isSelected() && rendered_ == model_) return;
  attentButton_->setSelected(following);
  render();
}

bool RQAttenttionView::isAttenttion() const {
  return attentButton_->isSelected();
}

// Passes on the state without toggling it; a null button falls back to the block's own one. The
// callback runs through a local copy, so it stays alive even if it installs another one in
// handleBlock_ meanwhile.
void RQAttenttionView::handleAttentBtn(kit::Button* button) {
  if (handleBlock_) {
    auto block = handleBlock_;
    block(model_, button ? button->isSelected() : isAttenttion());
  }
  render();
}

void RQAttenttionView::render() {
  if (!model_) return;
  rendered_ = model_;
  const kit::Font font = kit::Font::systemFont(CoBaseUtils::isiPhone6Plus() ? 13 : 12);
  const auto& shown = *model_;
  // The brand head class derives from the custom one, so a cast to the custom class could not tell
  // them apart; the exact dynamic type can. An object of a further derived class matches neither
  // test.
  const std::type_info& kind = typeid(shown);
  // The custom brand type wins over the model's class: a brand head in a block of type 5 gets the
  // badge text too.
  if (brandType_ == kBrandTypeCustom || kind == typeid(RQTopicCustomHomePageModel)) {
    kit::TextAttributes badge;
    badge.font = font;
    badge.foregroundColor = kit::Color::whiteColor();
    badge.backgroundColor = kit::Color::orange();
    kit::AttributedString text(kBadgeText, badge);
    kit::TextAttributes body;
    body.font = font;
    body.foregroundColor = kAttentTextGrey;
    body.backgroundColor = kit::Color::clear();
    // The leading space belongs to the clear body run and so parts the orange badge from the
    // introduction. A missing introduction leaves just the badge and this space.
    std::string intro = " ";
    intro += model_->des().value_or("");
    text.append(intro, body);
    introduceLabel_->setAttributedText(std::move(text));
    return;
  }
  if (kind != typeid(RQTopicBrandHomePageModel)) return;
  const auto& brand = static_cast<const RQTopicBrandHomePageModel&>(*model_);
  // A selected button adds one to the model's count: 99 goes into the formatter as 100 while
  // following and as 99 otherwise. The model itself is not changed, so repeated renders do not add
  // up.
  const std::string followers = NSString_PlayCount::stringWithPlayCount(
      std::to_string(brand.follow_count() + (attentButton_->isSelected() ? 1 : 0)));
  const std::string plays = brand.play_count();
  const std::string des = brand.des().value_or("");
  const std::string line = std::string(kFollowersLabel) + followers + kPlaysLabel + plays +
                           kVideosLabel + std::to_string(brand.item_count()) + "\n" + des;
  // The newline in front of the introduction starts a new paragraph, and the spacing acts between
  // those two.
  kit::ParagraphStyle paragraph;
  paragraph.paragraphSpacing = kParagraphSpacing;
  paragraph.lineBreakMode = kit::LineBreakMode::TruncateTail;
  kit::TextAttributes all;
  all.font = font;
  all.foregroundColor = kAttentTextGrey;
  all.paragraphStyle = paragraph;
  introduceLabel_->setAttributedText(kit::AttributedString(line, all));
  if (brand.logo())
    kit::setImageWithURL(*logImageView_, *brand.logo(), kit::Image::named(kLogoPlaceholder));
}
