#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/CollectionView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextView.h"

class PXMEditShareModel;
class PXMSharePhotoList;

namespace kit {
class Button;
class CollectionViewFlowLayout;
class Label;
}  // namespace kit

// The post editor's introduction row: the introduction (at most 500 UTF-16 units, no emoji)
// over its placeholder, the strip of the post's photos, the add-photo button and the counter
// "n/500". The photo list is the editor's; the row shows it and reports taps: the add button
// with `clickImagePickerBlock`, a photo with `selectItemBlock` (after which the strip takes no
// taps until the editor allows them again). The text reaches the model's `content` when
// editing ends, or at once after an emoji removal. Main thread only.
class PXMTextViewCell : public kit::TableViewCell,
                        public kit::TextViewDelegate,
                        public kit::CollectionViewDataSource,
                        public kit::CollectionViewDelegate {
 public:
  static constexpr const char* kPlaceholder = "这么牛X的帖子怎么不写点介绍？";
  static constexpr const char* kCounterFormat = "%zu/500";
  static constexpr size_t kMaxContent = 500;
  static constexpr const char* kEmojiText = "请您不要输入表情符号";
  static constexpr const char* kTooLongText = "帖子介绍不能大于500个字符";
  static constexpr const char* kAddImage = "Share_btn_nor";
  static constexpr const char* kAddImageHighlighted = "Share_btn_sel";
  static constexpr double kItemWidth = 232.0 / 3;
  static constexpr double kItemHeight = 58;
  static constexpr double kStripHeight = 60;

  using ImagePickerBlock = std::function<void(PXMSharePhotoList& photos, PXMTextViewCell& row)>;
  using SelectItemBlock = std::function<void(size_t index, PXMTextViewCell& row)>;

  // The input's height: the main screen's width × 17/75 (85 points on a 375-point screen).
  static double textHeight();
  // The row's height: the input, 4 points, the strip and the 30-point button line.
  static double height();

  explicit PXMTextViewCell(std::string reuseIdentifier);
  ~PXMTextViewCell() override;

  const std::shared_ptr<PXMEditShareModel>& shareModel() const { return shareModel_; }
  // Shows the model's introduction and counter, makes the model's existing photos those of the
  // photo list (replacing, so a rebuilt row shows each once) and reloads the strip.
  void setShareModel(std::shared_ptr<PXMEditShareModel> model);
  const std::shared_ptr<PXMSharePhotoList>& imagesArr();
  void setImagesArr(std::shared_ptr<PXMSharePhotoList> photos);
  void setClickImagePickerBlock(ImagePickerBlock block) { imagePickerBlock_ = std::move(block); }
  void setSelectItemBlock(SelectItemBlock block) { selectItemBlock_ = std::move(block); }

  void clickImgPickerButon();
  // Reloads the strip; the add button shows only while the list has room for another photo.
  void reloadCollectionViewData();
  // Whether a tap on the strip opens a photo.
  void setStripTapsAllowed(bool allowed);

  // kit::TextViewDelegate
  // Keeps the text as it was before the edit, so that a change past the limit cuts only what
  // the edit put in.
  bool textViewShouldChangeTextInRange(kit::TextView* view, kit::TextRange range,
                                       const std::string& text) override;
  void textViewDidChange(kit::TextView* view) override;
  void textViewDidEndEditing(kit::TextView* view) override;
  // kit::CollectionViewDataSource / Delegate
  int numberOfItems(kit::CollectionView*, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView*,
                                                       kit::IndexPath indexPath) override;
  void didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) override;

  kit::TextView* textView() const { return textView_.get(); }
  kit::TextView* placeHolderView() const { return placeHolderView_.get(); }
  kit::CollectionView* collectionView() const { return collectionView_.get(); }
  kit::Button* imgPickerBtn() const { return imgPickerBtn_.get(); }
  kit::Label* wordsLabel() const { return wordsLabel_.get(); }

 private:
  void showCount(size_t length);

  std::shared_ptr<PXMEditShareModel> shareModel_;
  std::shared_ptr<PXMSharePhotoList> imagesArr_;
  // The introduction as it was before the edit under way.
  std::optional<std::string> beforeEdit_;
  ImagePickerBlock imagePickerBlock_;
  SelectItemBlock selectItemBlock_;
  std::shared_ptr<kit::TextView> placeHolderView_;
  std::shared_ptr<kit::TextView> textView_;
  std::shared_ptr<kit::CollectionViewFlowLayout> flowLayout_;
  std::shared_ptr<kit::CollectionView> collectionView_;
  std::shared_ptr<kit::Button> imgPickerBtn_;
  std::shared_ptr<kit::Label> wordsLabel_;
};
