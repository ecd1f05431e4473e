#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "util/NSObject+PXMExtend.h"
#include "kit/core/Value.h"
#include "kit/services/ShareSheet.h"

namespace kit {
class View;
class ViewController;
struct Rect;
}  // namespace kit

// What the opener of a screen hands it: plain values such as ids, titles and flags; the records
// it already holds, whole (a list's record opens its detail page without a reload of what the
// list knows); and, for a screen that reports back, what to call.
//
// Openers hand ids both ways (a number from --open's "id=12", a text from a server record's
// "12"), so the readers below convert between them; each states what it takes. A reader never
// throws: a value of a kind it does not take reads as absent or as the fallback.
struct PXMScreenArgs {
  PXMScreenArgs() = default;
  // Implicit: a table of plain values stands for arguments that carry nothing else.
  PXMScreenArgs(kit::Value::Dictionary values) : values(std::move(values)) {}

  kit::Value::Dictionary values;
  // Called by a screen that reports how it ended: the login screen with whether the user logged
  // in (its dismiss callback), the headset chooser with true after a saved choice, once it has
  // gone. Empty: nothing is reported.
  std::function<void(bool)> done;

  // Hands over a record of type T (one per type; a later one replaces it).
  template <class T>
  void setRecord(std::shared_ptr<T> record) {
    records_[std::type_index(typeid(T))] = std::move(record);
  }
  // The record of type T handed over, or null.
  template <class T>
  std::shared_ptr<T> record() const {
    auto it = records_.find(std::type_index(typeid(T)));
    return it == records_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  // The value under `key`, or null when there is none.
  const kit::Value* value(const std::string& key) const;
  bool has(const std::string& key) const { return value(key) != nullptr; }

  // A text as it is, an integer in decimal ("12"); absent for another kind (a bool, a real)
  // and for an empty text.
  std::optional<std::string> text(const std::string& key) const;
  // The first of `keys` that gives a text as above (a screen that takes an older key too).
  std::optional<std::string> text(std::initializer_list<const char*> keys) const;
  // Like text(), but an empty text, and a value of another kind, read as "": absent only when
  // there is no value.
  std::optional<std::string> textKeepingEmpty(const std::string& key) const;
  // A number (a bool as 0 or 1, a real truncated toward zero), or the leading integer of a text
  // ("12abc" is 12, "abc" is 0); `fallback` when absent or of another kind.
  int64_t integer(const std::string& key, int64_t fallback) const;
  // A number as integer() reads it, but a text (of any digits) gives `fallback`: for the
  // screens that take their kinds and counts as numbers only.
  int64_t number(const std::string& key, int64_t fallback) const;
  // A count of records that an opener hands over by number only (a list the screen stands in
  // for with empty records): integer() or number() as `numbersOnly` says, at least 0 and at
  // most kMostCounted, so that no outside value asks for more records than memory holds.
  static constexpr int64_t kMostCounted = 100000;
  size_t count(const std::string& key, bool numbersOnly) const;
  // A bool only; absent for any other kind (a 1 or a "true" included).
  std::optional<bool> flag(const std::string& key) const;
  // A text as a list of one, or the texts of a list (other items passed over); empty otherwise.
  std::vector<std::string> texts(const std::string& key) const;

 private:
  std::map<std::type_index, std::shared_ptr<void>> records_;
};

// The screens that layers below the features open by name, and the class they test for.
namespace PXMScreenNames {
inline constexpr const char* kLogAndReg = "PXMLogAndRegViewController";
inline constexpr const char* kSearch = "PXMSearchViewController";
inline constexpr const char* kFlyScreen = "PXMFlyScreenController";
inline constexpr const char* kMovieHistory = "PXMMovieHistoryViewController";
inline constexpr const char* kEnshrine = "PXMEnshrineViewController";
inline constexpr const char* kCache = "PXMCacheViewController";
inline constexpr const char* kLocalVideo = "PXMLocalVideoViewController";
// The video tab's root, where the search for the top screen stops.
inline constexpr const char* kVideoTabRoot = "RQVideoViewController";
// The in-app browser; opened for an advertisement with kScreenArgAdModel.
inline constexpr const char* kBuiltInSafari = "PXMBuiltInSafariViewController";
// The full-screen video player: after it has gone, the next screen turns back upright.
inline constexpr const char* kVideoPlayer = "PXMVideoPlayViewController";
// The article page of a user post and the VR device detail page: the in-app browser opened
// from one of them goes back to it without animation.
inline constexpr const char* kChoseDeviceDetail = "PXMChoseDeviceDetailController";
inline constexpr const char* kVRDeviceDetail = "RQVRDeviceDetailController";
// The headset chooser, which every play action asks first (PXMPlayRoad); arguments
// kScreenArgDismissWhenSave and `done`.
inline constexpr const char* kMyDevice = "PXMMyDeviceViewController";
// The VR device zone.
inline constexpr const char* kDeviceZone = "RQDeviceViewController";
// The banner header of the video pages (a view, made with registerView).
inline constexpr const char* kVideoHomeHeaderView = "RQVideoHomeHeaderView";
// Every name above that names a screen (a controller), for the checks of the registration.
inline constexpr const char* kAllScreens[] = {
    kLogAndReg,  kSearch,       kFlyScreen,     kMovieHistory, kEnshrine,          kCache,
    kLocalVideo, kVideoTabRoot, kBuiltInSafari, kVideoPlayer,  kChoseDeviceDetail, kVRDeviceDetail,
    kMyDevice,   kDeviceZone,
};
// Every name above that names a view (made with makeView).
inline constexpr const char* kAllViews[] = {kVideoHomeHeaderView};
}  // namespace PXMScreenNames

// Argument of the login and search screens: true when they are presented on their own and
// their back button dismisses them.
inline constexpr const char* kScreenArgIsDismiss = "isDismiss";
// Argument of the headset chooser: true when a save closes it (the play actions set it).
inline constexpr const char* kScreenArgDismissWhenSave = "dismissWhenSave";
// Argument of the in-app browser: the advertisement link it shows, a dictionary of the
// record's texts under their server keys ("id", "browser_type", "title", "img", "url",
// "click"; absent fields left out).
inline constexpr const char* kScreenArgAdModel = "adModel";

// How a lower layer opens a screen of a higher one (the comment bar opens the login screen, the
// tab bar root builds the feature screens) without including its folder: each screen's factory
// is registered under the screen's class name, and the opener asks for the name.
//
// Every library with screens has one entry, `register<Library>Screens(PXMScreenRegistry&)`,
// which registers them; the shell calls each entry at start-up, before it builds the first
// screen. The entries are called explicitly rather than being static registrar objects in the
// screens' files: the libraries are static archives, and the linker leaves out an object file
// that nothing references, so a screen that only the registry knows would never register
// itself. An explicit call also fixes the moment of registration, which tests repeat at will.
//
// It also answers class tests by name ("is this controller the video tab root?") for the same
// reason: the higher library registers how to recognise its class.
class PXMScreenRegistry {
 public:
  using Factory = std::function<std::shared_ptr<kit::ViewController>(const PXMScreenArgs&)>;
  using ClassTest = std::function<bool(const kit::ViewController&)>;

  // The registry that the app's libraries fill at start-up.
  static PXMScreenRegistry& shared();

  // How the app shows a screen of the class when it opens it from a page: pushed on the page's
  // navigation stack (most), or presented over it (the player).
  enum class Opening { Push, Present };

  // Registers `factory` under `className`, replacing an earlier factory of that name.
  void registerScreen(const std::string& className, Factory factory,
                      Opening opening = Opening::Push);
  // Registers `factory` under T's class name ("PXMLoginViewController").
  template <class T>
  void registerScreen(Factory factory, Opening opening = Opening::Push) {
    registerScreen(NSObject_PXMExtend::className(typeid(T)), std::move(factory), opening);
  }

  // The common case of one screen class, in one line: its factory under its class name (or
  // under `className`) and the test for the class. The factory takes the arguments, or nothing
  // for a screen that reads none, and may return the class's own pointer.
  template <class T, class Make>
  void registerScreenClass(Make make, Opening opening = Opening::Push) {
    registerScreenClass<T>(NSObject_PXMExtend::className(typeid(T)), std::move(make), opening);
  }
  template <class T, class Make>
  void registerScreenClass(const std::string& className, Make make,
                           Opening opening = Opening::Push) {
    if constexpr (std::is_invocable_v<Make&, const PXMScreenArgs&>) {
      registerScreen(className, Factory(std::move(make)), opening);
    } else {
      registerScreen(
          className,
          [make = std::move(make)](const PXMScreenArgs&) -> std::shared_ptr<kit::ViewController> {
            return make();
          },
          opening);
    }
    registerClass<T>();
  }

  // A new screen of the class, or null when no factory is registered under the name: the
  // opener then opens nothing, and the empty slot is logged once per name as an error.
  std::shared_ptr<kit::ViewController> make(const std::string& className,
                                            const PXMScreenArgs& args = {});
  // The names with a factory, sorted.
  std::vector<std::string> screenNames();
  // How the screen registered under the name is opened (Push when none is).
  Opening opening(const std::string& className);

  // Registers how to tell a controller of the class `className` (subclasses included).
  void registerClass(const std::string& className, ClassTest test);
  template <class T>
  void registerClass() {
    registerClass(NSObject_PXMExtend::className(typeid(T)),
                  [](const kit::ViewController& controller) {
                    return dynamic_cast<const T*>(&controller) != nullptr;
                  });
  }
  // Whether `controller` is of the class named; false when no test is registered under the name
  // (logged once per name as an error, like an empty screen slot).
  bool isKindOfClass(const kit::ViewController& controller, const std::string& className);

  // Views of higher libraries that lower ones place, by class name, built with a frame.
  using ViewFactory = std::function<std::shared_ptr<kit::View>(const kit::Rect& frame)>;
  void registerView(const std::string& className, ViewFactory factory);
  // A new view of the class, or null when no factory is registered under the name.
  std::shared_ptr<kit::View> makeView(const std::string& className, const kit::Rect& frame);

  // The social share panel (title, text, page and image addresses), shown over `presenter`;
  // the completion gets the panel's outcome and its message. Until the sharing feature
  // installs its panel, the desktop share sheet (kit::presentShareSheet) stands in.
  using SharePanel = std::function<void(const kit::ShareItem& item, kit::ShareCompletion completion,
                                        kit::ViewController* presenter)>;
  void setSharePanel(SharePanel panel);
  // The installed panel, or the share sheet.
  SharePanel sharePanel();

  // The application's rebuild of its tab root (a freshly built tab root becomes the window's
  // root, every old navigation stack dropped): the shell installs it at launch, screens below
  // it ask for it with changeRootViewController().
  void setRootChanger(std::function<void()> changer);
  // Runs the installed rebuild; false (logged as an error) when none is installed.
  bool changeRootViewController();

  // Forgets every factory (views included), class test, logged name, the share panel and the
  // root rebuild (tests).
  void reset();

 private:
  std::mutex mutex_;
  std::map<std::string, Factory> factories_;
  std::map<std::string, Opening> openings_;
  std::map<std::string, ClassTest> classTests_;
  std::set<std::string> loggedMissing_;
  std::set<std::string> loggedMissingClasses_;
  SharePanel sharePanel_;
  std::function<void()> rootChanger_;
  std::map<std::string, ViewFactory> viewFactories_;
};
