#include "community/PXMTextFieldCell.h"

#include <utility>

#include "app/feedback/LoadingClass.h"
#include "util/PXMFont.h"
#include "community/PXMEditShareModel.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Text.h"
#include "kit/ui/LayoutConstraint.h"

PXMTextFieldCell::PXMTextFieldCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  textField_ = std::make_shared<kit::TextField>();
  textField_->setBorderStyle(kit::TextBorderStyle::None);
  textField_->setFont(PXMFont::shareFont().playGameHeadTitleFont());
  textField_->setPlaceholder(kInitialPlaceholder);
  textField_->setAutocapitalizationType(kit::TextAutocapitalizationType::None);
  textField_->setDelegate(kit::Weak<kit::TextFieldDelegate>(this));
  kit::Weak<PXMTextFieldCell> weak(this);
  kit::NotificationCenter::defaultCenter().addObserver(
      this, kit::kTextFieldTextDidChangeNotification, textField_.get(),
      [weak](const kit::Notification& note) {
        if (auto* self = weak.get()) self->textFieldTextDidChange(note);
      });
  line_ = std::make_shared<kit::View>();
  line_->setBackgroundColor(kit::Color::rgb(221, 221, 221));
  kit::View* content = contentView();
  for (const auto& v : {std::static_pointer_cast<kit::View>(textField_), line_}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(v);
  }
  const std::map<std::string, kit::View*> views{{"_textField", textField_.get()},
                                                {"_line", line_.get()}};
  for (const char* format :
       {"H:|-9-[_textField]-9-|", "H:|-9-[_line]-9-|", "V:|-0-[_textField]-0.5-[_line(==0.5)]-0-|"})
    kit::LayoutConstraint::activate(kit::LayoutConstraint::visualFormat(format, {}, views));
}

PXMTextFieldCell::~PXMTextFieldCell() {
  kit::NotificationCenter::defaultCenter().removeObserver(this);
}

bool PXMTextFieldCell::becomeFirstResponder() {
  return textField_->becomeFirstResponder();
}

void PXMTextFieldCell::setEditModel(std::shared_ptr<PXMEditShareModel> model) {
  editModel_ = std::move(model);
  if (!editModel_) return;
  size_t slot = 0;
  std::optional<std::string> text;
  switch (tag()) {
    case kTitleTag:
      slot = 0, text = editModel_->title();
      break;
    case kLinkTag:
      slot = 1, text = editModel_->share_url();
      break;
    case kPasswordTag:
      slot = 2, text = editModel_->share_url_desc();
      break;
    default:
      return;
  }
  textField_->setText(text.value_or(""));
  const auto& placeholders = editModel_->placeHolderArr();
  if (slot < placeholders.size()) textField_->setPlaceholder(placeholders[slot]);
}

void PXMTextFieldCell::textFieldTextDidChange(const kit::Notification&) {
  const std::optional<std::string> before = std::exchange(beforeEdit_, std::nullopt);
  std::string text = textField_->text();
  bool changed = false;
  auto& loading = LoadingClass::shared();
  if (kit::containsEmoji(text)) {
    endEditing(true);
    loading.showContent(kEmojiText, 1);
    text = kit::removeEmoji(text);
    textField_->setText(text);
    changed = true;
  }
  if (tag() == kTitleTag && kit::utf16Length(text) > kMaxTitle) {
    endEditing(true);
    loading.showContent(kTitleTooLongText, 1);
    text = cutEdit(before, text, kMaxTitle);
    changed = true;
  } else if (tag() == kLinkTag) {
    const auto marker = text.find(kFetchCodeMarker);
    if (marker != std::string::npos) {
      textField_->setText(text.substr(0, marker));
      // The one character after the marker is its separator (a colon, full-width or not).
      const std::string rest = text.substr(marker + std::string(kFetchCodeMarker).size());
      const std::string password = kit::utf16Length(rest) > 1
                                       ? kit::utf16Substring(rest, 1, kit::utf16Length(rest) - 1)
                                       : "";
      if (editModel_) editModel_->setShare_url_desc(password);
      if (fetchCodeBlock_) fetchCodeBlock_(password);
      return;
    }
  } else if (tag() == kPasswordTag && kit::utf16Length(text) > kMaxPassword) {
    endEditing(true);
    loading.showContent(kPasswordTooLongText, 1);
    text = cutEdit(before, text, kMaxPassword);
    changed = true;
  }
  if (changed) storeText();
}

bool PXMTextFieldCell::textFieldShouldChangeCharactersInRange(kit::TextField* field,
                                                              kit::TextRange, const std::string&) {
  beforeEdit_ = field->text();
  return true;
}

std::string PXMTextFieldCell::cutEdit(const std::optional<std::string>& before,
                                      const std::string& text, size_t limit) {
  // What the user typed before stays: the edit that passed the limit loses its own end.
  const kit::LimitedEdit edit = kit::limitEdit(before.value_or(""), text, limit);
  textField_->setText(edit.text);
  textField_->setSelectedRange({edit.caret, 0});
  return edit.text;
}

void PXMTextFieldCell::textFieldDidEndEditing(kit::TextField*) {
  storeText();
}

void PXMTextFieldCell::storeText() {
  if (!editModel_) return;
  const std::string& text = textField_->text();
  switch (tag()) {
    case kTitleTag:
      editModel_->setTitle(text);
      break;
    case kLinkTag:
      // Case-sensitive on purpose: a link without a lower-case "http" anywhere gets the scheme.
      editModel_->setShare_url(text.find(kHttp) == std::string::npos ? kHttpPrefix + text : text);
      break;
    case kPasswordTag:
      editModel_->setShare_url_desc(text);
      break;
    default:
      break;
  }
}
