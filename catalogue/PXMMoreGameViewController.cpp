/*
 * Feeds a paged table of games from one section. The section model must be in place first: its id
 * and title go into the request and the page title, and the size of its list becomes the start
 * position. The base class asks for pages through requestPage and receives records or an error
 * through the reply; the table methods then read the loaded games from records_. A tap on a row
 * pushes the detail page for that record.
 */
#include "catalogue/PXMMoreGameViewController.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "catalogue/PXMGameAppListModel.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMPalyGameTableCell.h"
#include "kit/core/JsonMapper.h"
#include "kit/ui/NavigationController.h"
#include "records/PXMGameAppModel.h"

namespace {

using json = nlohmann::json;

// The show type of the list: a number on the first page, a text on the later ones, as the
// server has always been asked.
constexpr int64_t kShowType = 2;
constexpr const char* kShowTypeText = "2";
constexpr const char* kPosterType = "1";

}  // namespace

void PXMMoreGameViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMMoreGameViewController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        // Rebuilds just what this page reads from a section. With a count of 4 the list holds four
        // pointers to one shared empty record, and startPosition() returns 4; these entries are
        // never shown as rows.
        auto section = std::make_shared<PXMGameAppListModel>();
        section->setId(args.textKeepingEmpty(kArgId));
        section->setTitle(args.textKeepingEmpty(kArgTitle).value_or(kDefaultTitle));
        // The games the section showed on the games tab: only their number is sent.
        section->setList(std::vector<std::shared_ptr<PXMGameAppModel>>(
            args.count(kArgCount, true), std::make_shared<PXMGameAppModel>()));
        auto page = kit::make<PXMMoreGameViewController>();
        // Must come before setUpList and the first request, since both read the section and fall
        // back to empty values without it.
        page->setListModel(section);
        page->setHidesBottomBarWhenPushed(true);
        return page;
      });
}

PXMMoreGameViewController::PXMMoreGameViewController()
    : PXMListPageController(PXMListView::table(), {.bare = true},
                            {.end = PXMPaging::End::NoMoreInSight}) {}
PXMMoreGameViewController::~PXMMoreGameViewController() = default;

// Counts the section's own list, not records_, so the value does not grow as pages are loaded.
int64_t PXMMoreGameViewController::startPosition() const {
  return listModel_ ? int64_t(listModel_->list().size()) : 0;
}

void PXMMoreGameViewController::setUpList() {
  tableView()->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMPalyGameTableCell::loadFromNib(identifier);
      },
      PXMPalyGameTableCell::kReuseIdentifier);
  setTitle(listModel_ ? listModel_->title().value_or("") : std::string());
}

void PXMMoreGameViewController::requestPage(int64_t page, Reply reply) {
  // The braces build a JSON object from key and value pairs. Both branches of show_type are
  // wrapped in json because a conditional needs one common type: page 1 sends 2, page 2 sends "2".
  json params = {{"page", page},
                 {"id", listModel_ ? listModel_->id().value_or("") : std::string()},
                 {"show_type", page == 1 ? json(kShowType) : json(kShowTypeText)},
                 {"poster_type", kPosterType},
                 {"start_position", startPosition()}};
  // The callback captures the reply alone, not this page. It answers once per call: an error
  // returns early with no records, otherwise the content is converted to game records.
  PXMDBToNetManager::getSpecialOrRoundList(
      params, [reply](PXMContent content, std::optional<kit::Error> error) {
        if (error) return reply({}, std::move(error));
        reply(PXMListOf<PXMGameAppModel>(content), std::nullopt);
      });
}

// --- Table ---------------------------------------------------------------------------------

std::shared_ptr<kit::TableViewCell> PXMMoreGameViewController::cellForRow(
    kit::TableView* table, kit::IndexPath indexPath) {
  auto cell = table->dequeueReusableCell<PXMPalyGameTableCell>(
      PXMPalyGameTableCell::kReuseIdentifier, indexPath);
  const size_t row = size_t(indexPath.row);
  // A row beyond the records gets null, which the cell draws as an empty game, so a reused cell
  // does not keep its former one.
  cell->setParamsModel(row < records_.size() ? records_[row] : nullptr);
  return cell;
}

double PXMMoreGameViewController::heightForRow(kit::TableView*, kit::IndexPath) {
  return PXMPalyGameTableCell::height();
}

void PXMMoreGameViewController::didSelectRow(kit::TableView* table, kit::IndexPath indexPath) {
  table->deselectRow(indexPath, true);
  const size_t row = size_t(indexPath.row);
  // Guards the lookup below against a row that records_ no longer covers.
  if (row >= records_.size()) return;
  auto page = PXMGameDetailController::gameDetailControllerWithModel(records_[row]);
  // Without a navigation controller the tap does nothing more than clear the selection.
  if (kit::NavigationController* nav = navigationController()) nav->pushViewController(page, true);
}
