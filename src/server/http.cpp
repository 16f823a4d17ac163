/*
 * Accepts TCP connections, reads HTTP/1.x requests from them, runs the caller's handler on a pool
 * of threads and writes the answers back. Socket work runs on the io threads, with a strand per
 * connection, so a connection's own state needs no lock. A complete request passes from Parse
 * through Dispatch to HandlerPool, and Handle posts the response back to the strand, where Answer
 * writes it. Counts of connections are shared under countMutex. Bind must succeed before Run,
 * which blocks until Stop. The router, usable from within the handler, picks a route by path and
 * method.
 */
#include "server/http.h"

#include <sys/resource.h>

#include <algorithm>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <condition_variable>
#include <deque>
#include <nlohmann/json.hpp>

#include "server/log.h"

namespace hb::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Millis = std::chrono::milliseconds;

namespace {

std::string_view View(beast::string_view text) { return {text.data(), text.size()}; }

// Changes ASCII letters alone, whatever the locale; other bytes pass through as they are.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) { return Lower(a) == Lower(b); }

// Splits at each slash after dropping one leading slash, keeping empty pieces: "/a/b" gives "a",
// "b"; "/a/" gives "a", ""; "/" gives one empty segment. The result is thus never empty. The views
// point into `path`, whose text must outlive them.
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> segments;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (true) {
    const std::size_t slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

// Complete requests waiting for a handler thread: a queue per address,
// served in turn, so that a crowd of requests from some addresses delays
// another address's request by at most one request of each of theirs. Both
// the whole and each address's share are bounded.
class HandlerPool {
 public:
  HandlerPool(int threads, int maxQueued, int maxQueuedPerAddress)
      : maxQueued_(static_cast<std::size_t>(std::max(1, maxQueued))),
        maxQueuedPerAddress_(static_cast<std::size_t>(std::max(1, maxQueuedPerAddress))) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { Loop(); });
  }
  ~HandlerPool() { Stop(); }

  // False when the queue, or this address's share of it, is full (or the
  // pool stopped): the caller answers 503.
  bool TryPost(const std::string& address, std::function<void()> job) {
    // An address stands in turns_ exactly once while its queue in byAddress_ has jobs, and has no
    // entry in either otherwise. TryPost, Loop and Stop keep this under mutex_.
    std::lock_guard lock(mutex_);
    if (stopped_ || queued_ >= maxQueued_) return false;
    std::deque<std::function<void()>>& mine = byAddress_[address];
    // The share is at least 1, so a queue just created by the lookup above passes this test and no
    // empty entry is left behind.
    if (mine.size() >= maxQueuedPerAddress_) return false;
    if (mine.empty()) turns_.push_back(address);
    mine.push_back(std::move(job));
    ++queued_;
    arrived_.notify_one();
    return true;
  }

  // Jobs under way finish; those still queued are dropped.
  void Stop() {
    // Declared outside the locked block so that the dropped jobs are destroyed after mutex_ is
    // released. A job may hold the last reference to its Connection, whose destructor takes
    // another lock.
    std::unordered_map<std::string, std::deque<std::function<void()>>> dropped;
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      dropped.swap(byAddress_);
      turns_.clear();
      queued_ = 0;
      arrived_.notify_all();
    }
    // Must not be reached from a pool thread, which would then join itself. The joinable test lets
    // the destructor call Stop again after an earlier Stop.
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  void Loop() {
    while (true) {
      // Lives for one round of the loop, so what the job captured is released before the thread
      // waits again.
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [this] { return stopped_ || !turns_.empty(); });
        if (stopped_) return;
        const std::string address = std::move(turns_.front());
        turns_.pop_front();
        auto it = byAddress_.find(address);
        job = std::move(it->second.front());
        it->second.pop_front();
        --queued_;
        if (it->second.empty()) {
          byAddress_.erase(it);
        } else {
          // Going to the back of the line is what makes the turns fair. If A queues three jobs and
          // then B queues one, turns_ is A, B and the jobs run as A1, B1, A2, A3.
          turns_.push_back(address);
        }
      }
      // Runs without the lock, so that other threads can post and take jobs meanwhile.
      job();
    }
  }

  std::size_t maxQueued_;
  std::size_t maxQueuedPerAddress_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::unordered_map<std::string, std::deque<std::function<void()>>> byAddress_;
  std::deque<std::string> turns_;  // the addresses with requests waiting, in turn
  std::size_t queued_ = 0;
  bool stopped_ = false;
  std::vector<std::thread> threads_;
};

class Connection;

}  // namespace

// What the accept loop, the connections and the handler threads share. Connections keep a plain
// reference to it, so it has to outlive them all.
struct HttpServer::Impl {
  Impl(const HttpLimits& limits, std::function<void(HttpRequest&, HttpResponse&)> handle, Log log,
       Refused refused)
      : limits(limits),
        handle(std::move(handle)),
        log(std::move(log)),
        onRefused(std::move(refused)),
        pool(limits.handlerThreads, limits.maxQueuedRequests, limits.maxQueuedPerAddress) {}

  void Accept();
  void Admit(tcp::socket socket);
  // Logs at most one line a second of refused connections.
  void NoteRefused(const std::string& why);

  // Refers to the HttpServer's own copy, which must be constructed before this object and outlive
  // it.
  const HttpLimits& limits;
  std::function<void(HttpRequest&, HttpResponse&)> handle;
  Log log;
  Refused onRefused;
  // Stays 0, which admits nobody, until Bind works it out from the limit on file descriptors.
  int maxConnections = 0;

  // Guards the counters from perAddress down to lastRefusalLog, which connections on different
  // strands change at the same time.
  std::mutex countMutex;
  // Open connections by AddressKey. Entries are removed when they fall to zero, so the map does
  // not grow with every address ever seen.
  std::unordered_map<std::string, int> perAddress;
  int total = 0;
  // Connections waiting for a further request after at least one answer; a new connection that has
  // sent nothing yet is not among them.
  int idle = 0;
  std::int64_t refused = 0;
  std::chrono::steady_clock::time_point lastRefusalLog{};

  std::atomic<std::uint64_t> lastErrorId{0};
  std::atomic<bool> stopping{false};
  std::mutex stopMutex;

  HandlerPool pool;
  // Destroyed before the counters above: the connections it still holds
  // count themselves out as they go.
  asio::io_context io{std::max(1, limits.ioThreads)};
  tcp::acceptor acceptor{io};
  asio::steady_timer acceptRetry{io};
};

namespace {

constexpr std::size_t kReadChunk = 16 * 1024;
// After an answer that ends a connection whose request was not read to its
// end, what the client still sends is read and dropped for a while, so that
// the answer is not lost to a reset.
constexpr std::size_t kMaxDrainBytes = 8 * 1024 * 1024;
constexpr Millis kDrainTime{2000};

// One client connection, serving its requests one after another. Nothing owns it but the shared
// pointers in its pending operations and its queued job, so it is destroyed once the last of these
// is gone. Apart from Handle, which runs on a pool thread, its steps run on the socket's strand.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpServer::Impl& server, tcp::socket socket, std::string address)
      : server_(server),
        socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        address_(std::move(address)) {}

  // Undoes the counting that Admit did before construction. The key must be derived just as it was
  // there, or the address would keep its share for good.
  ~Connection() {
    std::lock_guard lock(server_.countMutex);
    --server_.total;
    auto it = server_.perAddress.find(AddressKey(address_));
    if (it != server_.perAddress.end() && --it->second <= 0) server_.perAddress.erase(it);
    if (idle_) --server_.idle;
  }

  void Start() {
    beast::error_code ec;
    socket_.set_option(tcp::no_delay(true), ec);
    // The first step is moved onto the strand, since the caller runs in the acceptor's handler.
    // This cannot be done in the constructor, where shared_from_this does not work yet.
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->StartRequest(); });
  }

 private:
  // The usual round is Idle, Reading, Handling, Writing and back to Idle; an answer that ends the
  // connection leads from Writing to Draining and Closed. Completion handlers check the state
  // first, because an operation may finish after the connection has moved on.
  enum class State { Idle, Reading, Handling, Writing, Draining, Closed };

  const HttpLimits& limits() const { return server_.limits; }

  void StartRequest() {
    // A parser takes a single message, so each request gets a new one.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits().maxHeaderBytes));
    parser_->body_limit(limits().maxBodyBytes);
    // Makes the parser stop at the end of the header, so that CheckHeader can refuse a request
    // before its body is read.
    parser_->eager(false);
    headerChecked_ = false;
    // A client may send its next request without waiting for the answer. Those bytes are already
    // here, and waiting on the socket first could stall until the idle timeout.
    if (buffer_.size() > 0) {
      BeginReading();
      Parse();
      return;
    }
    state_ = State::Idle;
    SetIdle(served_ > 0);
    ArmTimer(limits().idleTimeout);
    ReadMore();
  }

  void BeginReading() {
    state_ = State::Reading;
    SetIdle(false);
    // Armed once, at a request's first bytes, and not extended by later reads. The timeout
    // therefore bounds the whole request, however slowly it trickles in.
    ArmTimer(limits().requestTimeout);
  }

  void SetIdle(bool idle) {
    // Makes repeated calls harmless, so that Close and BeginReading need not know whether this
    // connection was counted. idle_ itself changes on the strand; the lock is for the shared
    // count.
    if (idle == idle_) return;
    std::lock_guard lock(server_.countMutex);
    server_.idle += idle ? 1 : -1;
    idle_ = idle;
  }

  void ReadMore() {
    socket_.async_read_some(
        buffer_.prepare(kReadChunk),
        [self = shared_from_this()](beast::error_code ec, std::size_t n) { self->OnRead(ec, n); });
  }

  void OnRead(beast::error_code ec, std::size_t n) {
    // Fail cancels a pending read and moves on to Writing, and Close leaves Closed. The completion
    // of that read still arrives here and must not touch the connection.
    if (state_ != State::Idle && state_ != State::Reading) return;
    if (ec) {
      Close();
      return;
    }
    buffer_.commit(n);
    if (state_ == State::Idle) BeginReading();
    Parse();
  }

  void Parse() {
    // One pass may end with the header while body bytes remain in the buffer, so the loop goes on
    // until the message is done, more input is needed or the request is refused.
    while (true) {
      if (buffer_.size() == 0) {
        ReadMore();
        return;
      }
      beast::error_code ec;
      const std::size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec == http::error::need_more) {
        // What the parser cannot take yet is at most a header (capped by
        // the parser) or a chunk's size line (capped here).
        if (buffer_.size() > limits().maxHeaderBytes + kReadChunk) {
          Fail(400, "bad request: a line too long");
          return;
        }
        ReadMore();
        return;
      }
      if (ec) {
        FailParse(ec);
        return;
      }
      if (parser_->is_header_done() && !headerChecked_) {
        headerChecked_ = true;
        if (!CheckHeader()) return;
        // With the header accepted, the parser may now take as much of the body as is there in one
        // call.
        parser_->eager(true);
        if (ExpectsContinue()) {
          static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
          asio::async_write(socket_, asio::buffer(kContinue, sizeof kContinue - 1),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) {
                                self->Close();
                              } else if (self->state_ == State::Reading) {
                                self->Parse();
                              }
                            });
          // No read is started while the interim answer is being written; its completion handler
          // resumes parsing, which also takes up body bytes that had already arrived.
          return;
        }
      }
      if (parser_->is_done()) {
        Dispatch();
        return;
      }
    }
  }

  void FailParse(beast::error_code ec) {
    if (ec == http::error::header_limit) {
      Fail(431, "the request's header is too large");
    } else if (ec == http::error::body_limit) {
      Fail(413, "too large");
    } else if (ec == http::error::buffer_overflow) {
      Fail(431, "the request's header is too large");
    } else {
      Fail(400, "bad request: " + ec.message());
    }
  }

  // False when the header is refused (and answered).
  bool CheckHeader() {
    const auto& fields = parser_->get();
    const std::size_t count = static_cast<std::size_t>(std::distance(fields.begin(), fields.end()));
    if (count > limits().maxHeaderCount) {
      Fail(431, "too many header lines");
      return false;
    }
    const std::size_t hosts = fields.count(http::field::host);
    // HTTP/1.1 requires a Host header, while 1.0 may go without. Two of them are refused in either
    // version, as it would be unclear which host is meant.
    if ((fields.version() >= 11 && hosts == 0) || hosts > 1) {
      Fail(400, "bad request: one Host header is needed");
      return false;
    }
    // The two can disagree on where the body ends, and so on where the next request on this
    // connection begins.
    if (fields.count(http::field::content_length) > 0 &&
        fields.count(http::field::transfer_encoding) > 0) {
      Fail(400, "bad request: both Content-Length and Transfer-Encoding");
      return false;
    }
    auto expect = fields.find(http::field::expect);
    if (expect != fields.end() && !EqualsIgnoringCase(View(expect->value()), "100-continue")) {
      Fail(417, "expectation not understood");
      return false;
    }
    return true;
  }

  bool ExpectsContinue() const {
    const auto& fields = parser_->get();
    // A request that is already complete has no body to wait for, so it gets no interim answer.
    return fields.version() >= 11 && fields.count(http::field::expect) > 0 && !parser_->is_done();
  }

  void Dispatch() {
    state_ = State::Handling;
    // From here until Answer there is no timer and no read pending. The handler's running time is
    // not bounded here, and a client that goes away is noticed at the write.
    CancelTimer();
    http::request<http::string_body> message = parser_->release();
    parser_.reset();
    auto request = std::make_shared<HttpRequest>();
    request->method = std::string(message.method_string());
    request->target = std::string(message.target());
    request->remoteAddress = address_;
    // Names are stored in lower case, which is what lets HttpRequest::Header compare them exactly.
    for (const auto& field : message) {
      request->headers.emplace_back(Lower(View(field.name_string())), std::string(field.value()));
    }
    request->body = std::move(message.body());
    keepAlive_ = message.keep_alive();
    version_ = message.version();
    head_ = request->method == "HEAD";
    // Kept apart from the request, because the parser is gone by now and the handler may change
    // the request before a failure is logged.
    logTarget_ = OneLine(request->target.substr(0, 100));
    logMethod_ = OneLine(request->method.substr(0, 16));

    const std::string_view target = request->target;
    const std::size_t question = target.find('?');
    // The target must start with a slash, so forms such as "*" or a full URL are refused. In the
    // path a plus sign stays a plus; in the query it means a space.
    bool good = !target.empty() && target.front() == '/' &&
                PercentDecode(target.substr(0, question), false, request->path);
    if (good && question != std::string_view::npos) {
      std::string_view query = target.substr(question + 1);
      // Empty items are skipped and a name without an equals sign gets an empty value: "a=1&&b"
      // gives ("a", "1") and ("b", "").
      while (good && !query.empty()) {
        const std::string_view item = query.substr(0, query.find('&'));
        query.remove_prefix(std::min(query.size(), item.size() + 1));
        if (item.empty()) continue;
        const std::size_t equals = item.find('=');
        std::string name, value;
        good = PercentDecode(item.substr(0, equals), true, name) &&
               (equals == std::string_view::npos ||
                PercentDecode(item.substr(equals + 1), true, value));
        request->query.emplace_back(std::move(name), std::move(value));
      }
    }
    if (!good) {
      Fail(400, "bad request: a bad path or query");
      return;
    }
    // The job holds the request through a shared pointer, since std::function copies what it
    // captures and the body may be large.
    const bool posted = server_.pool.TryPost(
        AddressKey(address_), [self = shared_from_this(), request] { self->Handle(*request); });
    if (!posted) {
      HttpResponse busy;
      SetJsonError(busy, 503, "the server is busy; try again");
      busy.headers.emplace_back("Retry-After", "1");
      LogFailure(busy.status, "no handler free");
      // Reported here and in Fail, where the layer answers without running the handler. Errors out
      // of the handler itself are logged but not reported this way.
      if (server_.onRefused) server_.onRefused(busy.status);
      Answer(std::move(busy), false);
    }
  }

  // On a handler thread.
  void Handle(HttpRequest& request) {
    HttpResponse response;
    std::string internal;
    try {
      server_.handle(request, response);
    } catch (const std::exception& e) {
      internal = e.what();
    } catch (...) {
      internal = "an exception of unknown type";
    }
    if (!internal.empty()) {
      // The same number goes to the client and into the log, so a report can be matched to its
      // cause while the client sees none of the exception's text.
      const std::uint64_t id = ++server_.lastErrorId;
      // Discards whatever the handler had filled in before it threw.
      response = HttpResponse();
      SetJsonError(response, 500, "internal error (id " + std::to_string(id) + ")");
      response.logNote = "internal error (id " + std::to_string(id) + "): " + internal;
    }
    if (response.status >= 400) LogFailure(response.status, response.logNote);
    // Back to the strand, because the state, the socket and the timer are used there without a
    // lock.
    asio::post(socket_.get_executor(),
               [self = shared_from_this(), response = std::move(response)]() mutable {
                 self->Answer(std::move(response), self->keepAlive_);
               });
  }

  void LogFailure(int status, const std::string& note) {
    // A request refused before Dispatch has no saved method and target yet. They are taken from
    // the parser if its header is complete; otherwise the line says just "request".
    if (logMethod_.empty() && parser_ && parser_->is_header_done()) {
      logMethod_ = OneLine(View(parser_->get().method_string()).substr(0, 16));
      logTarget_ = OneLine(View(parser_->get().target()).substr(0, 100));
    }
    server_.log((logMethod_.empty() ? std::string("request") : logMethod_ + " " + logTarget_) +
                " from " + address_ + ": " + std::to_string(status) + " " + OneLine(note));
  }

  // An answer of the layer's own, ending the connection.
  void Fail(int status, const std::string& message) {
    // On a timeout a read is still pending. Cancelling it makes it complete, and OnRead then
    // ignores it because the state is Writing by that time.
    if (state_ == State::Reading || state_ == State::Idle) {
      beast::error_code ec;
      socket_.cancel(ec);
    }
    HttpResponse response;
    SetJsonError(response, status, message);
    LogFailure(status, message);
    if (server_.onRefused) server_.onRefused(status);
    Answer(std::move(response), false);
  }

  void Answer(HttpResponse response, bool keepAlive) {
    if (state_ == State::Closed) return;
    if (server_.stopping) keepAlive = false;
    if (keepAlive) {
      std::lock_guard lock(server_.countMutex);
      // This connection is not counted as idle yet, so several may pass the test at once and the
      // limit can be slightly exceeded.
      if (server_.idle >= limits().maxIdleConnections) keepAlive = false;
    }
    // Kept in members because the write refers to the head and body without copying them; both
    // must stay unchanged until OnWritten.
    out_ = std::move(response);
    const std::string& body = out_.sharedBody ? *out_.sharedBody : out_.body;
    outHead_ = "HTTP/1.1 " + std::to_string(out_.status) + " " +
               std::string(http::obsolete_reason(static_cast<http::status>(out_.status))) + "\r\n";
    if (!out_.contentType.empty()) outHead_ += "Content-Type: " + out_.contentType + "\r\n";
    // (A 204 has no content, and a 304's would be the unsent file's size.)
    if (out_.status != 204 && out_.status != 304) {
      outHead_ += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    for (const auto& [name, value] : out_.headers) outHead_ += name + ": " + value + "\r\n";
    if (!keepAlive) {
      outHead_ += "Connection: close\r\n";
    } else if (version_ < 11) {
      outHead_ += "Connection: keep-alive\r\n";
    }
    outHead_ += "\r\n";
    state_ = State::Writing;
    // Allows one more millisecond for every 64 bytes, roughly 64 kB a second: a body of 6,400,000
    // bytes adds 100 seconds to writeTimeout.
    ArmTimer(limits().writeTimeout + Millis(body.size() / 64));
    std::vector<asio::const_buffer> buffers{asio::buffer(outHead_)};
    // A HEAD request gets the headers, Content-Length included, as for a GET, but not the body.
    if (!head_ && !body.empty()) buffers.push_back(asio::buffer(body));
    asio::async_write(socket_, buffers,
                      [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                        self->OnWritten(ec, keepAlive);
                      });
  }

  void OnWritten(beast::error_code ec, bool keepAlive) {
    if (state_ == State::Closed) return;
    // Frees the body now, so that a connection kept open does not hold its last answer while idle.
    out_ = HttpResponse();
    outHead_.clear();
    if (ec) {
      Close();
      return;
    }
    ++served_;
    head_ = false;
    logMethod_.clear();
    logTarget_.clear();
    if (keepAlive) {
      StartRequest();
    } else {
      LingeringClose();
    }
  }

  void LingeringClose() {
    beast::error_code ec;
    // Tells the client that the answer is complete, while its own data can still be received.
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    state_ = State::Draining;
    // Set once for the whole drain. Reads do not extend it, so a client that keeps sending is cut
    // off after two seconds or 8 MiB, whichever comes first.
    ArmTimer(kDrainTime);
    buffer_.clear();
    Drain();
  }

  void Drain() {
    socket_.async_read_some(asio::buffer(drain_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (self->state_ != State::Draining) return;
                              self->drained_ += n;
                              if (ec || self->drained_ > kMaxDrainBytes) {
                                self->Close();
                              } else {
                                self->Drain();
                              }
                            });
  }

  void ArmTimer(Millis after) {
    // Setting a new expiry cancels the old wait, but one that has already expired may be queued
    // with success. If wait 3 is queued when wait 4 is armed, 3 no longer equals the current
    // generation and is ignored.
    const std::uint64_t generation = ++timerGeneration_;
    timer_.expires_after(after);
    timer_.async_wait([self = shared_from_this(), generation](beast::error_code ec) {
      if (ec || generation != self->timerGeneration_) return;
      self->OnTimer();
    });
  }

  void CancelTimer() {
    ++timerGeneration_;
    timer_.cancel();
  }

  void OnTimer() {
    switch (state_) {
      case State::Reading:
        Fail(408, "the request took too long");
        return;
      case State::Handling:
        return;
      // An idle connection, a stalled write or a drain that has run its time is closed without an
      // answer: there is no request to answer, or an answer was already begun.
      default:
        Close();
    }
  }

  void Close() {
    // Several paths can end a connection, so a second call does nothing. Operations still pending
    // complete with an error, find the state Closed and let go of their references.
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    SetIdle(false);
    beast::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    CancelTimer();
  }

  HttpServer::Impl& server_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  std::uint64_t timerGeneration_ = 0;
  std::string address_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  State state_ = State::Idle;
  bool headerChecked_ = false;
  bool idle_ = false;
  bool keepAlive_ = false;
  bool head_ = false;
  unsigned version_ = 11;
  std::int64_t served_ = 0;
  std::string logMethod_, logTarget_;
  HttpResponse out_;
  std::string outHead_;
  // Part of the object so that it lives as long as the read into it. Its content is overwritten
  // and never looked at.
  char drain_[kReadChunk];
  std::size_t drained_ = 0;
};

}  // namespace

void HttpServer::Impl::Accept() {
  // The new socket gets its own strand as executor, so its handlers run one at a time even with
  // several io threads. One accept is pending at a time, and the handler starts the next.
  acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (stopping) return;
    if (ec) {
      if (ec == asio::error::operation_aborted) return;
      // Out of file descriptors, most likely: try again in a moment.
      NoteRefused("cannot accept: " + ec.message());
      // The cause is likely to last a little, and accepting again at once would spin through the
      // same error.
      acceptRetry.expires_after(Millis(100));
      acceptRetry.async_wait([this](beast::error_code waited) {
        if (!waited && !stopping) Accept();
      });
      return;
    }
    Admit(std::move(socket));
    Accept();
  });
}

void HttpServer::Impl::Admit(tcp::socket socket) {
  beast::error_code ec;
  asio::ip::address peer = socket.remote_endpoint(ec).address();
  if (ec) return;
  if (peer.is_v6() && peer.to_v6().is_v4_mapped()) {
    peer = asio::ip::make_address_v4(asio::ip::v4_mapped, peer.to_v6());
  }
  std::string address = peer.to_string();
  const std::string key = AddressKey(address);
  {
    std::lock_guard lock(countMutex);
    int& fromAddress = perAddress[key];
    if (total >= maxConnections || fromAddress >= limits.maxConnectionsPerAddress) {
      // The lookup above created an entry at zero for an address not seen before; a refusal must
      // not leave it in the map.
      if (fromAddress == 0) perAddress.erase(key);
      ++refused;
      const auto now = std::chrono::steady_clock::now();
      if (now - lastRefusalLog >= std::chrono::seconds(1)) {
        lastRefusalLog = now;
        log("refused " + std::to_string(refused) + " connection(s) so far; the last from " +
            address + " (" + std::to_string(total) + " open in all)");
      }
      socket.close(ec);
      return;
    }
    // Counted under the same lock as the test, so that two connections cannot both take the last
    // place. The Connection's destructor counts them out.
    ++fromAddress;
    ++total;
  }
  std::make_shared<Connection>(*this, std::move(socket), std::move(address))->Start();
}

// The key under which an address is counted and queued. IPv6 is cut to its first 64 bits, since a
// single client commonly holds a whole /64: 2001:db8:1:2:3:4:5:6 becomes "2001:db8:1:2::/64".
// IPv4, and text that is no address, come back unchanged.
std::string AddressKey(const std::string& address) {
  beast::error_code ec;
  const asio::ip::address parsed = asio::ip::make_address(address, ec);
  if (ec || !parsed.is_v6()) return address;
  asio::ip::address_v6::bytes_type bytes = parsed.to_v6().to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return asio::ip::address_v6(bytes).to_string() + "/64";
}

void HttpServer::Impl::NoteRefused(const std::string& why) {
  std::lock_guard lock(countMutex);
  const auto now = std::chrono::steady_clock::now();
  // Shares its time with the refusals logged in Admit, so the two together write at most one line
  // a second.
  if (now - lastRefusalLog < std::chrono::seconds(1)) return;
  lastRefusalLog = now;
  log(why);
}

// `name` must be in lower case, as the stored names are. Of repeated headers the first is
// returned; the pointer is valid while the request's headers stay unchanged.
const std::string* HttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

// Compares decoded names, case included, and returns the first of repeated parameters. A parameter
// without a value gives an empty string, an absent one null.
const std::string* HttpRequest::Param(std::string_view name) const {
  for (const auto& [key, value] : query) {
    if (key == name) return &value;
  }
  return nullptr;
}

// Routes are tried in the order they were added, so a specific pattern must precede a wider one
// that also matches. Find and Dispatch read the list without a lock, so all routes have to be
// added before requests are served.
void HttpRouter::Add(std::string method, std::string pattern, HttpHandler handler) {
  Route route{std::move(method), {}, std::move(handler)};
  for (const std::string_view segment : Segments(pattern)) route.segments.emplace_back(segment);
  routes_.push_back(std::move(route));
}

// Compares segment by segment and collects what the wildcards matched. On failure `matches` may
// hold the captures made before the mismatch.
bool HttpRouter::Match(const Route& route, const std::vector<std::string_view>& path,
                       std::vector<std::string>& matches) {
  matches.clear();
  for (std::size_t i = 0; i < route.segments.size(); ++i) {
    const std::string& segment = route.segments[i];
    if (segment == "*" && i + 1 == route.segments.size()) {
      if (i >= path.size()) return false;
      std::string rest(path[i]);
      for (std::size_t j = i + 1; j < path.size(); ++j) rest += "/" + std::string(path[j]);
      matches.push_back(std::move(rest));
      return true;
    }
    if (i >= path.size()) return false;
    if (segment == "{}") {
      const std::string_view digits = path[i];
      // At most 18 digits, so the largest, 999999999999999999, still fits a signed 64-bit integer
      // and a handler can convert it without overflow.
      if (digits.empty() || digits.size() > 18 ||
          !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
      }
      matches.emplace_back(digits);
    } else if (segment != path[i]) {
      return false;
    }
  }
  return route.segments.size() == path.size();
}

// Gives the index that Dispatch would store in request.route, without running the handler; -1 if
// no route fits both path and method.
int HttpRouter::Find(const HttpRequest& request) const {
  const std::vector<std::string_view> path = Segments(request.path);
  std::vector<std::string> matches;
  for (std::size_t i = 0; i < routes_.size(); ++i) {
    const Route& route = routes_[i];
    if (Match(route, path, matches) &&
        (route.method == request.method || (request.method == "HEAD" && route.method == "GET"))) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void HttpRouter::Dispatch(HttpRequest& request, HttpResponse& response) const {
  const std::vector<std::string_view> path = Segments(request.path);
  std::string allowed;
  request.route = -1;
  for (std::size_t i = 0; i < routes_.size(); ++i) {
    const Route& route = routes_[i];
    // The path is split after decoding, so an encoded slash separates segments like a plain one.
    if (!Match(route, path, request.matches)) continue;
    if (route.method == request.method || (request.method == "HEAD" && route.method == "GET")) {
      request.route = static_cast<int>(i);
      route.handler(request, response);
      return;
    }
    // The path matched but not the method, so the search goes on and gathers the methods for the
    // Allow header. A DELETE on a path with GET and POST routes, added in that order, gets 405
    // with "GET, HEAD, POST".
    if (allowed.find(route.method) == std::string::npos) {
      allowed += (allowed.empty() ? "" : ", ") + route.method;
      if (route.method == "GET") allowed += ", HEAD";
    }
  }
  // Removes captures left over from a route that matched by path alone or failed halfway.
  request.matches.clear();
  if (allowed.empty()) {
    SetJsonError(response, 404, "not found");
  } else {
    SetJsonError(response, 405, "method not allowed");
    response.headers.emplace_back("Allow", allowed);
  }
}

void SetJsonError(HttpResponse& response, int status, const std::string& message) {
  const nlohmann::json body = {{"error", message}};
  response.Set(status, "application/json",
               body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  response.logNote = message;
}

// Decodes once: "%2541" becomes "%41", not "A". "a+b%20c" becomes "a b c" with plusIsSpace and
// "a+b c" without. False for a cut-off or non-hex escape such as "%4" or "%zz" and for a zero
// byte; `out` then holds the part decoded so far.
bool PercentDecode(std::string_view text, bool plusIsSpace, std::string& out) {
  out.clear();
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return false;
      const int high = hex(text[i + 1]);
      const int low = hex(text[i + 2]);
      if (high < 0 || low < 0) return false;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      c = ' ';
    }
    // Catches both a raw zero byte and "%00", which would end the text early in functions that
    // take C strings.
    if (c == '\0') return false;
    out += c;
  }
  return true;
}

HttpServer::HttpServer(HttpLimits limits, std::function<void(HttpRequest&, HttpResponse&)> handle,
                       Log log, Refused refused)
    : limits_(std::move(limits)),
      impl_(
          std::make_unique<Impl>(limits_, std::move(handle), std::move(log), std::move(refused))) {}

HttpServer::~HttpServer() { Stop(); }

// Sets the connection limit, finds the address and starts listening, but accepts nothing until
// Run. On false, `error` says why.
bool HttpServer::Bind(const std::string& host, int port, std::string& error) {
  // Every connection is a file descriptor: take what the hard limit allows
  // and keep a margin for the database, the verifiers and the web root.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    if (files.rlim_cur < files.rlim_max) {
      files.rlim_cur = files.rlim_max;
      setrlimit(RLIMIT_NOFILE, &files);
      // Raising the limit may fail, so the value really in force is read again.
      getrlimit(RLIMIT_NOFILE, &files);
    }
    // With a limit of 1024 descriptors and a larger maxConnections, 1024 - 128 = 896 connections
    // are allowed.
    const auto room = static_cast<std::int64_t>(files.rlim_cur) - 128;
    impl_->maxConnections =
        static_cast<int>(std::clamp<std::int64_t>(room, 16, limits_.maxConnections));
  } else {
    impl_->maxConnections = limits_.maxConnections;
  }
  beast::error_code ec;
  // An address ("127.0.0.1", "::", "[::1]") or a name to look up.
  const std::string bare = host.size() > 2 && host.front() == '[' && host.back() == ']'
                               ? host.substr(1, host.size() - 2)
                               : host;
  asio::ip::address address = asio::ip::make_address(bare, ec);
  if (ec) {
    // Blocks while the name is looked up, and listens on the first address found even if there are
    // several.
    tcp::resolver resolver(impl_->io);
    const auto found = resolver.resolve(bare, std::to_string(port), ec);
    if (ec || found.empty()) {
      error = "cannot listen on " + host + ":" + std::to_string(port) + ": " +
              (ec ? ec.message() : "no address");
      return false;
    }
    address = found.begin()->endpoint().address();
  }
  const tcp::endpoint endpoint(address, static_cast<std::uint16_t>(port));
  tcp::acceptor& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  // Allows a restarted server to bind while connections of the previous run are still in
  // TIME_WAIT. Each step runs only if those before it succeeded, so ec keeps the first error.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(std::max(limits_.backlog, 1), ec);
  if (ec) {
    error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message();
    return false;
  }
  // Asked from the socket, because with port 0 the system chooses the port.
  port_ = acceptor.local_endpoint().port();
  return true;
}

void HttpServer::Run() {
  if (!impl_->acceptor.is_open()) return;
  impl_->Accept();
  std::vector<std::thread> more;
  // Starts at 1 because the calling thread serves as the first io thread. The pending accept keeps
  // the io threads running until Stop.
  for (int i = 1; i < limits_.ioThreads; ++i) more.emplace_back([this] { impl_->io.run(); });
  impl_->io.run();
  for (std::thread& thread : more) thread.join();
}

void HttpServer::Stop() {
  // Serialises callers, since the destructor calls Stop again and two threads must not join the
  // pool's threads at once.
  std::lock_guard lock(impl_->stopMutex);
  impl_->stopping = true;
  // Waits for running handlers and drops queued jobs before io stops. No job can then hold a
  // Connection, whose socket and timer belong to io, once io is destroyed.
  impl_->pool.Stop();
  impl_->io.stop();
}

}  // namespace hb::server
