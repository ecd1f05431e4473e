#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMListPageController.h"
#include "kit/ui/TableView.h"

class PXMMovieModel;
class PXMScreenRegistry;
class PXMSlideShowListModel;
namespace kit {
class Button;
class ImageView;
class Label;
}  // namespace kit

// The page of one video special, "The best VR": a tall header over a background picture with
// the special's count of videos and a share control, then one large numbered row per video with
// play, favourite and download buttons. The list is one request, without paging. Pulling the
// table down zooms the header's picture; scrolling up fades the navigation bar in over the first
// 130 points (the base's fading bar, ramped, clear at the top), as on the special landing page.
class PXMBestVRViewController : public PXMOneAnswerListPage<std::shared_ptr<PXMMovieModel>>,
                                public kit::TableViewDataSource,
                                public kit::TableViewDelegate {
 public:
  static constexpr const char* kTitle = "The best VR";
  static constexpr const char* kHeaderTitle = "The best VR";
  static constexpr const char* kHeaderDetail = "精选年度最佳VR影像，戴上眼镜身临其境";
  static constexpr const char* kShareTitle = "分享";
  static constexpr const char* kCountFormat = "%d部";
  static constexpr const char* kBackImageName = "white_back";
  static constexpr const char* kHeaderImageName = "bestvr_header_bg";
  static constexpr double kHeaderHeight = 545;
  static constexpr const char* kShareSucceededText = "分享成功";
  static constexpr double kFadeDistance = 130;
  static constexpr double kFadeStart = -20;
  // The header buttons' margins and the left button's width: the default (larger screens),
  // and those on the iPhone 5 and iPhone 6 classes of device.
  struct HeaderButtonMetrics {
    double leftMargin;
    double rightMargin;
    double leftWidth;
  };
  static constexpr HeaderButtonMetrics kNibMetrics{40, 40, 150};
  static constexpr HeaderButtonMetrics kIPhone5Metrics{8, 8, 120};
  static constexpr HeaderButtonMetrics kIPhone6Metrics{28, 28, 140};
  // Arguments of the registered factory: the special's "id", "title", "desc" and "img".
  static constexpr const char* kArgId = "id";
  static constexpr const char* kArgTitle = "title";
  static constexpr const char* kArgDesc = "desc";
  static constexpr const char* kArgImg = "img";

  // A new page, its views built when it loads; the opener sets slideModel before that.
  static std::shared_ptr<PXMBestVRViewController> bestVRVC();
  static void registerScreens(PXMScreenRegistry& registry);
  // The special's share link: "<base>/topic/2-<id>-2-1", with one slash after the base
  // whether or not the base ends in one.
  static std::string shareLink(const std::string& baseURL, const std::string& specialID);

  PXMBestVRViewController();
  ~PXMBestVRViewController() override;

  const std::shared_ptr<PXMSlideShowListModel>& slideModel() const { return slideModel_; }
  void setSlideModel(std::shared_ptr<PXMSlideShowListModel> model) {
    slideModel_ = std::move(model);
  }
  const std::vector<std::shared_ptr<PXMMovieModel>>& dataList() const { return records(); }
  bool isStateBar() const { return fadedBarIsDark(); }

  // --- Life cycle ---
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void backButtonClick() override;

  // --- Loading ---
  // The special's videos (only with a special id); also the no-network view's retry.
  void loadData() override;
  // The header buttons' margins for the device class.
  void reloadCons();
  HeaderButtonMetrics headerButtonMetrics() const { return metrics_; }

  // --- Row actions ---
  void play(const std::shared_ptr<PXMMovieModel>& video);
  void presentPlayerViewControllerWithModel(const std::shared_ptr<PXMMovieModel>& video);
  void cache(const std::shared_ptr<PXMMovieModel>& video, std::function<void(bool)> completion);
  void startDownload(const std::shared_ptr<PXMMovieModel>& video,
                     std::function<void(bool)> completion);
  void enshrine(const std::shared_ptr<PXMMovieModel>& video, bool enshrined,
                std::function<void(bool)> completion);
  void shareBtnClick(kit::Button* button);

  // --- Table ---
  int numberOfSections(kit::TableView*) override { return 1; }
  int numberOfRows(kit::TableView*, int) override { return int(records_.size()); }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                 kit::IndexPath indexPath) override;
  void scrollViewDidScroll(kit::ScrollView* scrollView) override;

  // --- Views ---
  kit::View* tableHeaderView() const { return tableHeaderView_.get(); }
  kit::ImageView* tableHeaderBackgroundImageView() const {
    return tableHeaderBackgroundImageView_.get();
  }
  kit::Label* headerTitleLabel() const { return headerTitleLabel_.get(); }
  kit::Label* headerDetailLabel() const { return headerDetailLabel_.get(); }
  kit::Button* movieCountBtn() const { return movieCountBtn_.get(); }
  kit::Button* movieShareBtn() const { return movieShareBtn_.get(); }

 protected:
  // Sets up the table, its header and the bar's back button.
  void setUpList() override;
  // The special's videos come in one answer.
  std::vector<Along> alongFirstPage() override;
  // The no-network view after a failed answer (the videos shown before stay).
  Shows firstLoadShows(const FirstPage& page) const override;

 private:
  void buildHeader();
  void layoutHeader();
  void setTableInteraction(bool enabled);

  std::shared_ptr<PXMSlideShowListModel> slideModel_;
  // Whether the latest load's answer was a failure.
  bool loadFailed_ = false;
  HeaderButtonMetrics metrics_ = kNibMetrics;

  std::shared_ptr<kit::View> tableHeaderView_;
  std::shared_ptr<kit::ImageView> tableHeaderBackgroundImageView_;
  std::shared_ptr<kit::Label> headerTitleLabel_;
  std::shared_ptr<kit::Label> headerDetailLabel_;
  std::shared_ptr<kit::Button> movieCountBtn_;
  std::shared_ptr<kit::Button> movieShareBtn_;
};
