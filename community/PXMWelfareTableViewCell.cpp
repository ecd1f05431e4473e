/*
 * Lays out and fills a row of a posts list whose look depends on whether the post is closed, on
 * its own title colour and on who is logged in. The constructor builds the views and constraints,
 * awakeFromNib adds fonts and the starting state, and setShareListModel then rewrites what depends
 * on the post, so that a row can be refilled. Two constraints are kept to be changed later: the
 * title's right edge and the edit button's width. heightForTitle needs no row, but must wrap the
 * title at the width the row uses, so both take it from titleWidth.
 */
#include "community/PXMWelfareTableViewCell.h"

#include <cctype>
#include <charconv>
#include <initializer_list>
#include <utility>

#include "app/controls/UIImage+Color.h"
#include "session/PXMUserAccount.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/PXMFont.h"
#include "util/PXMTimeStamp.h"
#include "util/UIColor+Helper.h"
#include "community/PXMShareListModel.h"
#include "kit/render/Image.h"
#include "kit/render/Text.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"

namespace {

using kit::LayoutAttribute;
using kit::LayoutRelation;

const kit::Color kClosedGrey = kit::Color::rgb(190, 190, 190);
const kit::Color kNameBlue = kit::Color::rgb(41, 70, 104);
const kit::Color kBottomGrey = kit::Color::rgb(239, 239, 239);
// A title whose colour is missing or does not parse.
const kit::Color kPlainTitle = kit::Color::rgb(51, 51, 51);
const kit::Color kMetaGrey = kit::Color::rgb(153, 153, 153);

constexpr double kMargin = 10;
constexpr double kAvatarSize = 30;
constexpr double kAvatarTop = 8;
constexpr double kTitleTop = 44;
constexpr double kBottomStrip = 6;
// The comment count and the buttons sit this far above the strip (their centre line).
constexpr double kBottomRowCentre = 15;
constexpr double kButtonWidth = 40;
constexpr double kButtonHeight = 26;
constexpr double kStampSize = 64;
// Measured from the row's right edge to the stamp's right edge. With the edit button at no width,
// delete and ban fill the span from 4 to 84 points off that edge, so a stamp from 100 to 164
// leaves them free.
constexpr double kStampRight = 100;
// The title of a closed post ends this far left of the stamp, so that the stamp covers none of
// it.
constexpr double kStampGap = 6;
// 100 + 64 + 6 = 170 points between a closed title's end and the row's right edge.
constexpr double kClosedTitleRight = kStampRight + kStampSize + kStampGap;

// Reads as a.aa = b.ba + constant, so an inset from a right or bottom edge has to be negative.
std::shared_ptr<kit::LayoutConstraint> pinTo(kit::View* a, LayoutAttribute aa, kit::View* b,
                                             LayoutAttribute ba, double constant = 0) {
  return kit::LayoutConstraint::make(a, aa, LayoutRelation::Equal, b, ba, 1, constant);
}

std::shared_ptr<kit::LayoutConstraint> sized(kit::View* a, LayoutAttribute aa, double constant) {
  return kit::LayoutConstraint::make(a, aa, LayoutRelation::Equal, nullptr,
                                     LayoutAttribute::NotAnAttribute, 1, constant);
}

// A text read as an integer the way the platform's integerValue does: leading white space, an
// optional sign, digits as far as they go; anything else is 0.
int64_t integerValue(const std::optional<std::string>& text) {
  // Missing, blank and non-numeric text all give 0, so callers cannot tell a written 0 from no
  // value. For example, " 12ab" gives 12 and "ab" gives 0.
  if (!text) return 0;
  const std::string& s = *text;
  size_t i = s.find_first_not_of(" \t\n\r");
  if (i == std::string::npos) return 0;
  // from_chars takes a minus sign but no plus, so the plus is skipped here. When it finds no
  // digits it leaves value untouched, at 0.
  if (s[i] == '+') ++i;
  int64_t value = 0;
  std::from_chars(s.data() + i, s.data() + s.size(), value);
  return value;
}

std::shared_ptr<kit::Button> rowButton(const char* imageName, int tag) {
  auto button = kit::Button::create();
  button->setTag(tag);
  button->setImage(kit::Image::named(imageName), kit::ControlState::Normal);
  button->setHidden(true);
  return button;
}

}  // namespace

// --- Class-level ------------------------------------------------------------------------------

namespace {

// The title's width in a row of the screen's width: less the margins, and for a closed post
// also less the stamp's place.
double titleWidth(bool closed) {
  // On a 375-point screen an open title gets 375 - 10 - 10 = 355 points and a closed one 375 - 10
  // - 170 = 195. The floor of 0 keeps a very narrow screen from giving a negative width.
  return std::max(0.0, kit::Screen::main().bounds().width() - kMargin -
                           (closed ? kClosedTitleRight : kMargin));
}

}  // namespace

double PXMWelfareTableViewCell::heightForTitle(const std::string& title, bool closed) {
  kit::TextLayoutOptions options;
  options.maxWidth = titleWidth(closed);
  options.maxHeight = kTitleMeasureMaxHeight;
  options.font = PXMFont::shareFont().hotSpotContainFont();
  const double measured = kit::TextLayout(title, options).size().height;
  // A height under 19 counts as one line and gives 99; from 19 up the row is 99 + 19 = 118,
  // however many lines were measured, as the label shows two at most.
  return measured < kWrapThreshold ? height() : height() + kWrapThreshold;
}

std::optional<kit::Color> PXMWelfareTableViewCell::titleColor(const PXMShareListModel& model) {
  if (!model.title_color()) return std::nullopt;
  // Only hex digits count: the helper reads any text of the right length, "蓝色" included.
  std::string digits = *model.title_color();
  // The trimmed copy without its prefix serves the check only; the helper gets the text as it
  // came. For example, " #FF8800 " is checked as "FF8800".
  const size_t first = digits.find_first_not_of(" \t\n\r");
  const size_t last = digits.find_last_not_of(" \t\n\r");
  digits = first == std::string::npos ? "" : digits.substr(first, last - first + 1);
  if (!digits.empty() && digits[0] == '#')
    digits.erase(0, 1);
  else if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits.erase(0, 2);
  // The cast matters: bytes of non-ASCII text can be negative as char, and isxdigit is undefined
  // for such values. Only the characters are checked here, not their number.
  for (char ch : digits)
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return std::nullopt;
  return UIColor_Helper::colorWithHexString(*model.title_color());
}

// Compares as a number, so " 6" matches as "6" does; a missing status reads as 0 and counts as
// open.
bool PXMWelfareTableViewCell::isClosed(const PXMShareListModel& model) {
  return integerValue(model.status()) == 6;
}

std::shared_ptr<PXMWelfareTableViewCell> PXMWelfareTableViewCell::loadFromNib(
    std::string reuseIdentifier) {
  // awakeFromNib has to follow construction, because the constructor sets no fonts and no strip
  // image.
  auto cell = std::make_shared<PXMWelfareTableViewCell>(std::move(reuseIdentifier));
  cell->awakeFromNib();
  return cell;
}

// --- Building ---------------------------------------------------------------------------------

PXMWelfareTableViewCell::PXMWelfareTableViewCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  userIcon_ = std::make_shared<kit::ImageView>();
  userIcon_->setContentMode(kit::ContentMode::ScaleAspectFill);
  // Half of 30 gives a circle, and clipping is what cuts the picture to it.
  userIcon_->layer().cornerRadius = kAvatarSize / 2;
  userIcon_->setClipsToBounds(true);
  userName_ = std::make_shared<kit::Label>();
  publishTime_ = std::make_shared<kit::Label>();
  publishTime_->setTextColor(kMetaGrey);
  publishTime_->setTextAlignment(kit::TextAlignment::Right);
  titleLabel_ = std::make_shared<kit::Label>();
  titleLabel_->setNumberOfLines(2);
  titleLabel_->setLineBreakMode(kit::LineBreakMode::TruncateTail);
  commentIcon_ = std::make_shared<kit::ImageView>(kit::Image::named(kCommentImageName));
  commentCount_ = std::make_shared<kit::Label>();
  commentCount_->setTextColor(kMetaGrey);
  editButton_ = rowButton(kEditImageName, kEditTag);
  closeButton_ = rowButton(kCloseImageName, kCloseTag);
  deleteButton_ = rowButton(kDeleteImageName, kDeleteTag);
  for (auto* button : {editButton_.get(), closeButton_.get(), deleteButton_.get()})
    button->addTarget(this, &PXMWelfareTableViewCell::clickEditBtn,
                      kit::ControlEvent::TouchUpInside);
  bottomImageView_ = std::make_shared<kit::ImageView>();
  bottomImageView_->setContentMode(kit::ContentMode::ScaleToFill);
  closeImageView_ = std::make_shared<kit::ImageView>(kit::Image::named(kClosedImageName));
  closeImageView_->setHidden(true);

  kit::View* content = contentView();
  for (const std::shared_ptr<kit::View>& v : std::initializer_list<std::shared_ptr<kit::View>>{
           userIcon_, userName_, publishTime_, titleLabel_, commentIcon_, commentCount_,
           closeButton_, deleteButton_, editButton_, bottomImageView_, closeImageView_}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(v);
  }
  kit::View* avatar = userIcon_.get();
  kit::View* name = userName_.get();
  kit::View* time = publishTime_.get();
  kit::View* title = titleLabel_.get();
  kit::View* icon = commentIcon_.get();
  kit::View* count = commentCount_.get();
  kit::View* edit = editButton_.get();
  kit::View* ban = closeButton_.get();
  kit::View* remove = deleteButton_.get();
  kit::View* strip = bottomImageView_.get();
  kit::View* stamp = closeImageView_.get();
  // Both start as for a hidden edit button and an open post. updateButtons and setShareListModel
  // change only their constants, so no constraint is added or removed when a row is refilled.
  editConstraintWidth_ = sized(edit, LayoutAttribute::Width, 0);
  titleRight_ = pinTo(title, LayoutAttribute::Right, content, LayoutAttribute::Right, -kMargin);
  // Top: avatar, name, time at the right. The title below them, as wide as the row less the
  // margins. Above the grey strip: the comment count on the left, the buttons on the right,
  // edit at the edge (no width when hidden, so ban and delete move up to the edge).
  content->addConstraints({
      pinTo(avatar, LayoutAttribute::Left, content, LayoutAttribute::Left, kMargin),
      pinTo(avatar, LayoutAttribute::Top, content, LayoutAttribute::Top, kAvatarTop),
      sized(avatar, LayoutAttribute::Width, kAvatarSize),
      sized(avatar, LayoutAttribute::Height, kAvatarSize),
      pinTo(name, LayoutAttribute::Left, avatar, LayoutAttribute::Right, 8),
      pinTo(name, LayoutAttribute::CenterY, avatar, LayoutAttribute::CenterY),
      pinTo(time, LayoutAttribute::Right, content, LayoutAttribute::Right, -kMargin),
      pinTo(time, LayoutAttribute::CenterY, avatar, LayoutAttribute::CenterY),
      pinTo(title, LayoutAttribute::Left, content, LayoutAttribute::Left, kMargin),
      titleRight_,
      pinTo(title, LayoutAttribute::Top, content, LayoutAttribute::Top, kTitleTop),
      pinTo(strip, LayoutAttribute::Left, content, LayoutAttribute::Left),
      pinTo(strip, LayoutAttribute::Right, content, LayoutAttribute::Right),
      pinTo(strip, LayoutAttribute::Bottom, content, LayoutAttribute::Bottom),
      sized(strip, LayoutAttribute::Height, kBottomStrip),
      pinTo(icon, LayoutAttribute::Left, content, LayoutAttribute::Left, kMargin),
      pinTo(icon, LayoutAttribute::CenterY, strip, LayoutAttribute::Top, -kBottomRowCentre),
      pinTo(count, LayoutAttribute::Left, icon, LayoutAttribute::Right, 4),
      pinTo(count, LayoutAttribute::CenterY, icon, LayoutAttribute::CenterY),
      pinTo(edit, LayoutAttribute::Right, content, LayoutAttribute::Right, -4),
      pinTo(edit, LayoutAttribute::CenterY, icon, LayoutAttribute::CenterY),
      editConstraintWidth_,
      sized(edit, LayoutAttribute::Height, kButtonHeight),
      pinTo(remove, LayoutAttribute::Right, edit, LayoutAttribute::Left),
      pinTo(remove, LayoutAttribute::CenterY, icon, LayoutAttribute::CenterY),
      sized(remove, LayoutAttribute::Width, kButtonWidth),
      sized(remove, LayoutAttribute::Height, kButtonHeight),
      pinTo(ban, LayoutAttribute::Right, remove, LayoutAttribute::Left),
      pinTo(ban, LayoutAttribute::CenterY, icon, LayoutAttribute::CenterY),
      sized(ban, LayoutAttribute::Width, kButtonWidth),
      sized(ban, LayoutAttribute::Height, kButtonHeight),
      // Left of the time and the buttons, so that a moderator still reaches them.
      pinTo(stamp, LayoutAttribute::Right, content, LayoutAttribute::Right, -kStampRight),
      pinTo(stamp, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY),
      sized(stamp, LayoutAttribute::Width, kStampSize),
      sized(stamp, LayoutAttribute::Height, kStampSize),
  });
}

PXMWelfareTableViewCell::~PXMWelfareTableViewCell() = default;

void PXMWelfareTableViewCell::awakeFromNib() {
  contentView()->setBackgroundColor(kit::Color::whiteColor());
  PXMFont& fonts = PXMFont::shareFont();
  titleLabel_->setFont(fonts.hotSpotContainFont());
  titleLabel_->setPreferredMaxLayoutWidth(kit::Screen::main().bounds().width() - 2 * kMargin);
  userName_->setFont(fonts.videoInstroduceFont());
  publishTime_->setFont(fonts.videoDetailPlayTimeFont());
  commentCount_->setFont(fonts.videoDetailPlayTimeFont());
  editButton_->setHidden(true);
  closeButton_->setHidden(true);
  deleteButton_->setHidden(true);
  closeImageView_->setHidden(true);
  bottomImageView_->setImage(UIImage_Color::imageFromContextWithColor(kBottomGrey));
}

// --- Filling ----------------------------------------------------------------------------------

void PXMWelfareTableViewCell::setShareListModel(std::shared_ptr<PXMShareListModel> model) {
  shareListModel_ = std::move(model);
  // A null post is read through a default-constructed one, so the steps below need no null checks
  // and still overwrite what the row showed before. This object must live as long as the reference
  // to it.
  const PXMShareListModel empty;
  const PXMShareListModel& m = shareListModel_ ? *shareListModel_ : empty;
  const std::optional<kit::Color> parsed = titleColor(m);
  const bool closed = isClosed(m);

  // The avatar arrives later; a closed post shows it as its shape in the title colour.
  auto placeholder = kit::Image::named(kAvatarPlaceholderName);
  const std::string avatar = m.avatar().value_or("");
  if (avatar.empty()) {
    // In a reused row an earlier post's load may still be under way and could otherwise put its
    // picture over the placeholder.
    kit::cancelImageLoad(*userIcon_);
    userIcon_->setImage(placeholder);
  } else {
    // The load can finish after the row is gone, so the callback holds it weakly. It copies closed
    // and tint, since the locals end with this call. For an open post it has nothing to do, as
    // only closed posts are tinted.
    kit::Weak<PXMWelfareTableViewCell> weak(this);
    const kit::Color tint = parsed.value_or(kClosedGrey);
    kit::setImageWithURL(
        *userIcon_, avatar, placeholder, kit::ImageLoadOption::LowPriority,
        [weak, closed, tint](std::shared_ptr<const kit::Image> image, std::optional<kit::Error>,
                             kit::ImageCacheType, const std::string&) {
          PXMWelfareTableViewCell* self = weak.get();
          if (!self || !image || !closed) return;
          self->userIcon_->setImage(UIImage_Color::imageWithColor(*image, tint));
        });
    // A picture held in memory shows at once, so a closed row is tinted at once too.
    const std::shared_ptr<const kit::Image> shown = userIcon_->image();
    // Comparing pointers keeps the placeholder untinted; this relies on the loader showing the
    // very object it was given.
    if (closed && shown && shown != placeholder)
      userIcon_->setImage(UIImage_Color::imageWithColor(*shown, tint));
  }

  // A closed title is grey even when the post names a colour; that colour then goes only into the
  // avatar's tint. An open post uses its own colour, or the plain one.
  const kit::Color titleColour = closed ? kClosedGrey : parsed.value_or(kPlainTitle);
  titleLabel_->setTextColor(titleColour);
  userName_->setTextColor(closed ? kClosedGrey : kNameBlue);
  closeImageView_->setHidden(!closed);
  // Edge and wrapping width change together: on a 375-point screen -170 with 195 points for a
  // closed post, -10 with 355 for an open one. If they disagreed, the label would wrap for a width
  // it does not have.
  titleRight_->setConstant(-(closed ? kClosedTitleRight : kMargin));
  titleLabel_->setPreferredMaxLayoutWidth(titleWidth(closed));
  setSelectionStyle(closed ? kit::TableViewCellSelectionStyle::None
                           : kit::TableViewCellSelectionStyle::Default);

  kit::TextAttributes coloured;
  coloured.foregroundColor = titleColour;
  coloured.font = PXMFont::shareFont().hotSpotContainFont();
  kit::AttributedString title(m.title().value_or(""), coloured);
  // Rank 2 puts a picture in front of the title as a text attachment, so it flows with the first
  // line and moves the words to the right.
  if (integerValue(m.rank()) == 2) {
    auto attachment = std::make_shared<kit::TextAttachment>();
    attachment->image = kit::Image::named(kTopQualityImageName);
    if (attachment->image)
      attachment->bounds = {0, 0, attachment->image->size().width,
                            attachment->image->size().height};
    kit::AttributedString badge = kit::AttributedString::withAttachment(attachment);
    badge.addAttributes(coloured, {0, badge.length()});
    title.insert(badge, 0);
    kit::TextAttributes shifted;
    // An attachment takes one character, at index 0 after the insert, so only the badge moves down
    // by a point and the words keep their baseline.
    shifted.baselineOffset = -1;
    title.addAttributes(shifted, {0, 1});
  }
  titleLabel_->setAttributedText(std::move(title));

  userName_->setText(m.user_name().value_or(""));
  const std::string stamp = m.update_time().value_or("");
  publishTime_->setText(stamp.empty() ? "" : PXMTimeStamp::hotSpotTimeLabelStringWithStamp(stamp));
  commentCount_->setText(m.comment_count());
  updateButtons(m);
  setNeedsLayout();
}

// Hides all three buttons first, so each early return leaves a row without them and nothing stays
// from the previous post. Own posts can get edit, other users' posts ban and delete, so the two
// sets never show together.
void PXMWelfareTableViewCell::updateButtons(const PXMShareListModel& m) {
  editButton_->setHidden(true);
  closeButton_->setHidden(true);
  deleteButton_->setHidden(true);
  editConstraintWidth_->setConstant(0);
  auto& login = PXMUserAccountViewModel::shareUserAccount();
  if (!login.isUserLogin()) return;
  const std::shared_ptr<PXMUserAccount> user = login.account();
  if (!user) return;
  // Ids are compared as numbers, as the server writes them either way.
  const bool own = integerValue(user->user_id()) == integerValue(m.user_id());
  if (own && !isClosed(m)) {
    editButton_->setHidden(false);
    // Unhiding alone is not enough: the width was set to 0 above, so edit needs its 40 points back
    // to be seen and tapped.
    editConstraintWidth_->setConstant(kEditWidth);
  }
  // The closed state is not tested here, so role 2 gets both buttons on another user's closed post
  // too. A missing role reads as 0 and gets neither.
  if (user->role().value_or(0) == 2 && !own) {
    closeButton_->setHidden(false);
    deleteButton_->setHidden(false);
  }
}

// All three buttons come here, and the tag 10, 11 or 12 tells the block which one was tapped.
// Without a block a tap does nothing.
void PXMWelfareTableViewCell::clickEditBtn(kit::Button* sender) {
  if (editButtonBlock_ && sender) editButtonBlock_(this, sender->tag());
}
