#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMListPageController.h"
#include "kit/ui/CollectionViewFlowLayout.h"

class PXMMovieModel;
class PXMScreenRegistry;
class PXMSlideShowListModel;
class RQTopicModel;
namespace kit {
class CollectionView;
}  // namespace kit

// "内容卡片": every tile and header of the catalogue's home pages on one page, to look at them
// and to test them; the app does not lead here (it opens by name only). Top to bottom: the
// banner header, the special tiles under a titled header ("推荐专题", no "更多"), one section per
// home section of "topic/index_topics" (its header from the section record, with "更多" where
// the server asks for it) showing the section's first record as a full-width tile and then
// every record as a half-width tile, and last the poster tiles of a category grid, three to a
// row, under a titled header.
//
// Taps say what they would open: a tile or "更多" names its record in a toast; a banner or a
// special entry is routed as the video home page routes it, and its page is opened through the
// screen registry by class name (nothing opens while that page does not exist; addresses go to
// the system).
class PXMTileGalleryController : public PXMOneAnswerListPage<std::shared_ptr<RQTopicModel>>,
                                 public kit::CollectionViewDataSource,
                                 public kit::CollectionViewDelegateFlowLayout {
 public:
  static constexpr const char* kTitle = "内容卡片";
  static constexpr const char* kSpecialsTitle = "推荐专题";
  static constexpr const char* kPostersTitle = "分类海报";
  // The argument of the section scrolled to the top once the page has loaded.
  static constexpr const char* kArgSection = "section";
  // Grid spacing and the gap under every section.
  static constexpr double kSpacing = 1;
  static constexpr double kSectionGap = 6;

  // What a section of the page shows.
  enum class SectionKind { Banner, Specials, Topic, Posters };

  static std::shared_ptr<PXMTileGalleryController> tileGalleryController();
  // Registers the page under its class name.
  static void registerScreens(PXMScreenRegistry& registry);

  PXMTileGalleryController();
  ~PXMTileGalleryController() override;

  // Shows these records (what loadData does with the replies). Given before the view loads,
  // they are shown instead of loading.
  void setRecords(std::vector<std::shared_ptr<PXMSlideShowListModel>> banners,
                  std::vector<std::shared_ptr<PXMSlideShowListModel>> specials,
                  std::vector<std::shared_ptr<RQTopicModel>> topics,
                  std::vector<std::shared_ptr<PXMMovieModel>> posters);
  // Scrolls section `section` to the top of the page (the last one that fits when it is
  // further down than the content allows).
  void scrollToSection(int section);
  // Scrolls to `section` once the records are in (the `section` argument).
  void setInitialSection(int section) { initialSection_ = section; }

  SectionKind kindOfSection(int section) const;
  // The home section shown by a Topic section.
  std::shared_ptr<RQTopicModel> topicOfSection(int section) const;
  // The record of a Topic section's item: item 0 is the first record at full width, item
  // i + 1 the record i at half width.
  std::any recordAt(kit::IndexPath indexPath) const;

  // --- Data source and flow layout ---
  int numberOfSections(kit::CollectionView*) override;
  int numberOfItems(kit::CollectionView*, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView*,
                                                       kit::IndexPath indexPath) override;
  std::shared_ptr<kit::CollectionReusableView> viewForSupplementaryElement(
      kit::CollectionView*, const std::string& kind, kit::IndexPath indexPath) override;
  kit::Size sizeForItem(kit::CollectionView*, kit::CollectionViewLayout*,
                        kit::IndexPath indexPath) override;
  kit::EdgeInsets insetForSection(kit::CollectionView*, kit::CollectionViewLayout*,
                                  int section) override;
  double minimumLineSpacingForSection(kit::CollectionView*, kit::CollectionViewLayout*,
                                      int section) override;
  double minimumInteritemSpacingForSection(kit::CollectionView*, kit::CollectionViewLayout*,
                                           int section) override;
  kit::Size referenceSizeForHeader(kit::CollectionView*, kit::CollectionViewLayout*,
                                   int section) override;

 protected:
  // Titles the page; records handed over before the view loaded are shown as they are.
  void setUpList() override;
  // Loads only without records handed over.
  bool loadsAtOnce() const override { return sections_.empty(); }
  // The banners and specials ("slideshow-list"), the home sections of page type 1
  // ("topic/index_topics") and the posters ("video/list") come together, in one answer each.
  std::vector<Along> alongFirstPage() override;
  // The no-network view without home sections.
  Shows firstLoadShows(const FirstPage& page) const override;
  // Shows what came, also after a failure.
  void firstLoadEnded(Shows shows) override;

 private:
  struct Replies;

  void buildSections();
  void routeSlide(const std::shared_ptr<PXMSlideShowListModel>& model);
  void toast(const std::string& text);

  std::vector<std::shared_ptr<PXMSlideShowListModel>> banners_;
  std::vector<std::shared_ptr<PXMSlideShowListModel>> specials_;
  std::vector<std::shared_ptr<PXMMovieModel>> posters_;
  struct Section {
    SectionKind kind;
    std::shared_ptr<RQTopicModel> topic;
  };
  std::vector<Section> sections_;
  int initialSection_ = -1;
  // What the latest load's requests brought.
  std::shared_ptr<Replies> replies_;
};
