#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMBaseViewAndNavController.h"
#include "app/base/PXMListPageController.h"
#include "catalogue/PXMHeaderBaseView.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewFlowLayout.h"

class PXMMovieColumModel;
class PXMMovieModel;
class PXMMovieSortModel;
class PXMScreenRegistry;
class PXMSlideShowListModel;
class PXMTopView;
class PXMVideoSortViewController;

// The watch-video page ("视频"): a bar of video categories under the navigation bar and a
// horizontally paged area with one page per bar entry. The first entry, "推荐", shows the column
// home (kinds, featured slides and poster strips); every other entry a category's list page.
// Swiping moves the bar's highlight; a tap on the bar jumps to its page. The pages appear once
// the categories, the columns and the slides have all arrived.
class PXMWatchVideoViewController
    : public PXMOneAnswerListPage<std::shared_ptr<PXMMovieSortModel>,
                                   PXMBaseViewAndNavController>,
                                    public kit::CollectionViewDataSource,
                                    public kit::CollectionViewDelegateFlowLayout,
                                    public PXMHeaderBaseViewDelegate {
 public:
  static constexpr const char* kTitle = "视频";
  static constexpr const char* kPageName = "看视频首页";
  static constexpr double kBarTop = 64;
  static constexpr double kBarHeight = 43;

  static void registerScreens(PXMScreenRegistry& registry);

  PXMWatchVideoViewController();
  ~PXMWatchVideoViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  PXMTopView* topView();
  const std::vector<std::shared_ptr<PXMMovieSortModel>>& sortArray() const { return records(); }
  const std::vector<std::shared_ptr<PXMMovieColumModel>>& columModels() const {
    return columModels_;
  }
  const std::vector<std::shared_ptr<PXMSlideShowListModel>>& specialListModels() const {
    return specialListModels_;
  }
  const std::map<std::string, std::shared_ptr<PXMVideoSortViewController>>& cachedViewController()
      const {
    return cachedViewController_;
  }
  // The category page of `index`, made (and kept) when there is none yet.
  std::shared_ptr<PXMVideoSortViewController> cachedViewControllerAtIndex(int64_t index);
  std::shared_ptr<PXMVideoSortViewController> initializeContentViewControllerForIndex(
      int64_t index);

  int numberOfItems(kit::CollectionView*, int) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView* view,
                                                       kit::IndexPath indexPath) override;
  void scrollViewDidScroll(kit::ScrollView* scrollView) override;
  void clickHeaderViewItemState(int64_t state, const PXMHeaderEntry& object,
                                int64_t itemIndex) override;

 protected:
  // Names the page for the statistics.
  void setUpList() override;
  // The categories, the columns and the slides come in one answer each, asked together.
  std::vector<Along> alongFirstPage() override;
  // The no-network view until all three have arrived.
  Shows firstLoadShows(const FirstPage& page) const override;
  // The bar gets its categories before the pages are shown.
  void showList() override;

 private:
  void loadVideoSortViewWithIndexPath(kit::IndexPath indexPath);
  void pushVideoDetail(std::shared_ptr<kit::ViewController> page);

  std::shared_ptr<PXMTopView> topView_;
  std::vector<std::shared_ptr<PXMMovieColumModel>> columModels_;
  std::vector<std::shared_ptr<PXMSlideShowListModel>> specialListModels_;
  std::map<std::string, std::shared_ptr<PXMVideoSortViewController>> cachedViewController_;
};
