#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/core/Object.h"
#include "kit/ui/View.h"

namespace kit {
class Image;
class ImageView;
}  // namespace kit

class PXMStarRateView;

// Hears the fractions a user sets on a star view with a finger.
class PXMStarRateViewDelegate {
 public:
  virtual ~PXMStarRateViewDelegate() = 0;  // a protocol stays abstract (see kit::Weak)
  // The stored fraction after a touch moved it (`finished` false) and once more when the finger
  // lifts (`finished` true). A tap reports once, finished.
  virtual void starRateViewScorePercentDidChange(PXMStarRateView* view, double scorePercent,
                                                 bool finished) {
    (void)view;
    (void)scorePercent;
    (void)finished;
  }
};
inline PXMStarRateViewDelegate::~PXMStarRateViewDelegate() = default;

// A row of stars filled to a fraction: the filled stars are drawn over the empty ones and
// clipped to the fraction of the row's width. Ratings of detail pages show with it, and users
// rate by tapping or dragging across it.
//
// A fraction given to it is kept in tenths (rounded half up); nothing at all is kept as 0.001
// so that a zero rating still reads as "set", and anything above 1 as 1. With partial stars
// off a touch fills whole stars only (rounding up to the star under the finger).
class PXMStarRateView : public kit::View {
 public:
  static constexpr const char* kForegroundStarImage = "star_selected";
  static constexpr const char* kBackgroundStarImage = "star_unselected";
  static constexpr int kDefaultNumberOfStars = 5;
  static constexpr double kAnimationDuration = 0.2;
  // What an empty or negative fraction is kept as.
  static constexpr double kMinimumPercent = 0.001;

  explicit PXMStarRateView(const kit::Rect& frame = {}, int numberOfStars = kDefaultNumberOfStars);
  // With its own filled and empty star pictures (null: the defaults).
  PXMStarRateView(const kit::Rect& frame, int numberOfStars,
                  std::shared_ptr<const kit::Image> foregroundStar,
                  std::shared_ptr<const kit::Image> backgroundStar);
  ~PXMStarRateView() override;

  // What a fraction is stored as: rounded half up to tenths, then limited to (0.001, 1].
  static double normalizedPercent(double percent);

  int numberOfStars() const { return numberOfStars_; }
  double scorePercent() const { return scorePercent_; }
  // A value other than the current one is normalised, stored and drawn (over 0.2 s when
  // animation is on).
  void setScorePercent(double scorePercent);
  bool hasAnimation() const { return hasAnimation_; }
  void setHasAnimation(bool animated) { hasAnimation_ = animated; }
  // Whether a touch may leave a star partly filled (false: whole stars, rounded up).
  bool allowIncompleteStar() const { return allowIncompleteStar_; }
  void setAllowIncompleteStar(bool allow) { allowIncompleteStar_ = allow; }

  // Replaces the star pictures (null keeps the current one).
  void setStarImages(std::shared_ptr<const kit::Image> foregroundStar,
                     std::shared_ptr<const kit::Image> backgroundStar);
  const std::shared_ptr<const kit::Image>& foregroundStarImage() const { return foreground_; }
  const std::shared_ptr<const kit::Image>& backgroundStarImage() const { return background_; }

  PXMStarRateViewDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(kit::Weak<PXMStarRateViewDelegate> delegate) { delegate_ = delegate; }

  // The filled part (clips the filled stars to the fraction of the width).
  kit::View* foregroundStarView() const { return foregroundView_.get(); }
  kit::View* backgroundStarView() const { return backgroundView_.get(); }

  void layoutSubviews() override;
  void touchesBegan(const kit::TouchSet& touches, kit::Event* event) override;
  void touchesMoved(const kit::TouchSet& touches, kit::Event* event) override;
  void touchesEnded(const kit::TouchSet& touches, kit::Event* event) override;
  void touchesCancelled(const kit::TouchSet& touches, kit::Event* event) override;

 private:
  void build();
  void fillStars(kit::View& row, const std::shared_ptr<const kit::Image>& image);
  void placeStars();
  // The fraction a touch at `x` (own coordinates) asks for.
  double percentAt(double x) const;
  void touchAt(const kit::TouchSet& touches, bool finished);

  int numberOfStars_;
  double scorePercent_ = 1;
  bool hasAnimation_ = false;
  bool allowIncompleteStar_ = false;
  std::shared_ptr<const kit::Image> foreground_;
  std::shared_ptr<const kit::Image> background_;
  std::shared_ptr<kit::View> foregroundView_;
  std::shared_ptr<kit::View> backgroundView_;
  kit::Weak<PXMStarRateViewDelegate> delegate_;
};
