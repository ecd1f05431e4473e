#include "downloads/PXMFlyScreenController.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/controls/PXMBackButton.h"
#include "util/CoBaseUtils.h"
#include "util/PXMFont.h"
#include "downloads/FlyScreenDataManager.h"
#include "downloads/FlyUDPData.h"
#include "downloads/PXMFlyScreenCell.h"
#include "downloads/PXMFlyScreenDetailViewController.h"
#include "downloads/PXMFlyScreenURL.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/render/Text.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"

namespace {

const kit::Color kBreakBlue = kit::Color::rgb(123, 123, 229);
const kit::Color kNormalBlue = kit::Color::rgb(68, 171, 237);
constexpr double kMargin = 30;
constexpr double kTipIconTop = 104;
constexpr double kTipRowTop = 40;  // below the picture
constexpr double kTipRowHeight = 36;
constexpr double kCountTop = 24;  // below the address row
constexpr double kConnectHeight = 44;
constexpr double kConnectBottom = 60;

// "已检索到 N 夸洛助手" with the first occurrence of N's digits in orange at 13 points.
kit::AttributedString hostCountText(int count) {
  char line[128];
  std::snprintf(line, sizeof line, PXMFlyScreenController::kHostCountFormat, count);
  kit::AttributedString text{std::string(line)};
  const std::string digits = std::to_string(count);
  const std::string whole = line;
  const size_t at = whole.find(digits);
  if (at != std::string::npos) {
    kit::TextAttributes orange;
    orange.foregroundColor = kit::Color::orange();
    orange.font = kit::Font::systemFont(13);
    text.addAttributes(orange, {kit::utf16Length(whole.substr(0, at)), kit::utf16Length(digits)});
  }
  return text;
}

}  // namespace

std::shared_ptr<PXMFlyScreenController> PXMFlyScreenController::flyScreenViewController() {
  return std::make_shared<PXMFlyScreenController>();
}

void PXMFlyScreenController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMFlyScreenController>(PXMScreenNames::kFlyScreen,
                                                       [] { return flyScreenViewController(); });
}

PXMFlyScreenController::PXMFlyScreenController() = default;
PXMFlyScreenController::~PXMFlyScreenController() = default;

// The screen's views: a blue backdrop under the clear bar; the state
// picture in the middle of the upper half; under it the tip and the address row (address,
// arrow, and a button over the row that opens the drop-down list), the list hanging below the
// row; the count line; the connect button near the bottom.
void PXMFlyScreenController::loadView() {
  auto root = std::make_shared<kit::View>();
  setView(root);
  auto backdrop = std::make_shared<kit::ImageView>(kit::Image::named(kBackgroundImageName));
  backdrop->setContentMode(kit::ContentMode::ScaleToFill);

  tipIconView_ = std::make_shared<kit::ImageView>();
  tipIconView_->setContentMode(kit::ContentMode::Center);

  tipLabel_ = std::make_shared<kit::Label>();
  tipLabel_->setFont(kit::Font::systemFont(15));
  tipLabel_->setTextColor(kit::Color::whiteColor());

  ipTipView_ = std::make_shared<kit::View>();
  auto underline = std::make_shared<kit::View>();
  underline->setBackgroundColor(kit::Color::whiteColor().withAlpha(0.6));
  ipLabel_ = std::make_shared<kit::Label>();
  ipLabel_->setFont(kit::Font::systemFont(15));
  ipLabel_->setTextColor(kit::Color::whiteColor());
  downIcon_ = std::make_shared<kit::ImageView>(kit::Image::named(kDownIconImageName));
  downIcon_->setContentMode(kit::ContentMode::Center);
  expansionButton_ = kit::Button::create();
  expansionButton_->addTarget(this, &PXMFlyScreenController::expansionButtonClick,
                              kit::ControlEvent::TouchUpInside);

  tableView_ = std::make_shared<kit::TableView>();
  tableView_->setBackgroundColor(kit::Color::whiteColor());
  tableView_->layer().cornerRadius = 4;
  tableView_->setClipsToBounds(true);

  hostCountLabel_ = std::make_shared<kit::Label>();
  hostCountLabel_->setFont(kit::Font::systemFont(13));
  hostCountLabel_->setTextColor(kit::Color::whiteColor());
  hostCountLabel_->setTextAlignment(kit::TextAlignment::Center);

  connectBtn_ = kit::Button::create();
  connectBtn_->setTitleColor(kit::Color::whiteColor(), kit::ControlState::Normal);
  connectBtn_->setTitleColor(kit::Color::whiteColor().withAlpha(0.6), kit::ControlState::Disabled);
  connectBtn_->titleLabel()->setFont(kit::Font::systemFont(17));
  connectBtn_->layer().cornerRadius = kConnectHeight / 2;
  connectBtn_->addTarget(this, &PXMFlyScreenController::connectButtonClick,
                         kit::ControlEvent::TouchUpInside);

  for (const auto& v :
       {std::shared_ptr<kit::View>(backdrop), std::shared_ptr<kit::View>(tipIconView_),
        std::shared_ptr<kit::View>(tipLabel_), ipTipView_,
        std::shared_ptr<kit::View>(hostCountLabel_), std::shared_ptr<kit::View>(connectBtn_),
        std::shared_ptr<kit::View>(tableView_)}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(v);
  }
  for (const auto& v : {std::shared_ptr<kit::View>(ipLabel_), std::shared_ptr<kit::View>(downIcon_),
                        underline, std::shared_ptr<kit::View>(expansionButton_)}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    ipTipView_->addSubview(v);
  }
  kit::View* r = root.get();
  kit::View* row = ipTipView_.get();
  tableViewHeightCons_ = tableView_->heightAnchor().constraintEqualToConstant(0);
  kit::LayoutConstraint::activate({
      backdrop->leftAnchor().constraintEqualToAnchor(r->leftAnchor()),
      backdrop->rightAnchor().constraintEqualToAnchor(r->rightAnchor()),
      backdrop->topAnchor().constraintEqualToAnchor(r->topAnchor()),
      backdrop->bottomAnchor().constraintEqualToAnchor(r->bottomAnchor()),
      tipIconView_->centerXAnchor().constraintEqualToAnchor(r->centerXAnchor()),
      tipIconView_->topAnchor().constraintEqualToAnchor(r->topAnchor(), kTipIconTop),
      tipLabel_->leftAnchor().constraintEqualToAnchor(r->leftAnchor(), kMargin),
      tipLabel_->topAnchor().constraintEqualToAnchor(tipIconView_->bottomAnchor(), kTipRowTop),
      tipLabel_->heightAnchor().constraintEqualToConstant(kTipRowHeight),
      row->leftAnchor().constraintEqualToAnchor(tipLabel_->rightAnchor(), 8),
      row->rightAnchor().constraintEqualToAnchor(r->rightAnchor(), -kMargin),
      row->topAnchor().constraintEqualToAnchor(tipLabel_->topAnchor()),
      row->heightAnchor().constraintEqualToConstant(kTipRowHeight),
      ipLabel_->leftAnchor().constraintEqualToAnchor(row->leftAnchor(), 4),
      ipLabel_->topAnchor().constraintEqualToAnchor(row->topAnchor()),
      ipLabel_->bottomAnchor().constraintEqualToAnchor(row->bottomAnchor()),
      ipLabel_->rightAnchor().constraintEqualToAnchor(downIcon_->leftAnchor(), -4),
      downIcon_->rightAnchor().constraintEqualToAnchor(row->rightAnchor()),
      downIcon_->centerYAnchor().constraintEqualToAnchor(row->centerYAnchor()),
      downIcon_->widthAnchor().constraintEqualToConstant(24),
      downIcon_->heightAnchor().constraintEqualToConstant(24),
      underline->leftAnchor().constraintEqualToAnchor(row->leftAnchor()),
      underline->rightAnchor().constraintEqualToAnchor(row->rightAnchor()),
      underline->bottomAnchor().constraintEqualToAnchor(row->bottomAnchor()),
      underline->heightAnchor().constraintEqualToConstant(1),
      expansionButton_->leftAnchor().constraintEqualToAnchor(row->leftAnchor()),
      expansionButton_->rightAnchor().constraintEqualToAnchor(row->rightAnchor()),
      expansionButton_->topAnchor().constraintEqualToAnchor(row->topAnchor()),
      expansionButton_->bottomAnchor().constraintEqualToAnchor(row->bottomAnchor()),
      tableView_->leftAnchor().constraintEqualToAnchor(row->leftAnchor()),
      tableView_->rightAnchor().constraintEqualToAnchor(row->rightAnchor()),
      tableView_->topAnchor().constraintEqualToAnchor(row->bottomAnchor()),
      tableViewHeightCons_,
      hostCountLabel_->leftAnchor().constraintEqualToAnchor(r->leftAnchor(), kMargin),
      hostCountLabel_->rightAnchor().constraintEqualToAnchor(r->rightAnchor(), -kMargin),
      hostCountLabel_->topAnchor().constraintEqualToAnchor(row->bottomAnchor(), kCountTop),
      connectBtn_->leftAnchor().constraintEqualToAnchor(r->leftAnchor(), kMargin),
      connectBtn_->rightAnchor().constraintEqualToAnchor(r->rightAnchor(), -kMargin),
      connectBtn_->bottomAnchor().constraintEqualToAnchor(r->bottomAnchor(), -kConnectBottom),
      connectBtn_->heightAnchor().constraintEqualToConstant(kConnectHeight),
  });
}

void PXMFlyScreenController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  navigationItem().setTitle(kTitle);
  initViewsStatus();
  tableView_->registerClass(
      [](const std::string& identifier) { return PXMFlyScreenCell::loadFromNib(identifier); },
      PXMFlyScreenCell::kReuseIdentifier);
  tableView_->setDataSource(kit::Weak<kit::TableViewDataSource>(this));
  tableView_->setDelegate(kit::Weak<kit::TableViewDelegate>(this));
  tableViewHeightCons_->setConstant(0);
  tableView_->setRowHeight(kRowHeight);
  connectBtn_->setEnabled(false);
}

void PXMFlyScreenController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  configNavBar();
  initViewsStatus();
}

void PXMFlyScreenController::viewDidAppear(bool animated) {
  PXMBaseViewController::viewDidAppear(animated);
  loadData();
}

void PXMFlyScreenController::viewWillDisappear(bool animated) {
  PXMBaseViewController::viewWillDisappear(animated);
  FlyScreenDataManager::shareManager()->stopUDP(std::function<void()>());
}

// The bar is see-through with a white title; the left item is a white back arrow, the right
// one the help button.
void PXMFlyScreenController::configNavBar() {
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    UINavigationBar_Extension::setTitleTextColor(bar, kit::Color::whiteColor(),
                                                 PXMFont::shareFont().navigationLeftTitleFont());
    UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::clear());
    UINavigationBar_Extension::setEt_backGroundColor(bar, kit::Color::clear());
    UINavigationBar_Extension::setEt_statusBarBackColor(bar, kit::Color::clear());
    UINavigationBar_Extension::setEt_backGroundImage(bar, nullptr);
    bar.setBarTintColor(kit::Color::clear());
    bar.setBackgroundImage(kit::Image::named(kBarImageName), kit::BarMetrics::Default);
    bar.setTranslucent(true);
  }
  auto back = PXMBackButton::create({0, 0, 50, 44});
  back->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
  const double shift = CoBaseUtils::isiPhone6Plus() ? -14 : -11;
  back->setImageEdgeInsets({0, shift, 0, 0});
  back->setTitleEdgeInsets({0, shift, 0, 0});
  back->setImage(kit::Image::named(kBackImageName), kit::ControlState::Normal);
  back->setAdjustsImageWhenHighlighted(false);
  back->addTarget(static_cast<PXMBaseViewController*>(this),
                  &PXMBaseViewController::backButtonClick, kit::ControlEvent::TouchUpInside);
  navigationItem().setLeftBarButtonItem(back->barButtonItem());
  auto faq = kit::BarButtonItem::withImage(kit::Image::named(kFaqImageName));
  faq->setTintColor(kit::Color::whiteColor());
  faq->setTarget(this, &PXMFlyScreenController::faqBlack);
  navigationItem().setRightBarButtonItem(faq);
}

void PXMFlyScreenController::loadData() {
  listSource_ = std::vector<std::shared_ptr<FlyUDPData>>{};
  kit::Weak<PXMFlyScreenController> weak(this);
  FlyScreenDataManager::shareManager()->listenUDPBordcast(
      [weak](const std::vector<std::shared_ptr<FlyUDPData>>& servers) {
        if (auto* self = weak.get()) self->handleServers(servers);
      },
      [weak](const std::optional<kit::Error>& error) {
        if (!error) return;
        if (auto* self = weak.get()) self->initViewsStatus();
      });
}

void PXMFlyScreenController::faqBlack() { PXMFlyScreenURL::pushFaqPage(*this); }

void PXMFlyScreenController::initViewsStatus() {
  const bool serverBreak = FlyScreenDataManager::shareManager()->isServerBreak();
  tableViewHeightCons_->setConstant(0);
  tipIconView_->setImage(
      kit::Image::named(serverBreak ? kDisconnectedImageName : kInitialImageName));
  tipLabel_->setText(std::string(kSearchingTip));
  ipLabel_->setText(std::string());
  hostCountLabel_->setText(std::string());
  connectBtn_->setEnabled(false);
  connectBtn_->setBackgroundColor(serverBreak ? kBreakBlue : kNormalBlue);
  connectBtn_->setTitle(std::string(serverBreak ? kReconnectTitle : kConnectTitle),
                        kit::ControlState::Normal);
  // No PC, no address: the row and its underline wait, hidden, for the first PC.
  ipTipView_->setHidden(true);
  ipTipView_->setUserInteractionEnabled(false);
  currentSelectedServer_.reset();
  downIcon_->setHidden(true);
}

void PXMFlyScreenController::handleServers(
    const std::vector<std::shared_ptr<FlyUDPData>>& servers) {
  if (servers.empty()) {
    listSource_.reset();
    initViewsStatus();
    return;
  }
  const size_t shown = listSource_ ? listSource_->size() : 0;
  if (servers.size() == shown) return;  // the same number of PCs: the screen stays as it is

  if (auto selected = tableView_->indexPathForSelectedRow())
    tableView_->deselectRow(*selected, false);
  downIcon_->setHidden(false);
  tipLabel_->setText(std::string(kFoundTip));
  connectBtn_->setEnabled(true);
  listSource_ = servers;

  const std::string shownAddress = ipLabel_->text();
  std::optional<int> keep;
  if (!shownAddress.empty()) {
    for (size_t i = 0; i < servers.size(); ++i)
      if (servers[i]->address() == shownAddress) {
        keep = int(i);
        break;
      }
  }
  hostCountLabel_->setAttributedText(hostCountText(int(servers.size())));
  ipTipView_->setHidden(false);
  ipTipView_->setUserInteractionEnabled(true);
  tableView_->reloadData();
  if (keep) {
    tableView_->selectRow(kit::IndexPath{0, *keep}, false, kit::TableViewScrollPosition::None);
  } else {
    ipLabel_->setText(servers.front()->address());
    currentSelectedServer_ = servers.front();
    tableView_->selectRow(kit::IndexPath{0, 0}, false, kit::TableViewScrollPosition::None);
  }
  if (expansion_) expansionTableView();
}

void PXMFlyScreenController::setListHeight(double height, bool animated) {
  kit::Weak<PXMFlyScreenController> weak(this);
  auto change = [weak, height] {
    if (auto* self = weak.get()) {
      self->tableViewHeightCons_->setConstant(height);
      self->view()->layoutIfNeeded();
    }
  };
  if (animated)
    kit::View::animate(kListAnimation, change);
  else
    change();
}

void PXMFlyScreenController::expansionTableView() {
  setListHeight(kRowHeight * double(listSource_ ? listSource_->size() : 0), true);
}

void PXMFlyScreenController::closeTableView() {
  setListHeight(0, true);
}

void PXMFlyScreenController::expansionButtonClick(kit::Button* sender) {
  if (!sender) return;
  if (sender->isSelected()) {
    expansion_ = false;
    closeTableView();
  } else {
    expansion_ = true;
    expansionTableView();
  }
  sender->setSelected(!sender->isSelected());
}

void PXMFlyScreenController::connectButtonClick(kit::Button*) {
  std::shared_ptr<FlyUDPData> found;
  if (listSource_ && currentSelectedServer_) {
    for (const auto& server : *listSource_)
      if (server == currentSelectedServer_) found = server;
  }
  if (found) {
    auto detail = PXMFlyScreenDetailViewController::flayScreenDetailViewControllerWithData(found);
    detail->setHidesBottomBarWhenPushed(true);
    if (kit::NavigationController* nav = navigationController())
      nav->pushViewController(detail, true);
  }
  unInit();
}

void PXMFlyScreenController::unInit() {
  tableViewHeightCons_->setConstant(0);
  listSource_.reset();
  currentSelectedServer_.reset();
  ipLabel_->setText(std::string());
  downIcon_->setHidden(true);
}

int PXMFlyScreenController::numberOfRows(kit::TableView*, int) {
  return listSource_ ? int(listSource_->size()) : 0;
}

std::shared_ptr<kit::TableViewCell> PXMFlyScreenController::cellForRow(kit::TableView* tableView,
                                                                       kit::IndexPath indexPath) {
  auto cell = tableView->dequeueReusableCell<PXMFlyScreenCell>(PXMFlyScreenCell::kReuseIdentifier,
                                                               indexPath);
  if (cell && listSource_ && indexPath.row < int(listSource_->size()))
    cell->setDataModel((*listSource_)[size_t(indexPath.row)]);
  return cell;
}

void PXMFlyScreenController::didSelectRow(kit::TableView*, kit::IndexPath indexPath) {
  if (!listSource_ || indexPath.row >= int(listSource_->size())) return;
  const auto& server = (*listSource_)[size_t(indexPath.row)];
  ipLabel_->setText(server->address());
  currentSelectedServer_ = server;
  closeTableView();
}
