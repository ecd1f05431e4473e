#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/ui/TableViewCell.h"

class RQVRDeviceDetailModel;
namespace kit {
class Button;
class Label;
class ProgressView;
}  // namespace kit

// The vote row of the device detail page: a like button (tag 10) and a dislike button (tag 20)
// on either side of "已有N人参与" over a ratio bar of likes to all votes and "likes:dislikes".
// A tap on the button not already selected counts the vote into the record at once (a change
// of mind moves one vote from the other side, never below 0) and hands the record and the vote
// type to the page; the row shows the new counts when its selection is set next. Built in
// code.
class RQDeviceLikeCell : public kit::TableViewCell {
 public:
  using ClickButtonBlock =
      std::function<void(const std::shared_ptr<RQVRDeviceDetailModel>& model, int64_t type)>;

  static constexpr int kGoodButtonTag = 10;
  static constexpr int kBadButtonTag = 20;
  static constexpr int64_t kVoteNone = 0;
  static constexpr int64_t kVoteLike = 1;
  static constexpr int64_t kVoteDislike = 2;
  static constexpr const char* kTotalFormatPrefix = "已有";
  static constexpr const char* kTotalFormatSuffix = "人参与";
  static constexpr const char* kLikeImage = "device_btn_like_nor";
  static constexpr const char* kLikeSelectedImage = "device_btn_like_sel";
  static constexpr const char* kDislikeImage = "device_btn_dislike_nor";
  static constexpr const char* kDislikeSelectedImage = "device_btn_dislike_sel";
  static constexpr double kRowHeight = 76;

  // A new row with its views built, awoken.
  static std::shared_ptr<RQDeviceLikeCell> loadFromNib(std::string reuseIdentifier = {});

  explicit RQDeviceLikeCell(std::string reuseIdentifier = {});
  ~RQDeviceLikeCell() override;

  // The ratio bar twice as high and empty.
  virtual void awakeFromNib();

  // "已有%@人参与" and "%@:%@" of the play-count forms of the sums.
  static std::string totalText(int64_t likes, int64_t dislikes);
  static std::string scaleText(int64_t likes, int64_t dislikes);
  // likes / (likes + dislikes), 0 without votes.
  static double ratio(int64_t likes, int64_t dislikes);

  // The buttons' action.
  void clickButton(kit::Button* button);
  int64_t evaluateType() const { return evaluateType_; }
  // Selects the buttons (1 like, 2 dislike, else neither), then draws the record again.
  void setEvaluateType(int64_t type);
  const std::shared_ptr<RQVRDeviceDetailModel>& model() const { return model_; }
  // Keeps the record and shows its counts.
  void setModel(std::shared_ptr<RQVRDeviceDetailModel> model);
  void setClickButtonCallBack(ClickButtonBlock block) { clickButtonBlock_ = std::move(block); }
  // The record's counts as they were before the last vote was counted in (so that a vote that
  // does not happen can be taken back out).
  int64_t likesBeforeVote() const { return likesBeforeVote_; }
  int64_t dislikesBeforeVote() const { return dislikesBeforeVote_; }

  kit::Button* goodButton() const { return goodButton_.get(); }
  kit::Button* badButton() const { return badButton_.get(); }
  kit::Label* totalCountLabel() const { return totalCountLabel_.get(); }
  kit::Label* scaleLabel() const { return scaleLabel_.get(); }
  kit::ProgressView* progressView() const { return progressView_.get(); }

  kit::Size sizeThatFits(kit::Size size) const override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<RQVRDeviceDetailModel> model_;
  int64_t evaluateType_ = kVoteNone;
  ClickButtonBlock clickButtonBlock_;
  int64_t likesBeforeVote_ = 0;
  int64_t dislikesBeforeVote_ = 0;
  std::shared_ptr<kit::Button> goodButton_;
  std::shared_ptr<kit::Button> badButton_;
  std::shared_ptr<kit::Label> totalCountLabel_;
  std::shared_ptr<kit::Label> scaleLabel_;
  std::shared_ptr<kit::ProgressView> progressView_;
};
