#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/base/PXMListPageController.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewFlowLayout.h"

class RQTopicGroupModel;

// The base of the template-two brand page: a list page of video groups in a collection under a
// see-through navigation bar that turns white as the page scrolls up over the zoom view (the
// base's fading bar, ramped; it appears at offset / 130), whose zoom view (needZoomView)
// stretches when the page is pulled down. Every data-source and layout question
// goes to a brand… hook of the subclass.
class RQBrandCollectionViewController
    : public PXMListPageController<std::shared_ptr<RQTopicGroupModel>>,
      public kit::CollectionViewDataSource,
      public kit::CollectionViewDelegateFlowLayout {
 public:
  static constexpr const char* kPageName = "精选首页";
  static constexpr const char* kSessionHeaderReuseID = "RQBrandSessionHeaderViewReuseID";
  static constexpr const char* kCellReuseID = "RQCollectionViewCellReuseID";
  static constexpr const char* kBackImageName = "back";
  // resetNavBar paints the bar from offset / 130.
  static constexpr double kResetFadeDistance = 130;

  // The banner's resting height captured at the first event of a pull and shared by every page
  // of this kind until the pull ends (main thread only); 0 while none is captured.
  static double capturedZoomHeight();

  explicit RQBrandCollectionViewController(PXMPaging::Options paging = {});
  ~RQBrandCollectionViewController() override;

  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  bool isStateBar() const { return fadedBarIsDark(); }

  // Paints the bar from offset / 130 and reloads the collection.
  void resetNavBar();
  void configNavBar();
  virtual void configCollectionView();

  // --- Hooks ---
  virtual kit::View* needZoomView() { return nullptr; }
  virtual int brandNumberOfSectionsInCollectionView(kit::CollectionView*) { return 0; }
  virtual int brandCollectionViewNumberOfItemsInSection(kit::CollectionView*, int) { return 0; }
  virtual std::shared_ptr<kit::CollectionViewCell> brandCollectionViewCellForItemAtIndexPath(
      kit::CollectionView*, kit::IndexPath) {
    return nullptr;
  }
  virtual void brandCollectionViewWillDisplayCell(kit::CollectionView*, kit::CollectionViewCell*,
                                                  kit::IndexPath) {}
  virtual std::shared_ptr<kit::CollectionReusableView>
  brandCollectionViewViewForSupplementaryElementOfKind(kit::CollectionView*,
                                                       const std::string& kind, kit::IndexPath);
  virtual kit::Size brandCollectionViewSizeForItemAtIndexPath(kit::CollectionView*,
                                                              kit::IndexPath) {
    return {};
  }
  virtual kit::Size brandCollectionViewReferenceSizeForHeaderInSection(kit::CollectionView*, int) {
    return {};
  }

  // --- kit::CollectionViewDataSource ---
  int numberOfSections(kit::CollectionView* view) override;
  int numberOfItems(kit::CollectionView* view, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView* view,
                                                       kit::IndexPath indexPath) override;
  std::shared_ptr<kit::CollectionReusableView> viewForSupplementaryElement(
      kit::CollectionView* view, const std::string& kind, kit::IndexPath indexPath) override;
  // --- kit::CollectionViewDelegateFlowLayout ---
  void willDisplayCell(kit::CollectionView* view, kit::CollectionViewCell* cell,
                       kit::IndexPath indexPath) override;
  kit::Size sizeForItem(kit::CollectionView* view, kit::CollectionViewLayout*,
                        kit::IndexPath indexPath) override;
  kit::EdgeInsets insetForSection(kit::CollectionView*, kit::CollectionViewLayout*,
                                  int section) override;
  double minimumLineSpacingForSection(kit::CollectionView*, kit::CollectionViewLayout*,
                                      int) override {
    return 0;
  }
  double minimumInteritemSpacingForSection(kit::CollectionView*, kit::CollectionViewLayout*,
                                           int) override {
    return 0;
  }
  kit::Size referenceSizeForHeader(kit::CollectionView* view, kit::CollectionViewLayout*,
                                   int section) override;
  void scrollViewDidScroll(kit::ScrollView* scrollView) override;

 protected:
  // The page's name for the statistics, the grid's cells and the back item.
  void setUpList() override;
  // The bar fades in over the zoom view's height; it stays as it is while the page loads.
  std::optional<double> fadeHeaderHeight() override;
};
