#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/base/PXMListPageController.h"
#include "kit/ui/EmptyDataSet.h"
#include "kit/ui/TableView.h"

class PXMChoseDeviceModel;
class PXMCommentModel;
class PXMGameAppDetailModel;
class PXMMovieDetailModel;
class PXMRefreshFooter;
class PXMScreenRegistry;
class PXMSendCommentModel;
class PXMShareListModel;
class PXMSlideShowListModel;
class RQVRDeviceDetailModel;

namespace kit {
class Button;
class ImageView;
class TextField;
class View;
}  // namespace kit

// "全部评论": every comment of one item (video, game, article, slide-show item, user post or VR
// headset), page after page, under a head strip with the user's avatar and a field that
// invites a comment. The field only brings the keyboard up: the base screen's comment bar then
// takes the comment (or presents the login screen) and sends it for this screen's target. After
// each comment sent here the screen reloads its first page without the loading shade, raises an
// all-digits count by one and runs the opener's reload block.
//
// The opener: a factory for its record, setReloadCommentBlock, setCommentCount with the
// record's comment_count, then push with the bottom bar hidden.
//
// Paging: a first page that fails or comes back empty shows the table's empty state (never the
// no-network view) and puts a footer in place that looks idle and says there is no more once
// pulled; a later first page that brings comments installs a working footer again. A further
// page that fails keeps the page number (the next pull asks again); an empty one ends the
// paging. Main thread only.
class PXMAllCommentController : public PXMListPageController<std::shared_ptr<PXMCommentModel>>,
                                public kit::TableViewDataSource,
                                public kit::TableViewDelegate,
                                public kit::EmptyDataSetSource {
 public:
  static constexpr const char* kBackTitle = "评论";
  // "%@条评论"
  static constexpr const char* kCountSuffix = "条评论";
  // The head field while the count starts with "0", and the empty state's title.
  static constexpr const char* kNoCommentText = "还没有人评论，快来加油跟帖吧！";
  // "已有%@，快来评论吧！" around the count button's title.
  static constexpr const char* kHasCommentsPrefix = "已有";
  static constexpr const char* kHasCommentsSuffix = "，快来评论吧！";
  static constexpr const char* kPageName = "全部评论页";
  static constexpr const char* kNavImageName = "white_nav_color";
  static constexpr const char* kEmptyImageName = "game_icon_placeholder";
  static constexpr const char* kPlaceholderImageName = "about_portrait";
  static constexpr double kHeadHeight = 72;
  static constexpr double kAvatarSide = 35;
  static constexpr double kEstimatedRowHeight = 120;

  // Arguments of the registered factory (`./run --open PXMAllCommentController?...`): the kind
  // of item ("type": 1 video, 2 game, 3 article, 4 post, 5 headset; 6 a slide-show item that
  // opens an article), its id ("id"), its category ("cate_id") and the count text
  // ("commentCount").
  static constexpr const char* kArgType = "type";
  static constexpr const char* kArgId = "id";
  static constexpr const char* kArgCateId = "cate_id";
  static constexpr const char* kArgCommentCount = "commentCount";
  static constexpr int64_t kArgTypeSlide = 6;

  // Each factory keeps the record (shared with the opener) and builds the target from its
  // cate_id and id: video 1 (video_id), game 2 (app_id), article 3 (post_id), slide-show item 3
  // (item_id), user post 4 (post_id), headset 5 (device_id).
  static std::shared_ptr<PXMAllCommentController> allCommentControllerWithMovieDetailModel(
      std::shared_ptr<PXMMovieDetailModel> model);
  static std::shared_ptr<PXMAllCommentController> allCommentControllerWithGameDetailModel(
      std::shared_ptr<PXMGameAppDetailModel> model);
  static std::shared_ptr<PXMAllCommentController> allCommentControllerWithModel(
      std::shared_ptr<PXMChoseDeviceModel> model);
  static std::shared_ptr<PXMAllCommentController> allCommentControllerWithSlideModel(
      std::shared_ptr<PXMSlideShowListModel> model);
  static std::shared_ptr<PXMAllCommentController> allCommentControllerWithShareListModel(
      std::shared_ptr<PXMShareListModel> model);
  static std::shared_ptr<PXMAllCommentController> allCommentControllerWithDeviceModel(
      std::shared_ptr<RQVRDeviceDetailModel> model);
  // No record and no target (nothing opens it so).
  static std::shared_ptr<PXMAllCommentController> allCommentController();

  // Registers the factory under the class name (arguments above) and the class test.
  static void registerScreens(PXMScreenRegistry& registry);

  PXMAllCommentController();
  ~PXMAllCommentController() override;

  void setReloadCommentBlock(std::function<void()> block) { commentBlock_ = std::move(block); }
  const std::function<void()>& commentBlock() const { return commentBlock_; }
  void setCommentCount(std::string count) { commentCount_ = std::move(count); }
  const std::string& commentCount() const { return commentCount_; }

  const std::shared_ptr<PXMChoseDeviceModel>& choseDetailModel() const { return choseDetailModel_; }
  const std::shared_ptr<PXMSlideShowListModel>& slideModel() const { return slideModel_; }
  const std::shared_ptr<PXMMovieDetailModel>& movieDetailModel() const { return movieDetailModel_; }
  const std::shared_ptr<PXMGameAppDetailModel>& gameDetailModel() const { return gameDetailModel_; }
  const std::shared_ptr<PXMShareListModel>& shareListModel() const { return shareListModel_; }
  const std::shared_ptr<RQVRDeviceDetailModel>& deviceModel() const { return deviceModel_; }
  const std::shared_ptr<PXMSendCommentModel>& sendCommentModel() const { return sendCommentModel_; }
  const std::vector<std::shared_ptr<PXMCommentModel>>& commentModels() const { return records(); }
  int64_t commentPageNum() const { return pageIndex(); }

  // Views, made on first use.
  kit::View* headView();
  kit::TextField* inputTextField();
  kit::ImageView* headImageView();
  kit::Button* commentCountButton();
  // The load-more footer in the table (idle after a failed first page, saying "啊,没啦!" once
  // pulled).
  PXMRefreshFooter* refreshFooter() const { return paging().footer(); }

  // Base screen hooks: the comment bar is on and every keyboard here is for a comment.
  bool isHaveComment() override { return true; }
  bool isCommentting() override { return true; }
  std::shared_ptr<PXMSendCommentModel> baseSendCommentModel() override { return sendCommentModel_; }
  // Page 1: with the shade, or, once a comment was sent here, emptied at once without it.
  void loadData() override;
  // After "发表成功": the opener's block, the count raised when it is all digits, page 1 again.
  void reloadComments() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // kit::TableViewDataSource
  int numberOfRows(kit::TableView*, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView*,
                                                 kit::IndexPath indexPath) override;
  // kit::EmptyDataSetSource
  std::shared_ptr<const kit::Image> imageForEmptyDataSet(kit::ScrollView* list) override;
  std::optional<kit::AttributedString> titleForEmptyDataSet(kit::ScrollView* list) override;
  double verticalOffsetForEmptyDataSet(kit::ScrollView* list) override;

 protected:
  void requestPage(int64_t page, Reply reply) override;
  void setUpList() override;
  // A failed first page shows the table's empty state, as an empty one does.
  Shows firstLoadShows(const FirstPage& page) const override;
  // Comments: the count and the head field say how many; none: the footer that pages nothing
  // takes the paging footer's place (until a first page brings comments again). After a
  // comment the list starts at the top, where the new comment is.
  void firstLoadEnded(Shows shows) override;

 private:
  // The "comment/list" keys for `page` from the record present (none without a record).
  nlohmann::json commentListKeys(int64_t page) const;
  void makeNavigationItems();
  void setInputPlaceholder(const std::string& text);
  void updateAvatar(bool testAvatarAddress);

  std::string commentCount_;
  std::shared_ptr<PXMChoseDeviceModel> choseDetailModel_;
  std::shared_ptr<PXMSlideShowListModel> slideModel_;
  std::shared_ptr<PXMMovieDetailModel> movieDetailModel_;
  std::shared_ptr<PXMGameAppDetailModel> gameDetailModel_;
  std::shared_ptr<PXMShareListModel> shareListModel_;
  std::shared_ptr<RQVRDeviceDetailModel> deviceModel_;
  std::shared_ptr<PXMSendCommentModel> sendCommentModel_;
  std::function<void()> commentBlock_;

  std::shared_ptr<kit::View> headView_;
  std::shared_ptr<kit::TextField> inputTextField_;
  std::shared_ptr<kit::ImageView> headImageView_;
  std::shared_ptr<kit::Button> commentCountButton_;
  kit::NotificationCenter::Id avatarObserver_ = 0;
};
