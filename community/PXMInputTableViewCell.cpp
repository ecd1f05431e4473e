#include "community/PXMInputTableViewCell.h"

#include <cctype>
#include <utility>

#include "session/PXMUserAccountViewModel.h"
#include "util/PXMFont.h"
#include "community/PXMCommentAvatar.h"
#include "community/PXMShareListModel.h"
#include "kit/render/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"
#include "records/PXMChoseDeviceModel.h"
#include "records/PXMGameAppDetailModel.h"
#include "records/PXMMovieDetailModel.h"
#include "records/PXMSlideShowListModel.h"

namespace {

// The leading integer of a text, as the platform's integerValue reads it ("1.2万" is 1); 0 when
// the text does not start with one.
long long inputCellLeadingInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    if (value > (1LL << 60)) break;  // far past any count
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

}  // namespace

double PXMInputTableViewCell::rowHeight() {
  return kit::Screen::main().bounds().width() * kRowHeightRatio;
}

std::shared_ptr<PXMInputTableViewCell> PXMInputTableViewCell::loadFromNib(
    std::string reuseIdentifier) {
  auto cell = std::make_shared<PXMInputTableViewCell>(std::move(reuseIdentifier));
  cell->awakeFromNib();
  return cell;
}

// The row's layout: the avatar at the left, the field from 8 points after it to 10 points
// before the right edge, both centred in the row.
PXMInputTableViewCell::PXMInputTableViewCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  headImageView_ = std::make_shared<kit::ImageView>();
  headImageView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  headImageView_->setClipsToBounds(true);
  headImageView_->layer().cornerRadius = kAvatarSide / 2;
  inputTextField_ = std::make_shared<kit::TextField>();
  inputTextField_->setLeftView(std::make_shared<kit::View>(kit::Rect{0, 0, 4, 20}));
  inputTextField_->setLeftViewMode(kit::TextFieldViewMode::Always);
  kit::View* content = contentView();
  kit::View* avatar = headImageView_.get();
  kit::View* field = inputTextField_.get();
  for (kit::View* v : {avatar, field}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(std::static_pointer_cast<kit::View>(v->shared_from_this()));
  }
  kit::LayoutConstraint::activate({
      avatar->leftAnchor().constraintEqualToAnchor(content->leftAnchor(), 10),
      avatar->centerYAnchor().constraintEqualToAnchor(content->centerYAnchor()),
      avatar->widthAnchor().constraintEqualToConstant(kAvatarSide),
      avatar->heightAnchor().constraintEqualToConstant(kAvatarSide),
      field->leftAnchor().constraintEqualToAnchor(avatar->rightAnchor(), 8),
      field->rightAnchor().constraintEqualToAnchor(content->rightAnchor(), -10),
      field->centerYAnchor().constraintEqualToAnchor(content->centerYAnchor()),
      field->heightAnchor().constraintEqualToConstant(kAvatarSide),
  });
}

PXMInputTableViewCell::~PXMInputTableViewCell() {
  if (avatarObserver_) kit::NotificationCenter::defaultCenter().removeObserver(avatarObserver_);
}

void PXMInputTableViewCell::awakeFromNib() {
  inputTextField_->layer().borderColor = kit::Color::rgb(221, 221, 221);
  inputTextField_->layer().borderWidth = 0.5;
  inputTextField_->layer().cornerRadius = 4;
  inputTextField_->addTarget(this, &PXMInputTableViewCell::editingEvent,
                             kit::ControlEvent::AllEditingEvents);
  kit::Weak<PXMInputTableViewCell> weak(this);
  avatarObserver_ = kit::NotificationCenter::defaultCenter().addObserver(
      nullptr, kPXMUserHeadImageResetNotifaction, nullptr, [weak](const kit::Notification&) {
        if (PXMInputTableViewCell* self = weak.get())
          PXMCommentAvatar::showUserAvatar(*self->headImageView_, true);
      });
  contentView()->setBackgroundColor(kit::Color::whiteColor());
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  inputTextField_->setPlaceholder(kNoCommentPlaceholder);
  inputTextField_->setTextColor(kit::Color::rgb(127, 127, 127));
  inputTextField_->setFont(PXMFont::shareFont().gameDetailCommentInPutFiledFont());
  PXMCommentAvatar::showUserAvatar(*headImageView_, false);
}

void PXMInputTableViewCell::editingEvent() {
  kit::TextField* field = inputTextField_.get();
  if (field->isFirstResponder()) {
    if (fieldShouldEditBlock_) fieldShouldEditBlock_(field);
  } else if (fieldEndEditBlock_) {
    fieldEndEditBlock_(field);
  }
}

void PXMInputTableViewCell::showRecordCount(const std::string& count) {
  if (inputCellLeadingInteger(count) >= 1)
    inputTextField_->setPlaceholder(kCountPrefix + count + kCountSuffix);
}

void PXMInputTableViewCell::setAppModel(std::shared_ptr<PXMGameAppDetailModel> model) {
  appModel_ = std::move(model);
  if (appModel_) showRecordCount(appModel_->comment_count());
}

void PXMInputTableViewCell::setMovieModel(std::shared_ptr<PXMMovieDetailModel> model) {
  movieModel_ = std::move(model);
  if (movieModel_) showRecordCount(movieModel_->comment_count());
}

void PXMInputTableViewCell::setChoseDeviceModel(std::shared_ptr<PXMChoseDeviceModel> model) {
  choseDeviceModel_ = std::move(model);
  if (choseDeviceModel_) showRecordCount(choseDeviceModel_->comment_count());
}

void PXMInputTableViewCell::setSlideModel(std::shared_ptr<PXMSlideShowListModel> model) {
  slideModel_ = std::move(model);
  if (slideModel_) showRecordCount(slideModel_->comment_count());
}

void PXMInputTableViewCell::setShareListModel(std::shared_ptr<PXMShareListModel> model) {
  shareListModel_ = std::move(model);
  if (shareListModel_) showRecordCount(shareListModel_->comment_count());
}

void PXMInputTableViewCell::setCommentCount(std::string count) {
  commentCount_ = std::move(count);
  inputTextField_->setPlaceholder(kCountPrefix + commentCount_ + kCountSuffix);
}
