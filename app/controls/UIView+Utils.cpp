#include "app/controls/UIView+Utils.h"

#include <any>
#include <memory>

#include "app/controls/UIView+Extend.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"

namespace UIView_Utils {
namespace {

// Keys of the values attached to a view: the addresses of these constants.
const char kTapGestureKey = 1;
const char kTapBlockKey = 2;
const char kLongPressGestureKey = 3;
const char kLongPressBlockKey = 4;

using Block = std::function<void()>;

void runAttachedBlock(kit::View& view, const void* key) {
  std::any* stored = view.associatedObject(key);
  if (!stored) return;
  // Copied first: the block may replace itself while it runs.
  if (auto* block = std::any_cast<Block>(stored); block && *block) {
    Block run = *block;
    run();
  }
}

template <class Recognizer>
void setActionBlock(kit::View& view, const void* gestureKey, const void* blockKey,
                    kit::GestureState runState, Block block) {
  if (!view.associatedObject(gestureKey)) {
    auto recognizer = std::make_shared<Recognizer>();
    kit::View* target = &view;
    recognizer->addTarget(
        [target, blockKey, runState](kit::GestureRecognizer& g) {
          if (g.state() == runState) runAttachedBlock(*target, blockKey);
        },
        target);
    view.addGestureRecognizer(recognizer);
    view.setAssociatedObject(gestureKey, std::shared_ptr<kit::GestureRecognizer>(recognizer));
  }
  view.setAssociatedObject(blockKey, std::move(block));
}

bool isLandscape() {
  return kit::Screen::main().isLandscape();
}

}  // namespace

double rq_left(const kit::View& view) {
  return UIView_Extend::x(view);
}
void setRq_left(kit::View& view, double x) {
  UIView_Extend::setX(view, x);
}
double rq_top(const kit::View& view) {
  return UIView_Extend::y(view);
}
void setRq_top(kit::View& view, double y) {
  UIView_Extend::setY(view, y);
}
double rq_right(const kit::View& view) {
  return view.frame().x() + view.frame().width();
}
void setRq_right(kit::View& view, double right) {
  kit::Rect f = view.frame();
  f.origin.x = right - f.width();
  view.setFrame(f);
}
double rq_bottom(const kit::View& view) {
  return view.frame().y() + view.frame().height();
}
void setRq_bottom(kit::View& view, double bottom) {
  kit::Rect f = view.frame();
  f.origin.y = bottom - f.height();
  view.setFrame(f);
}
double rq_centerX(const kit::View& view) {
  return view.center().x;
}
void setRq_centerX(kit::View& view, double x) {
  view.setCenter({x, view.center().y});
}
double rq_centerY(const kit::View& view) {
  return view.center().y;
}
void setRq_centerY(kit::View& view, double y) {
  view.setCenter({view.center().x, y});
}
double rq_width(const kit::View& view) {
  return UIView_Extend::width(view);
}
void setRq_width(kit::View& view, double width) {
  UIView_Extend::setWidth(view, width);
}
double rq_height(const kit::View& view) {
  return UIView_Extend::height(view);
}
void setRq_height(kit::View& view, double height) {
  UIView_Extend::setHeight(view, height);
}
kit::Point rq_origin(const kit::View& view) {
  return UIView_Extend::origin(view);
}
void setRq_origin(kit::View& view, kit::Point origin) {
  UIView_Extend::setOrigin(view, origin);
}
kit::Size rq_size(const kit::View& view) {
  return UIView_Extend::size(view);
}
void setRq_size(kit::View& view, kit::Size size) {
  UIView_Extend::setSize(view, size);
}

double rq_screenX(const kit::View& view) {
  double x = 0;
  for (const kit::View* v = &view; v; v = v->superview()) x += rq_left(*v);
  return x;
}

double rq_screenY(const kit::View& view) {
  double y = 0;
  for (const kit::View* v = &view; v; v = v->superview()) y += rq_top(*v);
  return y;
}

double rq_screenViewX(const kit::View& view) {
  double x = 0;
  for (const kit::View* v = &view; v; v = v->superview()) {
    x += rq_left(*v);
    if (auto* scroll = dynamic_cast<const kit::ScrollView*>(v)) x -= scroll->contentOffset().x;
  }
  return x;
}

double rq_screenViewY(const kit::View& view) {
  double y = 0;
  for (const kit::View* v = &view; v; v = v->superview()) {
    y += rq_top(*v);
    if (auto* scroll = dynamic_cast<const kit::ScrollView*>(v)) y -= scroll->contentOffset().y;
  }
  return y;
}

kit::Rect rq_screenFrame(const kit::View& view) {
  return {rq_screenViewX(view), rq_screenViewY(view), rq_width(view), rq_height(view)};
}

double rq_orientationWidth(const kit::View& view) {
  return isLandscape() ? rq_height(view) : rq_width(view);
}

double rq_orientationHeight(const kit::View& view) {
  return isLandscape() ? rq_width(view) : rq_height(view);
}

void rq_removeAllSubviews(kit::View& view) {
  while (!view.subviews().empty()) {
    auto last = view.subviews().back();  // kept alive while it leaves
    last->removeFromSuperview();
  }
}

kit::Point rq_offsetFromView(const kit::View& view, const kit::View* ancestor) {
  kit::Point offset;
  for (const kit::View* v = &view; v && v != ancestor; v = v->superview()) {
    offset.x += rq_left(*v);
    offset.y += rq_top(*v);
  }
  return offset;
}

void rq_setTapActionWithBlock(kit::View& view, std::function<void()> block) {
  setActionBlock<kit::TapGestureRecognizer>(view, &kTapGestureKey, &kTapBlockKey,
                                            kit::kGestureRecognized, std::move(block));
}

void rq_setLongPressActionWithBlock(kit::View& view, std::function<void()> block) {
  setActionBlock<kit::LongPressGestureRecognizer>(view, &kLongPressGestureKey, &kLongPressBlockKey,
                                                  kit::GestureState::Began, std::move(block));
}

}  // namespace UIView_Utils
