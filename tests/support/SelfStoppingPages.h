#pragma once

// Web pages whose own script stops their load (window.stop()), for the tests of the web view and
// of the screens that show one: a page that stops while its document comes (the server holds the
// connection after the script), and one whose document came whole and that stops while a picture
// of it never comes.

#include <string>
#include <vector>

#include "kit/testing/ScriptedHttpServer.h"

namespace test_support {

// What each page shows before it stops, in its element "shown", and its title.
inline constexpr const char* kShownBeforeTheStop = "停下之前的正文";
inline constexpr const char* kSelfStoppingTitle = "自己停下的网页";
// A script that reads that element's text in the page.
inline constexpr const char* kReadShownText = "document.getElementById('shown').textContent";

// Serves the pages on `server`; answers their paths.
inline std::vector<std::string> serveSelfStoppingPages(kit::testing::ScriptedHttpServer& server) {
  using kit::testing::ScriptedReply;
  // The engine looks at the first 512 bytes of a document before it shows any of it: the
  // comment takes it past them.
  const std::string head =
      std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") +
      kSelfStoppingTitle + "</title><!--" + std::string(1024, ' ') +
      "--></head><body><p id=\"shown\">" + kShownBeforeTheStop + "</p>";
  const std::string during = head + "<script>window.stop();</script>";
  ScriptedReply held =
      ScriptedReply::text(200, during + std::string(400, ' ') + "<p>停下之后</p></body></html>",
                          "text/html; charset=utf-8");
  held.action = ScriptedReply::Action::Stall;
  held.partialBody = during.size();
  server.setDefault("GET", "/stops-while-it-comes.html", held);
  server.setDefault("GET", "/never.png", ScriptedReply::stall());
  server.serveFile(
      "/stops-once-it-came.html",
      head +
          "<img src=\"never.png\"><script>document.addEventListener('DOMContentLoaded',"
          "function(){setTimeout(function(){window.stop();},50);});</script></body></html>",
      false, "text/html; charset=utf-8");
  return {"/stops-while-it-comes.html", "/stops-once-it-came.html"};
}

}  // namespace test_support
