#include "topics/RQMyAttentionViewController.h"

#include <map>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/feedback/RQEmptyView.h"
#include "session/PXMUserAccountViewModel.h"
#include "catalogue/RQHandPickViewController.h"
#include "kit/core/JsonMapper.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBarController.h"
#include "records/RQTopicBrandModel.h"
#include "topics/RQAttentionViewCell.h"
#include "topics/RQBrandTemplateTwoViewController.h"
#include "topics/RQTopicCustomViewController.h"
#include "topics/RQTopicPageSupport.h"

namespace {

using json = nlohmann::json;

const kit::Color kAttentionBarLine = kit::Color::rgb(203, 203, 203);
constexpr int64_t kAttentionCustomRow = 5;
constexpr int64_t kAttentionBrandRow = 6;

std::vector<std::shared_ptr<RQTopicBrandModel>> attentionRecords(const PXMContent& content) {
  if (!content || !content->is_array()) return {};
  return RQTopicBrandModel::jsonMapper().makeList(*content);
}

}  // namespace

void RQMyAttentionViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<RQMyAttentionViewController>(
      [] { return kit::make<RQMyAttentionViewController>(); });
}

RQMyAttentionViewController::RQMyAttentionViewController() = default;

RQMyAttentionViewController::~RQMyAttentionViewController() = default;

kit::TableView* RQMyAttentionViewController::tableView() {
  if (!tableView_) {
    tableView_ = kit::make<kit::TableView>(kit::Rect{}, kit::TableViewStyle::Plain);
    tableView_->setDataSource(kit::Weak<kit::TableViewDataSource>(this));
    tableView_->setDelegate(kit::Weak<kit::TableViewDelegate>(this));
    tableView_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    tableView_->setShowsVerticalScrollIndicator(false);
    tableView_->setBackgroundColor(kit::Color::whiteColor());
    tableView_->setTableFooterView(kit::make<kit::View>());
    tableView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  }
  return tableView_.get();
}

RQEmptyView* RQMyAttentionViewController::emptyView() {
  if (!emptyView_) {
    emptyView_ = RQEmptyView::getEmptyViewWithStyle(RQEmptyView::kStyleAttention);
    emptyView_->setHidden(true);
    emptyView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    kit::Weak<RQMyAttentionViewController> weak(this);
    emptyView_->setHandleSkipButton([weak](int64_t type) {
      if (auto* self = weak.get()) self->skip(type);
    });
  }
  return emptyView_.get();
}

void RQMyAttentionViewController::loadView() {
  PXMBaseViewController::loadView();
  tableView();
  emptyView();
  view()->addSubview(tableView_);
  view()->addSubview(emptyView_);
  std::map<std::string, kit::View*> views{{"_tableView", tableView_.get()},
                                          {"_emptyView", emptyView_.get()}};
  for (const char* format :
       {"H:|[_tableView]|", "V:|[_tableView]|", "H:|[_emptyView]|", "V:|[_emptyView]|"})
    kit::LayoutConstraint::activate(kit::LayoutConstraint::visualFormat(format, {}, views));
}

void RQMyAttentionViewController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  view()->setBackgroundColor(kit::Color::whiteColor());
  setTitle(kTitle);
  showLoading_ = true;
  configTableView();
  prepareForRefresh();
  if (PXMUserAccountViewModel::shareUserAccount().isUserLogin()) loadData();
}

void RQMyAttentionViewController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    UINavigationBar_Extension::setEt_statusBarAndNavBarImage(bar, kit::Image::named(kNavImageName));
    UINavigationBar_Extension::setEt_bootomLineColor(bar, kAttentionBarLine);
  }
  if (!PXMUserAccountViewModel::shareUserAccount().isUserLogin()) {
    showEmpty(RQEmptyView::kTypeNotLogin);
  } else if (!isLoading()) {
    showLoading_ = false;
    loadData();
  }
}

void RQMyAttentionViewController::viewWillDisappear(bool animated) {
  PXMBaseViewController::viewWillDisappear(animated);
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    UINavigationBar_Extension::setEt_statusBarAndNavBarImage(bar, nullptr);
    UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::clear());
  }
}

void RQMyAttentionViewController::configTableView() {
  tableView()->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return RQAttentionViewCell::loadFromNib(identifier);
      },
      RQAttentionViewCell::identifier());
  tableView()->setRowHeight(RQAttentionViewCell::height());
}

void RQMyAttentionViewController::prepareForRefresh() {
  kit::Weak<RQMyAttentionViewController> weak(this);
  paging_.request = [](int64_t page, auto reply) {
    PXMDBToNetManager::getUserFollowList(
        json{{"page", page}}, [reply](PXMContent content, std::optional<kit::Error> error) {
          if (error) return reply({}, std::move(error));
          reply(attentionRecords(content), std::nullopt);
        });
  };
  paging_.append = [weak](auto rows, int64_t) {
    if (auto* self = weak.get())
      self->attentArray_.insert(self->attentArray_.end(), rows.begin(), rows.end());
  };
  paging_.afterNextPage = [weak](PXMPaging::Outcome) {
    if (auto* self = weak.get()) self->tableView()->reloadData();
  };
  paging_.installFooter(*tableView());
}

void RQMyAttentionViewController::showEmpty(int64_t type) {
  tableView()->setHidden(true);
  emptyView()->setHidden(false);
  emptyView()->setEmptyType(type);
}

// --- Loading -----------------------------------------------------------------------------------

void RQMyAttentionViewController::loadData() {
  setLoading(true);
  if (showLoading_) UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
  kit::Weak<RQMyAttentionViewController> weak(this);
  paging_.loadFirstPage([weak](auto rows, std::optional<kit::Error> error) {
    auto* self = weak.get();
    if (!self) return;
    if (error) {
      UIViewController_PXMAnimation::endNetworkingAnimationError(*self, true);
    } else {
      self->attentArray_.clear();
      UIViewController_PXMAnimation::endNetworkingAnimationError(*self, false);
      if (!rows.empty()) {
        self->tableView()->setHidden(false);
        self->emptyView()->setHidden(true);
        self->attentArray_ = std::move(rows);
      } else {
        self->showEmpty(RQEmptyView::kTypeNoRecord);
      }
    }
    self->tableView()->reloadData();
    self->setLoading(false);
  });
}

// --- Rows and the empty state ------------------------------------------------------------------

std::shared_ptr<kit::TableViewCell> RQMyAttentionViewController::cellForRow(
    kit::TableView* table, kit::IndexPath indexPath) {
  auto cell =
      table->dequeueReusableCell<RQAttentionViewCell>(RQAttentionViewCell::identifier(), indexPath);
  if (size_t(indexPath.row) < attentArray_.size())
    cell->setTopicModel(attentArray_[size_t(indexPath.row)]);
  return cell;
}

void RQMyAttentionViewController::didSelectRow(kit::TableView* table, kit::IndexPath indexPath) {
  table->deselectRow(indexPath, true);
  if (size_t(indexPath.row) >= attentArray_.size()) return;
  const auto& row = attentArray_[size_t(indexPath.row)];
  if (row->type() == kAttentionCustomRow) {
    pushViewController(RQTopicCustomViewController::customVCWithCustomModel(row));
  } else if (row->type() == kAttentionBrandRow) {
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
      if (nav && dynamic_cast<RQHandPickViewController*>(nav->topViewController())) {
        tabs->setSelectedIndex(int(i));
        break;
      }
    }
  }
  if (kit::NavigationController* nav = navigationController()) nav->popToRootViewController(false);
}
