/*
 * Shows one popup menu at a time over the key window: a bubble pointing at an anchor, a list of
 * rows inside it and an overlay that closes it on a tap. Showing stores the configuration, then
 * open() works out the frame, builds overlay, menu and list, and animates them in. This state
 * belongs to the class, so placement, drawing and rows read the current configuration or anchor
 * from there and not from the view. Closing animates out first and clears the menu only at the
 * end; until then, showing again just closes.
 */
#include "app/controls/BDWTipMenuView.h"

#include "app/controls/BDWTipMenuViewCell.h"
#include "app/controls/BDWTipMenuViewCellConfig.h"
#include "app/controls/BDWTipMenuViewConfig.h"
#include "kit/core/ResetHooks.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Path.h"
#include "kit/ui/Application.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Window.h"

namespace {

// What the class keeps from one opening to the next (main thread only). The current
// configuration, the list and the anchor stay after the menu has gone, until the next opening.
struct MenuState {
  std::shared_ptr<BDWTipMenuViewConfig> config;
  // Non-null from opening until a closing animation has ended; showFromView() takes that as a
  // request to close.
  std::shared_ptr<BDWTipMenuView> menu;
  std::shared_ptr<kit::View> overlay;
  std::shared_ptr<kit::TableView> list;
  double anchorX = 0;
  double anchorWidth = 0;
};

MenuState& menuState() {
  static const bool hooked = kit::registerResetHook("BDWTipMenuView", kit::ResetStage::State,
                                                    [] { BDWTipMenuView::resetForTesting(); });
  (void)hooked;
  static MenuState* s = new MenuState;  // never destroyed: views must not die at exit
  return *s;
}

kit::Window* keyWindow() {
  return kit::Application::shared().keyWindow();
}

double keyWindowWidth() {
  kit::Window* window = keyWindow();
  return window ? window->frame().width() : 0;
}

double pointerHeightOfCurrentMenu() {
  const auto& config = menuState().config;
  return config ? config->triangleSize().height : 0;
}

// The x-part of the growth point: the side the menu was pushed to, else the middle.
double growthX(double menuWidth) {
  // Uses the same two tests as countMenuScreenRectUse(), so that a menu pushed to an edge grows
  // from that edge. In a 320-point window with a 120-point menu, a centre at 295 leaves 25, less
  // than 60, which gives 1.
  double centre = menuState().anchorX + menuState().anchorWidth / 2, half = menuWidth / 2;
  if (centre < half) return 0;
  if (keyWindowWidth() - centre < half) return 1;
  return 0.5;
}

}  // namespace

BDWTipMenuView::BDWTipMenuView() {
  build();
}

BDWTipMenuView::BDWTipMenuView(const kit::Rect& frame) : kit::Control(frame) {
  build();
}

BDWTipMenuView::~BDWTipMenuView() = default;

void BDWTipMenuView::build() {
  // Only the bubble drawn by draw() shows.
  setBackgroundColor(kit::Color::clear());
  setOpaque(false);
}

// --- Class-level state ---

const std::shared_ptr<BDWTipMenuViewConfig>& BDWTipMenuView::currentConfig() {
  return menuState().config;
}
BDWTipMenuView* BDWTipMenuView::currentMenu() {
  return menuState().menu.get();
}
kit::View* BDWTipMenuView::overlay() {
  return menuState().overlay.get();
}
kit::TableView* BDWTipMenuView::list() {
  return menuState().list.get();
}
double BDWTipMenuView::anchorX() {
  return menuState().anchorX;
}
double BDWTipMenuView::anchorWidth() {
  return menuState().anchorWidth;
}

// Runs no animation and no hide block. A closing still under way finds its menu gone from the
// state and does nothing more.
void BDWTipMenuView::resetForTesting() {
  MenuState& s = menuState();
  if (s.overlay) s.overlay->removeFromSuperview();
  if (s.menu) s.menu->removeFromSuperview();
  s = MenuState{};
}

// --- Placement ---

kit::Rect BDWTipMenuView::countMenuScreenRectUse(const kit::Rect& rect,
                                                 const BDWTipMenuViewConfig& config) {
  double width = 0, rowsHeight = 0;
  if (config.autoAdjustWidth()) {
    for (const auto& row : config.dataSourceArray()) {
      // A null row takes no room here, just as heightForRow() gives it 0.
      if (!row) continue;
      kit::Size size = BDWTipMenuViewCell::measureRow(*row, config);
      if (width < size.width) width = size.width;
      rowsHeight += size.height;
    }
  }
  // Later rules win: the anchor's width replaces the measured one, and a non-zero showWidth
  // replaces both.
  if (config.widthEqualFromView()) width = rect.width();
  if (config.showWidth() != 0) width = config.showWidth();
  // The pointer is the menu being opened's (the current configuration by then).
  double pointer = pointerHeightOfCurrentMenu();
  // The pointer is part of the menu's own height. With rows of 80 and a pointer of 10 the height
  // is 90; above an anchor whose top is 300, y is 300 - 10 - 80 = 210, so the menu ends at 300.
  double height = rowsHeight + pointer;

  double x = 0, y = 0;
  int64_t direction = config.direction();
  if (direction == BDWTipMenuViewConfig::Up || direction == BDWTipMenuViewConfig::Down) {
    double windowWidth = keyWindowWidth();
    double centre = rect.x() + rect.width() / 2, half = width / 2;
    if (centre < half)
      x = kEdgeMargin;
    else if (windowWidth - centre < half)
      x = windowWidth - kEdgeMargin - width;
    else
      x = centre - half;
    // Above: the pointer's tip on the anchor's top edge. Below: the tip one pointer height
    // under the anchor's bottom edge.
    y = direction == BDWTipMenuViewConfig::Up ? rect.y() - pointer - rowsHeight
                                              : rect.maxY() + pointer;
  }
  return {x, y, width, height};
}

// The point is in units of the menu's size: for Up the pointer is at the bottom, so y is 1, and
// for Down it is 0. The x-part reads the stored anchor, which has to be set first.
kit::Point BDWTipMenuView::growthPointForFrame(const kit::Rect& menuFrame,
                                               const BDWTipMenuViewConfig& config) {
  switch (config.direction()) {
    case BDWTipMenuViewConfig::Up:
      return {growthX(menuFrame.width()), 1};
    case BDWTipMenuViewConfig::Down:
      return {growthX(menuFrame.width()), 0};
    case BDWTipMenuViewConfig::Right:
      return {1, 0.5};
    case BDWTipMenuViewConfig::Left:
      return {0, 0.5};
    default:
      return {0.5, 0.5};
  }
}

// Keeps the list off the outline and the pointer. Bounds of 120 x 90 with a line of 1 and a
// pointer of 10 give a list of 118 x 78 at (1, 1), moved to (1, 11) for Down.
kit::Rect BDWTipMenuView::listFrameForBounds(const kit::Rect& bounds,
                                             const BDWTipMenuViewConfig& config) {
  double line = config.circleLineWidth(), pointer = config.triangleSize().height;
  kit::Rect inside = bounds.insetBy(line, line);
  kit::Rect frame{inside.x(), inside.y(), inside.width(), inside.height() - pointer};
  if (config.direction() == BDWTipMenuViewConfig::Down) frame = frame.offsetBy(0, pointer);
  return frame;
}

kit::Path BDWTipMenuView::bubblePath() const {
  kit::Path path;
  const auto& config = menuState().config;
  if (!config) return path;
  double w = bounds().width(), h = bounds().height();
  double tw = config->triangleSize().width, th = config->triangleSize().height,
         r = config->circleAngle();
  // The pointer's tip under the anchor's middle, in this view's coordinates (the untransformed
  // frame, so that the tip stays put while the menu scales); it may lie outside the bubble.
  double frameX = position().x - anchorPoint().x * w;
  // With a 120-point menu, anchor point 0.5 and position 160, frameX is 100; an anchor from 150 to
  // 180 has its middle at 165, so the tip is at 65.
  double t = menuState().anchorX + menuState().anchorWidth / 2 - frameX;
  switch (config->direction()) {
    case BDWTipMenuViewConfig::Up: {
      // The outline starts at the tip and runs round the body, whose bottom is yb. The pointer's
      // base reaches tw to each side of the tip, so it is twice the triangle's width. Each
      // straight edge stops r short of its corner, where the arc begins.
      double yb = h - th;
      path.moveTo({t, h});
      path.lineTo({t + tw, yb});
      path.lineTo({w - r, yb});
      path.addArcToPoint({w, yb}, {w, yb - r}, r);
      path.lineTo({w, r});
      path.addArcToPoint({w, 0}, {w - r, 0}, r);
      path.lineTo({r, 0});
      path.addArcToPoint({0, 0}, {0, r}, r);
      path.lineTo({0, yb - r});
      path.addArcToPoint({0, yb}, {r, yb}, r);
      path.lineTo({t - tw, yb});
      path.lineTo({t, h});
      break;
    }
    case BDWTipMenuViewConfig::Down:
      path.moveTo({t, 0});
      path.lineTo({t + tw, th});
      path.lineTo({w - r, th});
      path.addArcToPoint({w, th}, {w, th + r}, r);
      path.lineTo({w, h - r});
      path.addArcToPoint({w, h}, {w - r, h}, r);
      path.lineTo({r, h});
      path.addArcToPoint({0, h}, {0, h - r}, r);
      path.lineTo({0, th + r});
      path.addArcToPoint({0, th}, {r, th}, r);
      path.lineTo({t - tw, th});
      path.lineTo({t, 0});
      break;
    default:
      break;
  }
  path.close();
  return path;
}

void BDWTipMenuView::draw(kit::GraphicsContext& context, const kit::Rect& rect) {
  (void)rect;
  const auto& config = menuState().config;
  if (!config) return;
  kit::Path path = bubblePath();
  if (path.isEmpty()) return;
  // Drawn inside the view only: a pointer left of the bubble is cut at the view's edge.
  context.save();
  context.clipToRect(bounds());
  kit::StrokeStyle style;
  style.width = config->circleLineWidth();
  context.fillAndStrokePath(path, config->backgroundColor(), config->circleLineColor(), style);
  context.restore();
}

// --- Opening and closing ---

void BDWTipMenuView::showFromView(kit::View* view, std::shared_ptr<BDWTipMenuViewConfig> useConfig,
                                  bool shadow, bool animation, SelectedCallBack selectedCallBack,
                                  HideCallBack hideCallBack) {
  // Checked before the configuration is stored, because the menu on screen still draws and fills
  // its rows from the stored one. The new request is dropped.
  if (menuState().menu) return hidenMenuView();
  // Replaced even when no menu opens below; open() needs it in place for the pointer's height.
  menuState().config = useConfig;
  kit::Window* window = keyWindow();
  if (!window || !useConfig) return;
  // The frame is in the superview's coordinates, hence the conversion from there. Without a view
  // the anchor is an empty rectangle at the window's origin.
  kit::Rect anchor = view ? window->convertRectFrom(view->frame(), view->superview()) : kit::Rect{};
  open(anchor, std::move(useConfig), shadow, animation, std::move(selectedCallBack),
       std::move(hideCallBack));
}

void BDWTipMenuView::showFromView(kit::BarButtonItem* item,
                                  std::shared_ptr<BDWTipMenuViewConfig> useConfig, bool shadow,
                                  bool animation, SelectedCallBack selectedCallBack,
                                  HideCallBack hideCallBack) {
  if (menuState().menu) return hidenMenuView();
  menuState().config = useConfig;
  kit::Window* window = keyWindow();
  if (!window || !useConfig) return;
  kit::Rect anchor;
  if (kit::View* custom = item ? item->customView().get() : nullptr)
    anchor = window->convertRectFrom(custom->frame(), custom->superview());
  open(anchor, std::move(useConfig), shadow, animation, std::move(selectedCallBack),
       std::move(hideCallBack));
}

// Expects a key window, no open menu and a non-null configuration that is already the current one;
// both showFromView() overloads see to this first.
void BDWTipMenuView::open(const kit::Rect& anchorRect, std::shared_ptr<BDWTipMenuViewConfig> config,
                          bool shadow, bool animation, SelectedCallBack selectedCallBack,
                          HideCallBack hideCallBack) {
  MenuState& s = menuState();
  kit::Window* window = keyWindow();

  auto overlay = kit::make<kit::View>(window->bounds());
  overlay->setBackgroundColor(shadow ? shadowColor() : kit::Color::clear());
  auto tap = std::make_shared<kit::TapGestureRecognizer>();
  tap->numberOfTapsRequired = 1;
  tap->numberOfTouchesRequired = 1;
  tap->addTarget([](kit::GestureRecognizer&) { hidenMenuView(); });
  overlay->addGestureRecognizer(tap);
  s.overlay = overlay;

  // Needed before growthPointForFrame() and the first drawing, which both read the anchor from the
  // state.
  s.anchorX = anchorRect.x();
  s.anchorWidth = anchorRect.width();
  kit::Rect frame = countMenuScreenRectUse(anchorRect, *config);

  auto menu = kit::make<BDWTipMenuView>(frame);
  menu->setAnimation(animation);
  menu->setMenuViewConfig(config);
  menu->setSelectedCallBackBlock(std::move(selectedCallBack));
  menu->setHideCallBackBlock(std::move(hideCallBack));
  s.menu = menu;

  // The menu grows from its pointer's side: a new anchor point, with the position moved by
  // the same amount so that the frame stays where it was placed.
  kit::Point oldAnchor = menu->anchorPoint();
  kit::Point growth = growthPointForFrame(frame, *config);
  menu->setAnchorPoint(growth);

  auto list = kit::make<kit::TableView>(listFrameForBounds(menu->bounds(), *config));
  list->setScrollEnabled(false);
  list->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
  list->layer().cornerRadius = config->circleAngle();
  menu->addSubview(list);
  list->setDelegate(menu.get());
  list->setDataSource(menu.get());
  s.list = list;

  // Going from anchor point (0.5, 0.5) to (1, 0) in a 120 x 90 menu moves the position by +60 and
  // -45.
  kit::Size size = menu->bounds().size;
  kit::Point position = menu->position();
  menu->setPosition({position.x + (growth.x - oldAnchor.x) * size.width,
                     position.y + (growth.y - oldAnchor.y) * size.height});

  // These are starting values, set outside the animation so that it has something to run from.
  overlay->setAlpha(0);
  menu->setTransform(kit::AffineTransform::scale(kOpeningScale, kOpeningScale));
  // The overlay goes in first so that the menu lies above it: a tap beside the menu reaches the
  // overlay and closes, while one on a row reaches the list.
  window->addSubview(overlay);
  window->addSubview(menu);

  // The end block runs later, so it takes copies and a weak list, which a reset or the next
  // opening may have released.
  std::weak_ptr<kit::TableView> weakList = list;
  int64_t line = config->selectedLine();
  int64_t rows = static_cast<int64_t>(config->dataSourceArray().size());
  kit::View::animate(
      kAnimationDuration,
      [&] {
        overlay->setAlpha(1);
        menu->setTransform({});
      },
      [weakList, line, rows](bool) {
        // Row `line` counted from 1; a line outside the rows selects none.
        auto table = weakList.lock();
        if (!table || line < 1 || line > rows) return;
        table->selectRow(kit::IndexPath::forRow(static_cast<int>(line - 1), 0), false,
                         kit::TableViewScrollPosition::None);
      });
}

void BDWTipMenuView::hidenMenuView() {
  hidenMenuViewWithHiddenCallBack(true);
}

void BDWTipMenuView::hidenMenuViewWithHiddenCallBack(bool hiddenCallBack) {
  MenuState& s = menuState();
  if (!s.menu) return;
  std::weak_ptr<BDWTipMenuView> closing = s.menu;
  kit::View::animate(
      kAnimationDuration,
      [&] {
        if (s.overlay) s.overlay->setAlpha(0);
        s.menu->setTransform(kit::AffineTransform::scale(kClosingScale, kClosingScale));
      },
      [closing, hiddenCallBack](bool) {
        // Of two closings of one menu, the first to end does the work.
        MenuState& now = menuState();
        auto menu = closing.lock();
        if (!menu || now.menu != menu) return;
        // The hide block runs while the menu is still the current one, so a showFromView() call
        // inside it starts another closing and opens nothing.
        if (hiddenCallBack && menu->HideCallBackBlock()) {
          HideCallBack block = menu->HideCallBackBlock();
          block();
        }
        if (now.overlay) now.overlay->removeFromSuperview();
        menu->removeFromSuperview();
        now.menu.reset();
        now.overlay.reset();
      });
}

// --- The list's rows ---

int BDWTipMenuView::numberOfRows(kit::TableView*, int) {
  const auto& config = menuState().config;
  return config ? static_cast<int>(config->dataSourceArray().size()) : 0;
}

std::shared_ptr<kit::TableViewCell> BDWTipMenuView::cellForRow(kit::TableView* tableView,
                                                               kit::IndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<BDWTipMenuViewCell>(
      tableView->dequeueReusableCell(BDWTipMenuViewCell::kIdentifier));
  if (!cell)
    cell = kit::make<BDWTipMenuViewCell>(kit::TableViewCellStyle::Default,
                                         BDWTipMenuViewCell::kIdentifier);
  const auto& config = menuState().config;
  // The index is checked again because the configuration is shared with the caller and may differ
  // from when the rows were counted.
  if (config && indexPath.row < static_cast<int>(config->dataSourceArray().size()))
    cell->setCellConfig(config->dataSourceArray()[size_t(indexPath.row)]);
  return cell;
}

double BDWTipMenuView::heightForRow(kit::TableView*, kit::IndexPath indexPath) {
  const auto& config = menuState().config;
  if (!config || indexPath.row >= static_cast<int>(config->dataSourceArray().size())) return 0;
  const auto& row = config->dataSourceArray()[size_t(indexPath.row)];
  return row ? BDWTipMenuViewCell::measureRow(*row, *config).height : 0;
}

void BDWTipMenuView::didSelectRow(kit::TableView*, kit::IndexPath indexPath) {
  if (!selectedCallBackBlock_) return;  // the row shows selected and the menu stays
  // The block may drop the last reference to the menu or set another block, so both are held for
  // the call.
  auto keep = shared<BDWTipMenuView>();
  SelectedCallBack block = selectedCallBackBlock_;
  std::shared_ptr<BDWTipMenuViewCellConfig> row;
  // Looked up before the block runs, since the block may change the configuration; the row stays
  // null when the index is past the end.
  if (const auto& config = menuState().config;
      config && indexPath.row < static_cast<int>(config->dataSourceArray().size()))
    row = config->dataSourceArray()[size_t(indexPath.row)];
  // The index counts from 0, unlike selectedLine, which counts from 1.
  block(indexPath.row, row);
  // The choice has just been reported, so this closing leaves the hide block uncalled.
  hidenMenuViewWithHiddenCallBack(false);
}
