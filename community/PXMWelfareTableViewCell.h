#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/render/Color.h"
#include "kit/ui/TableViewCell.h"

class PXMShareListModel;

namespace kit {
class AttributedString;
class Button;
class Image;
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace kit

// A row of the posts list ("福利"): the poster's avatar, name and time, the title (in the
// post's colour, after the "精华" badge on featured posts), the comment count, and the
// moderation buttons: edit (tag 10) on the user's own open post, ban (11) and delete (12) for a
// moderator on another user's post. A closed post (status 6) is grey, stamped and not
// highlighted. A one-line title gives a 99-point row, a longer one 118 points.
class PXMWelfareTableViewCell : public kit::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "WelfareCellID";
  static constexpr int kEditTag = 10;
  static constexpr int kCloseTag = 11;
  static constexpr int kDeleteTag = 12;
  static constexpr double kEditWidth = 40;
  static constexpr double kTallHeight = 118;
  // A title measured this high or higher takes the tall row.
  static constexpr double kWrapThreshold = 19;
  static constexpr double kTitleMeasureMaxHeight = 200;
  static constexpr const char* kTopQualityImageName = "Share_pic_topquality";
  static constexpr const char* kClosedImageName = "share_pic_closed";
  static constexpr const char* kEditImageName = "share_btn_edit";
  static constexpr const char* kCloseImageName = "share_btn_ban";
  static constexpr const char* kDeleteImageName = "share_btn_delete";
  static constexpr const char* kCommentImageName = "share_icon_comment";
  static constexpr const char* kAvatarPlaceholderName = "about_portrait";
  static constexpr const char* kClosedStatus = "6";

  // The row's height when the title wraps or not.
  static double height() { return 99; }
  // The row height for `title`: measured in the title font within the screen's width less 20,
  // and for a closed post less the stamp's place too (the stamp stands right of the title).
  static double heightForTitle(const std::string& title, bool closed = false);
  // The title colour of a post: `title_color` as hex text, nothing when it does not parse.
  static std::optional<kit::Color> titleColor(const PXMShareListModel& model);
  static bool isClosed(const PXMShareListModel& model);

  // A new row with its views built, awoken.
  static std::shared_ptr<PXMWelfareTableViewCell> loadFromNib(
      std::string reuseIdentifier = kReuseIdentifier);

  explicit PXMWelfareTableViewCell(std::string reuseIdentifier);
  ~PXMWelfareTableViewCell() override;

  // Fonts, the hidden buttons and stamp, the bottom strip.
  virtual void awakeFromNib();

  const std::shared_ptr<PXMShareListModel>& shareListModel() const { return shareListModel_; }
  // Fills the row from the post; the buttons follow the logged-in user.
  void setShareListModel(std::shared_ptr<PXMShareListModel> model);

  // Called with the cell and the tag of the tapped button.
  using EditButtonBlock = std::function<void(PXMWelfareTableViewCell*, int tag)>;
  const EditButtonBlock& editButtonBlock() const { return editButtonBlock_; }
  void setEditButtonBlock(EditButtonBlock block) { editButtonBlock_ = std::move(block); }
  void clickEditBtn(kit::Button* sender);

  kit::Label* titleLabel() const { return titleLabel_.get(); }
  kit::ImageView* userIcon() const { return userIcon_.get(); }
  kit::Label* userName() const { return userName_.get(); }
  kit::Label* publishTime() const { return publishTime_.get(); }
  kit::Label* commentCount() const { return commentCount_.get(); }
  kit::Button* editButton() const { return editButton_.get(); }
  kit::Button* closeButton() const { return closeButton_.get(); }
  kit::Button* deleteButton() const { return deleteButton_.get(); }
  kit::ImageView* bottomImageView() const { return bottomImageView_.get(); }
  kit::ImageView* closeImageView() const { return closeImageView_.get(); }
  kit::LayoutConstraint* editConstraintWidth() const { return editConstraintWidth_.get(); }

 private:
  void updateButtons(const PXMShareListModel& model);

  std::shared_ptr<PXMShareListModel> shareListModel_;
  EditButtonBlock editButtonBlock_;
  std::shared_ptr<kit::Label> titleLabel_;
  std::shared_ptr<kit::ImageView> userIcon_;
  std::shared_ptr<kit::Label> userName_;
  std::shared_ptr<kit::Label> publishTime_;
  std::shared_ptr<kit::ImageView> commentIcon_;
  std::shared_ptr<kit::Label> commentCount_;
  std::shared_ptr<kit::Button> editButton_;
  std::shared_ptr<kit::Button> closeButton_;
  std::shared_ptr<kit::Button> deleteButton_;
  std::shared_ptr<kit::ImageView> bottomImageView_;
  std::shared_ptr<kit::ImageView> closeImageView_;
  std::shared_ptr<kit::LayoutConstraint> editConstraintWidth_;
  // The title's right edge: the row's margin, or left of the stamp of a closed post.
  std::shared_ptr<kit::LayoutConstraint> titleRight_;
};
