/*
 * Puts an HTTP/1.1 GET load on one IPv4 server and measures replies, failures and latencies.
 * runHttpLoad splits the connections over worker threads, each with an epoll loop and counters of
 * its own, so nothing is locked; the counters are added up once the threads are joined. A
 * connection has at most one request on its way: connected() sends the first, and replied() sends
 * the next when a whole reply has been read. A connection lost during the load is opened again.
 * Past loadEnd idle connections are finished, and the others get until drainEnd.
 */
#include "kit/testing/HttpLoad.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

namespace kit::testing {

namespace {

using Clock = std::chrono::steady_clock;

bool startsWithIgnoringCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  // The casts matter: std::tolower is undefined for negative values, which bytes above 127 become
  // where char is signed.
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// The head of a reply: nullopt-like `ok == false` when it cannot be read.
struct ReplyHead {
  bool ok = false;
  int status = 0;
  uint64_t contentLength = 0;
  bool close = false;
};

// Takes the head without its closing blank line, so the last field has no line end after it and is
// read up to the end of the view. Only a reply with a Content-Length comes out ok, since that
// length is the one way the reader finds where a body ends.
ReplyHead parseHead(std::string_view head) {
  ReplyHead reply;
  size_t lineEnd = head.find("\r\n");
  std::string_view statusLine = head.substr(0, lineEnd);
  // Twelve characters are the least that hold a status: in "HTTP/1.1 200" it starts at offset 9
  // and takes 3.
  if (!startsWithIgnoringCase(statusLine, "HTTP/1.") || statusLine.size() < 12) return reply;
  reply.status = std::atoi(std::string(statusLine.substr(9, 3)).c_str());
  bool haveLength = false;
  while (lineEnd != std::string_view::npos) {
    size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    std::string_view line = head.substr(
        start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon), value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    // The size check makes the prefix test a match of the whole name: "Content-Length-X" has 16
    // characters and is passed over.
    if (name.size() == 14 && startsWithIgnoringCase(name, "content-length")) {
      reply.contentLength = std::strtoull(std::string(value).c_str(), nullptr, 10);
      haveLength = true;
    } else if (name.size() == 10 && startsWithIgnoringCase(name, "connection")) {
      reply.close = startsWithIgnoringCase(value, "close");
    } else if (name.size() == 17 && startsWithIgnoringCase(name, "transfer-encoding")) {
      return reply;  // chunked bodies are not read
    }
  }
  reply.ok = haveLength;
  return reply;
}

// One slot of the load rather than one socket: it outlives the sockets opened for it, so
// everConnected, everSent, stalled and replies tell of the whole run.
struct Connection {
  int fd = -1;
  bool connecting = false;
  bool everConnected = false;
  bool everSent = false;
  bool waiting = false;  // a request is on its way
  bool stalled = false;
  size_t sent = 0;  // bytes of the request written
  Clock::time_point requestStart;
  std::string in;  // a reply head not read in full yet
  // The body of the reply being read: counted as it arrives, not kept.
  bool inBody = false;
  uint64_t bodyLeft = 0;
  ReplyHead pending;
  std::string request;  // with a range of its own (HttpLoadOptions::rangeLength)
  int64_t replies = 0;
  bool done = false;
};

// One thread's share of the load, touched by that thread alone between its start and its join.
// `connections` must keep its size once run() has begun, because epoll holds pointers to its
// elements.
struct Worker {
  const HttpLoadOptions& options;
  sockaddr_in address{};
  std::string request;
  Clock::time_point loadEnd, drainEnd;
  int epoll = -1;
  std::vector<Connection> connections;
  std::vector<float> latencies;  // milliseconds
  HttpLoadResult result;
  // Counts only replies that came before loadEnd, for the rates; result.replies also takes in
  // those of the drain.
  int64_t repliesInLoad = 0;
  int64_t bodyBytesInLoad = 0;
  std::mt19937_64 random;

  explicit Worker(const HttpLoadOptions& o) : options(o) {}

  // Leaves `waiting` alone, so that the caller can still count the open request as unanswered or
  // send it again. Dropping `in` and `inBody` keeps a half-read reply from running into the bytes
  // of the next socket.
  void closeSocket(Connection& c) {
    if (c.fd >= 0) {
      ::epoll_ctl(epoll, EPOLL_CTL_DEL, c.fd, nullptr);
      ::close(c.fd);
    }
    c.fd = -1;
    c.connecting = false;
    c.in.clear();
    c.inBody = false;
  }

  const std::string& requestOf(const Connection& c) const {
    return options.rangeLength ? c.request : request;
  }

  void watch(Connection& c, uint32_t events, int op = EPOLL_CTL_MOD) {
    epoll_event event{};
    event.events = events;
    event.data.ptr = &c;
    ::epoll_ctl(epoll, op, c.fd, &event);
  }

  // Opens the connection's socket again, unless the load is over.
  void open(Connection& c) {
    closeSocket(c);
    if (Clock::now() >= loadEnd) {
      finish(c);
      return;
    }
    c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (c.fd < 0) {
      ++result.connectFailures;
      finish(c);
      return;
    }
    // Without this the kernel may hold back a small write until earlier data is acknowledged, and
    // that delay would show up in the latencies.
    int one = 1;
    ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    c.connecting = true;
    c.sent = 0;
    // A non-blocking connect usually answers EINPROGRESS. Its outcome then arrives as an event on
    // the socket, and connected() reads it.
    if (::connect(c.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
      ++result.connectFailures;
      c.connecting = false;
      ::close(c.fd);
      c.fd = -1;
      finish(c);  // a synchronous refusal would only spin: this slot gives up
      return;
    }
    watch(c, EPOLLOUT | EPOLLIN, EPOLL_CTL_ADD);
  }

  // Ends the slot for good. It may be called again on a finished slot, as run() does at its end:
  // `waiting` is cleared by then, so no request is counted twice.
  void finish(Connection& c) {
    if (c.waiting) {
      ++result.unanswered;
      if (Clock::now() - c.requestStart > options.stallAfter) c.stalled = true;
      c.waiting = false;
    }
    if (c.fd >= 0) closeSocket(c);
    c.done = true;
  }

  void startRequest(Connection& c) {
    if (!c.waiting) {
      c.waiting = true;
      c.everSent = true;
      c.sent = 0;
      c.requestStart = Clock::now();
      ++result.requests;
      // Draws a start from which the whole range fits in the file: for a fileSize of 1000 and a
      // rangeLength of 100, span is 901, `first` is 0 to 900 and the last possible range is
      // 900-999. A file no longer than the range gives span 1, so it starts at 0.
      if (options.rangeLength) {
        uint64_t span =
            options.fileSize > options.rangeLength ? options.fileSize - options.rangeLength + 1 : 1;
        uint64_t first = random() % span;
        c.request = request;
        // Two bytes before the end lies between the last header's line end and the blank line that
        // closes the head.
        c.request.insert(c.request.size() - 2, "Range: bytes=" + std::to_string(first) + "-" +
                                                   std::to_string(first + options.rangeLength - 1) +
                                                   "\r\n");
      }
    }
    writeRequest(c);
  }

  void writeRequest(Connection& c) {
    const std::string& request = requestOf(c);
    while (c.sent < request.size()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error that goes to lost();
      // otherwise SIGPIPE could end the process.
      ssize_t n = ::send(c.fd, request.data() + c.sent, request.size() - c.sent, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          watch(c, EPOLLOUT | EPOLLIN);
          return;
        }
        lost(c);
        return;
      }
      c.sent += size_t(n);
    }
    // EPOLLOUT is given up once all is written: epoll is level-triggered here, so a socket with
    // room to write would wake the loop without pause.
    watch(c, EPOLLIN);
  }

  // The server closed the connection or it failed: a request on its way is sent again on a
  // new connection.
  void lost(Connection& c) {
    if (c.waiting) ++result.closedWhileWaiting;
    bool wasWaiting = c.waiting;
    closeSocket(c);
    // `waiting` is still set here, so finish() counts the request as unanswered instead of it
    // being sent again.
    if (Clock::now() >= loadEnd) {
      finish(c);
      return;
    }
    c.waiting = false;
    if (wasWaiting) --result.requests;  // counted again when it is sent again
    open(c);
  }

  void readReplies(Connection& c) {
    char buffer[65536];
    for (;;) {
      ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        std::string_view data(buffer, size_t(n));
        // The body may end inside this buffer. What follows it stays in `data` and is treated as
        // the start of the next head.
        if (c.inBody) {
          size_t body = size_t(std::min<uint64_t>(c.bodyLeft, data.size()));
          c.bodyLeft -= body;
          data.remove_prefix(body);
          if (c.bodyLeft > 0) continue;
          c.inBody = false;
          if (!replied(c, c.pending)) return;
        }
        c.in.append(data);
        if (!consumeReplies(c)) return;
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      lost(c);
      return;
    }
  }

  // False when the connection was closed or replaced while reading.
  bool consumeReplies(Connection& c) {
    for (;;) {
      size_t headEnd = c.in.find("\r\n\r\n");
      if (headEnd == std::string::npos) return true;
      ReplyHead head = parseHead(std::string_view(c.in).substr(0, headEnd));
      if (!head.ok) {
        ++result.malformedReplies;
        // Cleared before finish(), so that the request counts as malformed and not as unanswered
        // too.
        c.waiting = false;
        finish(c);
        return false;
      }
      size_t have = c.in.size() - (headEnd + 4);
      // Say Content-Length is 100000 and 65436 body bytes came with the head: bodyLeft becomes
      // 34564, and readReplies() counts it down without storing the bytes.
      if (have < head.contentLength) {  // the rest of the body is counted as it arrives
        c.pending = head;
        c.inBody = true;
        c.bodyLeft = head.contentLength - have;
        c.in.clear();
        return true;
      }
      c.in.erase(0, headEnd + 4 + head.contentLength);
      if (!replied(c, head)) return false;
    }
  }

  // A whole reply has come. False when the connection was closed or replaced.
  bool replied(Connection& c, const ReplyHead& head) {
    auto now = Clock::now();
    if (!c.waiting) {  // a reply nobody asked for
      ++result.malformedReplies;
      finish(c);
      return false;
    }
    c.waiting = false;
    auto latency = now - c.requestStart;
    if (latency > options.stallAfter) c.stalled = true;
    latencies.push_back(std::chrono::duration<float, std::milli>(latency).count());
    ++c.replies;
    ++result.replies;
    if (now < loadEnd) {
      ++repliesInLoad;
      bodyBytesInLoad += int64_t(head.contentLength);
    }
    if (head.status < 200 || head.status > 299) ++result.errorReplies;
    result.bodyBytes += int64_t(head.contentLength);
    // Past loadEnd open() finishes the slot instead of connecting, so this case needs no look at
    // the time.
    if (head.close || options.newConnectionPerRequest) {
      open(c);
      return false;
    }
    if (now >= loadEnd) {
      finish(c);
      return false;
    }
    startRequest(c);
    return c.fd >= 0;
  }

  // Runs on the first event of a connecting socket, which comes for a failure as well as a
  // success; SO_ERROR tells them apart. A failed attempt is repeated until loadEnd.
  void connected(Connection& c) {
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &length);
    c.connecting = false;
    if (error != 0) {
      ++result.connectFailures;
      bool wasWaiting = c.waiting;
      c.waiting = false;
      if (wasWaiting) --result.requests;
      closeSocket(c);
      open(c);
      return;
    }
    c.everConnected = true;
    startRequest(c);
  }

  void run() {
    epoll = ::epoll_create1(EPOLL_CLOEXEC);
    for (auto& c : connections) open(c);
    std::vector<epoll_event> events(256);
    for (;;) {
      auto now = Clock::now();
      if (now >= drainEnd) break;
      if (now >= loadEnd) {  // no new requests; idle connections are done
        bool pending = false;
        for (auto& c : connections) {
          if (c.done) continue;
          if (!c.waiting && !c.connecting)
            finish(c);
          else
            pending = true;
        }
        if (!pending) break;
      }
      auto until = now < loadEnd ? loadEnd : drainEnd;
      // The cast cuts off fractions, so 0.4 ms left would give 0 and spin; the added 1 makes the
      // wait last past the deadline.
      int timeout =
          int(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1;
      int n = ::epoll_wait(epoll, events.data(), int(events.size()), std::min(timeout, 100));
      for (int i = 0; i < n; ++i) {
        auto& c = *static_cast<Connection*>(events[i].data.ptr);
        if (c.fd < 0) continue;
        if (c.connecting) {
          connected(c);
          continue;
        }
        if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) readReplies(c);
        // readReplies() may have replaced the socket. The new one is still connecting and its slot
        // is not `waiting`, so the old event's EPOLLOUT does not write to it.
        if (c.fd >= 0 && c.waiting && c.sent < requestOf(c).size() && (events[i].events & EPOLLOUT))
          writeRequest(c);
      }
    }
    // Requests still open when the drain ends are counted as unanswered here, and each slot is
    // then tallied once, however many sockets it used.
    for (auto& c : connections) {
      finish(c);
      if (c.everConnected) ++result.connected;
      if (c.everSent && c.replies == 0) ++result.neverAnswered;
      if (c.stalled) ++result.stalled;
    }
    ::close(epoll);
  }
};

// Takes the nearest sample without interpolating: for 100 samples and p = 0.99, 0.99 * 99 + 0.5 is
// 98.51, so index 98, the second largest. `sorted` must be ascending.
double percentile(const std::vector<float>& sorted, double p) {
  if (sorted.empty()) return 0;
  size_t index = size_t(p * double(sorted.size() - 1) + 0.5);
  return sorted[std::min(index, sorted.size() - 1)];
}

}  // namespace

HttpLoadResult runHttpLoad(const HttpLoadOptions& options) {
  int threads = std::max(1, std::min(options.threads, options.connections));
  std::vector<std::unique_ptr<Worker>> workers;
  auto start = Clock::now();
  for (int t = 0; t < threads; ++t) {
    auto w = std::make_unique<Worker>(options);
    w->address.sin_family = AF_INET;
    w->address.sin_port = htons(uint16_t(options.port));
    ::inet_pton(AF_INET, options.host.c_str(), &w->address.sin_addr);
    w->request = "GET " + options.path + " HTTP/1.1\r\nHost: " + options.host + ":" +
                 std::to_string(options.port) + "\r\n\r\n";
    // Fixed seeds, different for each worker, give a worker the same sequence of random numbers on
    // every run.
    w->random.seed(uint64_t(t) * 7919 + 7);
    w->loadEnd = start + options.duration;
    w->drainEnd = w->loadEnd + options.drain;
    // The first workers take the remainder: 10 connections on 4 threads make 3, 3, 2 and 2.
    w->connections.resize(
        size_t(options.connections / threads + (t < options.connections % threads ? 1 : 0)));
    workers.push_back(std::move(w));
  }
  std::vector<std::thread> running;
  for (auto& w : workers) running.emplace_back([&w] { w->run(); });
  for (auto& t : running) t.join();

  HttpLoadResult result;
  result.connections = options.connections;
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<float> latencies;
  int64_t repliesInLoad = 0, bodyBytesInLoad = 0;
  // Starts at the top so that the first connection's count replaces it; with no connections it
  // stays 0.
  result.minRepliesPerConnection = options.connections > 0 ? INT32_MAX : 0;
  for (auto& w : workers) {
    const HttpLoadResult& r = w->result;
    result.connected += r.connected;
    result.neverAnswered += r.neverAnswered;
    result.stalled += r.stalled;
    result.unanswered += r.unanswered;
    result.closedWhileWaiting += r.closedWhileWaiting;
    result.connectFailures += r.connectFailures;
    result.malformedReplies += r.malformedReplies;
    result.requests += r.requests;
    result.replies += r.replies;
    result.errorReplies += r.errorReplies;
    result.bodyBytes += r.bodyBytes;
    repliesInLoad += w->repliesInLoad;
    bodyBytesInLoad += w->bodyBytesInLoad;
    for (auto& c : w->connections)
      result.minRepliesPerConnection =
          std::min<int>(result.minRepliesPerConnection, int(c.replies));
    latencies.insert(latencies.end(), w->latencies.begin(), w->latencies.end());
  }
  double loadSeconds = std::chrono::duration<double>(options.duration).count();
  // Divides by the planned duration, not by result.seconds, which includes the drain: 5000 replies
  // within a 2 s load make 2500 per second, whatever came later.
  result.repliesPerSecond = loadSeconds > 0 ? double(repliesInLoad) / loadSeconds : 0;
  result.bodyBytesPerSecond = loadSeconds > 0 ? double(bodyBytesInLoad) / loadSeconds : 0;
  std::sort(latencies.begin(), latencies.end());
  result.p50 = percentile(latencies, 0.50);
  result.p90 = percentile(latencies, 0.90);
  result.p99 = percentile(latencies, 0.99);
  result.p999 = percentile(latencies, 0.999);
  result.max = latencies.empty() ? 0 : latencies.back();
  return result;
}

// Raises the soft limit of the whole process and leaves the hard one as it is. When the hard limit
// is too low it still goes as far as it can: with soft 1024, hard 4096 and a count of 10000, it
// asks for 4096 and answers false.
bool raiseOpenFileLimit(uint64_t count) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= count) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < count) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    return false;
  }
  limit.rlim_cur = count;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

}  // namespace kit::testing
