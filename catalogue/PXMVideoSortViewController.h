#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/PXMListPageController.h"
#include "app/feedback/PXMPromptView.h"
#include "catalogue/PXMHeaderBaseView.h"
#include "catalogue/PXMSecondaryView.h"
#include "kit/ui/CollectionView.h"

class PXMMovieModel;
class PXMMovieSortModel;
class PXMRefreshFooter;

// The videos of one category of the watch-video page as a paged three-column grid of posters.
// The grid's section header holds the category's tag row and sort buttons; once the grid has
// scrolled up past them a slim prompt bar naming the current tag slides in under the category
// bar, and a tap on it drops a floating copy of the tag row and sort buttons. A poster opens the
// video through the hosting page's callback. The loading shade and the no-network view of a
// first page go below the tag row and sort buttons; page 1 is asked with the order and tag
// chosen (the first order when a category is shown), the next pages with the category's
// current ones.
class PXMVideoSortViewController
    : public PXMListPageController<std::shared_ptr<PXMMovieModel>, PXMHostedScreen>,
      public kit::CollectionViewDataSource,
      public kit::CollectionViewDelegateFlowLayout,
      public PXMPromptViewDelegate,
      public PXMHeaderBaseViewDelegate,
      public PXMSecondaryViewDelegate {
 public:
  // Offsets and places (points, in the page's view).
  static constexpr double kTopInset = 107;
  static constexpr double kBottomInset = 50;
  static constexpr double kPromptThreshold = -19;
  static constexpr double kPromptHiddenY = 69;
  static constexpr double kPromptShownY = 107;
  static constexpr double kPromptHeight = 38;
  static constexpr double kHeaderHiddenY = 27;
  static constexpr double kHeaderShownY = 107;
  static constexpr double kHeaderHeight = 80;
  static constexpr double kSlideDuration = 0.3;
  static constexpr double kSectionHeaderHeight = 88;
  static constexpr double kLoadingTop = 195;
  static constexpr const char* kFooterReuseID = "UICollectionElementKindSectionFooter";

  // Item size at the main screen's width W: w = (W − 36) / 3 by w / 0.695… + 40.
  static kit::Size itemSize();

  PXMVideoSortViewController();
  ~PXMVideoSortViewController() override;

  const std::shared_ptr<PXMMovieSortModel>& sortModel() const { return sortModel_; }
  // Keeps the category, names its current tag on the prompt bar and, while no posters are
  // shown, loads the first page.
  void setSortModel(std::shared_ptr<PXMMovieSortModel> model);
  const std::vector<std::shared_ptr<PXMMovieModel>>& verticalModels() const { return records(); }
  void setVideoDetailVCWithMovieModel(std::function<void(std::shared_ptr<PXMMovieModel>)> cb) {
    videoDetailVCWithMovieModel_ = std::move(cb);
  }
  kit::CollectionView* superCollectionView() const { return superCollectionView_.get(); }
  void setSuperCollectionView(kit::Weak<kit::CollectionView> pager) {
    superCollectionView_ = std::move(pager);
  }
  bool showPrompt() const { return showPrompt_; }

  // --- Loading ---
  // Page 1 of the category's current tag in the first order.
  void loadData() override;
  // Page 1 of category `cateID` in order `sortType` with tag `tagID` (the no-network view's
  // retry asks for it again).
  void loadData(const std::optional<std::string>& cateID, int64_t sortType,
                const std::optional<std::string>& tagID);
  // The id of the chosen sort order ("1" when none is chosen).
  std::string getSortType() const;
  // The id of the current tag of `model`, or of its first tag when none is current.
  static std::optional<std::string> getTagsID(const PXMMovieSortModel* model);

  // --- Prompt bar and floating header ---
  void clickPromptView() override;
  void removePromptViewFromSurpView();
  void removeHeaderViewFromSurpView();
  bool promptOnScreen() const;
  bool headerOnScreen() const;

  // --- Tag and sort choices ---
  void clickHeaderViewItemState(int64_t state, const PXMHeaderEntry& object,
                                int64_t itemIndex) override;
  void clickSortType(PXMSecondaryView* view, const std::string& sortType) override;

  // --- Grid ---
  int numberOfItems(kit::CollectionView*, int) override { return int(records().size()); }
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView* view,
                                                       kit::IndexPath indexPath) override;
  std::shared_ptr<kit::CollectionReusableView> viewForSupplementaryElement(
      kit::CollectionView* view, const std::string& kind, kit::IndexPath indexPath) override;
  void didSelectItem(kit::CollectionView* view, kit::IndexPath indexPath) override;
  void scrollViewWillBeginDragging(kit::ScrollView* scrollView) override;

  PXMSecondaryView* headerView();
  PXMPromptView* promptView();
  // The area below the tag row and sort buttons that holds the shade and the no-network view.
  kit::View* loadingView() { return statesView(); }
  PXMRefreshFooter* refreshFooter() { return paging().footer(); }

 protected:
  void setUpList() override;
  bool loadsAtOnce() const override { return false; }
  bool canLoad() const override { return cateID_ && tagID_; }
  void requestPage(int64_t page, Reply reply) override;
  void showFirstPage(Records videos) override;
  void showNextPage(Records videos, int64_t page) override;

 private:
  void contentOffsetChanged(double y);
  void scrollGridToTop();

  std::shared_ptr<PXMMovieSortModel> sortModel_;
  // What page 1 is asked with.
  std::optional<std::string> cateID_;
  int64_t sortType_ = 1;
  std::optional<std::string> tagID_;
  std::shared_ptr<PXMSecondaryView> headerView_;
  std::shared_ptr<PXMPromptView> promptView_;
  kit::Rect targetRect_;
  std::function<void(std::shared_ptr<PXMMovieModel>)> videoDetailVCWithMovieModel_;
  kit::Weak<kit::CollectionView> superCollectionView_;
  bool showPrompt_ = true;
  int offsetObserver_ = 0;
};
