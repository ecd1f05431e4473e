// api-sandbox: serves the API protocol from the data files until SIGINT or SIGTERM.

#include <pthread.h>
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "kit/core/FileManager.h"
#include "tools/api-sandbox/ApiSandbox.h"

namespace {

// Turns the command line into one set of options, checks it and runs the sandbox server until a
// signal ends it. Defaults are filled in first, the arguments overwrite them in order, and the
// checks that depend on several options or on the disk wait until all arguments are read. Only
// then are the stop signals blocked and the server started, and the main thread sleeps until one
// arrives. The exit status is 2 for bad arguments, 1 when the server can't start and 0 after a
// normal stop or the help text.
constexpr const char* kUsage =
    "usage: api-sandbox [--host 127.0.0.1] [--port 0] [--data DIR] [--overlay DIR] [--static DIR]\n"
    "                   [--media DIR] [--log FILE] [--verbose] [--key KEY] [--allow-remote]\n"
    "                   [--read-timeout SECONDS] [--body-timeout SECONDS]\n"
    "                   [--write-timeout SECONDS] [--help]\n"
    "\n"
    "A local stand-in for the API server: encrypted form requests are answered from the data\n"
    "files (DIR/<path>.json), files under /static/ from the static folder.\n"
    "\n"
    "  --host HOST      address to listen on (default 127.0.0.1; only loopback addresses\n"
    "                   unless --allow-remote is given)\n"
    "  --port PORT      port to listen on (default 0: a free port)\n"
    "  --data DIR       data files (default: the sandbox's data folder in the source tree)\n"
    "  --overlay DIR    data files that answer before those of --data (the sandbox's overlays/\n"
    "                   folder holds some: overlays/newer-version offers version 2.4.0)\n"
    "  --static DIR     static files (default: the sandbox's static folder in the source tree)\n"
    "  --media DIR      files served under /static/media/ (default: the demo clips and the\n"
    "                   launch adverts' pictures the build made, in the build tree)\n"
    "  --log FILE       append one line per request to FILE\n"
    "  --verbose        write the request lines to stderr too\n"
    "  --key KEY        payload key (default: the app's setting api.payloadKey)\n"
    "  --allow-remote   allow a non-loopback --host (the sandbox serves files)\n"
    "  --read-timeout SECONDS\n"
    "                   the longest a client may stay silent while its request is read\n"
    "                   (default 5)\n"
    "  --body-timeout SECONDS\n"
    "                   the longest a whole request body may take to arrive (default 30)\n"
    "  --write-timeout SECONDS\n"
    "                   the longest a client may leave an answer unread (default 5)\n"
    "                   (each time-out in seconds, above 0 and at most 86400)\n"
    "  --help           show this text\n"
    "\n"
    "Once listening it prints \"api-sandbox listening on URL\" on stdout.\n";

bool isLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Returns the exit status instead of exiting, so that main can print the message and leave in one
// return statement.
int usageError(const std::string& message) {
  std::fprintf(stderr, "api-sandbox: %s\n\n%s", message.c_str(), kUsage);
  return 2;
}

// A time-out: a number of seconds above 0 and at most a day (fractions allowed); nullopt for
// anything else.
std::optional<double> timeoutSeconds(const std::string& text) {
  char* end = nullptr;
  double seconds = std::strtod(text.c_str(), &end);
  // An empty text needs its own test, because strtod then stops at the terminating null just as
  // after a good number. The test of *end refuses trailing text such as "5s", and isfinite is
  // needed for "nan", which would pass both range comparisons. So 0.5 and 86400 are accepted, 0
  // and 86401 are not.
  if (text.empty() || *end || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400)
    return std::nullopt;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  sandbox::Options options;
  options.dataDir = VRV_SANDBOX_DATA_DIR;
  options.staticDir = VRV_SANDBOX_STATIC_DIR;
  options.mediaDir = VRV_SANDBOX_MEDIA_DIR;
  bool mediaGiven = false;
  bool allowRemote = false;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Steps i past the value, so the loop goes on with the next option. Whatever follows is taken
    // as the value, even if it begins with dashes; false means that the arguments ended.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--host") {
      if (!value(options.host)) return usageError("--host needs an address");
    } else if (arg == "--port") {
      if (!value(text)) return usageError("--port needs a number");
      char* end = nullptr;
      long port = std::strtol(text.c_str(), &end, 10);
      // A number too large for long comes back from strtol as the largest long, so the upper bound
      // refuses it too.
      if (text.empty() || *end || port < 0 || port > 65535) {
        return usageError("--port needs a number from 0 to 65535");
      }
      options.port = int(port);
    } else if (arg == "--data") {
      if (!value(options.dataDir)) return usageError("--data needs a folder");
    } else if (arg == "--overlay") {
      if (!value(options.overlayDir)) return usageError("--overlay needs a folder");
    } else if (arg == "--static") {
      if (!value(options.staticDir)) return usageError("--static needs a folder");
    } else if (arg == "--media") {
      if (!value(options.mediaDir)) return usageError("--media needs a folder");
      mediaGiven = true;
    } else if (arg == "--log") {
      if (!value(options.logFile)) return usageError("--log needs a file");
    } else if (arg == "--key") {
      if (!value(text)) return usageError("--key needs a key");
      options.key = text;
    } else if (arg == "--verbose") {
      options.logToStderr = true;
    } else if (arg == "--allow-remote") {
      allowRemote = true;
    } else if (arg == "--read-timeout" || arg == "--body-timeout" || arg == "--write-timeout") {
      std::optional<double> seconds;
      // A missing value leaves seconds empty just as a bad one does, so both end in the same
      // message.
      if (value(text)) seconds = timeoutSeconds(text);
      if (!seconds)
        return usageError(arg + " needs a number of seconds, above 0 and at most 86400");
      (arg == "--read-timeout"   ? options.readTimeout
       : arg == "--body-timeout" ? options.bodyTimeout
                                 : options.writeTimeout) = *seconds;
    } else {
      return usageError("unknown option " + arg);
    }
  }
  // Checked after the loop so that --allow-remote counts whether it stands before or after --host.
  if (!allowRemote && !isLoopback(options.host)) {
    return usageError("refusing to serve files on " + options.host +
                      ", which is not a loopback address (use --allow-remote)");
  }
  // An empty overlayDir means no overlay, so only a named folder has to exist.
  if (!options.overlayDir.empty() && !kit::FileManager::isDirectory(options.overlayDir)) {
    return usageError("no such folder: " + options.overlayDir);
  }
  for (const std::string* folder : {&options.dataDir, &options.staticDir}) {
    if (!kit::FileManager::isDirectory(*folder)) {
      return usageError("no such folder: " + *folder);
    }
  }
  // The default media folder comes from the build and may be absent, which only earns a warning; a
  // folder named with --media must exist.
  if (!kit::FileManager::isDirectory(options.mediaDir)) {
    if (mediaGiven) return usageError("no such folder: " + options.mediaDir);
    std::fprintf(stderr,
                 "api-sandbox: the demo clips were not made (no %s); /static/media/ "
                 "answers 404\n",
                 options.mediaDir.c_str());
  }

  // The signals are taken by sigwait below; the server threads inherit the blocked mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Has to come before the server starts: a thread with these signals unblocked could receive one,
  // and its default action would end the process without server.stop(). A signal that arrives
  // before sigwait stays pending and is taken there.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  sandbox::ApiSandbox server(options);
  if (!server.start()) {
    std::fprintf(stderr, "api-sandbox: %s\n", server.lastError().c_str());
    return 1;
  }
  std::printf("api-sandbox listening on %s\n", server.baseURL().c_str());
  // Stdout into a pipe is buffered in full, so without the flush a program waiting for the URL
  // would see nothing while sigwait blocks.
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  server.stop();
  return 0;
}
