#pragma once

// Shared pieces of the container tests (navigation, tabs, alerts).

#include <memory>
#include <string>
#include <vector>

#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "tests/kit/KitTestSupport.h"

namespace kit::test {

// A controller that writes its life cycle into a shared journal as "name.event".
struct Page : ViewController {
  Page(std::string n, std::vector<std::string>* j) : name(std::move(n)), journal(j) { setTitle(name); }
  std::string name;
  std::vector<std::string>* journal;
  void viewWillAppear(bool) override { journal->push_back(name + ".willAppear"); }
  void viewDidAppear(bool) override { journal->push_back(name + ".didAppear"); }
  void viewWillDisappear(bool) override { journal->push_back(name + ".willDisappear"); }
  void viewDidDisappear(bool) override { journal->push_back(name + ".didDisappear"); }
};

// The first visible view of type T (depth first) whose accessibility label is `text`.
template <class T = View>
T* findByLabel(View* root, const std::string& text) {
  if (!root || root->isHidden()) return nullptr;
  if (auto* t = dynamic_cast<T*>(root); t && root->accessibilityLabel() == text) return t;
  for (auto& sub : root->subviews())
    if (T* found = findByLabel<T>(sub.get(), text)) return found;
  return nullptr;
}

inline Point centerInWindow(const View* v) { return v->convertPointTo(v->bounds().center(), nullptr); }

// Draws the window as it shows now, at scale 2.
inline std::shared_ptr<Image> renderWindow(Window& window) {
  auto ctx = GraphicsContext::bitmap(window.bounds().size, 2, true);
  window.drawHierarchy(*ctx);
  return ctx->makeImage();
}

inline bool near(const Color& c, int r, int g, int b, int tolerance = 12) {
  auto close = [&](double v, int want) { return std::abs(v * 255 - want) <= tolerance; };
  return close(c.r, r) && close(c.g, g) && close(c.b, b);
}

}  // namespace kit::test
