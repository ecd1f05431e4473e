#pragma once

// The usage-analytics client: the app starts it once at launch and reports page views (begin
// and end, by page name). The process has one current client; tests install a recording
// double with setCurrent(). The default is a local stand-in that appends one JSON object per
// call to Library/Logs/analytics.jsonl (see JsonLinesAnalytics).

#include <memory>
#include <string>

namespace kit {

class Analytics {
 public:
  virtual ~Analytics() = default;

  // The current client: the one installed last, else the process's JsonLinesAnalytics.
  static std::shared_ptr<Analytics> current();
  // Installs `analytics` as the current client; null goes back to the default stand-in.
  static void setCurrent(std::shared_ptr<Analytics> analytics);

  // The client's own console logging (the app turns it off before starting).
  virtual void setLogEnabled(bool enabled) = 0;
  // Starts reporting with the key the service issued, the app's version text and the
  // service's report-policy value (0: send at launch). `appKey` is a secret: never logged.
  virtual void start(const std::string& appKey, const std::string& version, int reportPolicy) = 0;
  // A page becomes visible / stops being visible.
  virtual void beginLogPageView(const std::string& pageName) = 0;
  virtual void endLogPageView(const std::string& pageName) = 0;
};

// The desktop stand-in: every call is one line of compact JSON appended to
// <AppFolders::library()>/Logs/analytics.jsonl (the folder as it is at the call), with "time"
// (kit::clock()'s wall time, seconds since 1970), "call" ("setLogEnabled", "start",
// "beginLogPageView", "endLogPageView") and the call's values; the app key is written as
// "appKeySet" (whether one was given), never its text. Main thread, or one thread at a time.
class JsonLinesAnalytics : public Analytics {
 public:
  // The file the next line goes to.
  static std::string logPath();

  void setLogEnabled(bool enabled) override;
  void start(const std::string& appKey, const std::string& version, int reportPolicy) override;
  void beginLogPageView(const std::string& pageName) override;
  void endLogPageView(const std::string& pageName) override;
};

}  // namespace kit
