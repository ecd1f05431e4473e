#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kit/core/NotificationCenter.h"
#include "kit/ui/TableViewCell.h"

class PXMChoseDeviceModel;
class PXMGameAppDetailModel;
class PXMMovieDetailModel;
class PXMShareListModel;
class PXMSlideShowListModel;

namespace kit {
class ImageView;
class TextField;
}  // namespace kit

// The first row of a detail page's comment section: the user's avatar beside a field whose
// placeholder invites a comment and tells how many there are. The row sends nothing: while its
// field is the first responder it calls the page's should-edit block (the page lets the base
// screen's comment bar take over), and an editing event that finds the field no longer first
// responder calls the end block. The avatar follows "PXMUserHeadImageResetNotifaction". Main
// thread only.
class PXMInputTableViewCell : public kit::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "PXMInputTableViewCell";
  // Two leading spaces, ASCII comma and exclamation mark.
  static constexpr const char* kNoCommentPlaceholder = "  暂无评论,快来评论吧!";
  // "  已有%@条评论,快来评论吧！": two leading spaces, ASCII comma, full-width exclamation mark.
  static constexpr const char* kCountPrefix = "  已有";
  static constexpr const char* kCountSuffix = "条评论,快来评论吧！";
  static constexpr double kAvatarSide = 35;
  static constexpr double kRowHeightRatio = 0.18133333333333335;

  using FieldBlock = std::function<void(kit::TextField* field)>;

  // The main screen's width times kRowHeightRatio (68 points on a 375-point screen).
  static double rowHeight();
  // A new row with its views built, awoken.
  static std::shared_ptr<PXMInputTableViewCell> loadFromNib(
      std::string reuseIdentifier = kReuseIdentifier);

  explicit PXMInputTableViewCell(std::string reuseIdentifier);
  ~PXMInputTableViewCell() override;

  // The field's border, the editing events, the avatar notification, then the set-up: no
  // highlight, the no-comment placeholder, grey text in the comment field font, the avatar.
  virtual void awakeFromNib();

  void setClickInputFieldShouldEditBlcok(FieldBlock block) {
    fieldShouldEditBlock_ = std::move(block);
  }
  void setClickInputFieldEndEditBlcok(FieldBlock block) { fieldEndEditBlock_ = std::move(block); }
  void setFieldShouldEditBlock(FieldBlock block) { fieldShouldEditBlock_ = std::move(block); }
  void setFieldEndEditBlock(FieldBlock block) { fieldEndEditBlock_ = std::move(block); }
  const FieldBlock& fieldShouldEditBlock() const { return fieldShouldEditBlock_; }
  const FieldBlock& fieldEndEditBlock() const { return fieldEndEditBlock_; }

  // Each keeps the record and, when the integer value of its comment_count is 1 or more (a
  // rounded "1.2万" counts as 1), shows the count in the placeholder; otherwise leaves it.
  void setAppModel(std::shared_ptr<PXMGameAppDetailModel> model);
  void setMovieModel(std::shared_ptr<PXMMovieDetailModel> model);
  void setChoseDeviceModel(std::shared_ptr<PXMChoseDeviceModel> model);
  void setSlideModel(std::shared_ptr<PXMSlideShowListModel> model);
  void setShareListModel(std::shared_ptr<PXMShareListModel> model);
  // Always shows the count in the placeholder, "0" included.
  void setCommentCount(std::string count);

  const std::shared_ptr<PXMGameAppDetailModel>& appModel() const { return appModel_; }
  const std::shared_ptr<PXMMovieDetailModel>& movieModel() const { return movieModel_; }
  const std::shared_ptr<PXMChoseDeviceModel>& choseDeviceModel() const { return choseDeviceModel_; }
  const std::shared_ptr<PXMSlideShowListModel>& slideModel() const { return slideModel_; }
  const std::shared_ptr<PXMShareListModel>& shareListModel() const { return shareListModel_; }
  const std::string& commentCount() const { return commentCount_; }

  kit::ImageView* headImageView() const { return headImageView_.get(); }
  kit::TextField* inputTextField() const { return inputTextField_.get(); }

 private:
  void editingEvent();
  void showRecordCount(const std::string& count);

  std::shared_ptr<kit::ImageView> headImageView_;
  std::shared_ptr<kit::TextField> inputTextField_;
  std::shared_ptr<PXMGameAppDetailModel> appModel_;
  std::shared_ptr<PXMMovieDetailModel> movieModel_;
  std::shared_ptr<PXMChoseDeviceModel> choseDeviceModel_;
  std::shared_ptr<PXMSlideShowListModel> slideModel_;
  std::shared_ptr<PXMShareListModel> shareListModel_;
  std::string commentCount_;
  FieldBlock fieldShouldEditBlock_;
  FieldBlock fieldEndEditBlock_;
  kit::NotificationCenter::Id avatarObserver_ = 0;
};
