#pragma once

#include <memory>
#include <string>

#include "kit/ui/TableViewCell.h"

class PXMChoseDeviceModel;

namespace kit {
class ImageView;
class Label;
}  // namespace kit

// An article row of the special landing page: cover, headline, summary and comment count.
// The row's height follows from its constraints (the page uses automatic row heights).
class PXMChoseDeviceCell : public kit::TableViewCell {
 public:
  // The landing page registers the row under this identifier.
  static constexpr const char* kReuseIdentifier = "ChoseDeviceCell";
  static constexpr const char* kPlaceholderImageName = "landHolder16_9";

  // A new row with its views built, awoken.
  static std::shared_ptr<PXMChoseDeviceCell> loadFromNib(
      std::string reuseIdentifier = kReuseIdentifier);

  explicit PXMChoseDeviceCell(std::string reuseIdentifier);
  ~PXMChoseDeviceCell() override;

  // A tapped row does not highlight.
  virtual void awakeFromNib();

  const std::shared_ptr<PXMChoseDeviceModel>& model() const { return model_; }
  // Keeps the article and fills the row from it.
  void setModel(std::shared_ptr<PXMChoseDeviceModel> model);

  kit::ImageView* imageIconView() const { return imageIconView_.get(); }
  kit::Label* articleTitleLabel() const { return articleTitleLabel_.get(); }
  kit::Label* articleSummaryLabel() const { return articleSummaryLabel_.get(); }
  kit::Label* commentLabel() const { return commentLabel_.get(); }

  void layoutSubviews() override;

 private:
  std::shared_ptr<PXMChoseDeviceModel> model_;
  std::shared_ptr<kit::ImageView> imageIconView_;
  std::shared_ptr<kit::Label> articleTitleLabel_;
  std::shared_ptr<kit::Label> articleSummaryLabel_;
  std::shared_ptr<kit::Label> commentLabel_;
};
