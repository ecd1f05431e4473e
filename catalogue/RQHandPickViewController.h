#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMListPageController.h"
#include "catalogue/PXMHandPickHeaderView.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewFlowLayout.h"

class PXMScreenRegistry;
class PXMSlideShowListModel;
class RQTopicModel;

// The hand-picked tab root ("精选"): one grid under the bar with the header (banner carousel and
// the row of special entries), then one section per home section of the server, each with its
// title and "更多" where the server asks for it, showing its videos, games, links, custom topics,
// brand topics or devices as full- and half-width tiles. The three lists load together in one
// first load (the home sections are its records, none paged); the screen shows them when all
// three have come, else the no-network view (whose retry loads again). Taps open the tile's page
// on this tab's stack; banners and special entries are routed by the hand-picked rules.
class RQHandPickViewController
    : public PXMOneAnswerListPage<std::shared_ptr<RQTopicModel>, PXMBaseViewAndNavController>,
      public kit::CollectionViewDataSource,
      public kit::CollectionViewDelegateFlowLayout,
      public PXMTableViewHeaderViewDelegate {
 public:
  static constexpr const char* kPageName = "精选首页";
  static constexpr const char* kTitle = "精选";
  static constexpr const char* kToolBarImageName = "sepcial_unselected";
  static constexpr const char* kSelectedImageName = "tab_selected_sel";
  static constexpr const char* kFooterReuseID = "RQHandPickFooter";
  // The page type of the requests and of the section grid.
  static constexpr int64_t kPageType = 1;
  // The section grid of a section with videos.
  static constexpr int64_t kVideoGridPageType = 6;
  static constexpr int64_t kVideoGridCellType = 7;
  static constexpr double kSectionBottomInset = 6;

  // Registers the tab root under its class name (opened by itself with `--open`).
  static void registerScreens(PXMScreenRegistry& registry);

  // The tab bar item gets `title` and the pictures named `toolBarImageName` and
  // `selectedImageName` (kTitle, kToolBarImageName and kSelectedImageName by default).
  RQHandPickViewController(const std::string& title, const std::string& toolBarImageName,
                           const std::string& selectedImageName);
  RQHandPickViewController();
  ~RQHandPickViewController() override;

  // --- Life cycle ---
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void setNavigationLeftItemImage() override;
  void cleanCacheReloadData() override;

  // --- Taps ---
  // Opens the page of a tapped tile of a section of `type` (nothing for a record of another
  // class than the type's).
  void pushControllerWithType(int64_t type, const std::any& model);
  // Routes a banner or special entry by the hand-picked rules.
  void choseAndPushComfortableViewControllerUserModel(
      const std::shared_ptr<PXMSlideShowListModel>& model);
  // "更多" of a section: the section grid of the topic.
  void openSectionGrid(const std::shared_ptr<RQTopicModel>& topic, int64_t pageType);

  // --- State ---
  const std::vector<std::shared_ptr<PXMSlideShowListModel>>& roundImageViewSource() const {
    return roundImageViewSource_;
  }
  const std::vector<std::shared_ptr<PXMSlideShowListModel>>& specialListSource() const {
    return specialListSource_;
  }
  const std::vector<std::shared_ptr<RQTopicModel>>& topicListSource() const {
    return topicListSource_;
  }
  // The record of `indexPath` in the list of topic `index` chosen by that topic's own type;
  // `type` is not used.
  std::any modelWithType(int64_t type, size_t index, kit::IndexPath indexPath) const;

  // --- Header ---
  void didSelectedRoundItem(PXMHandPickHeaderView* header,
                            const std::shared_ptr<PXMSlideShowListModel>& item,
                            int64_t index) override;
  void didSelectedSpecialItem(PXMHandPickHeaderView* header,
                              const std::shared_ptr<PXMSlideShowListModel>& item,
                              int64_t index) override;

  // --- Grid ---
  int numberOfSections(kit::CollectionView*) override;
  int numberOfItems(kit::CollectionView*, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView*,
                                                       kit::IndexPath indexPath) override;
  std::shared_ptr<kit::CollectionReusableView> viewForSupplementaryElement(
      kit::CollectionView*, const std::string& kind, kit::IndexPath indexPath) override;
  void willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                       kit::IndexPath indexPath) override;
  kit::Size sizeForItem(kit::CollectionView*, kit::CollectionViewLayout*,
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
  kit::Size referenceSizeForHeader(kit::CollectionView*, kit::CollectionViewLayout*,
                                   int section) override;

 protected:
  // The cells and headers, the page's name for analytics and the logo on the left.
  void setUpList() override;
  // The banners, the special entries and the home sections (a list whose request failed stays
  // as it was).
  std::vector<Along> alongFirstPage() override;
  Shows firstLoadShows(const FirstPage& page) const override;

 private:
  std::shared_ptr<RQTopicModel> topicOfSection(int section) const;
  void push(std::shared_ptr<kit::ViewController> page);

  std::vector<std::shared_ptr<PXMSlideShowListModel>> roundImageViewSource_;
  std::vector<std::shared_ptr<PXMSlideShowListModel>> specialListSource_;
  std::vector<std::shared_ptr<RQTopicModel>> topicListSource_;
};
