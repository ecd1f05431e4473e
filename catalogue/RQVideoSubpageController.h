#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/PXMListPageController.h"
#include "catalogue/PXMSortTypesModel.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewFlowLayout.h"

class PXMMovieModel;
class PXMScreenRegistry;
class PXMSlideShowListModel;
class PXMRefreshFooter;

// The list page of one category (3D page) or one VR tag (VR page) inside a category page's
// pager: the banner carousel of the category or tag, a header with its icon, name and sort
// buttons, and a paged three-column grid of posters. It lives in a reusable page cell, which
// hands it another category or tag with setModel(); that reloads it from page 1 and scrolls to
// the top. It never pushes pages itself: its host's push block does.
//
// The model is a std::shared_ptr<PXMMovieSortModel> (a category) or a
// std::shared_ptr<PXMMovieTagsModel> (a tag of the VR category); anything else loads nothing.
//
// Page 1 comes with the banner; the page shows only with both banner and posters, else the error
// view (and the footer then asks for page 1 again). Another order reloads page 1 alone and
// quietly. Status 31 of a next page ends the list as an empty page does; an empty page 1 ends it
// with a footer in sight that only says so, until a page 1 with videos.
class RQVideoSubpageController : public PXMListPageController<std::shared_ptr<PXMMovieModel>>,
                                 public kit::CollectionViewDataSource,
                                 public kit::CollectionViewDelegateFlowLayout {
 public:
  using PushBlock = std::function<void(std::shared_ptr<kit::ViewController> page)>;

  static constexpr const char* kEmptyCellReuseID = "RQVideoSubpageEmptyCell";
  static constexpr const char* kFooterReuseID = "RQVideoSubpageFooter";
  // The VR category, which a tag's list asks for.
  static constexpr const char* kVRCateID = "8";
  static constexpr const char* kDefaultSortType = "1";
  static constexpr const char* kNoTagID = "0";
  static constexpr int64_t kCategoryPageType = 7;
  static constexpr int64_t kTagPageType = 6;
  // The list type a banner hands the special landing page.
  static constexpr int64_t kBannerListType = 1;
  static constexpr double kTopBarHeight = 64;
  static constexpr double kStripScale = 37.0 / 375.0;
  // The tab bar over the grid's foot. The grid's bottom inset is this and the load-more
  // footer's height, so that the footer under the last row ("啊,没啦!" at the end) rests
  // above the translucent tab bar, not under it.
  static constexpr double kBottomInset = 49;
  static constexpr double kLineSpacing = 0.5;
  static constexpr double kPosterScale = 1.44;
  static constexpr double kCaptionHeight = 48;
  static constexpr double kBannerBottomInset = 6;
  // Arguments of the registered factory: "type" 7 (a category, the default) or 6 (a VR tag)
  // and "id", the category's cate_id or the tag's id, looked up in "video/cate-tag-list".
  static constexpr const char* kArgType = "type";
  static constexpr const char* kArgId = "id";

  // What a model asks the server for; a key is missing when the model is of neither kind.
  struct RequestKeys {
    std::optional<std::string> cateID;
    std::optional<std::string> sortType;
    std::optional<std::string> tagID;
    // "7_<cate_id>" or "6_<tag id>"
    std::optional<std::string> bannerPageType;
  };
  static RequestKeys requestKeys(const std::any& model);
  // The ID of the first chosen order; "1" when there is none.
  static std::string getSortType(const PXMSortTypesList& sortTypes);

  static std::shared_ptr<RQVideoSubpageController> videoSubpageController();
  static void registerScreens(PXMScreenRegistry& registry);

  RQVideoSubpageController();
  ~RQVideoSubpageController() override;

  void viewDidLayoutSubviews() override;

  // --- Host ---
  int64_t subpageType() const { return subpageType_; }
  void setSubpageType(int64_t type) { subpageType_ = type; }
  const std::any& model() const { return model_; }
  // Stores the model, loads its first page and scrolls the grid to its top.
  void setModel(std::any model);
  void setPushViewControllerBlockCallBack(PushBlock block) { pushVCBlock_ = std::move(block); }
  const PushBlock& pushVCBlock() const { return pushVCBlock_; }

  // --- Loading ---
  // Opened by name: finds the category (type 7) or VR tag (type 6) with `id` in
  // "video/cate-tag-list", titles the page with its name and shows it. A failed list, or one
  // without that category or tag, shows the error state, whose reload looks again.
  void showModelWithID(int64_t type, std::string id);
  // Page 1 with the banner in the model's order, or the lookup of showModelWithID while nothing
  // was found; the retry of the no-network view. A model of neither kind asks for nothing.
  void loadData() override;
  // The footer's step: the next page.
  void loadMoreData() { paging().loadNextPage(); }
  // The header's sort block: page 1 of the chosen order, the banner kept.
  void sortTypeChosen(const std::any& model, const std::shared_ptr<PXMSortTypesModel>& type);

  // --- Taps ---
  void choseAndPushComfortableViewControllerUserModel(
      const std::shared_ptr<PXMSlideShowListModel>& model, int64_t type);
  void videoTapped(size_t index);

  // --- Scroll memory ---
  std::string getCacheKey() const;
  void saveOffset();
  void resetOffset();
  void clearOffset();

  // --- State ---
  const std::vector<std::shared_ptr<PXMSlideShowListModel>>& roundImageViewSource() const {
    return roundImageViewSource_;
  }
  const std::vector<std::shared_ptr<PXMMovieModel>>& movies() const { return records(); }
  // The top inset: the navigation bar and the category strip of the host page.
  double topInset() const;

  // --- Grid ---
  int numberOfSections(kit::CollectionView*) override { return 2; }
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
  kit::EdgeInsets insetForSection(kit::CollectionView*, kit::CollectionViewLayout*,
                                  int section) override;
  double minimumLineSpacingForSection(kit::CollectionView*, kit::CollectionViewLayout*,
                                      int) override {
    return kLineSpacing;
  }
  double minimumInteritemSpacingForSection(kit::CollectionView*, kit::CollectionViewLayout*,
                                           int) override {
    return 0;
  }
  kit::Size referenceSizeForHeader(kit::CollectionView*, kit::CollectionViewLayout*,
                                   int section) override;
  void scrollViewDidScroll(kit::ScrollView* scrollView) override;

 protected:
  // The grid keeps the insets it is given.
  void setUpList() override;
  bool loadsAtOnce() const override { return false; }
  bool canLoad() const override;
  void requestPage(int64_t page, Reply reply) override;
  std::vector<Along> alongFirstPage() override;
  Shows firstLoadShows(const FirstPage& page) const override;
  void firstLoadEnded(Shows shows) override;

 private:
  void findModel();

  struct ModelLookup {
    int64_t type = 0;
    std::string id;
  };
  int64_t subpageType_ = 0;
  std::any model_;
  std::optional<ModelLookup> modelLookup_;
  std::vector<std::shared_ptr<PXMSlideShowListModel>> roundImageViewSource_;
  // The order page 1 is asked in (next pages ask in the model's).
  std::optional<std::string> firstPageSortType_;
  // The last first load's page 1 came back empty.
  mutable bool firstPageEmpty_ = false;
  PushBlock pushVCBlock_;
};
