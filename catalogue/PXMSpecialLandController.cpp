/*
 * Runs the landing page of a special: a stretching header over a paged list of videos, articles or
 * games. The special's type, read through kind(), decides which model decodes a reply, which cell
 * shows a row and which page a tap opens. requestPage fetches and converts a page and hands it to
 * the reply callback; showFirstPage and showNextPage store the rows in records_, which the table
 * callbacks read by row number. The model has to be in place before setUpList, which takes the
 * title and the header's content from it.
 */
#include "catalogue/PXMSpecialLandController.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/PXMNetworkTools.h"
#include "app/base/PXMBarFade.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "catalogue/PXMChoseDeviceCell.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMPalyGameTableCell.h"
#include "catalogue/PXMSpecialLandHeaderView.h"
#include "catalogue/PXMSpecialLandVideoCell.h"
#include "catalogue/PXMVideoDetailController.h"
#include "kit/core/JsonMapper.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "player/RQContinuePlayManager.h"
#include "records/PXMChoseDeviceModel.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"

namespace {

using json = nlohmann::json;

using Item = PXMSpecialLandController::Item;

// Gives null both for a row past the end and for an entry that holds another type, so callers can
// pass any row without checking the list first.
template <class T>
std::shared_ptr<T> specialRecordAt(const std::vector<Item>& list, size_t row) {
  if (row >= list.size()) return nullptr;
  const auto* record = std::get_if<std::shared_ptr<T>>(&list[row]);
  return record ? *record : nullptr;
}

// Wraps typed records as Items, moving each pointer so that no reference counts change. Order and
// length stay the same.
template <class T>
std::vector<Item> specialItems(std::vector<std::shared_ptr<T>> records) {
  std::vector<Item> out;
  out.reserve(records.size());
  for (auto& record : records) out.emplace_back(std::move(record));
  return out;
}

}  // namespace

std::shared_ptr<PXMSpecialLandController>
PXMSpecialLandController::specialLandViewControllerWithModel(
    std::shared_ptr<PXMSlideShowListModel> model) {
  auto page = kit::make<PXMSpecialLandController>();
  page->model_ = std::move(model);
  return page;
}

void PXMSpecialLandController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMSpecialLandController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        auto special = std::make_shared<PXMSlideShowListModel>();
        special->setId(args.text(kArgId));
        // A missing kind makes the page a list of videos. The number is stored as text because
        // kind() parses it back from the model.
        special->setType(args.text(kArgKind).value_or(std::to_string(kKindVideo)));
        special->setTitle(args.text(kArgTitle));
        special->setDesc(args.text(kArgDescription));
        if (auto img2 = args.text(kArgImg2)) {
          // A path alone is one of the API server's own files.
          if (img2->find("://") == std::string::npos)
            img2 = PXMNetworkTools::shareNeworTools().baseURL() + *img2;
          special->setImg2(img2);
        }
        auto page = specialLandViewControllerWithModel(special);
        page->setTitle(special->title().value_or(""));
        const auto showType = args.text(kArgShowType);
        // An absent show type means 1, while one that is present but not a number, such as "abc",
        // reads 0.
        page->setType(showType ? kit::integerValue(*showType) : 1);
        page->setHidesBottomBarWhenPushed(true);
        return page;
      });
}

// The picture's height follows the screen width and the strip below it adds a fixed amount. With
// an aspect of 2, for example, a width of 320 gives a picture 160 high plus the strip.
kit::Rect PXMSpecialLandController::getHeaderRect() {
  const double w = kit::Screen::main().bounds().width();
  return {0, 0, w,
          w / PXMSpecialLandHeaderView::kImageAspect + PXMSpecialLandHeaderView::kStripHeight};
}

// kFadeDistance feeds both the length of the fade and the distance at which the bar appears, so
// changing it shifts both.
PXMSpecialLandController::PXMSpecialLandController()
    : PXMListPageController(PXMListView{.kind = PXMListView::Kind::Table,
                                        .background = kit::Color::rgb(239, 239, 239)},
                            {.fade = PXMBarFade{.colors = PXMBarFade::Colors::Ramp,
                                                .distance = kFadeDistance,
                                                .start = kFadeStart,
                                                .appears = PXMBarFade::Appears::AtDistance,
                                                .appearDistance = kFadeDistance,
                                                .barPicture = kBarImageName,
                                                .leaves = PXMBarFade::Leaves::Restored}},
                            {.end = PXMPaging::End::NoMoreInSight}) {}

PXMSpecialLandController::~PXMSpecialLandController() = default;

int64_t PXMSpecialLandController::kind() const {
  return model_ ? kit::integerValue(model_->type().value_or("")) : 0;
}

// --- Life cycle ----------------------------------------------------------------------------

void PXMSpecialLandController::setUpList() {
  view()->setBackgroundColor(kit::Color::rgb(239, 239, 239));
  // Insets added for the bar would leave a resting table at a negative offset, which
  // scrollViewDidScroll would take for a pull and zoom the pictures.
  setAutomaticallyAdjustsScrollViewInsets(false);
  if (model_) setTitle(model_->title().value_or(""));
  kit::TableView* table = tableView();
  table->setTableFooterView(kit::make<kit::View>());
  // Rows are measured from their cells, so each kind brings its own height; the game row, for one,
  // answers with its fixed 105.
  table->setRowHeight(kit::TableView::automaticDimension);
  table->setEstimatedRowHeight(kEstimatedRowHeight);
  header_ = PXMSpecialLandHeaderView::specialLandHeaderView();
  const kit::Rect headerFrame = getHeaderRect();
  header_->setFrame(headerFrame);
  header_->setModel(model_);
  table->setTableHeaderView(header_);
  // Covers the picture part without the strip, since the zoom is applied to the pictures alone.
  headerScaleHeight_ = headerFrame.width() / PXMSpecialLandHeaderView::kImageAspect;
  // All three cell classes are registered whatever the kind is, so cellForRow can dequeue by the
  // kind's identifier without a further check.
  table->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMSpecialLandVideoCell::loadFromNib(identifier);
      },
      PXMSpecialLandVideoCell::kReuseIdentifier);
  table->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMChoseDeviceCell::loadFromNib(identifier);
      },
      PXMChoseDeviceCell::kReuseIdentifier);
  table->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMPalyGameTableCell::loadFromNib(identifier);
      },
      PXMPalyGameTableCell::kReuseIdentifier);
}

void PXMSpecialLandController::backButtonClick() {
  if (kit::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// --- Bar and header ------------------------------------------------------------------------

void PXMSpecialLandController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  if (!header_ || !scrollView) return;
  const double y = scrollView->contentOffset().y;
  if (y > 0) {
    header_->setTransform(kit::AffineTransform::identity());
    return;
  }
  // Here the offset is zero or negative, meaning the list is at its top or pulled down. Both
  // pictures get the same transform so they stay aligned, and the strip under them is not scaled.
  const kit::AffineTransform zoom = PXMStretchyHeader::transform(y, headerScaleHeight_);
  header_->imageIcon()->setTransform(zoom);
  header_->projectImageIcon()->setTransform(zoom);
}

// --- Loading -------------------------------------------------------------------------------

std::vector<Item> PXMSpecialLandController::changeToModel(const json& list) const {
  if (!list.is_array()) return {};
  // The pairing of kind and record type here must match the ones in cellForRow and didSelectRow.
  // If they differ, specialRecordAt finds another type in the entry and returns null. A new kind
  // needs a case in all three, and a registered cell.
  switch (kind()) {
    case kKindVideo:
      return specialItems(PXMMovieModel::jsonMapper().makeList(list));
    case kKindArticle:
      return specialItems(PXMChoseDeviceModel::jsonMapper().makeList(list));
    case kKindGame:
      return specialItems(PXMGameAppModel::jsonMapper().makeList(list));
    default:
      return {};
  }
}

void PXMSpecialLandController::requestPage(int64_t page, Reply reply) {
  json params = {{"page", page}, {"show_type", type_}, {"poster_type", "1"}};
  if (page == 1) {
    // Unlike a next page, the first one is requested even without an id, which is then sent as an
    // empty text.
    params["id"] = model_ ? model_->id().value_or("") : std::string();
    params["start_position"] = "0";
  } else {
    // A next page needs the special's id: without, the pull ends here.
    if (!model_ || !model_->id()) {
      // The reply callback is not called on this path, so the footer has to be stopped by hand.
      if (PXMRefreshFooter* footer = refreshFooter()) footer->endRefreshing();
      return;
    }
    params["id"] = *model_->id();
    // Asks from one past the rows held: with 20 rows in records_ the next page starts at 21.
    // Entries dropped by showNextPage are not counted.
    params["start_position"] = int64_t(records_.size()) + 1;
  }
  // The answer may come after the page is gone. The weak pointer is then null and the answer is
  // dropped without calling reply.
  kit::Weak<PXMSpecialLandController> weak(this);
  PXMDBToNetManager::getSpecialOrRoundList(
      params, [weak, reply](PXMContent content, std::optional<kit::Error> error) {
        auto* self = weak.get();
        if (!self) return;
        if (error) return reply({}, std::move(error));
        // Padded with empty entries to the page's length: the list ends at an empty page
        // only, also where the special's kind makes no rows.
        std::vector<Item> records;
        if (content && content->is_array()) {
          records = self->changeToModel(*content);
          // If 20 entries came and 17 could be turned into records, three empty Items are
          // appended, which showNextPage filters out again.
          if (records.size() < content->size()) records.resize(content->size());
        }
        reply(std::move(records), std::nullopt);
      });
}

// Clears the old rows, then shares the filtering of showNextPage, which ignores the page number it
// is given.
void PXMSpecialLandController::showFirstPage(Records records) {
  records_.clear();
  showNextPage(std::move(records), 1);
}

// Leaves out the padding added by requestPage, so that a table row is also an index into records_.
void PXMSpecialLandController::showNextPage(Records records, int64_t) {
  for (auto& record : records)
    if (!std::holds_alternative<std::monostate>(record)) records_.push_back(std::move(record));
}

// After a failed first load there is no page for a next one to follow, so the list is ended; other
// outcomes leave the paging alone here.
void PXMSpecialLandController::firstLoadEnded(Shows shows) {
  if (shows == Shows::Failure) paging().endList();
}

// --- Table ---------------------------------------------------------------------------------

std::shared_ptr<kit::TableViewCell> PXMSpecialLandController::cellForRow(kit::TableView* table,
                                                                         kit::IndexPath indexPath) {
  const size_t row = size_t(indexPath.row);
  std::shared_ptr<kit::TableViewCell> cell;
  switch (kind()) {
    case kKindVideo: {
      auto video = table->dequeueReusableCell<PXMSpecialLandVideoCell>(
          PXMSpecialLandVideoCell::kReuseIdentifier, indexPath);
      video->setModel(specialRecordAt<PXMMovieModel>(records_, row));
      cell = video;
      break;
    }
    case kKindArticle: {
      auto article = table->dequeueReusableCell<PXMChoseDeviceCell>(
          PXMChoseDeviceCell::kReuseIdentifier, indexPath);
      article->setModel(specialRecordAt<PXMChoseDeviceModel>(records_, row));
      cell = article;
      break;
    }
    case kKindGame: {
      auto game = table->dequeueReusableCell<PXMPalyGameTableCell>(
          PXMPalyGameTableCell::kReuseIdentifier, indexPath);
      game->setParamsModel(specialRecordAt<PXMGameAppModel>(records_, row));
      cell = game;
      break;
    }
    default:
      // An unknown kind has no registered identifier to dequeue by, so a plain cell is made. It
      // must not be null, as the line after the switch uses it.
      cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, "");
      break;
  }
  // Set after the switch on each request, so it replaces whatever background the cell's own set-up
  // or model gave its content view.
  cell->contentView()->setBackgroundColor(kit::Color::rgb(242, 242, 242));
  return cell;
}

void PXMSpecialLandController::didSelectRow(kit::TableView* table, kit::IndexPath indexPath) {
  table->deselectRow(indexPath, true);
  const size_t row = size_t(indexPath.row);
  switch (kind()) {
    case kKindVideo: {
      auto video = specialRecordAt<PXMMovieModel>(records_, row);
      // Queues the videos after the tapped one for continued play: with five rows, a tap on row 1
      // hands over rows 2, 3 and 4. A tap on the last row hands over nothing.
      if (records_.size() > row + 1) {
        std::vector<std::shared_ptr<PXMMovieModel>> rest;
        for (size_t i = row + 1; i < records_.size(); ++i)
          if (auto next = specialRecordAt<PXMMovieModel>(records_, i))
            rest.push_back(std::move(next));
        RQContinuePlayManager::shareManager().addhasVideoIDArrayModel(std::move(rest));
      }
      openPage(PXMVideoDetailController::videoDetailVCWithModel(video));
      break;
    }
    case kKindArticle: {
      auto article = specialRecordAt<PXMChoseDeviceModel>(records_, row);
      if (!article) return;
      // The article page belongs to the community screens: asked for by its class name.
      PXMScreenArgs args;
      const PXMChoseDeviceModel& a = *article;
      // The post's id goes out under three keys, id, post_id and item_id, and missing texts are
      // sent as empty ones, so each text key is present.
      args.values["id"] = a.post_id().value_or("");
      args.values["post_id"] = a.post_id().value_or("");
      args.values["item_id"] = a.post_id().value_or("");
      args.values["cate_id"] = a.cate_id().value_or("");
      args.values["title"] = a.title().value_or("");
      args.values["post_url"] = a.post_url().value_or("");
      args.values["img_url"] = a.img_url().value_or("");
      args.values["summary"] = a.summary().value_or("");
      args.values["comment_count"] = a.comment_count();
      openPage(PXMScreenRegistry::shared().make(kArticlePageName, args));
      break;
    }
    case kKindGame:
      openPage(PXMGameDetailController::gameDetailControllerWithModel(
          specialRecordAt<PXMGameAppModel>(records_, row)));
      break;
    default:
      break;
  }
}

// Takes null quietly, which covers a registry that could not make the article page. The bottom bar
// flag is set before the push so that it already holds when the page comes in.
void PXMSpecialLandController::openPage(std::shared_ptr<kit::ViewController> page) {
  if (!page) return;
  page->setHidesBottomBarWhenPushed(true);
  if (kit::NavigationController* nav = navigationController()) nav->pushViewController(page, true);
}
