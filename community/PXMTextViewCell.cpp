/*
 * Builds a table row that edits a post's text and shows its photos, keeping the text view,
 * placeholder, counter and photo strip in step. An edit passes through
 * textViewShouldChangeTextInRange, which snapshots the text, and then textViewDidChange, which
 * strips emoji and applies the length limit against that snapshot. The photo list is shared with
 * whoever supplied it, so changes made to it outside show only after reloadCollectionViewData. Set
 * the list before the model, because setShareModel writes the model's photos into the list held at
 * that time.
 */
#include "community/PXMTextViewCell.h"

#include <cstdio>
#include <utility>

#include "app/base/PXMFlowGrid.h"
#include "app/feedback/LoadingClass.h"
#include "util/PXMFont.h"
#include "community/PXMEditShareModel.h"
#include "community/PXMShareImageCollectionCell.h"
#include "community/PXMSharePhotoList.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"

double PXMTextViewCell::textHeight() {
  return kit::Screen::main().bounds().width() * 17 / 75;
}

// On a 375-point screen this is 85 + 30 + 64 = 179: the input, the button line, and the 60-point
// strip with the 4-point gap above it. The vertical constraints in the constructor add up to the
// same sum, so change both together.
double PXMTextViewCell::height() {
  return textHeight() + 30 + 64;
}

PXMTextViewCell::PXMTextViewCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  const kit::Font font = PXMFont::shareFont().playGameHeadTitleFont();

  placeHolderView_ = std::make_shared<kit::TextView>();
  placeHolderView_->setFont(font);
  placeHolderView_->setTextColor(kit::Color::rgb(202, 202, 206));
  placeHolderView_->setText(kPlaceholder);
  placeHolderView_->setEditable(false);
  placeHolderView_->setSelectable(false);
  placeHolderView_->setUserInteractionEnabled(false);
  placeHolderView_->setBackgroundColor(kit::Color::clear());

  textView_ = std::make_shared<kit::TextView>();
  textView_->setFont(font);
  // The clear background lets the placeholder, added to the content view earlier and so lying
  // beneath, show through.
  textView_->setBackgroundColor(kit::Color::clear());
  textView_->setDelegate(kit::Weak<kit::TextViewDelegate>(this));

  collectionView_ =
      PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Horizontal,
                  .itemSize = kit::Size{kItemWidth, kItemHeight},
                  .lineSpacing = 10,
                  .itemSpacing = 10,
                  .sectionInset = kit::EdgeInsets{0, 0, 0, 0},
                  .dataSource = this,
                  .delegate = this,
                  .background = kit::Color::whiteColor(),
                  .showsVerticalIndicator = false,
                  .showsHorizontalIndicator = false}
          .cell<PXMShareImageCollectionCell>(PXMShareImageCollectionCell::kReuseIdentifier)
          .make(&flowLayout_);

  imgPickerBtn_ = kit::Button::create();
  imgPickerBtn_->setImage(kit::Image::named(kAddImage), kit::ControlState::Normal);
  imgPickerBtn_->setImage(kit::Image::named(kAddImageHighlighted), kit::ControlState::Highlighted);
  imgPickerBtn_->addTarget(this, &PXMTextViewCell::clickImgPickerButon,
                           kit::ControlEvent::TouchUpInside);

  wordsLabel_ = std::make_shared<kit::Label>();
  wordsLabel_->setTextColor(kit::Color::rgb(184, 184, 184));
  wordsLabel_->setFont(PXMFont::shareFont().videoDetailPlayTimeFont());
  wordsLabel_->setTextAlignment(kit::TextAlignment::Right);
  showCount(0);

  kit::View* content = contentView();
  for (const std::shared_ptr<kit::View>& v : std::initializer_list<std::shared_ptr<kit::View>>{
           placeHolderView_, textView_, collectionView_, imgPickerBtn_, wordsLabel_}) {
    // Constraints made from the autoresizing mask would conflict with the visual formats activated
    // below.
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(v);
  }
  const std::map<std::string, kit::View*> views{{"_placeHolderView", placeHolderView_.get()},
                                                {"_textView", textView_.get()},
                                                {"_collectionView", collectionView_.get()},
                                                {"_imgPickerBtn", imgPickerBtn_.get()},
                                                {"_wordsLabel", wordsLabel_.get()}};
  const std::map<std::string, double> metrics{{"height", textHeight()}};
  for (const char* format :
       {"H:|-4-[_placeHolderView]-4-|", "H:|-4-[_textView]-4-|", "H:|-9-[_collectionView]-9-|",
        "H:|-0-[_imgPickerBtn(60)]", "H:[_wordsLabel]-9-|", "V:|-0-[_placeHolderView(30)]",
        "V:|-0-[_textView(height)]", "V:[_textView]-4-[_collectionView(60)][_imgPickerBtn(30)]|",
        "V:[_collectionView][_wordsLabel(30)]|"})
    kit::LayoutConstraint::activate(kit::LayoutConstraint::visualFormat(format, metrics, views));
}

// The collection view is held by shared pointer and could outlive the row through another holder,
// so its links back to the row are cut here.
PXMTextViewCell::~PXMTextViewCell() {
  collectionView_->setDataSource(nullptr);
  collectionView_->setDelegate(nullptr);
}

// Creates an empty list on first use, so callers never get null, even after setImagesArr was given
// null.
const std::shared_ptr<PXMSharePhotoList>& PXMTextViewCell::imagesArr() {
  if (!imagesArr_) imagesArr_ = std::make_shared<PXMSharePhotoList>();
  return imagesArr_;
}

void PXMTextViewCell::setImagesArr(std::shared_ptr<PXMSharePhotoList> photos) {
  imagesArr_ = std::move(photos);
  reloadCollectionViewData();
}

// A null model empties the text and sets the counter to 0 but leaves the photo list's contents
// alone. With a model, setExisting must come before the reload, which reads the list for both the
// strip and the add button.
void PXMTextViewCell::setShareModel(std::shared_ptr<PXMEditShareModel> model) {
  shareModel_ = std::move(model);
  const std::string content = shareModel_ ? shareModel_->content().value_or("") : "";
  textView_->setText(content);
  placeHolderView_->setHidden(!content.empty());
  showCount(kit::utf16Length(content));
  if (shareModel_) imagesArr()->setExisting(shareModel_->imgs());
  reloadCollectionViewData();
}

// The length is in UTF-16 units. The longest 64-bit value has 20 digits, so with "/500" and the
// terminator 25 bytes are needed, which the buffer holds.
void PXMTextViewCell::showCount(size_t length) {
  char text[32];
  std::snprintf(text, sizeof text, kCounterFormat, length);
  wordsLabel_->setText(text);
}

void PXMTextViewCell::clickImgPickerButon() {
  if (imagePickerBlock_) imagePickerBlock_(*imagesArr(), *this);
}

void PXMTextViewCell::reloadCollectionViewData() {
  collectionView_->reloadData();
  // A post holds at most three photos: at the limit there is nothing to add, and the button
  // goes until a photo is removed.
  imgPickerBtn_->setHidden(imagesArr()->count() >= PXMSharePhotoList::kMaxPhotos);
}

void PXMTextViewCell::setStripTapsAllowed(bool allowed) {
  collectionView_->setUserInteractionEnabled(allowed);
}

void PXMTextViewCell::textViewDidChange(kit::TextView* view) {
  // Takes the snapshot and clears it, so that a later change arriving without a should-change call
  // is not compared with an outdated text.
  const std::optional<std::string> before = std::exchange(beforeEdit_, std::nullopt);
  std::string text = view->text();
  bool ended = false;
  auto& loading = LoadingClass::shared();
  if (kit::containsEmoji(text)) {
    // Editing ends while the view still holds the emoji, so a save made by textViewDidEndEditing
    // at this point would include them; the last line of this method stores the cleaned text over
    // it.
    endEditing(true);
    ended = true;
    loading.showContent(kEmojiText, 1);
    text = kit::removeEmoji(text);
    view->setText(text);
  }
  if (kit::utf16Length(text) <= kMaxContent) {
    showCount(kit::utf16Length(text));
    placeHolderView_->setHidden(!text.empty());
  } else {
    // For example, 498 units plus a pasted 5 make 503, so the pasted part loses its last 3 and the
    // text ends at 500. Without a snapshot the comparison runs against an empty text. The caret is
    // set by hand because the whole text is replaced.
    loading.showContent(kTooLongText, 1);
    // What the user typed before stays: the edit that passed the limit loses its own end.
    const kit::LimitedEdit edit = kit::limitEdit(before.value_or(""), text, kMaxContent);
    text = edit.text;
    view->setText(text);
    view->setSelectedRange({edit.caret, 0});
    showCount(kit::utf16Length(text));
    placeHolderView_->setHidden(true);
  }
  if (ended && shareModel_) shareModel_->setContent(text);
}

// Lets every edit in; emoji and length are dealt with in textViewDidChange, when the resulting
// text is known.
bool PXMTextViewCell::textViewShouldChangeTextInRange(kit::TextView* view, kit::TextRange,
                                                      const std::string&) {
  beforeEdit_ = view->text();
  return true;
}

void PXMTextViewCell::textViewDidEndEditing(kit::TextView* view) {
  if (shareModel_) shareModel_->setContent(view->text());
}

int PXMTextViewCell::numberOfItems(kit::CollectionView*, int) {
  return static_cast<int>(imagesArr()->count());
}

std::shared_ptr<kit::CollectionViewCell> PXMTextViewCell::cellForItem(kit::CollectionView* view,
                                                                      kit::IndexPath indexPath) {
  auto cell = view->dequeueReusableCell<PXMShareImageCollectionCell>(
      PXMShareImageCollectionCell::kReuseIdentifier, indexPath);
  cell->setDataSource(imagesArr()->at(static_cast<size_t>(indexPath.item())));
  return cell;
}

void PXMTextViewCell::didSelectItem(kit::CollectionView* view, kit::IndexPath indexPath) {
  view->deselectItem(indexPath, false);
  // Taps go off before the block runs, so a block that allows them again at once has the last
  // word.
  setStripTapsAllowed(false);
  if (selectItemBlock_) selectItemBlock_(static_cast<size_t>(indexPath.item()), *this);
}
