#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMListPageController.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewFlowLayout.h"

class PXMScreenRegistry;
class PXMSlideShowListModel;
class RQTopicModel;

// The "推荐" page of the VR (6) and 3D (7) pages of the video tab: the banner carousel, the
// special entries as squares under "推荐专题", then one section per home section of the server
// with its title and "更多" where asked, showing videos, games, links, custom and brand topics
// as full- and half-width tiles. It never sits in a stack of its own: its host gives it a push
// block and every page it opens goes through that block (nothing opens while none is set).
// The three lists load together in one first load (the home sections are its records, none
// paged); the page shows them when all three have come, else the no-network view (whose retry
// loads again).
class RQVideoHomeController : public PXMOneAnswerListPage<std::shared_ptr<RQTopicModel>>,
                              public kit::CollectionViewDataSource,
                              public kit::CollectionViewDelegateFlowLayout {
 public:
  using PushBlock = std::function<void(std::shared_ptr<kit::ViewController> page)>;

  static constexpr const char* kSpecialsTitle = "推荐专题";
  static constexpr const char* kSpecialHeaderReuseID = "RQVideoHomeSpecialHeader";
  static constexpr const char* kEmptyCellReuseID = "RQVideoHomeEmptyCell";
  static constexpr double kSpacing = 1;
  static constexpr double kSectionBottomInset = 6;
  // The bars of the host page over the top (the bar and its category strip, 37/375 of the
  // width) and the tab bar under the bottom.
  static constexpr double kTopBarHeight = 64;
  static constexpr double kCategoryStripScale = 37.0 / 375.0;
  static constexpr double kBottomBarHeight = 49;
  // Argument of the registered factory: the page type "type" (6 when missing).
  static constexpr const char* kArgType = "type";

  static std::shared_ptr<RQVideoHomeController> videoHomeController();
  // Registers the page under its class name; made by name, it opens pages on the stack it is
  // pushed on.
  static void registerScreens(PXMScreenRegistry& registry);

  RQVideoHomeController();
  ~RQVideoHomeController() override;

  // --- Life cycle ---
  void viewDidLayoutSubviews() override;

  // --- Host ---
  int64_t homeType() const { return homeType_; }
  // A new type loads the page and scrolls it to the top; the grid reloads in every case.
  void setHomeType(int64_t homeType);
  // The type set once the view has loaded (a page made by name loads when it is shown).
  void setHomeTypeOnLoad(int64_t homeType) { homeTypeOnLoad_ = homeType; }
  const PushBlock& pushVCBlock() const { return pushVCBlock_; }
  void setPushViewControllerBlockCallBack(PushBlock block) { pushVCBlock_ = std::move(block); }

  // --- Taps ---
  void choseAndPushComfortableViewControllerUserModel(
      const std::shared_ptr<PXMSlideShowListModel>& model);
  void pushControllerWithType(int64_t type, const std::any& model);
  // A tile of section `topic` at `item` was tapped: the rest of a video list goes to the
  // continue-play queue, then the tile's page opens.
  void tileTapped(const std::shared_ptr<RQTopicModel>& topic, size_t item, int64_t type,
                  const std::any& model);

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
  std::any modelWithType(int64_t type, size_t index, kit::IndexPath indexPath) const;
  // Whether `section` is the specials section; the home section of a section, or null.
  bool isSpecialSection(int section) const;
  std::shared_ptr<RQTopicModel> topicOfSection(int section) const;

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
  kit::EdgeInsets insetForSection(kit::CollectionView*, kit::CollectionViewLayout*, int) override {
    return {0, 0, kSectionBottomInset, 0};
  }
  double minimumLineSpacingForSection(kit::CollectionView*, kit::CollectionViewLayout*,
                                      int) override {
    return kSpacing;
  }
  double minimumInteritemSpacingForSection(kit::CollectionView*, kit::CollectionViewLayout*,
                                           int) override {
    return kSpacing;
  }
  kit::Size referenceSizeForHeader(kit::CollectionView*, kit::CollectionViewLayout*,
                                   int section) override;

 protected:
  // No automatic insets; the type set for the load.
  void setUpList() override;
  bool loadsAtOnce() const override { return false; }
  // The three lists (a list whose request failed stays as it was).
  std::vector<Along> alongFirstPage() override;
  Shows firstLoadShows(const FirstPage& page) const override;

 private:
  void push(std::shared_ptr<kit::ViewController> page);
  int firstTopicSection() const { return specialListSource_.empty() ? 1 : 2; }

  int64_t homeType_ = 0;
  int64_t homeTypeOnLoad_ = 0;
  PushBlock pushVCBlock_;
  std::vector<std::shared_ptr<PXMSlideShowListModel>> roundImageViewSource_;
  std::vector<std::shared_ptr<PXMSlideShowListModel>> specialListSource_;
  std::vector<std::shared_ptr<RQTopicModel>> topicListSource_;
};
