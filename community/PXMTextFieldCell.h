#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"

class PXMEditShareModel;

namespace kit {
struct Notification;
}

// A one-line row of the post editor: the title (tag 10), the cloud-drive link (11) or its
// extraction password (12). The row's tag decides which field of the editor's one model it
// shows and writes. While the user types it refuses emoji and cuts the title at 40 and the
// password at 15 UTF-16 units, each with its toast; a link pasted with "提取码" in it is split,
// the part after the marker (less the one separator that follows it) becoming the password,
// which `fetchCodeBlock` reports. The field reaches the model when its editing ends (a link
// without "http" gets "http://" in front); a cut or an emoji removal reaches it at once.
// Main thread only.
class PXMTextFieldCell : public kit::TableViewCell, public kit::TextFieldDelegate {
 public:
  static constexpr int kTitleTag = 10;
  static constexpr int kLinkTag = 11;
  static constexpr int kPasswordTag = 12;
  static constexpr double kHeight = 40;
  static constexpr size_t kMaxTitle = 40;
  static constexpr size_t kMaxPassword = 15;
  static constexpr const char* kInitialPlaceholder = "...";
  static constexpr const char* kEmojiText = "请您不要输入表情符号";
  static constexpr const char* kTitleTooLongText = "分享标题不能大于40个字符";
  static constexpr const char* kPasswordTooLongText = "网盘提取密码不能大于15个字符";
  static constexpr const char* kFetchCodeMarker = "提取码";
  static constexpr const char* kHttp = "http";
  static constexpr const char* kHttpPrefix = "http://";

  using FetchCodeBlock = std::function<void(const std::string& password)>;

  static double height() { return kHeight; }

  explicit PXMTextFieldCell(std::string reuseIdentifier);
  ~PXMTextFieldCell() override;

  // Gives the keyboard to the field.
  bool becomeFirstResponder() override;

  const std::shared_ptr<PXMEditShareModel>& editModel() const { return editModel_; }
  // Keeps the model and shows, by the row's tag, its field's text and placeholder.
  void setEditModel(std::shared_ptr<PXMEditShareModel> model);
  void setFetchCodeBlock(FetchCodeBlock block) { fetchCodeBlock_ = std::move(block); }

  // Every change of the field's text.
  void textFieldTextDidChange(const kit::Notification& notification);
  // kit::TextFieldDelegate
  // Keeps the text as it was before the edit, so that a change past the limit cuts only what
  // the edit put in.
  bool textFieldShouldChangeCharactersInRange(kit::TextField* field, kit::TextRange range,
                                              const std::string& text) override;
  void textFieldDidEndEditing(kit::TextField* field) override;

  kit::TextField* textField() const { return textField_.get(); }
  kit::View* line() const { return line_.get(); }

 private:
  // Writes the field's text into the model's field of the row.
  void storeText();
  // Cuts the field's text, which has passed `limit` in an edit of `before`, back to it, and
  // answers the text kept.
  std::string cutEdit(const std::optional<std::string>& before, const std::string& text,
                      size_t limit);

  std::shared_ptr<PXMEditShareModel> editModel_;
  FetchCodeBlock fetchCodeBlock_;
  // The field's text as it was before the edit under way.
  std::optional<std::string> beforeEdit_;
  std::shared_ptr<kit::TextField> textField_;
  std::shared_ptr<kit::View> line_;
};
