#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kit/render/Text.h"
#include "kit/ui/CollectionViewCell.h"

class PXMCollectionModel;
struct PXMListView;
namespace kit {
class Button;
class ImageView;
class Label;
class ScrollView;
}  // namespace kit

// A page of the favourites pager (videos or games): the login prompt (a picture,
// "登录后查看你的收藏内容" and a "登录" button, centred), built whichever way the cell is made,
// and over it the page's list of favourites, a list page the cell hosts (the list-page base on
// PXMHostedScreen), which shows exactly while a user is logged in.
//
// The list pages the favourites of its kind from "member/collection-list": page 1 replaces the
// list, the footer appends the next pages. A page that ends the list (and on the video page a
// failed first page) replaces the footer by one whose pull only shows that there is no more; a
// later first page with entries brings a paging footer back. Replies to an earlier first page,
// and load-more replies that started before it, are dropped. It shows neither a shade nor a
// no-network view: an empty or failed list shows the kind's empty look. A kind is its list
// view, its cells and its request.
class PXMEnshrineBaseCollectionCell : public kit::CollectionViewCell {
 public:
  static constexpr const char* kNotLoginImageName = "collection_pic_notlogin";
  static constexpr const char* kNotLoginText = "登录后查看你的收藏内容";
  static constexpr const char* kLoginTitle = "登录";
  static constexpr double kImageTop = 113;
  static constexpr double kTextGap = 25;
  static constexpr double kButtonGap = 12;
  static constexpr double kButtonWidth = 90;
  static constexpr double kButtonHeight = 32;

  using LoginBlock = std::function<void()>;

  PXMEnshrineBaseCollectionCell();
  explicit PXMEnshrineBaseCollectionCell(const kit::Rect& frame);
  ~PXMEnshrineBaseCollectionCell() override;

  void setLoginButtonClickCallBackBlock(LoginBlock block) { loginBlock_ = std::move(block); }
  const LoginBlock& loginButtonClickCallBackBlock() const { return loginBlock_; }
  // Reloads the page from page 1.
  void loadData();

  static constexpr const char* kEmptyImageName = "collection_pic_norecord";
  static constexpr const char* kEmptyTitle = "还没有收藏记录";
  // The empty list's two-line title: kEmptyTitle (15 pt, grey 84) and the page's hint line
  // (12 pt, grey 173).
  static kit::AttributedString emptyTitle(const std::string& hint);

  const std::vector<std::shared_ptr<PXMCollectionModel>>& models() const;
  // The page number the next load-more asks for.
  int64_t pageNum() const;
  // Whether the footer pages (false once the list ended).
  bool footerPages() const;

  kit::ImageView* notLoginImageView() const { return imageView_.get(); }
  kit::Label* notLoginLabel() const { return tipLabel_.get(); }
  kit::Button* loginButton() const { return loginButton_.get(); }

  void layoutSubviews() override;

 protected:
  // --- The kind ---
  // Its list view: a grid or a table, placed over the whole cell.
  virtual PXMListView listPreset() const = 0;
  // Registers its cells and makes itself the list's data source and delegate.
  virtual void setUpList(kit::ScrollView& list) = 0;
  // The keys of a request for `page` (the first request of a load has `first` true).
  virtual nlohmann::json requestKeys(int64_t page, bool first) const = 0;
  // Whether a failed first page replaces the footer.
  virtual bool replacesFooterOnError() const { return false; }

  // The list view (made on first use).
  kit::ScrollView* listView();
  // Puts the list over the cell, which loads page 1 (the pager's first making of the cell), or
  // reloads page 1 (a reused cell).
  void setUpPage();

 private:
  class List;
  List& list() const;
  void setupSuperUI();
  void loginButtonClick(kit::Button* sender);

  LoginBlock loginBlock_;
  // Made on first use: it asks the kind for its list view.
  mutable std::shared_ptr<List> list_;
  std::shared_ptr<kit::ImageView> imageView_;
  std::shared_ptr<kit::Label> tipLabel_;
  std::shared_ptr<kit::Button> loginButton_;
};
