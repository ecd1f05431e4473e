#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kit/ui/TableViewCell.h"

class PXMMovieDetailModel;
namespace kit {
class AttributedString;
class Button;
class ImageView;
class Label;
}  // namespace kit

// The first row of the topic video page: the topic the video belongs to (its round logo, its
// name, "关注: N   播放量: N    视频: N" and the follow button), then the video's summary as a
// centred title between two ornaments and its description below. It sizes itself to its text.
//
// The cell only shows and reports: a tap on the follow button calls the page back with the
// record and whether the button was selected; the page sends the request and sets the new
// state with setAttention. The follower count shown is one higher while the button is
// selected (the user's own follow counts). Built in code.
class RQTopicDetailSummaryCell : public kit::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "RQTopicDetailSummaryCellReuseID";
  static constexpr const char* kCountsFormat = "关注: %lld   播放量: %s    视频: %lld";
  static constexpr const char* kPlaceholderImageName = "landHolder";
  static constexpr const char* kTitleBeforeImage = "details_icon_title_before";
  static constexpr const char* kTitleAfterImage = "details_icon_title_after";
  static constexpr const char* kFollowTitle = "+ 关注";
  static constexpr const char* kFollowedTitle = "已关注";
  static constexpr double kSummarySize = 17;
  static constexpr double kContentSize = 13;
  static constexpr double kTitleParagraphSpacing = 11;
  static constexpr double kContentLineSpacing = 3;
  static constexpr double kMargin = 12;
  static constexpr double kIconSide = 44;
  static constexpr double kFollowWidth = 64;
  static constexpr double kFollowHeight = 26;
  static constexpr double kSummaryGap = 16;

  using AttentionBlock =
      std::function<void(const std::shared_ptr<PXMMovieDetailModel>& detailModel, bool selected)>;

  static std::shared_ptr<RQTopicDetailSummaryCell> loadFromNib(std::string reuseIdentifier = {});

  explicit RQTopicDetailSummaryCell(std::string reuseIdentifier = {});
  ~RQTopicDetailSummaryCell() override;

  // No selection highlight.
  virtual void awakeFromNib();

  const std::shared_ptr<PXMMovieDetailModel>& detailModel() const { return detailModel_; }
  // Stores the record and draws the cell.
  void setDetailModel(std::shared_ptr<PXMMovieDetailModel> detailModel);
  void setAttentionCallBackBlock(AttentionBlock block) { attentionBlock_ = std::move(block); }
  const AttentionBlock& attentionBlock() const { return attentionBlock_; }
  // The follow button's selected state; setting it redraws the counts.
  bool isAttention() const;
  void setAttention(bool attention);
  // The follow button's action.
  void attentionBtnClick(kit::Button* button);

  // The summary text: the ornamented title line (centred, spacing below it) and the
  // description (left aligned, line spacing 3).
  static kit::AttributedString summaryText(const PXMMovieDetailModel& detail);

  kit::ImageView* topicIconView() const { return topicIconView_.get(); }
  kit::Label* topicNameLabel() const { return topicNameLabel_.get(); }
  kit::Label* topicDetailLabel() const { return topicDetailLabel_.get(); }
  kit::Button* attentionBtn() const { return attentionBtn_.get(); }
  kit::Label* summaryLabel() const { return summaryLabel_.get(); }

  kit::Size sizeThatFits(kit::Size size) const override;
  void layoutSubviews() override;

 private:
  double place(double width, bool apply) const;

  std::shared_ptr<PXMMovieDetailModel> detailModel_;
  AttentionBlock attentionBlock_;
  std::shared_ptr<kit::ImageView> topicIconView_;
  std::shared_ptr<kit::Label> topicNameLabel_;
  std::shared_ptr<kit::Label> topicDetailLabel_;
  std::shared_ptr<kit::Button> attentionBtn_;
  std::shared_ptr<kit::View> separator_;
  std::shared_ptr<kit::Label> summaryLabel_;
};
