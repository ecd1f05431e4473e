#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/base/PXMPagedList.h"
#include "kit/render/Text.h"
#include "kit/ui/CollectionViewCell.h"

class PXMCollectionModel;
namespace kit {
class Button;
class ImageView;
class Label;
class ScrollView;
}  // namespace kit

// A page of the favourites pager (videos or games): the login prompt that shows wherever the
// page's list view is hidden (a picture, "登录后查看你的收藏内容" and a "登录" button, centred),
// built whichever way the cell is made. The pages put their list view over it and override
// loadData.
//
// It also pages the favourites of its kind from "member/collection-list" for the two pages:
// page 1 replaces the list, the footer appends the next pages. A page that ends the list (and
// on the video page a failed first page) replaces the footer by one whose pull only shows that
// there is no more; a later first page with entries brings a paging footer back. Replies to an
// earlier first page, and load-more replies that started before it, are dropped.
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
  // Reloads the page from page 1 (nothing here).
  virtual void loadData() {}

  static constexpr const char* kEmptyImageName = "collection_pic_norecord";
  static constexpr const char* kEmptyTitle = "还没有收藏记录";
  // The empty list's two-line title: kEmptyTitle (15 pt, grey 84) and the page's hint line
  // (12 pt, grey 173).
  static kit::AttributedString emptyTitle(const std::string& hint);

  const std::vector<std::shared_ptr<PXMCollectionModel>>& models() const { return models_; }
  // The page number the next load-more asks for.
  int64_t pageNum() const { return paging_.pageIndex(); }
  // Whether the footer pages (false once the list ended).
  bool footerPages() const { return paging_.footerPages(); }

  kit::ImageView* notLoginImageView() const { return imageView_.get(); }
  kit::Label* notLoginLabel() const { return tipLabel_.get(); }
  kit::Button* loginButton() const { return loginButton_.get(); }

  void layoutSubviews() override;
  void prepareForReuse() override;

 protected:
  // The page's list view (a grid or a table), placed over the whole cell.
  virtual kit::ScrollView* listView() = 0;
  virtual void reloadList() = 0;
  // The keys of a request for `page` (the first request of a load has `first` true).
  virtual nlohmann::json requestKeys(int64_t page, bool first) const = 0;
  // Whether a failed first page replaces the footer.
  virtual bool replacesFooterOnError() const { return false; }

  // Puts the list view over the cell with a paging footer and loads (the pager's first making
  // of the cell), or reloads page 1 (a reused cell).
  void setUpPage();
  // Page 1: the list view hidden exactly when no user is logged in, then the request.
  void loadFirstPage();
  bool reused() const { return reused_; }

 private:
  void setupSuperUI();
  void loginButtonClick(kit::Button* sender);

  LoginBlock loginBlock_;
  std::vector<std::shared_ptr<PXMCollectionModel>> models_;
  // The end of the list looks as if more could come and says "啊,没啦!" once pulled.
  PXMPagedList<std::shared_ptr<PXMCollectionModel>> paging_{
      PXMPaging::Options{.end = PXMPaging::End::IdleUntilPulled}};
  bool setUp_ = false;
  bool reused_ = false;
  std::shared_ptr<kit::ImageView> imageView_;
  std::shared_ptr<kit::Label> tipLabel_;
  std::shared_ptr<kit::Button> loginButton_;
};
