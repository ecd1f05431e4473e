/*
 * Lays out, turns and fades a loading card whose loader image and text label exist twice, one pair
 * per eye. A change of name, tip or play model only marks the layout stale; the next layout pass
 * asks PXMOverlayEyes for the two centres, sizes the views and stores their positions. While the
 * card is shown, a display link advances one shared angle and applies it to both loaders. Hiding,
 * leaving the window and destruction stop the link, and only show starts it again.
 */
#include "player/PXMWaitingView.h"

#include <utility>

#include "util/CoBaseUtils.h"
#include "util/PXMFont.h"
#include "kit/core/DisplayLink.h"
#include "kit/render/Image.h"
#include "kit/render/Text.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "player/PXMOverlayEyes.h"

namespace {

const kit::Color kTipColor = kit::Color::rgb(21, 87, 137);

std::shared_ptr<kit::Label> makeNameLabel() {
  auto label = std::make_shared<kit::Label>();
  label->setNumberOfLines(0);
  label->setTextAlignment(kit::TextAlignment::Center);
  label->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  label->setFont(PXMFont::shareFont().videoPlayerWaitingVideoNameFont());
  label->setTextColor(kit::Color::whiteColor());
  return label;
}

// Sizes the view to `size` without touching its centre or its transform (the loaders turn).
void resize(kit::View& view, kit::Size size) {
  view.setBounds({view.bounds().origin, size});
}

}  // namespace

PXMWaitingView::PXMWaitingView() {
  setupUI();
}

PXMWaitingView::PXMWaitingView(Text videoName) : videoName_(std::move(videoName)) {
  setupUI();
}

PXMWaitingView::~PXMWaitingView() {
  stopDisplayLink();
}

void PXMWaitingView::setupUI() {
  loadingViewLeft_ = std::make_shared<kit::ImageView>(kit::Image::named(kLoadingImageName));
  loadingViewRight_ = std::make_shared<kit::ImageView>(kit::Image::named(kLoadingImageName));
  videoNameLabelLeft_ = makeNameLabel();
  videoNameLabelRight_ = makeNameLabel();
  addSubview(loadingViewLeft_);
  addSubview(loadingViewRight_);
  addSubview(videoNameLabelLeft_);
  addSubview(videoNameLabelRight_);
  // When the image cannot be found the background is left as it was.
  if (auto background = kit::Image::named(kBackgroundImageName))
    setBackgroundColor(kit::Color::patternImage(std::move(background)));
  // Has to follow the creation of the labels, since it writes to both. With neither name nor tip
  // set, the text is the prefix, a line break and an empty second line.
  setLabelText();
  reCountSize_ = true;
}

void PXMWaitingView::setVideoName(Text videoName) {
  if (videoName == videoName_) return;
  videoName_ = std::move(videoName);
  setLabelText();
}

void PXMWaitingView::setTip(Text tip) {
  if (tip == tip_) return;
  tip_ = std::move(tip);
  setLabelText();
}

void PXMWaitingView::setPlayModel(int playModel) {
  if (playModel == playModel_) return;
  playModel_ = playModel;
  recountSize();
}

void PXMWaitingView::adjustSubviewPlace() {
  recountSize();
}

// Sets the flag before asking for the pass: without it layoutSubviews would only reapply the
// stored centres.
void PXMWaitingView::recountSize() {
  reCountSize_ = true;
  setNeedsLayout();
}

void PXMWaitingView::setLabelText() {
  const kit::Font nameFont = PXMFont::shareFont().videoPlayerWaitingVideoNameFont();
  kit::ParagraphStyle paragraph;
  paragraph.alignment = kit::TextAlignment::Center;
  paragraph.lineBreakMode = kit::LineBreakMode::TruncateTail;
  paragraph.paragraphSpacing = kParagraphSpacing;

  kit::TextAttributes first;
  first.font = nameFont;
  first.foregroundColor = kit::Color::whiteColor();
  kit::TextAttributes second;
  second.font = kit::Font::systemFont(kTipFontSize);
  second.foregroundColor = kTipColor;

  kit::AttributedString text(std::string(kLoadingPrefix) + (videoName_ ? *videoName_ : "") + "\n",
                             first);
  text.append(tip_ ? *tip_ : "", second);
  kit::TextAttributes whole;
  whole.paragraphStyle = paragraph;
  // Added after the tip is appended, so that the range covers both lines. The style holds no font
  // or colour, because those differ between the name and the tip.
  text.addAttributes(whole, {0, text.length()});

  videoNameLabelLeft_->setAttributedText(text);
  videoNameLabelRight_->setAttributedText(text);
  recountSize();
}

void PXMWaitingView::show() {
  startDisplayLink();
  kit::View::animate(kFadeDuration, [this] { setAlpha(1.0); });
}

void PXMWaitingView::hide() {
  stopDisplayLink();
  kit::View::animate(kFadeDuration, [this] { setAlpha(0.0); });
}

bool PXMWaitingView::isShowing() const {
  return alpha() == 1.0;
}

void PXMWaitingView::startDisplayLink() {
  if (displayLink_) return;
  // The view owns the link, so the callback holds the view weakly; a strong reference would keep
  // both alive. The view must already be owned by a shared_ptr here, otherwise the lock yields
  // null and the loaders stand still.
  std::weak_ptr<kit::View> weak = weak_from_this();
  displayLink_ = kit::DisplayLink::create([weak](kit::DisplayLink&) {
    if (auto self = std::static_pointer_cast<PXMWaitingView>(weak.lock()))
      self->loadingViewRotate();
  });
  displayLink_->start();
}

void PXMWaitingView::stopDisplayLink() {
  if (!displayLink_) return;
  displayLink_->invalidate();
  displayLink_.reset();
}

// A card that leaves the screen stops turning (the display link would otherwise keep running
// for a view nobody sees); the next show turns it again.
void PXMWaitingView::didMoveToWindow() {
  kit::View::didMoveToWindow();
  if (!window()) stopDisplayLink();
}

// Runs once per display frame. From 0, 29 steps reach 6.09; the 30th gives 6.30, which is past
// kRotationWrap, so the angle returns to 0 after about one full turn. The angle survives a stop,
// and the next show continues from it.
void PXMWaitingView::loadingViewRotate() {
  angle_ += kRotationStep;
  if (angle_ > kRotationWrap) angle_ = 0;
  const kit::AffineTransform turn = kit::AffineTransform::rotation(angle_);
  loadingViewLeft_->setTransform(turn);
  loadingViewRight_->setTransform(turn);
}

void PXMWaitingView::layoutSubviews() {
  kit::View::layoutSubviews();
  // Sizes and centres are worked out only when marked stale. A change of bounds alone does not
  // mark them, which is why adjustSubviewPlace exists.
  if (reCountSize_) {
    const PXMOverlayEyes::Centres eyes =
        PXMOverlayEyes::centres(playModel_, distorition_, bounds().size);
    leftCenterX_ = eyes.left.x;
    rightCenterX_ = eyes.right.x;

    const double labelWidth = CoBaseUtils::isiPhone5() ? kLabelWidthIPhone5 : kLabelWidth;
    for (kit::Label* label : {videoNameLabelLeft_.get(), videoNameLabelRight_.get()}) {
      // The width is fixed first, then the height follows from the text wrapped at that width.
      resize(*label, {labelWidth, label->bounds().height()});
      resize(*label, label->sizeThatFits({labelWidth, 0}));
    }
    for (kit::ImageView* loader : {loadingViewLeft_.get(), loadingViewRight_.get()})
      resize(*loader, loader->sizeThatFits({}));

    // The loader sits kLoaderLabelGap above the label, the pair centred on the eye's centre.
    auto stack = [](double y, double loaderHeight, double labelHeight, double& loaderY,
                    double& labelY) {
      // Half the height of the whole stack. With y 100, a loader of 40 and a label of 32, half is
      // 40: the loader's centre is 80 (60 to 100) and the label's 124 (108 to 140), leaving the
      // gap of 8.
      const double half = (loaderHeight + labelHeight + kLoaderLabelGap) / 2;
      loaderY = y - (half - loaderHeight / 2);
      labelY = y + (half - labelHeight / 2);
    };
    stack(eyes.left.y, loadingViewLeft_->bounds().height(), videoNameLabelLeft_->bounds().height(),
          loadingViewLeftCenterY_, nameLabelLeftCenterY_);
    stack(eyes.right.y, loadingViewRight_->bounds().height(),
          videoNameLabelRight_->bounds().height(), loadingViewRightCenterY_,
          nameLabelRightCenterY_);
    reCountSize_ = false;
  }
  loadingViewLeft_->setCenter({leftCenterX_, loadingViewLeftCenterY_});
  videoNameLabelLeft_->setCenter({leftCenterX_, nameLabelLeftCenterY_});
  loadingViewRight_->setCenter({rightCenterX_, loadingViewRightCenterY_});
  videoNameLabelRight_->setCenter({rightCenterX_, nameLabelRightCenterY_});
}
