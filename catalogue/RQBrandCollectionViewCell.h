#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/core/Object.h"
#include "kit/ui/CollectionViewCell.h"

class BDWInfinityView;
class BDWVerticalLabel;
namespace kit {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace kit

// The content tile of the catalogue's home pages and brand grids: one picture on top and, for
// videos, games and brand topics, a caption area of two lines under it, with badges over the
// picture for videos (definition) and brand topics (brand mark and item count).
//
// The tile shows any record: `model` holds a std::shared_ptr to one of PXMMovieModel,
// PXMGameAppModel, PXMAdResourceModel, RQTopicBrandModel, RQTopicCustomModel or RQDeviceModel,
// and the tile fills itself by the record's exact class (a subclass is not the class; a
// custom-topic pointer to a brand counts as a brand). A tap on the picture hands the record
// and `topicType` to the click block. Class-level ratio tables give the height / width of a
// tile by size class, from which the pages size their tiles.
class RQBrandCollectionViewCell : public kit::CollectionViewCell {
 public:
  using ClickBlock = std::function<void(const std::any& model, int64_t topicType)>;

  static constexpr const char* kReuseIdentifier = "RQBrandCollectionViewCell";
  static constexpr const char* kPlaceholderImageName = "landHolder";
  static constexpr const char* kBrandBadgeImageName = "subject_icon_brand";
  static constexpr const char* kHDImageName = "vedio_icon_hd";
  static constexpr const char* k1080ImageName = "vedio_icon_1080";
  static constexpr const char* k2KImageName = "vedio_icon_2k";
  static constexpr const char* k3DImageName = "vedio_icon_3d";
  static constexpr const char* k360ImageName = "vedio_icon_360";
  // "%ld部" of a brand topic's item count.
  static constexpr const char* kItemCountFormat = "%lld部";
  // Heights of the caption area: a brand topic's (with its logo) and every other kind's.
  static constexpr double kBrandCaptionHeight = 53;
  static constexpr double kCaptionHeight = 46;
  static constexpr double kCaptionIconHeight = 28;
  // What hiddenMoreUI sets the hidden parts' lengths to: nearly nothing, never 0.
  static constexpr double kCollapsed = 0.0001;
  static constexpr double kCollapsedLabelTop = 4;
  static constexpr double kIconLabelLeft = 8;
  static constexpr double kIconLabelTop = 11;
  static constexpr double kLineGap = 3;
  static constexpr double kTrailingImageGap = 4;

  // A new tile with its views built, awoken.
  static std::shared_ptr<RQBrandCollectionViewCell> loadFromNib();

  // The tile's views, awoken (the collection view makes tiles this way).
  RQBrandCollectionViewCell();
  explicit RQBrandCollectionViewCell(const kit::Rect& frame);
  ~RQBrandCollectionViewCell() override;

  // Caption lines 3 apart with 4 before a trailing image; everything optional hidden.
  virtual void awakeFromNib();
  void prepareForReuse() override;
  // Places the badges at the picture's corners, sized to what they show.
  void layoutSubviews() override;

  // --- Record and taps ---
  const std::any& model() const { return model_; }
  // Fills the tile for the record's exact class (see the class comment); a record of any
  // other class leaves the tile as it was.
  void setModel(std::any model);
  // 1 full width, 2 half width: set by the page, read by the pages that size tiles.
  int64_t cellType() const { return cellType_; }
  void setCellType(int64_t type) { cellType_ = type; }
  // The home section's type, handed back on taps.
  int64_t topicType() const { return topicType_; }
  void setTopicType(int64_t type) { topicType_ = type; }
  const ClickBlock& clickBlock() const { return clickBlock_; }
  void setClickCallBackBlock(ClickBlock block) { clickBlock_ = std::move(block); }

  // --- Layout switches ---
  // Hides both badges and the caption area with its icon and lines; the caption's height, the
  // icon's height and the lines' left spacing become kCollapsed, the lines' top spacing 4.
  void hiddenMoreUI();
  // Shows the top-right and the bottom-left badge whose flag is set (hides neither).
  void showTipRightTop(bool rightTop, bool leftBootom);
  // Shows the caption area, 53 high for a brand topic and 46 otherwise; with `image` its icon
  // (28 high; lines 8 to its right and 11 from the top), with `label` its lines.
  void showBootomViewWithImage(bool image, bool label);

  // --- Ratios (height / width) by size class; a class without an entry takes the default ---
  static double brandBigTypeCellScaleWithBootomViewWithTypicType(int64_t type);
  static double brandSmallTypeCellScaleWithBootomViewWithTypicType(int64_t type);
  static double brandBigTypeCellScaleWithOutBootomViewWithTypicType(int64_t type);
  static double brandSmallTypeCellScaleWithOutBootomViewWithTypicType(int64_t type);

  // --- Its views, as built ---
  BDWInfinityView* topInfinityView() const { return topInfinityView_.get(); }
  kit::ImageView* rightTopImageView() const { return rightTopImageView_.get(); }
  kit::Label* leftBootomLabel() const { return leftBootomLabel_.get(); }
  kit::View* bootomView() const { return bootomView_.get(); }
  kit::ImageView* bootomViewImageView() const { return bootomViewImageView_.get(); }
  BDWVerticalLabel* bootomViewLabel() const { return bootomViewLabel_.get(); }
  kit::LayoutConstraint* bootomViewHeightCons() const { return bootomViewHeightCons_.get(); }
  kit::LayoutConstraint* bootomImageViewHeightCons() const {
    return bootomImageViewHeightCons_.get();
  }
  kit::LayoutConstraint* botomLabelLeftCons() const { return botomLabelLeftCons_.get(); }
  kit::LayoutConstraint* bootomLabelTopCons() const { return bootomLabelTopCons_.get(); }

 private:
  void buildFromNib();
  // The picture: one item showing `url` (the placeholder when none), the record as its data.
  void showPicture(const std::optional<std::string>& url);
  // The two caption lines; `lastImage` follows line 1.
  void showLines(const std::optional<std::string>& line1, const std::optional<std::string>& line2,
                 const char* lastImage);
  void onPictureTap(const std::any& data);

  std::any model_;
  int64_t cellType_ = 0;
  int64_t topicType_ = 0;
  ClickBlock clickBlock_;
  // Whether the record now shown is a brand topic (the caption area is taller).
  bool showsBrand_ = false;

  std::shared_ptr<BDWInfinityView> topInfinityView_;
  std::shared_ptr<kit::ImageView> rightTopImageView_;
  std::shared_ptr<kit::Label> leftBootomLabel_;
  std::shared_ptr<kit::View> bootomView_;
  std::shared_ptr<kit::ImageView> bootomViewImageView_;
  std::shared_ptr<BDWVerticalLabel> bootomViewLabel_;
  std::shared_ptr<kit::LayoutConstraint> bootomViewHeightCons_;
  std::shared_ptr<kit::LayoutConstraint> bootomImageViewHeightCons_;
  std::shared_ptr<kit::LayoutConstraint> botomLabelLeftCons_;
  std::shared_ptr<kit::LayoutConstraint> bootomLabelTopCons_;
};
