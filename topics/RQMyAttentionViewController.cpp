/*
 * Fills a paged table with the followed topics and brands and opens the page that fits a tapped
 * row. The login state steers it: viewWillAppear shows the not-logged-in empty view or reloads the
 * first page, and loadsAtOnce holds back the initial request in the same way. Loads go through
 * requestPage, which turns the answer into the records that the row methods read. The empty view's
 * button comes back through skip, which starts a login followed by a load or leaves for the
 * hand-picked tab.
 */
#include "topics/RQMyAttentionViewController.h"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/feedback/RQEmptyView.h"
#include "catalogue/RQHandPickViewController.h"
#include "kit/core/JsonMapper.h"
#include "kit/core/Text.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBarController.h"
#include "records/RQTopicBrandModel.h"
#include "session/PXMUserAccountViewModel.h"
#include "topics/RQAttentionViewCell.h"
#include "topics/RQBrandTemplateTwoViewController.h"
#include "topics/RQTopicCustomViewController.h"
#include "topics/RQTopicPageSupport.h"

namespace {

using json = nlohmann::json;

const kit::Color kAttentionBarLine = kit::Color::rgb(203, 203, 203);
// didSelectRow compares these with a row's type; a row of another type is deselected and opens
// nothing.
constexpr int64_t kAttentionCustomRow = 5;
constexpr int64_t kAttentionBrandRow = 6;

// White rows without separators.
PXMListView attentionList() {
  PXMListView list = PXMListView::table();
  list.background = kit::Color::whiteColor();
  return list;
}

}  // namespace

void RQMyAttentionViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<RQMyAttentionViewController>(
      [] { return kit::make<RQMyAttentionViewController>(); });
}

RQMyAttentionViewController::RQMyAttentionViewController()
    : PXMListPageController(attentionList(),
                            {.picture = kNavImageName, .bottomLine = kAttentionBarLine}) {}

RQMyAttentionViewController::~RQMyAttentionViewController() = default;

// The cast is unchecked and relies on makeEmptyView building an RQEmptyView. An override that
// returned another kind of view would make each use of this pointer undefined behaviour.
RQEmptyView* RQMyAttentionViewController::emptyView() {
  return static_cast<RQEmptyView*>(PXMListPageBase::emptyView());
}

std::shared_ptr<kit::View> RQMyAttentionViewController::makeEmptyView() {
  auto empty = RQEmptyView::getEmptyViewWithStyle(RQEmptyView::kStyleAttention);
  // Held weakly, so the button's handler neither keeps the page alive nor calls into one that is
  // gone.
  kit::Weak<RQMyAttentionViewController> weak(this);
  empty->setHandleSkipButton([weak](int64_t type) {
    if (auto* self = weak.get()) self->skip(type);
  });
  return empty;
}

void RQMyAttentionViewController::setUpList() {
  view()->setBackgroundColor(kit::Color::whiteColor());
  setTitle(kTitle);
  showLoading_ = true;
  tableView()->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return RQAttentionViewCell::loadFromNib(identifier);
      },
      RQAttentionViewCell::identifier());
  tableView()->setRowHeight(RQAttentionViewCell::height());
}

bool RQMyAttentionViewController::loadsAtOnce() const {
  return PXMUserAccountViewModel::shareUserAccount().isUserLogin();
}

// When the first load is still running as the page appears, the isLoading test keeps a second
// request from starting beside it, and that load keeps its shade.
void RQMyAttentionViewController::viewWillAppear(bool animated) {
  PXMListPageController::viewWillAppear(animated);
  if (!PXMUserAccountViewModel::shareUserAccount().isUserLogin()) {
    showEmptyOfType(RQEmptyView::kTypeNotLogin);
  } else if (!isLoading()) {
    // Must come before loadData, which reads the flag for the shade. Nothing sets it back to true
    // after setUpList, so later retries run without the shade as well.
    showLoading_ = false;
    loadData();
  }
}

void RQMyAttentionViewController::requestPage(int64_t page, Reply reply) {
  // The reply is captured by value because the answer may come after this call has returned. A
  // failure passes an empty list with the error, a success the parsed list with no error.
  PXMDBToNetManager::getUserFollowList(
      json{{"page", page}}, [reply](PXMContent content, std::optional<kit::Error> error) {
        if (error) return reply({}, std::move(error));
        reply(PXMListOf<RQTopicBrandModel>(content), std::nullopt);
      });
}

void RQMyAttentionViewController::loadData() {
  loadFirstPage({.shade = showLoading_});
}

void RQMyAttentionViewController::showEmpty() {
  showEmptyOfType(RQEmptyView::kTypeNoRecord);
}

void RQMyAttentionViewController::showEmptyOfType(int64_t type) {
  // The base's version is named explicitly: a plain showEmpty() would reach the override above,
  // which calls this method again, without end. The type is set afterwards, so it replaces
  // whatever the view showed before.
  PXMListPageController::showEmpty();
  emptyView()->setEmptyType(type);
}

// --- Rows and the empty state ------------------------------------------------------------------

std::shared_ptr<kit::TableViewCell> RQMyAttentionViewController::cellForRow(
    kit::TableView* table, kit::IndexPath indexPath) {
  auto cell =
      table->dequeueReusableCell<RQAttentionViewCell>(RQAttentionViewCell::identifier(), indexPath);
  // A row outside the list gets its cell back without a model. The cast turns a negative row into
  // a huge number, so this one comparison covers both ends.
  if (size_t(indexPath.row) < records_.size()) cell->setTopicModel(records_[size_t(indexPath.row)]);
  return cell;
}

void RQMyAttentionViewController::didSelectRow(kit::TableView* table, kit::IndexPath indexPath) {
  table->deselectRow(indexPath, true);
  if (size_t(indexPath.row) >= records_.size()) return;
  const auto& row = records_[size_t(indexPath.row)];
  if (row->type() == kAttentionCustomRow) {
    pushViewController(RQTopicCustomViewController::customVCWithCustomModel(row));
  } else if (row->type() == kAttentionBrandRow) {
    // The template type is optional text, so it is converted before comparing: "1" opens the first
    // brand template, "2" or another number the second.
    if (kit::integerValue(row->template_type().value_or("")) == 1)
      pushViewController(RQTopicCustomViewController::brandOneVCWithBrandModel(row));
    else
      pushViewController(
          RQBrandTemplateTwoViewController::BrandTemplateTwoViewControllerWithBrandModel(row));
  }
}

void RQMyAttentionViewController::pushViewController(std::shared_ptr<kit::ViewController> page) {
  RQTopicPageSupport::push(*this, std::move(page));
}

void RQMyAttentionViewController::skip(int64_t emptyType) {
  if (emptyType == RQEmptyView::kTypeNotLogin) {
    if (PXMUserAccountViewModel::shareUserAccount().isUserLogin()) return;
    kit::Weak<RQMyAttentionViewController> weak(this);
    RQTopicPageSupport::afterLogin(*this, [weak] {
      auto* self = weak.get();
      if (!self) return;
      // Takes the login prompt away before the load starts, so the shade or the rows are not
      // hidden behind it.
      self->emptyView()->setHidden(true);
      self->loadData();
    });
    return;
  }
  if (emptyType != RQEmptyView::kTypeNoRecord) return;
  if (kit::TabBarController* tabs = tabBarController()) {
    const auto& roots = tabs->viewControllers();
    for (size_t i = 0; i < roots.size(); ++i) {
      auto* nav = dynamic_cast<kit::NavigationController*>(roots[i].get());
      // Only the top page of each tab counts: a tab where another page lies over the hand-picked
      // one does not match, and without a match the selected tab stays as it is.
      if (nav && dynamic_cast<RQHandPickViewController*>(nav->topViewController())) {
        tabs->setSelectedIndex(int(i));
        break;
      }
    }
  }
  // Comes last because the pop can take this page off its stack; nothing of the page is used
  // afterwards.
  if (kit::NavigationController* nav = navigationController()) nav->popToRootViewController(false);
}
