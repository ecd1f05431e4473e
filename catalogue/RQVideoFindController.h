#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/base/PXMListPageController.h"
#include "catalogue/RQVideoProtocal.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewFlowLayout.h"

class PXMScreenRegistry;
class RQFindMovieModel;

// "每日发现", the third page of the video tab: the discovery feed as groups of videos under
// date headers, a two-column grid in which the first video of a group with an odd number of
// videos spans the width. The feed pages with a cursor: each further request sends the time of
// the last group received; an empty page ends it. A tile opens the video's detail page through
// the push block of the tab (no continue-play list). There is no pull-down refresh: the grid
// stops at its top inset. An empty first page shows the empty grid with the footer still asking
// (for the first page again).
class RQVideoFindController : public PXMListPageController<std::shared_ptr<RQFindMovieModel>>,
                              public RQVideoProtocal,
                              public kit::CollectionViewDataSource,
                              public kit::CollectionViewDelegateFlowLayout {
 public:
  using PushBlock = std::function<void(std::shared_ptr<kit::ViewController> page)>;

  static constexpr const char* kTitle = "每日发现";
  static constexpr double kGridTop = 6;
  static constexpr double kTopInset = 64;
  // The tab bar over the grid's foot. The grid's bottom inset is this and the load-more
  // footer's height, so that the footer under the last group ("啊,没啦!" at the end) rests
  // above the translucent tab bar, not under it.
  static constexpr double kBottomInset = 49;
  static constexpr double kLineSpacing = 2;
  static constexpr double kItemSpacing = 1;

  // Registers the page under its class name; made by name, it opens pages on the stack it is
  // pushed on.
  static void registerScreens(PXMScreenRegistry& registry);

  RQVideoFindController();
  ~RQVideoFindController() override;

  void viewWillAppear(bool animated) override;

  void setPushViewControllerBlockCallBack(PushBlock block) { pushVCBlock_ = std::move(block); }
  const PushBlock& pushVCBlock() const { return pushVCBlock_; }
  void reloadUIData() override;
  // The footer's step: the page after the current cursor.
  void loadMoreData() { paging().loadNextPage(); }

  const std::vector<std::shared_ptr<RQFindMovieModel>>& movieLists() const { return records(); }
  int64_t time() const { return time_; }

  // --- Grid ---
  int numberOfSections(kit::CollectionView*) override;
  int numberOfItems(kit::CollectionView*, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView*,
                                                       kit::IndexPath indexPath) override;
  std::shared_ptr<kit::CollectionReusableView> viewForSupplementaryElement(
      kit::CollectionView*, const std::string& kind, kit::IndexPath indexPath) override;
  void willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                       kit::IndexPath indexPath) override;
  void didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) override;
  kit::Size sizeForItem(kit::CollectionView*, kit::CollectionViewLayout*,
                        kit::IndexPath indexPath) override;
  kit::Size referenceSizeForHeader(kit::CollectionView*, kit::CollectionViewLayout*,
                                   int section) override;
  void scrollViewDidScroll(kit::ScrollView* scrollView) override;

 protected:
  void setUpList() override;
  // Page 1 asks from time 0, every further page from the cursor.
  void requestPage(int64_t page, Reply reply) override;
  void showFirstPage(Records records) override;
  void showNextPage(Records records, int64_t page) override;
  void firstLoadEnded(Shows shows) override;

 private:
  // Whether the item is the large tile: item 0 of a group with an odd number of videos.
  bool isLargeItem(kit::IndexPath indexPath) const;

  // The time of the last group received: the cursor the feed pages by.
  int64_t time_ = 0;
  PushBlock pushVCBlock_;
};
