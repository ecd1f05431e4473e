#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/TableViewHeaderFooterView.h"

class ImageAndTitleButton;
namespace kit {
class Label;
}  // namespace kit

// The section header of the detail pages: the section's title at the left ("简介", "相关",
// "评论" or "推荐店铺") over a hairline, and on comment sections a "N条评论" button at the right
// that opens every comment. Built in code.
class PXMDetailSectionHeaderView : public kit::TableViewHeaderFooterView {
 public:
  static constexpr const char* kIntroTitle = "简介";
  static constexpr const char* kRelatedTitle = "相关";
  static constexpr const char* kCommentTitle = "评论";
  static constexpr const char* kShopTitle = "推荐店铺";
  static constexpr const char* kCommentCountFormat = "%s条评论";
  static constexpr const char* kCommentCountImageName = "about_btn_more";
  static constexpr double kLineHeight = 0.5;
  static constexpr double kSideMargin = 10;

  // Section kinds for setSectionType.
  static constexpr int64_t kTypeIntro = 1;
  static constexpr int64_t kTypeRelated = 2;
  static constexpr int64_t kTypeComment = 3;
  static constexpr int64_t kTypeShop = 4;

  // A new header with its views built, awoken.
  static std::shared_ptr<PXMDetailSectionHeaderView> loadFromNib(std::string reuseIdentifier = {});

  explicit PXMDetailSectionHeaderView(std::string reuseIdentifier = {});
  ~PXMDetailSectionHeaderView() override;

  // The hairline, the title's font and colour, the count button hidden and laid out in a row,
  // a white background.
  virtual void awakeFromNib();
  // Hides the count button again.
  void prepareForReuse() override;
  void layoutSubviews() override;

  // Shows the title of the kind (the button shown only for comments); other kinds change
  // nothing. The kind is not kept. Lays the header out at once.
  void setSectionType(int64_t type);
  // Shows the button titled "<count>条评论".
  void setCommentCount(const std::string& commentCount);
  const std::optional<std::string>& commentCount() const { return commentCount_; }
  void setAllCommentBtnClickcallBack(std::function<void()> callBack) {
    allCommentBtnClickcallBack_ = std::move(callBack);
  }
  // The count button's action: the callback, when one is set.
  void commentBtnClick();

  kit::Label* commentTipLabel() const { return commentTipLabel_.get(); }
  ImageAndTitleButton* commentCountButton() const { return commentCountButton_.get(); }
  // The separator line's height (its height constraint's constant).
  double lineHeight() const { return lineHeight_; }
  kit::View* lineView() const { return lineView_.get(); }

 private:
  std::optional<std::string> commentCount_;
  std::function<void()> allCommentBtnClickcallBack_;
  std::shared_ptr<kit::Label> commentTipLabel_;
  std::shared_ptr<ImageAndTitleButton> commentCountButton_;
  std::shared_ptr<kit::View> lineView_;
  double lineHeight_ = 1;
};
