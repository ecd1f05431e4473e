#pragma once

#include <memory>
#include <string>

#include "kit/ui/TableViewCell.h"

class PXMCommentModel;

namespace kit {
class ImageView;
class Label;
class LayoutConstraint;
class View;
}  // namespace kit

// One comment in a list (the all-comments screen and the comment sections of the detail pages):
// the writer's avatar, name and time text ("发表于…") on top, the comment below, wrapped at the
// screen's width less 20 points, and a 0.5-point rule at the foot. Rows size themselves by
// their constraints.
class PXMCommendTableCell : public kit::TableViewCell {
 public:
  // The lists register the row under this identifier.
  static constexpr const char* kReuseIdentifier = "PXMCommentCell";
  static constexpr const char* kPlaceholderImageName = "about_portrait";
  static constexpr double kAvatarSide = 35;
  // The comment wraps at the screen's width less this.
  static constexpr double kCommentInset = 20;

  // A new row with its views built, awoken.
  static std::shared_ptr<PXMCommendTableCell> loadFromNib(
      std::string reuseIdentifier = kReuseIdentifier);

  explicit PXMCommendTableCell(std::string reuseIdentifier);
  ~PXMCommendTableCell() override;

  // The rule 0.5 points high, the top spacing (10 points on an iPhone 6 Plus, else 7), no
  // selection highlight, the comment's wrapping width and the fonts.
  virtual void awakeFromNib();

  const std::shared_ptr<PXMCommentModel>& model() const { return model_; }
  // Keeps the comment and fills the row: body, name, time text and the avatar at its address
  // (the placeholder until it arrives, and for a comment without one).
  void setModel(std::shared_ptr<PXMCommentModel> model);

  // --- Its views, as built ---
  kit::Label* commendContentLabel() const { return commendContentLabel_.get(); }
  kit::Label* userNameLabel() const { return userNameLabel_.get(); }
  kit::Label* timeLabel() const { return timeLabel_.get(); }
  kit::ImageView* headImageView() const { return headImageView_.get(); }
  kit::LayoutConstraint* lineHeight() const { return lineHeight_.get(); }
  kit::LayoutConstraint* topHeight() const { return topHeight_.get(); }

 private:
  std::shared_ptr<PXMCommentModel> model_;
  std::shared_ptr<kit::Label> commendContentLabel_;
  std::shared_ptr<kit::Label> userNameLabel_;
  std::shared_ptr<kit::Label> timeLabel_;
  std::shared_ptr<kit::ImageView> headImageView_;
  std::shared_ptr<kit::View> line_;
  std::shared_ptr<kit::LayoutConstraint> lineHeight_;
  std::shared_ptr<kit::LayoutConstraint> topHeight_;
};
