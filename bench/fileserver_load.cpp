// The loopback file server under many concurrent keep-alive connections: each sends GET after
// GET and reads every reply in full. Prints replies and body bytes per second, how many
// connections never got a reply or stalled, and latency percentiles, once per run.
//
//   fileserver_load [--connections N[,N...]] [--seconds T] [--runs R] [--client-threads C]
//                   [--server-threads S] [--size BYTES] [--range BYTES] [--stall-ms MS]
//                   [--url http://IP:PORT/PATH] [--nginx] [--server-cpus LIST]
//                   [--client-cpus LIST] [--new-connection-per-request]
//   fileserver_load --drip N [--drip-interval S] [--seconds T] [--server-threads S] [--url ...]
//   fileserver_load --silent N [--drip-interval S] [--seconds T] [--server-threads S] [--url ...]
//
// Without --url it serves a file of --size bytes (default 1024) from a FileServer of its own;
// with it, it measures another server with the same client. --range asks for random byte
// ranges of that length instead of the whole file. --new-connection-per-request closes each
// connection after its reply and opens another (a client without keep-alive); "closed" then
// counts the connections the server closed or refused before their reply.
//
// --nginx runs nginx (found on PATH or in /usr/sbin; Debian: apt-get install nginx-light) over
// the same folder with --server-threads worker processes, sendfile and tcp_nopush, and measures
// both servers in turn, run after run, with the first one alternating; it ends with the median
// of each and their ratio for every connection count. --server-cpus and --client-cpus ("4-7",
// "2,3") pin the servers (ours and nginx) and the client to CPUs of their own.
//
// --drip N measures something else: N slow clients each send a request line and then one
// byte of its head every --drip-interval seconds (default 10; a client the server closes
// connects again and starts over), for --seconds (default 40), while another client asks for a
// small playlist on a new connection every half second, as the player does. It prints how long
// the playlist took (p50, max) and how many answers did not come within 2 s, and fails when
// any did not. The server is held to:
//   fileserver_load --drip 1100
// --silent N is the same with clients that connect and send nothing at all (a client the server
// closes connects again once it sees the close, looked at every --drip-interval seconds). The
// first playlist is asked for as soon as they have all connected, and its time is printed too.
// The server is held to:
//   fileserver_load --silent 5000
//
// The comparison the file server is held to (1 MB ranges of a 200 MB file):
//   fileserver_load --nginx --size 200000000 --range 1048576 --connections 32,1000 --runs 5
//                   --client-threads 2 --server-threads 4 --client-cpus 2-3 --server-cpus 4-7

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/net/FileServer.h"
#include "kit/testing/HttpLoad.h"

namespace {

void usage(const char* name) {
  std::fprintf(stderr,
               "usage: %s [--connections N[,N...]] [--seconds T] [--runs R] [--client-threads C]\n"
               "          [--server-threads S] [--size BYTES] [--range BYTES] [--stall-ms MS]\n"
               "          [--url http://IP:PORT/PATH] [--nginx] [--server-cpus LIST]"
               " [--client-cpus LIST]\n"
               "          [--new-connection-per-request]\n"
               "       %s --drip N [--drip-interval S] [--seconds T] [--server-threads S]"
               " [--url ...]\n"
               "       %s --silent N [--drip-interval S] [--seconds T] [--server-threads S]"
               " [--url ...]\n",
               name, name, name);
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

// "2-3,6" into a CPU set; nullopt when malformed.
std::optional<cpu_set_t> parseCpus(const std::string& list) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::stringstream parts(list);
  std::string part;
  while (std::getline(parts, part, ',')) {
    int first = -1, last = -1;
    if (std::sscanf(part.c_str(), "%d-%d", &first, &last) == 2) {
    } else if (std::sscanf(part.c_str(), "%d", &first) == 1) {
      last = first;
    } else {
      return std::nullopt;
    }
    if (first < 0 || last < first || last >= CPU_SETSIZE) return std::nullopt;
    for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
  }
  return set;
}

// Threads and processes started by this thread from now on run on `cpus`.
void pinThisThread(const std::optional<cpu_set_t>& cpus) {
  if (cpus) pthread_setaffinity_np(pthread_self(), sizeof *cpus, &*cpus);
}

int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

std::string findNginx() {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/usr/local/sbin:/usr/local/nginx/sbin";
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = dir + "/nginx";
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// nginx over `root` on a port of its own, in the foreground of a child process.
struct Nginx {
  pid_t pid = -1;
  int port = 0;

  bool start(const std::string& binary, const std::string& folder, const std::string& root,
             int workers) {
    std::string prefix = folder + "/nginx";
    std::filesystem::create_directories(prefix);
    port = freePort();
    std::ofstream(prefix + "/nginx.conf")
        << "worker_processes " << workers << ";\n"
        << "daemon off;\n"
        << "pid " << prefix << "/nginx.pid;\n"
        << "error_log " << prefix << "/error.log warn;\n"
        << "worker_rlimit_nofile 8192;\n"
        << "events { worker_connections 4096; }\n"
        << "http {\n"
        << "  access_log off;\n"
        << "  sendfile on;\n"
        << "  tcp_nopush on;\n"
        << "  keepalive_requests 1000000;\n"
        << "  client_body_temp_path " << prefix << "/body;\n"
        << "  proxy_temp_path " << prefix << "/proxy;\n"
        << "  fastcgi_temp_path " << prefix << "/fastcgi;\n"
        << "  uwsgi_temp_path " << prefix << "/uwsgi;\n"
        << "  scgi_temp_path " << prefix << "/scgi;\n"
        << "  server { listen 127.0.0.1:" << port << "; root " << root << "; }\n"
        << "}\n";
    pid = ::fork();
    if (pid == 0) {
      std::string errors = prefix + "/error.log", conf = prefix + "/nginx.conf";
      ::execl(binary.c_str(), binary.c_str(), "-e", errors.c_str(), "-p", prefix.c_str(), "-c",
              conf.c_str(), static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    if (pid < 0) return false;
    for (int i = 0; i < 100; ++i) {
      if (accepts(port)) return true;
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  ~Nginx() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

int connectLoopback(const std::string& host, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One whole reply to `request` on a new connection: its time in ms, or a negative value when
// none came within `limit`.
double timedRequest(const std::string& host, int port, const std::string& request,
                    std::chrono::milliseconds limit) {
  auto start = std::chrono::steady_clock::now();
  auto deadline = start + limit;
  int fd = connectLoopback(host, port);
  if (fd < 0) return -1;
  (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string in;
  char buffer[4096];
  double took = -1;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) break;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    in.append(buffer, size_t(n));
    auto end = in.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    auto at = in.find("Content-Length: ");
    if (at == std::string::npos || at > end) break;
    size_t length = std::strtoull(in.c_str() + at + 16, nullptr, 10);
    if (in.size() >= end + 4 + length) {
      took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                 .count();
      break;
    }
  }
  ::close(fd);
  return took;
}

// Slow clients (see --drip and --silent above) and a playlist asked for meanwhile; 0 when every
// playlist came within 2 s.
int runDrip(const kit::testing::HttpLoadOptions& options, int clients, double interval,
            bool silent) {
  const std::string line = "GET " + options.path + " HTTP/1.1\r\n";
  const std::string playlist =
      "GET " + options.path + " HTTP/1.1\r\nHost: " + options.host + ":" +
      std::to_string(options.port) + "\r\nConnection: close\r\n\r\n";
  using Clock = std::chrono::steady_clock;
  struct Slow {
    int fd = -1;
    Clock::time_point next;
  };
  std::vector<Slow> slow(static_cast<size_t>(clients));
  auto start = Clock::now();
  auto end = start + options.duration;
  auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
  long long connects = 0, closedByServer = 0;
  auto open = [&](Slow& client) {
    client.fd = connectLoopback(options.host, options.port);
    if (client.fd < 0) return;
    ++connects;
    if (!silent) (void)!::send(client.fd, line.data(), line.size(), MSG_NOSIGNAL);
  };
  for (size_t i = 0; i < slow.size(); ++i) {
    open(slow[i]);
    // The first bytes spread over the interval, as clients that came one after another.
    slow[i].next = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      step * (double(i + 1) / double(slow.size())));
  }
  std::printf("%d %s clients connected in %.0f ms\n", clients, silent ? "silent" : "slow",
              std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  std::atomic<bool> done{false};
  std::thread dripper([&] {
    while (!done) {
      auto now = Clock::now();
      for (Slow& client : slow) {
        if (now < client.next) continue;
        client.next = now + step;
        char byte;
        ssize_t n = client.fd < 0 ? 0 : ::recv(client.fd, &byte, 1, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
          if (client.fd >= 0) {
            ++closedByServer;
            ::close(client.fd);
          }
          open(client);
          continue;
        }
        if (!silent) (void)!::send(client.fd, "X", 1, MSG_NOSIGNAL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::vector<double> took;
  int late = 0;
  while (Clock::now() < end) {
    auto asked = Clock::now();
    double ms = timedRequest(options.host, options.port, playlist, std::chrono::seconds(30));
    if (ms < 0 || ms > 2000) ++late;
    took.push_back(ms < 0 ? 30000 : ms);
    std::this_thread::sleep_until(asked + std::chrono::milliseconds(500));
  }
  done = true;
  dripper.join();
  for (Slow& client : slow)
    if (client.fd >= 0) ::close(client.fd);
  std::vector<double> sorted = took;
  std::sort(sorted.begin(), sorted.end());
  std::printf("playlist asked %zu times: first %.1f ms, p50 %.1f ms, max %.1f ms, %d not within "
              "2 s; %s clients: %lld connections, %lld closed by the server\n",
              took.size(), took.empty() ? 0.0 : took.front(),
              sorted.empty() ? 0.0 : sorted[sorted.size() / 2],
              sorted.empty() ? 0.0 : sorted.back(), late, silent ? "silent" : "slow", connects,
              closedByServer);
  return late == 0 ? 0 : 1;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void printHeader() {
  std::printf("%-7s %6s %4s %10s %9s %9s %8s %8s %8s %8s %9s %8s %8s %8s %8s %8s\n", "server",
              "conns", "run", "replies/s", "MiB/s", "connected", "noReply", "stalled", "pending",
              "closed", "refused", "errors", "p50 ms", "p99 ms", "p99.9 ms", "max ms");
}

void printRow(const char* server, int connections, int run, const kit::testing::HttpLoadResult& r) {
  std::printf(
      "%-7s %6d %4d %10.0f %9.1f %9d %8d %8d %8lld %8lld %9lld %8lld %8.2f %8.2f %8.2f "
      "%8.1f\n",
      server, connections, run, r.repliesPerSecond, r.bodyBytesPerSecond / 1048576.0, r.connected,
      r.neverAnswered, r.stalled, static_cast<long long>(r.unanswered),
      static_cast<long long>(r.closedWhileWaiting), static_cast<long long>(r.connectFailures),
      static_cast<long long>(r.errorReplies + r.malformedReplies), r.p50, r.p99, r.p999, r.max);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  kit::testing::HttpLoadOptions options;
  options.duration = std::chrono::seconds(10);
  options.threads = 3;
  std::vector<int> connectionCounts = {1000};
  int runs = 1, serverThreads = 4;
  uint64_t size = 1024, range = 0;
  bool nginx = false;
  std::optional<cpu_set_t> serverCpus, clientCpus;
  std::string url;
  int drip = 0;
  bool silent = false;
  double dripInterval = 10;
  bool secondsGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (flag == "--nginx") {
      nginx = true;
      continue;
    }
    if (flag == "--new-connection-per-request") {
      options.newConnectionPerRequest = true;
      continue;
    }
    if (i + 1 >= argc) {
      usage(argv[0]);
      return 2;
    }
    const char* value = argv[++i];
    if (flag == "--connections") {
      connectionCounts.clear();
      std::stringstream list(value);
      std::string count;
      while (std::getline(list, count, ','))
        if (std::atoi(count.c_str()) > 0) connectionCounts.push_back(std::atoi(count.c_str()));
      if (connectionCounts.empty()) {
        usage(argv[0]);
        return 2;
      }
    } else if (flag == "--drip" || flag == "--silent") {
      drip = std::atoi(value);
      silent = flag == "--silent";
    } else if (flag == "--drip-interval") {
      dripInterval = std::max(0.1, std::atof(value));
    } else if (flag == "--seconds") {
      secondsGiven = true;
      options.duration = std::chrono::milliseconds(int64_t(std::atof(value) * 1000));
    } else if (flag == "--runs") {
      runs = std::atoi(value);
    } else if (flag == "--client-threads") {
      options.threads = std::atoi(value);
    } else if (flag == "--server-threads") {
      serverThreads = std::atoi(value);
    } else if (flag == "--size") {
      size = uint64_t(std::atoll(value));
    } else if (flag == "--range") {
      range = uint64_t(std::atoll(value));
    } else if (flag == "--stall-ms") {
      options.stallAfter = std::chrono::milliseconds(std::atoi(value));
    } else if (flag == "--url") {
      url = value;
    } else if (flag == "--server-cpus" || flag == "--client-cpus") {
      auto cpus = parseCpus(value);
      if (!cpus) {
        usage(argv[0]);
        return 2;
      }
      (flag == "--server-cpus" ? serverCpus : clientCpus) = cpus;
    } else {
      usage(argv[0]);
      return 2;
    }
  }
  if (!url.empty() && nginx) {
    std::fprintf(stderr, "--nginx serves the bench's own file; it does not go with --url\n");
    return 2;
  }
  if (range > size) range = size;
  options.rangeLength = range;
  options.fileSize = size;
  if (drip > 0) {
    connectionCounts = {drip};
    if (!secondsGiven) options.duration = std::chrono::seconds(40);
  }
  int most = *std::max_element(connectionCounts.begin(), connectionCounts.end());
  // The client's sockets, and the server's when it runs in this process.
  if (!kit::testing::raiseOpenFileLimit(uint64_t(most) * 2 + 256))
    std::fprintf(stderr, "warning: cannot raise the open file limit far enough\n");

  pinThisThread(serverCpus);  // the server's threads and nginx's processes inherit it
  kit::net::FileServer server;
  std::optional<Nginx> other;
  std::string folder;
  const std::string name = drip > 0 ? "/movie.m3u8" : range ? "/big.bin" : "/small.bin";
  int ourPort = 0;
  if (url.empty()) {
    char pattern[] = "/tmp/vrv-fileserver-load-XXXXXX";
    if (!::mkdtemp(pattern)) {
      std::perror("mkdtemp");
      return 1;
    }
    folder = pattern;
    std::string root = folder + "/root";
    std::filesystem::create_directories(root);
    ::chmod(folder.c_str(), 0755);  // nginx's workers may run as another user
    {
      std::ofstream file(root + name, std::ios::binary);
      std::string block(1 << 20, 'x');
      for (uint64_t left = size; left > 0;) {
        size_t n = size_t(std::min<uint64_t>(left, block.size()));
        file.write(block.data(), std::streamsize(n));
        left -= n;
      }
    }
    server.setDocumentRoot(root);
    server.setPort(0);
    server.setThreadCount(serverThreads);
    kit::Error error;
    if (!server.start(&error)) {
      std::fprintf(stderr, "%s\n", error.message.c_str());
      return 1;
    }
    ourPort = server.listeningPort();
    options.port = ourPort;
    options.path = name;
    std::printf("file server on 127.0.0.1:%d, %d threads, %llu-byte file", ourPort, serverThreads,
                static_cast<unsigned long long>(size));
    if (range) std::printf(", random %llu-byte ranges", static_cast<unsigned long long>(range));
    std::printf("\n");
    if (nginx) {
      std::string binary = findNginx();
      if (binary.empty()) {
        std::fprintf(stderr, "nginx is not installed (Debian: apt-get install nginx-light)\n");
        std::filesystem::remove_all(folder);
        return 1;
      }
      other.emplace();
      if (!other->start(binary, folder, root, serverThreads)) {
        std::fprintf(stderr, "nginx did not start; see %s/nginx/error.log\n", folder.c_str());
        return 1;
      }
      std::printf("nginx on 127.0.0.1:%d, %d worker processes\n", other->port, serverThreads);
    }
  } else if (!parseUrl(url, options)) {
    std::fprintf(stderr, "not an http://IP:PORT/PATH URL: %s\n", url.c_str());
    return 2;
  } else {
    std::printf("target %s\n", url.c_str());
  }
  pinThisThread(clientCpus);  // the client's threads inherit it
  if (drip > 0) {
    if (silent)
      std::printf("%d silent clients, each looked at every %.1f s, for %.1f s\n", drip,
                  dripInterval, double(options.duration.count()) / 1000);
    else
      std::printf("%d slow clients, one byte each every %.1f s, for %.1f s\n", drip, dripInterval,
                  double(options.duration.count()) / 1000);
    int status = runDrip(options, drip, dripInterval, silent);
    server.stop();
    if (!folder.empty()) std::filesystem::remove_all(folder);
    return status;
  }
  std::printf("%.1f s per run, %d client threads\n", double(options.duration.count()) / 1000,
              options.threads);
  printHeader();

  int worst = 0;
  std::map<int, std::vector<double>> ours, theirs;  // MiB/s by connection count
  for (int connections : connectionCounts) {
    options.connections = connections;
    for (int run = 1; run <= runs; ++run) {
      bool nginxFirst = other && run % 2 == 0;
      for (int turn = 0; turn < (other ? 2 : 1); ++turn) {
        bool isNginx = other && (turn == 0) == nginxFirst;
        kit::testing::HttpLoadOptions load = options;
        if (isNginx) load.port = other->port;
        auto r = kit::testing::runHttpLoad(load);
        printRow(isNginx ? "nginx" : (url.empty() ? "ours" : "target"), connections, run, r);
        (isNginx ? theirs : ours)[connections].push_back(r.bodyBytesPerSecond / 1048576.0);
        worst = std::max(
            worst, r.neverAnswered + (r.connections - r.connected) + int(r.closedWhileWaiting));
      }
    }
  }
  if (other) {
    std::printf("\nmedians over %d runs (MiB/s of bodies)\n", runs);
    for (int connections : connectionCounts) {
      double a = median(ours[connections]), b = median(theirs[connections]);
      std::printf("%6d connections: file server %9.1f, nginx %9.1f, ratio %.3f\n", connections, a,
                  b, b > 0 ? a / b : 0.0);
    }
  }
  other.reset();
  server.stop();
  if (!folder.empty()) std::filesystem::remove_all(folder);
  return worst == 0 ? 0 : 1;
}
