#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/ui/AssociatedObjects.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Responder.h"
#include "kit/ui/Screen.h"
#include "kit/ui/layout/LayoutAnchor.h"

namespace kit {

class View;
class Window;
class NavigationController;
class TabBarController;

enum class StatusBarStyle { Default, LightContent };
enum class StatusBarAnimation { None, Fade, Slide };
enum class ModalPresentationStyle { FullScreen, OverFullScreen, OverCurrentContext, Custom };

// Handed to viewWillTransitionToSize: what a controller wants done once the new size is in
// place. Rotations are not animated, so `alongside` runs right after the views have been
// resized and laid out, and `completion` after that.
class TransitionCoordinator {
 public:
  void animateAlongsideTransition(std::function<void()> alongside, std::function<void()> completion = nullptr);
  double transitionDuration() const { return 0; }
  // Runs what was handed over (the rotation does, once).
  void finish();

 private:
  std::vector<std::function<void()>> alongside_, completions_;
};

// Moments of a controller's appearance, reported to process-wide observers (page-view
// logging hooks in here instead of replacing methods at load time).
enum class AppearanceEvent { WillAppear, DidAppear, WillDisappear, DidDisappear };

// A screen's controller (the platform's UIViewController): loads its view on first use,
// goes through the appearance life cycle, contains children, presents and dismisses others,
// and answers the status-bar and orientation questions.
class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
 public:
  ViewController();
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  template <class T = ViewController>
  std::shared_ptr<T> shared() { return std::static_pointer_cast<T>(shared_from_this()); }

  // --- View ---
  // Loads the view on first use: loadView, then viewDidLoad.
  const std::shared_ptr<View>& view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view);
  // Makes the root view; the default is a plain view the size of the main screen.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) { (void)animated; }
  virtual void viewDidAppear(bool animated) { (void)animated; }
  virtual void viewWillDisappear(bool animated) { (void)animated; }
  virtual void viewDidDisappear(bool animated) { (void)animated; }
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  virtual void didReceiveMemoryWarning() {}
  // Whether the view is in a window and has appeared.
  bool isVisible() const { return appearance_ == Appearance::Appeared; }

  // --- Identity and items ---
  const std::string& title() const { return title_; }
  // Also the navigation item's title and the tab bar item's title.
  void setTitle(const std::string& title);
  // Whether a title was ever set: until then there is no title at all, and an empty title
  // is still a title.
  bool hasTitle() const { return hasTitle_; }
  NavigationItem& navigationItem();
  TabBarItem& tabBarItem();
  const std::shared_ptr<TabBarItem>& tabBarItemPtr();
  bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
  void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBar_ = hides; }

  // --- Containment ---
  ViewController* parentViewController() const { return parent_.get(); }
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
  void addChildViewController(const std::shared_ptr<ViewController>& child);
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
  virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }
  // The nearest navigation / tab bar controller among this and its ancestors.
  NavigationController* navigationController() const;
  TabBarController* tabBarController() const;

  // --- Presentation ---
  // Presents `controller` full screen over the root-most controller of this one's stack,
  // sliding up when animated; `completion` runs when it is shown.
  void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                             std::function<void()> completion = nullptr);
  // Dismisses what this controller presented, or, when it presented nothing, the presented
  // stack it belongs to.
  void dismissViewController(bool animated, std::function<void()> completion = nullptr);
  // The controller this one (or the presented stack it is in) presented / was presented by.
  ViewController* presentedViewController() const;
  ViewController* presentingViewController() const;
  ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
  void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
  bool isBeingPresented() const { return beingPresented_; }
  bool isBeingDismissed() const { return beingDismissed_; }
  bool isMovingToParentViewController() const { return movingToParent_; }
  bool isMovingFromParentViewController() const { return movingFromParent_; }

  // --- Layout under bars ---
  // Whether a scroll view at the root of the view gets content insets for the bars above and
  // below it (the containers apply this as they lay the view out).
  bool automaticallyAdjustsScrollViewInsets() const { return adjustsInsets_; }
  void setAutomaticallyAdjustsScrollViewInsets(bool v) { adjustsInsets_ = v; }
  // RectEdge bits under which the view extends (all by default: views go under translucent bars).
  unsigned edgesForExtendedLayout() const { return extendedEdges_; }
  void setEdgesForExtendedLayout(unsigned edges) { extendedEdges_ = edges; }
  bool extendedLayoutIncludesOpaqueBars() const { return includesOpaqueBars_; }
  void setExtendedLayoutIncludesOpaqueBars(bool v) { includesOpaqueBars_ = v; }
  // Heights covered by the status and navigation bars above, and by the tab bar below.
  double topLayoutGuideLength() const { return topGuide_; }
  double bottomLayoutGuideLength() const { return bottomGuide_; }
  // Containers report the guides; a changed guide adjusts the root scroll view's insets.
  void setLayoutGuides(double top, double bottom);
  // The guides as anchors for constraints on the root view and its subviews (the view is
  // loaded): content pinned to `topLayoutGuide().bottomAnchor()` sits below the navigation
  // bar, to `bottomLayoutGuide().topAnchor()` above the tab bar, whether the view reaches
  // under the bars or not.
  LayoutSupport topLayoutGuide();
  LayoutSupport bottomLayoutGuide();

  // --- Status bar and orientation (answers of this screen) ---
  virtual unsigned supportedInterfaceOrientations() const { return InterfaceOrientationMask::AllButUpsideDown; }
  virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const {
    return InterfaceOrientation::Portrait;
  }
  virtual bool shouldAutorotate() const { return true; }
  // The interface rotates to `size` (the screen's new bounds): called before the views are
  // resized, on the controllers whose views are in a window; the default passes it on to the
  // children that appear with this one (the top of a stack, the selected tab). Overrides call
  // it too, as on the platform.
  virtual void viewWillTransitionToSize(Size size, TransitionCoordinator& coordinator);
  // Turns the interface to the device's orientation where the top full-screen controller of
  // the key window allows it (shouldAutorotate and its mask), or into the orientations it
  // allows when the current one is not among them.
  static void attemptRotationToDeviceOrientation();
  virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
  virtual bool prefersStatusBarHidden() const { return false; }
  virtual StatusBarAnimation preferredStatusBarUpdateAnimation() const { return StatusBarAnimation::Fade; }
  virtual ViewController* childViewControllerForStatusBarStyle() const { return nullptr; }
  virtual ViewController* childViewControllerForStatusBarHidden() const { return nullptr; }
  virtual Size preferredContentSize() const { return preferredContentSize_; }
  void setPreferredContentSize(Size size) { preferredContentSize_ = size; }
  virtual View* preferredFocusedView() const;
  void setNeedsStatusBarAppearanceUpdate();

  // --- Appearance forwarding (containers call these for their children) ---
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();
  // The children that appear and disappear with this controller; containers narrow it to the
  // visible child.
  virtual std::vector<ViewController*> childrenForAppearanceForwarding() const;

  // Process-wide observers of every controller's appearance events, the extension point for
  // behaviour that every screen shares without code of its own (page-view logging, ending
  // editing as a screen leaves). An observer hears an event just before the controller's own
  // viewWillAppear / viewDidAppear / viewWillDisappear / viewDidDisappear runs, as a wrapper
  // of those methods would, and before the event goes on to the controller's children. Every
  // controller is reported, containers included; observers run in the order they were added,
  // and one may remove itself while it runs. Returns an id for removal.
  using AppearanceObserver = std::function<void(ViewController&, AppearanceEvent, bool animated)>;
  static int addAppearanceObserver(AppearanceObserver observer);
  static void removeAppearanceObserver(int id);

  Responder* nextResponder() const override;

  // --- Keys and remote control ---
  // A key that the screen on top may use itself (kKeySpace, kKeyEscape), from the window's
  // sendKeyCommand, and a remote control's button, from the application. Both go to the
  // window's topmost controller; the defaults hand them on to the children that appear with
  // this controller (a container's visible screen), so overrides of the screen shown get them.
  void keyCommand(const std::string& key) override;
  void remoteControlReceivedWithEvent(const Event& event) override;

  // Values that extensions attach to a controller, as to a view (see View::associatedObject);
  // null when nothing is stored under `key`.
  std::any* associatedObject(const void* key) { return associated_.get(key); }
  void setAssociatedObject(const void* key, std::any value) {
    associated_.set(key, std::move(value));
  }

  // Durations of the built-in transitions.
  static constexpr double kPresentDuration = 0.4;

 protected:
  // Called when this controller's subtree is shown in a window for the first time by a
  // container (the root of a window, a presented controller).
  void attachViewTo(View* container, const Rect& frame);
  // Heard by containers after an appearance transition of this controller has been forwarded
  // to its children (the navigation controller tells its delegate which screen it shows).
  virtual void didForwardAppearance(AppearanceEvent event, bool animated) { (void)event, (void)animated; }
  // The animation of an animated presentation (`presenting`) or dismissal of this controller:
  // `view` is in place at `frame` (window coordinates) when it starts presenting, and leaves
  // the window after the dismissal. The default slides it up from the bottom and back down;
  // alerts fade. `completion` must run once, when the animation has ended.
  virtual void animatePresentationTransition(bool presenting, View& view, const Rect& frame,
                                             std::function<void()> completion);

 private:
  friend class Window;
  friend class NavigationController;
  friend class TabBarController;
  enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
  ViewController* rootAncestor();
  static void finishPresentation(const std::shared_ptr<ViewController>& presented, bool animated,
                                 std::function<void()> completion);

  std::shared_ptr<View> view_;
  bool loadingView_ = false;
  std::string title_;
  bool hasTitle_ = false;
  std::unique_ptr<NavigationItem> navigationItem_;
  std::shared_ptr<TabBarItem> tabBarItem_;
  bool hidesBottomBar_ = false;
  Weak<ViewController> parent_;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::shared_ptr<ViewController> presented_;
  Weak<ViewController> presenting_;
  ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
  bool beingPresented_ = false;
  bool beingDismissed_ = false;
  bool movingToParent_ = false;
  bool movingFromParent_ = false;
  Appearance appearance_ = Appearance::Disappeared;
  bool appearanceAnimated_ = false;
  Size preferredContentSize_;
  bool adjustsInsets_ = true;
  unsigned extendedEdges_ = 15;
  bool includesOpaqueBars_ = false;
  double topGuide_ = 0;
  double bottomGuide_ = 0;
  double appliedTopInset_ = 0;
  double appliedBottomInset_ = 0;
  AssociatedObjects associated_;
};

}  // namespace kit
