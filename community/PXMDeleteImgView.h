#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "community/PXMSharePhotoList.h"
#include "kit/ui/CollectionView.h"

namespace kit {
class Button;
class CollectionViewFlowLayout;
class Label;
}  // namespace kit

// The full-screen photo preview of the post editor: the photos page horizontally one per
// screen under a dark top bar with the counter ("2/3"), the close button and "删除", which
// removes the photo on screen. It works on its own copy of the editor's list and reports each
// deletion by the index the photo had. After a deletion the photo at the same index (or the
// new last one) is shown and counted; deleting the only photo closes the preview. It lies on
// the key window from show() until hide(). Main thread only.
class PXMDeleteImgView : public kit::View,
                         public kit::CollectionViewDataSource,
                         public kit::CollectionViewDelegate {
 public:
  static constexpr const char* kDeleteTitle = "删除";
  static constexpr const char* kCounterFormat = "%zu/%zu";
  static constexpr const char* kCloseImage = "camera_edit_cut_cancel";
  static constexpr const char* kCloseImageHighlighted = "camera_edit_cut_cancel_highlighted";
  static constexpr double kShowDuration = 0.3;
  static constexpr double kTopBarHeight = 64;
  // Each page is this much wider than the view (half of it on either side).
  static constexpr double kPageGap = 20;

  using DeleteBlock = std::function<void(size_t index)>;
  using CloseBlock = std::function<void()>;

  explicit PXMDeleteImgView(const kit::Rect& frame);
  ~PXMDeleteImgView() override;

  const std::vector<PXMSharePhoto>& imageArray() const { return imageArray_; }
  // Keeps the list; another list than before opens on the current page without scrolling.
  void setImageArray(std::vector<PXMSharePhoto> photos);
  long currentPage() const { return currentPage_; }
  // Before setImageArray: the page to open on.
  void setCurrentPage(long page) { currentPage_ = page; }
  void setDeleteImgeBlock(DeleteBlock block) { deleteImgeBlock_ = std::move(block); }
  void setCloseBlock(CloseBlock block) { closeBlock_ = std::move(block); }

  // Puts the preview on the key window, sliding up from below the screen when animated.
  void show(bool animated);
  // Takes it away, sliding down first when animated; `completion` runs once it is gone.
  void hide(bool animated, std::function<void()> completion = nullptr);
  // The close button: hides (animated), then calls the close block.
  void closePhotoView();
  // "删除": removes the current photo.
  void photoDeleteImage();
  void reloadPhotoeData();
  void didScrollToPage(long page);
  void updateStatus();

  // kit::CollectionViewDataSource / Delegate
  int numberOfItems(kit::CollectionView*, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView*,
                                                       kit::IndexPath indexPath) override;
  void willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                       kit::IndexPath indexPath) override;
  void scrollViewDidEndDecelerating(kit::ScrollView* scrollView) override;

  kit::CollectionView* collectionView() const { return collectionView_.get(); }
  kit::View* topView() const { return topView_.get(); }
  kit::Label* numberLabel() const { return numberLabel_.get(); }
  kit::Button* delButton() const { return delButton_.get(); }
  kit::Button* closeButton() const { return closeButton_.get(); }

 private:
  double pageWidth() const;

  std::vector<PXMSharePhoto> imageArray_;
  bool hasArray_ = false;
  long currentPage_ = 0;
  DeleteBlock deleteImgeBlock_;
  CloseBlock closeBlock_;
  std::shared_ptr<kit::CollectionViewFlowLayout> flowLayout_;
  std::shared_ptr<kit::CollectionView> collectionView_;
  std::shared_ptr<kit::View> topView_;
  std::shared_ptr<kit::Label> numberLabel_;
  std::shared_ptr<kit::Button> closeButton_;
  std::shared_ptr<kit::Button> delButton_;
};
