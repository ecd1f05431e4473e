#include "app/controls/UIView+Extend.h"

#include <map>
#include <mutex>

#include "kit/core/Dispatch.h"
#include "kit/core/Object.h"
#include "kit/ui/Layer.h"
#include "kit/ui/LayoutConstraint.h"

namespace UIView_Extend {
namespace {

struct XibRegistry {
  std::mutex mutex;
  std::map<std::string, XibBuilder> builders;
};

XibRegistry& xibRegistry() {
  static XibRegistry registry;
  return registry;
}

// One step of the shake: moves the shared frame by dx and applies it.
void moveBy(const kit::Weak<kit::View>& view, const std::shared_ptr<kit::Rect>& frame, double dx) {
  frame->origin.x += dx;
  if (kit::View* v = view.get()) v->setFrame(*frame);
}

}  // namespace

double x(const kit::View& view) {
  return view.frame().x();
}
void setX(kit::View& view, double x) {
  kit::Rect f = view.frame();
  f.origin.x = x;
  view.setFrame(f);
}
double y(const kit::View& view) {
  return view.frame().y();
}
void setY(kit::View& view, double y) {
  kit::Rect f = view.frame();
  f.origin.y = y;
  view.setFrame(f);
}
double width(const kit::View& view) {
  return view.frame().width();
}
void setWidth(kit::View& view, double width) {
  kit::Rect f = view.frame();
  f.size.width = width;
  view.setFrame(f);
}
double height(const kit::View& view) {
  return view.frame().height();
}
void setHeight(kit::View& view, double height) {
  kit::Rect f = view.frame();
  f.size.height = height;
  view.setFrame(f);
}
kit::Size size(const kit::View& view) {
  return view.frame().size;
}
void setSize(kit::View& view, kit::Size size) {
  kit::Rect f = view.frame();
  f.size = size;
  view.setFrame(f);
}
kit::Point origin(const kit::View& view) {
  return view.frame().origin;
}
void setOrigin(kit::View& view, kit::Point origin) {
  kit::Rect f = view.frame();
  f.origin = origin;
  view.setFrame(f);
}

double radius(const kit::View&) {
  return 0;
}

void setRadius(kit::View& view, double radius) {
  if (radius <= 0) radius = view.frame().width() / 2;
  view.layer().cornerRadius = radius;
  view.layer().masksToBounds = true;
}

std::optional<kit::Color> bottomBorderColor(const kit::View&) {
  return std::nullopt;
}

void setBottomBorderColor(kit::View&, std::optional<kit::Color>) {}

void setBorder(kit::View& view, const kit::Color& color, double width) {
  view.layer().borderColor = color;
  view.layer().borderWidth = width;
}

void debug(kit::View& view, const kit::Color& color, double width) {
  setBorder(view, color, width);
}

void addSubviewsWithArray(kit::View& view, const std::vector<std::shared_ptr<kit::View>>& views) {
  for (const auto& subview : views)
    if (subview) view.addSubview(subview);
}

void addSingleBorder(kit::View& view, int side, const kit::Color& color, double width) {
  static const std::pair<const char*, const char*> kFormats[] = {
      {"H:|-0-[line]-0-|", "V:|-0-[line(==w)]"},  // top
      {"H:|-0-[line(==w)]", "V:|-0-[line]-0-|"},  // left
      {"H:|-0-[line]-0-|", "V:[line(==w)]-0-|"},  // bottom
      {"H:|-x-[line(==w)]", "V:|-0-[line]-0-|"},  // right, at the width of the moment
  };
  if (side < 0 || side > 3) return;  // no side to place a line along
  auto line = std::make_shared<kit::View>();
  line->setBackgroundColor(color);
  view.addSubview(line);
  line->setTranslatesAutoresizingMaskIntoConstraints(false);
  const std::map<std::string, double> metrics = {{"w", width}, {"x", view.frame().width() - width}};
  const std::map<std::string, kit::View*> views = {{"line", line.get()}};
  auto [horizontal, vertical] = kFormats[side];
  view.addConstraints(kit::LayoutConstraint::visualFormat(horizontal, metrics, views));
  view.addConstraints(kit::LayoutConstraint::visualFormat(vertical, metrics, views));
}

void shakeForDuration(kit::View& view, double duration, bool useBounces) {
  auto frame = std::make_shared<kit::Rect>(view.frame());
  kit::Weak<kit::View> weak(&view);
  auto back = [weak, frame](bool) { moveBy(weak, frame, -5); };
  if (useBounces) {
    kit::View::animateWithSpring(
        duration, 0, 0.8, 0, 0, [weak, frame] { moveBy(weak, frame, -5); },
        [weak, frame, duration, back](bool) {
          kit::View::animateWithSpring(
              duration, 0, 0.8, 10, 0, [weak, frame] { moveBy(weak, frame, 10); }, back);
        });
  } else {
    kit::View::animate(
        duration, [weak, frame] { moveBy(weak, frame, -5); },
        [weak, frame, duration, back](bool) {
          kit::View::animate(
              duration, [weak, frame] { moveBy(weak, frame, 10); }, back);
        });
  }
}

void removeViews(const std::vector<std::shared_ptr<kit::View>>& views) {
  for (const auto& view : views) {
    if (!view) continue;
    kit::dispatchMain([view] { view->removeFromSuperview(); });
  }
}

void registerXibBuilder(const std::string& xibName, XibBuilder builder) {
  XibRegistry& registry = xibRegistry();
  std::lock_guard lock(registry.mutex);
  registry.builders[xibName] = std::move(builder);
}

std::shared_ptr<kit::View> viewFromXIB(const std::string& xibName) {
  XibBuilder builder;
  {
    XibRegistry& registry = xibRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.builders.find(xibName);
    if (it == registry.builders.end()) return nullptr;
    builder = it->second;
  }
  return builder ? builder() : nullptr;
}

}  // namespace UIView_Extend
