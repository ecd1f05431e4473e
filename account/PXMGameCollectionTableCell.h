#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/PXMPalyGameTableCell.h"

class PXMCollectionModel;

// A favourite game in the favourites list: the game row of the catalogue's lists (icon, name,
// stars, likes, size, summary and up to three tags) filled from a favourite record. The size
// reads "%.1fM", the stars fill `star` / 5, the likes "%@人喜欢" (0 without a count), and a tag
// label has a 1-point border.
class PXMGameCollectionTableCell : public PXMPalyGameTableCell {
 public:
  static constexpr const char* kReuseIdentifier = "tableCellReuseID";
  static constexpr const char* kPlaceholderImageName = "landHolder";
  static constexpr const char* kSizeSuffix = "M";
  static constexpr double kTagBorderWidth = 1;

  static std::shared_ptr<PXMGameCollectionTableCell> loadFromNib(
      std::string reuseIdentifier = kReuseIdentifier);
  // "%.1fM" of `app_size` read as a number.
  static std::string appSizeText(const std::optional<std::string>& appSize);
  // `star` read as a number, over five.
  static double starFraction(const std::optional<std::string>& star);
  // "%@人喜欢" of the count, "0人喜欢" without one.
  static std::string likesText(const std::optional<int64_t>& count);

  explicit PXMGameCollectionTableCell(std::string reuseIdentifier = kReuseIdentifier);
  ~PXMGameCollectionTableCell() override;

  void awakeFromNib() override;

  const std::shared_ptr<PXMCollectionModel>& model() const { return model_; }
  void setModel(std::shared_ptr<PXMCollectionModel> model);
  // As the catalogue row, with 1-point borders.
  void setTags(std::vector<std::shared_ptr<PXMGameTagsAppModel>> tags);

  kit::ImageView* imageIconView() const { return imageIcon(); }
  kit::Label* downLoadCountLabel() const { return downLoadTimesLabel(); }
  kit::Label* summaryLabel() const { return gameSummaryLabel(); }

 private:
  std::shared_ptr<PXMCollectionModel> model_;
};
