#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/core/Object.h"
#include "kit/ui/CollectionReusableView.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewFlowLayout.h"

class BDWInfinityView;
class PXMHandPickHeaderView;
class PXMSlideShowListModel;
namespace kit {
class LayoutConstraint;
}  // namespace kit

// Receives the taps of the hand-picked tab's header. The two operations take the same
// arguments, so they are named by their second keyword rather than overloaded.
class PXMTableViewHeaderViewDelegate {
 public:
  virtual ~PXMTableViewHeaderViewDelegate() = 0;  // a protocol stays abstract (see kit::Weak)
  // A banner picture: its record and its position in the carousel.
  virtual void didSelectedRoundItem(PXMHandPickHeaderView* header,
                                    const std::shared_ptr<PXMSlideShowListModel>& item,
                                    int64_t index) = 0;
  // A special icon: its entry and its position in the row.
  virtual void didSelectedSpecialItem(PXMHandPickHeaderView* header,
                                      const std::shared_ptr<PXMSlideShowListModel>& item,
                                      int64_t index) = 0;
};
inline PXMTableViewHeaderViewDelegate::~PXMTableViewHeaderViewDelegate() = default;

// The header of the hand-picked tab: the banner carousel (endless, on every 3 seconds, the
// current dot orange) over a row of special entries, five icons with their titles that do not
// scroll. Records without a picture are left out of the carousel, so the header keeps which
// record each picture belongs to and a tap reports that record with the picture's position.
class PXMHandPickHeaderView : public kit::CollectionReusableView,
                              public kit::CollectionViewDataSource,
                              public kit::CollectionViewDelegateFlowLayout {
 public:
  static constexpr const char* kReuseIdentifier = "PXMHandPickHeaderView";
  static constexpr const char* kPlaceholderImageName = "landHolder";
  static constexpr double kAdvanceInterval = 3;
  static constexpr double kIconRowHeight = 84;
  static constexpr int kIconsPerRow = 5;

  // Screen width / 2.25 + 84.
  static double height();
  // The row's margin m: 10 on the iPhone 4 and 5 classes, 18 elsewhere; its side insets 5 or 9.
  static double iconRowMargin();
  static double iconRowInset();

  // The header's views, awoken (the collection view makes headers this way).
  PXMHandPickHeaderView();
  ~PXMHandPickHeaderView() override;

  const std::vector<std::shared_ptr<PXMSlideShowListModel>>& roundImageSource() const {
    return roundImageSource_;
  }
  // Keeps the records and shows the picture (`img`) of each that has one, in order.
  void setRoundImageSource(std::vector<std::shared_ptr<PXMSlideShowListModel>> records);
  const std::vector<std::shared_ptr<PXMSlideShowListModel>>& specialListSource() const {
    return specialListSource_;
  }
  // Keeps the entries and reloads the icon row.
  void setSpecialListSource(std::vector<std::shared_ptr<PXMSlideShowListModel>> records);
  PXMTableViewHeaderViewDelegate* tableHeaderDelegate() const { return delegate_.get(); }
  void setTableHeaderDelegate(kit::Weak<PXMTableViewHeaderViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // --- Its views, as built ---
  BDWInfinityView* unlimitedPalyView() const { return unlimitedPalyView_.get(); }
  kit::CollectionView* buttonsView() const { return buttonsView_.get(); }
  kit::CollectionViewFlowLayout* buttonsFlowLayout() const { return buttonsFlowLayout_.get(); }
  kit::LayoutConstraint* unlimitedPlayViewWidthConstant() const {
    return unlimitedPlayViewWidthConstant_.get();
  }

  // --- Icon row ---
  int numberOfItems(kit::CollectionView*, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView*,
                                                       kit::IndexPath indexPath) override;
  void didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) override;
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

 private:
  void onPictureTap(int64_t index);

  std::vector<std::shared_ptr<PXMSlideShowListModel>> roundImageSource_;
  std::vector<std::shared_ptr<PXMSlideShowListModel>> shownRecords_;
  std::vector<std::shared_ptr<PXMSlideShowListModel>> specialListSource_;
  kit::Weak<PXMTableViewHeaderViewDelegate> delegate_;
  std::shared_ptr<BDWInfinityView> unlimitedPalyView_;
  std::shared_ptr<kit::CollectionView> buttonsView_;
  std::shared_ptr<kit::CollectionViewFlowLayout> buttonsFlowLayout_;
  std::shared_ptr<kit::LayoutConstraint> unlimitedPlayViewWidthConstant_;
};
