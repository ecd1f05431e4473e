#pragma once

// What the parts of a web view share (kit/web; no engine header here): the request a navigation is
// about to load and its kind, which the owner's delegate hears; the errors of the web view's own
// domain; the scale pages are drawn at and the user-defaults key of the user agent. The view's main
// side (WebView), its engine side (EnginePage) and the load they follow (WebLoad) include this,
// never each other upwards.

#include <string>
#include <utility>

#include "kit/core/Error.h"

namespace kit {

// What caused a navigation (the platform's UIWebViewNavigationType, same values).
enum class WebViewNavigationType {
  LinkClicked = 0,
  FormSubmitted = 1,
  BackForward = 2,
  Reload = 3,
  FormResubmitted = 4,
  Other = 5,
};

// Whose a navigation is: the page's (its main frame) or that of a frame in it. The engine names
// neither: the view knows a redirect's (the engine moves the page's address to a redirect of the
// page's own load before it asks about it) and those only the page makes (the owner's asks,
// reload, back and forward, a new window's, which loads as the page); of any other, the frame is
// known only once it begins, too late for the question.
enum class NavigationFrame {
  Page,
  Frame,
  Unknown,  // the page's or a frame's
};

// The request a navigation is about to load.
struct WebRequest {
  std::string url;
  std::string httpMethod = "GET";
  // A tap (or key) of the user's in the view began the navigation: one tap begins one such
  // navigation at most, whatever the page's scripts do while they handle it.
  bool byUser = false;
  NavigationFrame frame = NavigationFrame::Page;
};

// The errors a web view ends a load with that are not the engine's own (those keep the engine's
// domains: the network's, the server's). WebView names them as its own (WebView::kErrorTimedOut).
struct WebViewError {
  static constexpr const char* kDomain = "kit.WebView";
  enum Code {
    kErrorUnsupportedScheme = 101,  // the address, or a redirect of the load, is not http(s)
    kErrorRedirectRefused = 102,    // the delegate refused a redirect of the page's load
    kErrorTimedOut = 103,           // the page did not come within the load's time limit
    kErrorPageTooLarge = 104,       // the page took more memory than a page may
    kErrorPageEnded = 105,          // the engine's process of the page ended while it loaded
    kErrorNoEngine = 106,           // the engine could not start
    kErrorStoppedByPage = 107,      // the page stopped its load before any document came
    kErrorNotAPage = 108,           // the address answered with no page to show (a file to download)
    kErrorEmptyAnswer = 109,        // the address answered with nothing (no body, 204, 205)
    kErrorMachineAddress = 110,     // the load from outside the machine was redirected to one of
                                    // its own addresses
  };
  // An error of the domain, with the address it concerns (none when `url` is empty).
  static Error make(int code, std::string message, const std::string& url = {}) {
    Error error{kDomain, code, std::move(message), {}};
    if (!url.empty()) error.userInfo["NSErrorFailingURLStringKey"] = url;
    return error;
  }
};

// The scale pages are rendered at (pixels per point).
constexpr double kWebRenderScale = 2;
// The user-defaults key whose value, when set, every web view sends as its user agent.
constexpr const char* kWebUserAgentDefaultsKey = "UserAgent";

}  // namespace kit
