/*
 * Runs an httplib server on a loopback port and answers from a table of routes that the test
 * fills. Each connection has its own thread, which polls the socket together with a stop eventfd.
 * A request is recorded by handle(), matched to a reply by replyFor() and turned by apply() into a
 * response, a paced body or a cut connection. One mutex guards the routes, the recorded requests
 * and the held gates, and is released before a handler runs or a gate is waited for. stop() must
 * wake all these waits before it joins the threads.
 */
#include "kit/testing/ScriptedHttpServer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace kit::testing {

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  // tolower is undefined for negative values other than EOF, hence the casts to unsigned char for
  // bytes above 127.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The first match wins when a name is repeated. Headers are looked up ignoring case, query
// parameters and form fields exactly.
std::optional<std::string> find(const HeaderList& list, const std::string& name, bool ignoreCase) {
  for (auto& [key, value] : list)
    if (ignoreCase ? equalsIgnoringCase(key, name) : key == name) return value;
  return std::nullopt;
}

// Splits before decoding, so an encoded %26 or %3D inside a name or value separates nothing.
// "a=1&&b" gives (a, 1) and (b, empty): the empty item is skipped and a name without '=' gets an
// empty value.
HeaderList decodePairs(const std::string& text) {
  HeaderList pairs;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    if (!item.empty()) {
      auto eq = item.find('=');
      std::string name = item.substr(0, eq);
      std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
      pairs.emplace_back(httplib::detail::decode_url(name, true),
                         httplib::detail::decode_url(value, true));
    }
    start = end + 1;
  }
  return pairs;
}

// Header names that httplib adds to a request for its handlers; the client never sent them.
bool addedByServer(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

// Leaves `ip` and `port` as they were when the call fails or the address is not IPv4.
void addressText(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  if (rc != 0 || address.ss_family != AF_INET) return;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
  ip = text;
  port = ntohs(v4->sin_port);
}

// One accepted connection. Every wait also watches the server's stop signal, so that
// stop() cuts reads and writes short.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, int stopFd) : fd_(fd), stopFd_(stopFd) {}

  // Bytes already in the buffer count as readable without a poll. The socket may have nothing more
  // to give while part of a request still sits here.
  bool is_readable() const override { return start_ < end_ || wait(POLLIN, kIoTimeoutMs); }
  // Once `dropped` is set every write fails, so httplib cannot send the response it would
  // otherwise write after the handler returns.
  bool is_writable() const override { return !dropped && wait(POLLOUT, kIoTimeoutMs); }

  // Buffered: httplib reads request lines a byte at a time.
  ssize_t read(char* data, size_t size) override {
    // The socket is read only when the buffer is used up. Results of 0 (the peer closed) and below
    // 0 are passed on and leave the buffer empty.
    if (start_ == end_) {
      if (!is_readable()) return -1;
      ssize_t n;
      do n = ::recv(fd_, buffer_, sizeof buffer_, 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      start_ = 0;
      end_ = size_t(n);
    }
    size_t n = std::min(size, end_ - start_);
    std::memcpy(data, buffer_ + start_, n);
    start_ += n;
    return ssize_t(n);
  }
  ssize_t write(const char* data, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    // With MSG_NOSIGNAL a peer that has gone gives an error here instead of a SIGPIPE that would
    // end the test process. Fewer bytes than asked may be taken; the count returned tells the
    // caller.
    do n = ::send(fd_, data, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    addressText(fd_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    addressText(fd_, false, ip, port);
  }
  socket_t socket() const override { return fd_; }

  // Waits for the next request; false when the connection or the server ends first.
  bool awaitRequest() const { return start_ < end_ || wait(POLLIN, -1); }

  bool dropped = false;  // set by a reply that closes the connection instead of answering

 private:
  static constexpr int kIoTimeoutMs = 5000;

  bool wait(short events, int timeoutMs) const {
    pollfd fds[2] = {{fd_, events, 0}, {stopFd_, POLLIN, 0}};
    int n;
    do n = ::poll(fds, 2, timeoutMs);
    while (n < 0 && errno == EINTR);
    // Stop wins even when the socket is ready too. A hang-up or error on the socket counts as
    // ready, so that the recv or send that follows reports it.
    return n > 0 && !(fds[1].revents & POLLIN) && fds[0].revents != 0;
  }

  int fd_;
  int stopFd_;
  char buffer_[16 * 1024];
  size_t start_ = 0, end_ = 0;
};

// The stream whose requests this thread is serving. httplib's handlers are not given the stream,
// but they run on the connection's thread, so handle() and apply() reach it through this.
thread_local ConnectionStream* tConnection = nullptr;

// A thread per connection: stalled replies must not starve other connections. Threads of
// closed connections are joined as new ones arrive.
class ThreadPerConnection final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    // Finished threads are moved out under the lock and joined after it is released, so a join
    // never holds up another user of the list.
    std::vector<std::thread> finished;
    {
      std::lock_guard lock(mutex_);
      for (auto it = threads_.begin(); it != threads_.end();) {
        if (*it->done) {
          finished.push_back(std::move(it->thread));
          it = threads_.erase(it);
        } else {
          ++it;
        }
      }
      // Shared, because the thread sets the flag while the Worker holding the other reference may
      // be moved about in the vector. It is set after fn() returns, so joining a finished thread
      // waits only for its exit.
      auto done = std::make_shared<std::atomic<bool>>(false);
      threads_.push_back({std::thread([fn = std::move(fn), done] {
                            fn();
                            *done = true;
                          }),
                          done});
    }
    for (auto& t : finished) t.join();
  }
  // Joins every connection thread, including those in the middle of a reply. They end only if
  // their waits have been woken, which stop() does before it stops the server.
  void shutdown() override {
    std::vector<Worker> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& w : threads) w.thread.join();
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::vector<Worker> threads_;
};

std::string rangeOf(const std::string& bytes, const std::string& header, int& status,
                    HeaderList& headers) {
  // Only single ranges; anything else is answered with the whole file, as servers may.
  size_t size = bytes.size();
  status = 200;
  if (!startsWithIgnoringCase(header, "bytes=") || header.find(',') != std::string::npos)
    return bytes;
  std::string spec = header.substr(6);
  auto dash = spec.find('-');
  if (dash == std::string::npos) return bytes;
  std::string first = spec.substr(0, dash), last = spec.substr(dash + 1);
  auto digits = [](const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  size_t start = 0, end = 0;
  if (first.empty()) {
    if (!digits(last)) return bytes;
    size_t n = std::stoull(last);
    if (n == 0 || size == 0) {
      status = 416;
    } else {
      // A suffix longer than the file means all of it: "-50" of 10 bytes starts at 0.
      start = size - std::min(n, size);
      end = size - 1;
    }
  } else {
    if (!digits(first) || (!last.empty() && !digits(last))) return bytes;
    start = std::stoull(first);
    // An end past the file is pulled back to the last byte. For an empty file size - 1 wraps
    // round, but any start is then >= size, so the 416 below is chosen and `end` goes unused.
    end = last.empty() ? size - 1 : std::min<size_t>(std::stoull(last), size - 1);
    if (!last.empty() && std::stoull(last) < start) return bytes;  // not a valid range: ignored
    if (start >= size) status = 416;
  }
  if (status == 416) {
    headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return {};
  }
  status = 206;
  headers.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" +
                                            std::to_string(end) + "/" + std::to_string(size));
  // Both ends of a byte range are inclusive, hence the + 1.
  return bytes.substr(start, end - start + 1);
}

}  // namespace

// Replies

ScriptedReply ScriptedReply::text(int status, std::string body, std::string contentType) {
  ScriptedReply r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

ScriptedReply ScriptedReply::redirect(int status, std::string location) {
  ScriptedReply r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

ScriptedReply ScriptedReply::drop() {
  ScriptedReply r;
  r.action = Action::Drop;
  return r;
}

ScriptedReply ScriptedReply::stall() {
  ScriptedReply r;
  r.action = Action::Stall;
  return r;
}

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
  return find(headers, name, true);
}
std::optional<std::string> RecordedRequest::queryParam(const std::string& name) const {
  return find(queryParams, name, false);
}
std::optional<std::string> RecordedRequest::formField(const std::string& name) const {
  return find(formFields, name, false);
}

// Server

struct ScriptedHttpServer::Impl {
  class Server final : public httplib::Server {
   public:
    explicit Server(Impl& owner) : owner_(owner) {
      // httplib takes ownership of the queue it gets from this factory.
      new_task_queue = [] { return new ThreadPerConnection(); };
    }

    // httplib listens with a backlog of 5: a burst of parallel connections would overflow it
    // and wait a second for the SYN to be sent again. Listening again only resizes it.
    void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

   private:
    // httplib's own loop keeps idle connections for seconds and cannot be cut short; this
    // one waits on the stop signal too.
    bool process_and_close_socket(socket_t sock) override {
      // Status line, headers and body go out in separate writes: without this, Nagle's
      // algorithm holds the last one back for the client's delayed acknowledgement.
      owner_.connections.fetch_add(1);
      int one = 1;
      ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // The stream lives on this thread's stack for the whole connection, so the pointers to it
      // that apply() puts into content providers stay valid while process_request runs them.
      ConnectionStream stream(sock, owner_.stopFd);
      tConnection = &stream;
      bool ok = true;
      // Read once per connection: setKeepAlive() changes connections accepted later, not those
      // already open.
      bool keepAlive = owner_.keepAlive.load();
      while (stream.awaitRequest()) {
        bool closed = false;
        // Ranges are answered by the file routes themselves, never applied to scripted bodies.
        ok = process_request(stream, !keepAlive, closed,
                             [](httplib::Request& req) { req.ranges.clear(); });
        if (!ok || closed || stream.dropped || !keepAlive) break;
      }
      // Cleared before `stream` goes out of scope, so that the thread keeps no pointer to a dead
      // object.
      tConnection = nullptr;
      ::shutdown(sock, SHUT_RDWR);
      ::close(sock);
      return ok;
    }

    Impl& owner_;
  };

  // What one method and path answer: queued replies first, each used once, then either the
  // fallback or the handler. Setting one of those two clears the other; the queue is left alone by
  // both.
  struct Route {
    std::deque<ScriptedReply> queue;
    std::optional<ScriptedReply> fallback;
    Handler handler;
  };

  Impl() : server(*this) {}

  Server server;
  int port = 0;
  int stopFd = -1;
  std::atomic<bool> keepAlive{false};
  std::atomic<size_t> connections{0};
  std::thread listener;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;  // a request was recorded, or stop began
  std::atomic<bool> stopping{false};  // set under `mutex`; read by the gates' waits too
  std::vector<std::shared_ptr<ReplyGate>> heldGates;
  // Keyed by method and path, the path without its query.
  std::map<std::pair<std::string, std::string>, Route> routes;
  std::vector<RecordedRequest> recorded;

  void handle(const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader* reader);
  ScriptedReply replyFor(const RecordedRequest& request);
  bool waitUntilStopped(double seconds);  // true when stop() began within `seconds`
  bool waitForGate(const std::shared_ptr<ReplyGate>& gate);  // false when stop() began first
  void apply(ScriptedReply reply, httplib::Response& res);
};

void ScriptedHttpServer::Impl::handle(const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader* reader) {
  // A stopping server answers nothing more: a request that comes while it stops (a client
  // sending again, on a new connection, what a connection cut by the stop carried) is cut as
  // well, instead of finding its scripted reply used up and getting the default 404.
  if (stopping) {
    if (tConnection) tConnection->dropped = true;
    return;
  }
  RecordedRequest r;
  r.method = req.method;
  // Works on the target as it was sent, not on httplib's decoded path: "/a%20b?x=1" gives the path
  // "/a%20b" and the query "x=1". A route must therefore be registered in its encoded form.
  auto mark = req.target.find('?');
  r.path = req.target.substr(0, mark);
  if (mark != std::string::npos) r.query = req.target.substr(mark + 1);
  r.queryParams = decodePairs(r.query);
  for (auto& [name, value] : req.headers)
    if (!addedByServer(name)) r.headers.emplace_back(name, value);

  if (reader) {
    // The first multipart callback opens a part and the second appends to the newest one, so data
    // arriving in several pieces is put together. Otherwise the body is read only if a header
    // announces one, since nothing else marks where it would end.
    if (req.is_multipart_form_data()) {
      (*reader)(
          [&](const httplib::MultipartFormData& part) {
            r.parts.push_back({part.name, part.filename, part.content_type, {}});
            return true;
          },
          [&](const char* data, size_t length) {
            if (!r.parts.empty()) r.parts.back().data.append(data, length);
            return true;
          });
    } else if (req.has_header("Content-Length") ||
               req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos) {
      (*reader)([&](const char* data, size_t length) {
        r.body.append(data, length);
        return true;
      });
    }
  } else {
    r.body = req.body;
  }
  if (startsWithIgnoringCase(req.get_header_value("Content-Type"),
                             "application/x-www-form-urlencoded"))
    r.formFields = decodePairs(r.body);

  // The reply is picked before the request is recorded, and recorded before the reply is applied.
  // So once waitForRequests() sees a request, its queued reply is already taken and a new
  // enqueue() serves a later one, and a request whose reply stalls is counted all the same.
  ScriptedReply reply = replyFor(r);
  {
    std::lock_guard lock(mutex);
    recorded.push_back(std::move(r));
  }
  changed.notify_all();
  apply(std::move(reply), res);
}

// Looks in two passes over the methods, from the exact one to kAnyMethod, with GET in between for
// a HEAD. The queues of all of them come before any default: a reply queued for GET answers a HEAD
// even when HEAD has a fallback of its own.
ScriptedReply ScriptedHttpServer::Impl::replyFor(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex);
    std::vector<std::string> methods = {request.method};
    if (request.method == "HEAD") methods.push_back("GET");
    methods.push_back(kAnyMethod);
    for (auto& m : methods) {
      auto it = routes.find({m, request.path});
      if (it != routes.end() && !it->second.queue.empty()) {
        ScriptedReply reply = std::move(it->second.queue.front());
        it->second.queue.pop_front();
        return reply;
      }
    }
    for (auto& m : methods) {
      auto it = routes.find({m, request.path});
      if (it == routes.end()) continue;
      if (it->second.fallback) return *it->second.fallback;
      if (it->second.handler) {
        // Copied out so that it runs without the mutex. A handler may then call the server's own
        // methods, such as enqueue(), without deadlock, and a slow one does not block other
        // connections.
        handler = it->second.handler;
        break;
      }
    }
  }
  if (handler) return handler(request);
  return ScriptedReply::text(404, "Not Found");
}

bool ScriptedHttpServer::Impl::waitUntilStopped(double seconds) {
  std::unique_lock lock(mutex);
  // A negative time means no limit. In both waits the condition is tested before sleeping, so a
  // stop that has already begun returns at once.
  if (seconds < 0) {
    changed.wait(lock, [&] { return stopping.load(); });
    return true;
  }
  return changed.wait_for(lock, std::chrono::duration<double>(seconds),
                          [&] { return stopping.load(); });
}

bool ScriptedHttpServer::Impl::waitForGate(const std::shared_ptr<ReplyGate>& gate) {
  {
    std::lock_guard lock(mutex);
    // The test and the registration share one lock with stop(): either stop() finds the gate in
    // the list and wakes it, or this call sees the flag and does not wait.
    if (stopping) return false;
    heldGates.push_back(gate);
  }
  // stop() takes the gate's lock before it wakes the gate, so that no wake-up is lost.
  std::unique_lock lock(gate->mutex_);
  gate->changed_.wait(lock, [&] { return gate->open_ || stopping.load(); });
  // A gate that was opened while the server stops still counts as stopped, so the rest of the body
  // is not sent.
  return gate->open_ && !stopping.load();
}

void ReplyGate::open() {
  {
    std::lock_guard lock(mutex_);
    // The flag is what the waiters test, so a reply that reaches its cut after the opening passes
    // without sleeping.
    open_ = true;
  }
  changed_.notify_all();
}

bool ReplyGate::isOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void ScriptedHttpServer::Impl::apply(ScriptedReply reply, httplib::Response& res) {
  ConnectionStream* connection = tConnection;
  auto drop = [&] {
    if (connection) connection->dropped = true;
  };
  // The delay comes before every kind of reply, a drop or a stall included. If stop() begins
  // during it, the connection is cut unanswered.
  if (reply.delay > 0 && waitUntilStopped(reply.delay)) return drop();

  // A drop or stall without a partial body sends nothing at all, not even a status line. With one
  // it goes on to the last block, which sends the headers and the first bytes.
  if (reply.action != ScriptedReply::Action::Answer && !reply.partialBody) {
    if (reply.action == ScriptedReply::Action::Stall) waitUntilStopped(-1);
    return drop();
  }

  res.status = reply.status;
  std::string contentType = reply.contentType;
  // A Content-Type among the headers overrides the reply's field and is held back here, because
  // the calls below set that header themselves and it would go out twice.
  for (auto& [name, value] : reply.headers) {
    if (equalsIgnoringCase(name, "Content-Type"))
      contentType = value;
    else
      res.set_header(name, value);
  }
  if (reply.action == ScriptedReply::Action::Answer && reply.bytesPerSecond > 0 &&
      !reply.body.empty()) {
    // Paced after the part that goes at once: a step's worth of bytes, then a pause that
    // stop() ends at once.
    constexpr double kStepsPerSecond = 50;
    // At 1000 bytes per second a step is 20 bytes. Below 50 bytes per second the division gives 0
    // and the max makes it one byte, so about 50 bytes per second is the slowest pace.
    const size_t step = std::max<size_t>(1, size_t(reply.bytesPerSecond / kStepsPerSecond));
    const size_t total = reply.body.size();
    // For a paced answer `partialBody` is the length of the opening part sent without pause, not a
    // place to cut.
    const size_t atOnce = std::min(reply.partialBody.value_or(0), total);
    res.set_content_provider(
        total, contentType,
        [this, body = std::move(reply.body), step, atOnce, connection](size_t offset, size_t length,
                                                                       httplib::DataSink& sink) {
          // httplib calls the provider again with the offset moved on by what was written, so each
          // call sends one piece and the offset alone tells which phase it is in.
          if (offset < atOnce) {
            sink.write(body.data() + offset, std::min(length, atOnce - offset));
            return true;
          }
          if (waitUntilStopped(1 / kStepsPerSecond)) {
            // Returning false ends the body early, and `dropped` stops further writes and makes
            // the connection loop close the socket.
            if (connection) connection->dropped = true;
            return false;
          }
          sink.write(body.data() + offset, std::min({length, step, body.size() - offset}));
          return true;
        });
    return;
  }
  if (reply.action == ScriptedReply::Action::Answer) {
    // An empty body still carries its content type, except with 204 and 304, which by definition
    // have no content.
    if (!reply.body.empty())
      res.set_content(reply.body, contentType);
    else if (!contentType.empty() && reply.status != 204 && reply.status != 304)
      res.set_header("Content-Type", contentType);
    return;
  }

  // Headers and the first bytes of the body, then the connection is cut (or left hanging).
  size_t total = reply.body.size();
  // `partialBody` is set here, since a drop or stall without it has returned above. A body of 10
  // bytes cut at 4 is announced with its full length of 10, so the client can tell that 6 are
  // missing.
  size_t cut = std::min(*reply.partialBody, total);
  bool stall = reply.action == ScriptedReply::Action::Stall;
  res.set_content_provider(
      total, contentType,
      [this, body = std::move(reply.body), cut, stall, gate = std::move(reply.gate),
       connection](size_t offset, size_t length, httplib::DataSink& sink) {
        if (offset < cut) {
          size_t n = std::min(length, cut - offset);
          sink.write(body.data() + offset, n);
          if (offset + n < cut) return true;
          // Moves to the cut within the same call, so the hold below follows the last early byte
          // directly. If the cut is the end of the body, `length` becomes 0 and nothing is left to
          // write after the gate.
          offset += n;
          length -= n;
        }
        // At the cut: hold until the gate opens, or hang until stop(), or cut off. Past it (the
        // gate opened) the rest goes out.
        if (offset == cut && !(stall && gate && waitForGate(gate))) {
          // Only a stall without a gate waits here. With a gate, waitForGate() has already waited
          // and returned false because of the stop.
          if (stall && !gate) waitUntilStopped(-1);
          if (connection) connection->dropped = true;
          return false;
        }
        if (length > 0) sink.write(body.data() + offset, length);
        return true;
      });
}

ScriptedHttpServer::ScriptedHttpServer() : impl_(std::make_unique<Impl>()) {
  // Must exist before the listener starts, as each connection copies the descriptor into its
  // stream.
  impl_->stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  auto& server = impl_->server;
  auto plain = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
    impl->handle(req, res, nullptr);
  };
  auto withBody = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& reader) {
    impl->handle(req, res, &reader);
  };
  // Catch-all patterns hand every path to handle(), so the routing is done in replyFor() and
  // routes can change while the server runs. httplib passes HEAD requests to the Get handlers.
  server.Get(".*", plain);
  server.Options(".*", plain);
  server.Post(".*", withBody);
  server.Put(".*", withBody);
  server.Patch(".*", withBody);
  server.Delete(".*", withBody);
  // Binding here, before the thread starts, makes the port known when the constructor returns. It
  // also creates the socket that widenBacklog() needs.
  impl_->port = server.bind_to_any_port("127.0.0.1");
  server.widenBacklog();
  impl_->listener = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
  // stop() can only end a loop that runs.
  for (int i = 0; i < 5000 && !server.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ScriptedHttpServer::~ScriptedHttpServer() {
  stop();
  // Closed only after stop(), because the connection threads poll this descriptor until they have
  // ended.
  if (impl_->stopFd >= 0) ::close(impl_->stopFd);
}

int ScriptedHttpServer::port() const {
  return impl_->port;
}

std::string ScriptedHttpServer::baseURL() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/";
}

std::string ScriptedHttpServer::url(const std::string& path) const {
  // The base ends in a slash, so one at the front of the path is dropped: "/a" and "a" give the
  // same address.
  return baseURL() + (path.starts_with("/") ? path.substr(1) : path);
}

void ScriptedHttpServer::setKeepAlive(bool keepAlive) {
  impl_->keepAlive = keepAlive;
}

void ScriptedHttpServer::enqueue(const std::string& method, const std::string& path,
                                 ScriptedReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[{method, path}].queue.push_back(std::move(reply));
}

void ScriptedHttpServer::setDefault(const std::string& method, const std::string& path,
                                    ScriptedReply reply) {
  std::lock_guard lock(impl_->mutex);
  auto& route = impl_->routes[{method, path}];
  route.fallback = std::move(reply);
  route.handler = nullptr;
}

void ScriptedHttpServer::setHandler(const std::string& method, const std::string& path,
                                    Handler handler) {
  std::lock_guard lock(impl_->mutex);
  auto& route = impl_->routes[{method, path}];
  route.fallback.reset();
  route.handler = std::move(handler);
}

void ScriptedHttpServer::serveFile(const std::string& path, std::string bytes, bool acceptRanges,
                                   std::string contentType) {
  // Registered as a handler, so it replaces a default for this path, while replies queued for GET
  // still go first. A HEAD finds it too unless something more specific answers.
  setHandler("GET", path,
             [bytes = std::move(bytes), acceptRanges, contentType](const RecordedRequest& request) {
               ScriptedReply reply;
               reply.contentType = contentType;
               auto range = request.header("Range");
               // Without `acceptRanges` a Range header is ignored: the whole file goes out with
               // the reply's default status and no Accept-Ranges header.
               if (!acceptRanges || !range) {
                 reply.body = bytes;
               } else {
                 reply.body = rangeOf(bytes, *range, reply.status, reply.headers);
               }
               if (acceptRanges) reply.headers.emplace_back("Accept-Ranges", "bytes");
               return reply;
             });
}

std::vector<RecordedRequest> ScriptedHttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

size_t ScriptedHttpServer::connectionCount() const {
  // Counted when a connection's thread takes it up, so one that never sends a request is included.
  return impl_->connections.load();
}

size_t ScriptedHttpServer::requestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded.size();
}

bool ScriptedHttpServer::waitForRequests(size_t count, double timeout) const {
  std::unique_lock lock(impl_->mutex);
  // The count is of requests since the last clearRequests(). On a timeout the result is the
  // condition's value at that moment, and the wake-up from stop() does not end the wait early.
  return impl_->changed.wait_for(lock, std::chrono::duration<double>(timeout),
                                 [&] { return impl_->recorded.size() >= count; });
}

void ScriptedHttpServer::clearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->recorded.clear();
}

void ScriptedHttpServer::stop() {
  std::vector<std::shared_ptr<ReplyGate>> gates;
  {
    std::lock_guard lock(impl_->mutex);
    // Only the first call does the work; later ones, such as the destructor's after an explicit
    // stop(), return here.
    if (impl_->stopping) return;
    // Set under the mutex, so that a thread in waitUntilStopped() cannot test the flag, miss the
    // change and then sleep through the notification.
    impl_->stopping = true;
    gates.swap(impl_->heldGates);
  }
  impl_->changed.notify_all();
  for (auto& gate : gates) {
    { std::lock_guard lock(gate->mutex_); }
    gate->changed_.notify_all();
  }
  uint64_t one = 1;
  // Nothing reads the eventfd, so this single write leaves it readable for every connection
  // thread, those that poll later included.
  if (impl_->stopFd >= 0) (void)!::write(impl_->stopFd, &one, sizeof one);
  // Comes after all the wake-ups: the listener's loop ends by joining the connection threads, and
  // one still held in a stall without limit would keep the join below waiting forever.
  impl_->server.stop();
  if (impl_->listener.joinable()) impl_->listener.join();
}

}  // namespace kit::testing
