#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kit/ui/CollectionReusableView.h"

class BDWInfinityView;
class PXMScreenRegistry;
class PXMSlideShowListModel;

// The banner header of the video pages (the video home page, the category sub-page, the VR
// device pages): an endless carousel of the banner records' pictures that moves on every 3
// seconds, with page dots, filling the view. Records without a picture are left out of the
// carousel, so the header keeps which record each picture belongs to and a tap reports that
// record with the picture's position.
class RQVideoHomeHeaderView : public kit::CollectionReusableView {
 public:
  using ClickBlock =
      std::function<void(const std::shared_ptr<PXMSlideShowListModel>& model, int64_t index)>;

  static constexpr const char* kReuseIdentifier = "RQVideoHomeHeaderView";
  static constexpr const char* kPlaceholderImageName = "landHolder";
  static constexpr double kAdvanceInterval = 3;

  // Height / width of the header on the video pages, and on the device pages.
  static double videoHomeHeaderViewScale() { return 167.0 / 375.0; }
  static double deviceDetailHeaderViewScale() { return 209.0 / 375.0; }

  // Registers the header as the view that lower layers place by its class name (the device
  // page's web view shows it above the page).
  static void registerViews(PXMScreenRegistry& registry);

  RQVideoHomeHeaderView();
  explicit RQVideoHomeHeaderView(const kit::Rect& frame);
  ~RQVideoHomeHeaderView() override;

  // The carousel, made on first use and pinned to the four edges.
  BDWInfinityView* roundView();

  const std::vector<std::shared_ptr<PXMSlideShowListModel>>& roundImageSource() const {
    return roundImageSource_;
  }
  // Keeps the records and shows the picture (`img`) of each record that has one, in order.
  void setRoundImageSource(std::vector<std::shared_ptr<PXMSlideShowListModel>> records);

  const ClickBlock& clickBlock() const { return clickBlock_; }
  void setVideoHomeHeaderViewClickCallBackBlock(ClickBlock block) {
    clickBlock_ = std::move(block);
  }

 private:
  void onPictureTap(int64_t index);

  std::shared_ptr<BDWInfinityView> roundView_;
  std::vector<std::shared_ptr<PXMSlideShowListModel>> roundImageSource_;
  // The record of each picture of the carousel, by the picture's position.
  std::vector<std::shared_ptr<PXMSlideShowListModel>> shownRecords_;
  ClickBlock clickBlock_;
};
