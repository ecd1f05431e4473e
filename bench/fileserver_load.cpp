// The loopback file server under many concurrent keep-alive connections: each sends GET after
// GET for a small file and reads every reply in full. Prints replies per second, how many
// connections never got a reply or stalled, and latency percentiles, once per run.
//
//   fileserver_load [--connections N] [--seconds T] [--runs R] [--client-threads C]
//                   [--server-threads S] [--size BYTES] [--stall-ms MS] [--url http://IP:PORT/PATH]
//
// Without --url it serves a file of --size bytes (default 1024) from a FileServer of its own;
// with it, it measures another server (e.g. nginx serving the same file) with the same client.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "kit/net/FileServer.h"
#include "kit/testing/HttpLoad.h"

namespace {

void usage(const char* name) {
  std::fprintf(stderr,
               "usage: %s [--connections N] [--seconds T] [--runs R] [--client-threads C]\n"
               "          [--server-threads S] [--size BYTES] [--stall-ms MS]"
               " [--url http://IP:PORT/PATH]\n",
               name);
}

// "http://127.0.0.1:8080/small.bin" into host, port and path.
bool parseUrl(const std::string& url, kit::testing::HttpLoadOptions& options) {
  constexpr std::string_view kScheme = "http://";
  if (url.compare(0, kScheme.size(), kScheme) != 0) return false;
  std::string rest = url.substr(kScheme.size());
  auto slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  options.path = slash == std::string::npos ? "/" : rest.substr(slash);
  auto colon = authority.rfind(':');
  if (colon == std::string::npos) {
    options.host = authority;
    options.port = 80;
  } else {
    options.host = authority.substr(0, colon);
    options.port = std::atoi(authority.c_str() + colon + 1);
  }
  return options.port > 0;
}

}  // namespace

int main(int argc, char** argv) {
  kit::testing::HttpLoadOptions options;
  options.connections = 1000;
  options.duration = std::chrono::seconds(10);
  options.threads = 3;
  int runs = 1, serverThreads = 4;
  size_t size = 1024;
  std::string url;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (i + 1 >= argc) {
      usage(argv[0]);
      return 2;
    }
    const char* value = argv[++i];
    if (flag == "--connections")
      options.connections = std::atoi(value);
    else if (flag == "--seconds")
      options.duration = std::chrono::milliseconds(int64_t(std::atof(value) * 1000));
    else if (flag == "--runs")
      runs = std::atoi(value);
    else if (flag == "--client-threads")
      options.threads = std::atoi(value);
    else if (flag == "--server-threads")
      serverThreads = std::atoi(value);
    else if (flag == "--size")
      size = size_t(std::atoll(value));
    else if (flag == "--stall-ms")
      options.stallAfter = std::chrono::milliseconds(std::atoi(value));
    else if (flag == "--url")
      url = value;
    else {
      usage(argv[0]);
      return 2;
    }
  }
  // The client's sockets, and the server's when it runs in this process.
  if (!kit::testing::raiseOpenFileLimit(uint64_t(options.connections) * 2 + 256))
    std::fprintf(stderr, "warning: cannot raise the open file limit far enough\n");

  kit::net::FileServer server;
  std::string folder;
  if (url.empty()) {
    char pattern[] = "/tmp/vrv-fileserver-load-XXXXXX";
    if (!::mkdtemp(pattern)) {
      std::perror("mkdtemp");
      return 1;
    }
    folder = pattern;
    std::ofstream(folder + "/small.bin", std::ios::binary) << std::string(size, 'x');
    server.setDocumentRoot(folder);
    server.setPort(0);
    server.setThreadCount(serverThreads);
    kit::Error error;
    if (!server.start(&error)) {
      std::fprintf(stderr, "%s\n", error.message.c_str());
      return 1;
    }
    options.port = server.listeningPort();
    options.path = "/small.bin";
    std::printf("file server on 127.0.0.1:%d, %d threads, %zu-byte file\n", options.port,
                serverThreads, size);
  } else if (!parseUrl(url, options)) {
    std::fprintf(stderr, "not an http://IP:PORT/PATH URL: %s\n", url.c_str());
    return 2;
  } else {
    std::printf("target %s\n", url.c_str());
  }
  std::printf("%d connections, %.1f s per run, %d client threads\n", options.connections,
              double(options.duration.count()) / 1000, options.threads);
  std::printf("%4s %10s %9s %8s %8s %8s %8s %9s %8s %8s %8s %8s %8s\n", "run", "replies/s",
              "connected", "noReply", "stalled", "pending", "closed", "refused", "errors", "p50 ms",
              "p99 ms", "p99.9 ms", "max ms");
  int worst = 0;
  for (int run = 1; run <= runs; ++run) {
    auto r = kit::testing::runHttpLoad(options);
    std::printf("%4d %10.0f %9d %8d %8d %8lld %8lld %9lld %8lld %8.2f %8.2f %8.2f %8.1f\n", run,
                r.repliesPerSecond, r.connected, r.neverAnswered, r.stalled,
                static_cast<long long>(r.unanswered), static_cast<long long>(r.closedWhileWaiting),
                static_cast<long long>(r.connectFailures),
                static_cast<long long>(r.errorReplies + r.malformedReplies), r.p50, r.p99, r.p999,
                r.max);
    std::fflush(stdout);
    worst = std::max(worst, r.neverAnswered + (r.connections - r.connected));
  }
  server.stop();
  if (!folder.empty()) std::filesystem::remove_all(folder);
  return worst == 0 ? 0 : 1;
}
