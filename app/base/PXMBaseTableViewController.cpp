#include "app/base/PXMBaseTableViewController.h"

#include "app/base/UINavigationBar+Extension.h"
#include "app/controls/PXMBackButton.h"
#include "kit/render/Image.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableViewCell.h"

namespace {
const kit::Color kScreenGrey = kit::Color::rgb(239, 239, 239);
const kit::Color kTitleGrey = kit::Color::rgb(127, 127, 127);
const kit::Color kBottomLineGrey = kit::Color::rgb(203, 203, 203);
constexpr double kTitleFontSize = 17;
}  // namespace

PXMBaseTableViewController::PXMBaseTableViewController(kit::TableViewStyle style) : style_(style) {}

PXMBaseTableViewController::~PXMBaseTableViewController() = default;

kit::TableView* PXMBaseTableViewController::tableView() {
  return static_cast<kit::TableView*>(view().get());
}

void PXMBaseTableViewController::loadView() {
  auto table = kit::make<kit::TableView>(kit::Screen::main().bounds(), style_);
  table->setDataSource(static_cast<kit::TableViewDataSource*>(this));
  table->setDelegate(static_cast<kit::TableViewDelegate*>(this));
  setView(table);
}

void PXMBaseTableViewController::viewDidLoad() {
  kit::ViewController::viewDidLoad();
  view()->setBackgroundColor(kScreenGrey);

  auto button = PXMBackButton::create(kit::Rect{0, 0, 44, 44});
  button->setImageEdgeInsets({0, -36, 0, 0});
  button->setImage(kit::Image::named(kBackImageName), kit::ControlState::Normal);
  button->setAdjustsImageWhenHighlighted(false);
  button->addTarget(this, &PXMBaseTableViewController::backButtonClick,
                    kit::ControlEvent::TouchUpInside);
  leftButton_ = button;
  navigationItem().setLeftBarButtonItem(button->barButtonItem());
}

void PXMBaseTableViewController::viewWillAppear(bool animated) {
  kit::ViewController::viewWillAppear(animated);
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  kit::NavigationBar& bar = nav->navigationBar();
  bar.setBackgroundImage(kit::Image::named(kBarImageName), kit::BarMetrics::Default);
  UINavigationBar_Extension::setTitleTextColor(bar, kTitleGrey,
                                               kit::Font::systemFont(kTitleFontSize));
}

void PXMBaseTableViewController::viewDidAppear(bool animated) {
  kit::ViewController::viewDidAppear(animated);
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  kit::NavigationBar& bar = nav->navigationBar();
  bar.setAlpha(1);
  UINavigationBar_Extension::setEt_bootomLineColor(bar, kBottomLineGrey);
}

void PXMBaseTableViewController::backButtonClick() {
  if (kit::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

int PXMBaseTableViewController::numberOfRows(kit::TableView*, int) {
  return 0;
}

std::shared_ptr<kit::TableViewCell> PXMBaseTableViewController::cellForRow(
    kit::TableView* tableView, kit::IndexPath indexPath) {
  // Never asked while there are no rows; a screen that has rows makes its own cells.
  (void)indexPath;
  (void)tableView;
  return kit::make<kit::TableViewCell>();
}
