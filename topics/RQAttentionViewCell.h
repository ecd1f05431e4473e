#pragma once

#include <memory>
#include <string>

#include "kit/ui/TableViewCell.h"

class RQTopicBrandModel;
namespace kit {
class ImageView;
class Label;
}  // namespace kit

// A row of the followed topics: the topic's picture at the left, its title, "%ld部" of its
// videos and its introduction to the right, over a half-point separator.
class RQAttentionViewCell : public kit::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "AttentionCellID";
  static constexpr const char* kPlaceholderImageName = "landHolder16_9";
  static constexpr const char* kCountFormat = "%lld部";
  static constexpr double kHeight = 105;

  static const char* identifier() { return kReuseIdentifier; }
  static double height() { return kHeight; }
  static std::shared_ptr<RQAttentionViewCell> loadFromNib(std::string reuseIdentifier);

  explicit RQAttentionViewCell(std::string reuseIdentifier = kReuseIdentifier);
  ~RQAttentionViewCell() override;

  // Fonts and the separator's height.
  virtual void awakeFromNib();

  const std::shared_ptr<RQTopicBrandModel>& topicModel() const { return topicModel_; }
  // The title is topic_name, or brand_name when topic_name is empty or absent.
  void setTopicModel(std::shared_ptr<RQTopicBrandModel> model);

  kit::ImageView* logoImageView() const { return logoImageView_.get(); }
  kit::Label* titleLabel() const { return titleLabel_.get(); }
  kit::Label* videoCountLabel() const { return videoCountLabel_.get(); }
  kit::Label* descriptlabel() const { return descriptlabel_.get(); }
  kit::View* line() const { return line_.get(); }
  double lineHeight() const { return lineHeight_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<RQTopicBrandModel> topicModel_;
  std::shared_ptr<kit::ImageView> logoImageView_;
  std::shared_ptr<kit::Label> titleLabel_;
  std::shared_ptr<kit::Label> videoCountLabel_;
  std::shared_ptr<kit::Label> descriptlabel_;
  std::shared_ptr<kit::View> line_;
  double lineHeight_ = 1;
};
