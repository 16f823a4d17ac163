// The HTTP layer against raw sockets on loopback: every bound it promises
// (header size and count, body size whatever the framing, the whole
// request's deadline, idle and per-address connections, a full handler
// queue), answers that keep no internal text, and kept-alive connections
// that answer at once. Then the score server on it: the database's 503, the
// read limit, the pages' security headers and a web root that stays a root.
#include "server/http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>

#include "server/rate_limit.h"
#include "server/server_fixture.h"

namespace hb::server {
namespace {

using Clock = std::chrono::steady_clock;
using testing::ScratchDir;

// A connection to the server on loopback, from `from` (127.0.0.1 unless
// another loopback address is given, to stand for another client).
int Connect(int port, const char* from = nullptr) {
  // Returns a descriptor that the caller must close, or -1 after closing its own when the bind or
  // the connect fails.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The port is left at 0, so the system picks a free one and just the source address is fixed.
  // The limits per address then see a different client.
  if (from != nullptr) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      close(fd);
      return -1;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The kernel completes the handshake before the server accepts, so success here does not mean
  // that the server keeps the connection. The test of the connection cap relies on this.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  const int one = 1;
  // Small writes leave at once instead of waiting for an acknowledgement, so the timings measured
  // by the tests are not the client's own delay.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// send() may take just a part, so the loop goes on from where it stopped. MSG_NOSIGNAL turns a
// write to a closed connection into a false return; otherwise SIGPIPE would end the whole test
// program.
bool SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Also true when the peer has closed or reset the connection, since poll reports that too; the
// recv that follows tells the cases apart. With `ms` at 0 it looks without waiting.
bool Readable(int fd, int ms) {
  pollfd one{fd, POLLIN, 0};
  return poll(&one, 1, ms) == 1;
}

// One parsed answer. When a header name comes twice, the later value replaces the earlier one.
struct Answer {
  int status = 0;                              // 0: none within the time
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  // Gives an empty string for a header that is absent as well as for one without a value. Where
  // the difference matters the tests ask headers.count() instead.
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// Reads one answer (header and Content-Length body) within `ms`; `pending`
// keeps what was read past it.
Answer ReadAnswer(int fd, std::string& pending, int ms = 3000, bool head = false) {
  Answer answer;
  // One deadline covers all the reads of the answer, so a server that sends a byte now and then
  // cannot stretch the wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  std::size_t headEnd = std::string::npos;
  std::size_t length = 0;
  while (true) {
    // The head is parsed once, when its blank line has arrived; from then on headEnd is set and
    // later rounds just wait for the body. `pending` is looked at before any read because an
    // earlier call may have left a whole answer in it.
    if (headEnd == std::string::npos && (headEnd = pending.find("\r\n\r\n")) != std::string::npos) {
      std::istringstream lines(pending.substr(0, headEnd));
      std::string line, version;
      std::getline(lines, line);
      // From "HTTP/1.1 200 OK" the first word goes to `version` and the number to the status; the
      // reason text is ignored.
      std::istringstream(line) >> version >> answer.status;
      while (std::getline(lines, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // getline cuts at the line feed and leaves the carriage return, so " close\r" ends up as
        // "close". The last header line has none, since the head was cut before its line end.
        if (!value.empty() && value.back() == '\r') value.pop_back();
        answer.headers[name] = value;
      }
      // An answer to HEAD gives the length of a body that is not sent, so waiting for it would run
      // into the deadline. An answer without Content-Length counts as having no body.
      length = head || !answer.headers.count("content-length")
                   ? 0
                   : std::stoul(answer.headers["content-length"]);
    }
    // The 4 is the blank line's "\r\n\r\n". A head of 100 bytes with a length of 7 is complete at
    // 111 bytes, and whatever lies beyond stays in `pending` for the next call.
    if (headEnd != std::string::npos && pending.size() >= headEnd + 4 + length) {
      answer.body = pending.substr(headEnd + 4, length);
      pending.erase(0, headEnd + 4 + length);
      return answer;
    }
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    // A timeout, and below it a connection closed before the answer was complete, both give status
    // 0, so a partial answer is never returned as a real one.
    if (left <= 0 || !Readable(fd, left)) return Answer();
    char bytes[65536];
    const ssize_t n = recv(fd, bytes, sizeof bytes, 0);
    if (n <= 0) return Answer();
    pending.append(bytes, static_cast<std::size_t>(n));
  }
}

// For a connection with one answer outstanding: bytes read past that answer are dropped along with
// the local `pending`. Pipelined requests need the other overload.
Answer ReadAnswer(int fd, int ms = 3000) {
  std::string pending;
  return ReadAnswer(fd, pending, ms);
}

// Whether the server closes the connection within `ms` (what it still
// sends is read and dropped).
bool ClosedWithin(int fd, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline) {
    // Waiting in slices of 50 ms lets the loop look at its deadline again while nothing arrives.
    if (!Readable(fd, 50)) continue;
    char bytes[4096];
    const ssize_t n = recv(fd, bytes, sizeof bytes, 0);
    // 0 is an orderly close and a negative result a reset; both count as closed. A server that
    // closes with unread input may cause the second.
    if (n <= 0) return true;
  }
  return false;
}

// Bounds low enough to be passed with little data: the tests send a header of 8000 bytes against
// 4096, 31 header lines against 20 and a Content-Length of 1000000 against 65536. Limits not set
// here keep their defaults, and single tests tighten others on top.
HttpLimits SmallLimits() {
  HttpLimits limits;
  limits.maxHeaderBytes = 4096;
  limits.maxHeaderCount = 20;
  limits.maxBodyBytes = 64 * 1024;
  limits.maxConnectionsPerAddress = 8;
  limits.handlerThreads = 2;
  limits.ioThreads = 1;
  return limits;
}

// An HTTP server with a few routes of its own on a port of its own.
class LayerServer {
 public:
  explicit LayerServer(HttpLimits limits = SmallLimits()) {
    // Param gives a null pointer when the query has no such name, and the greeting then falls back
    // to "you".
    router_.Add("GET", "/hello", [](const HttpRequest& req, HttpResponse& res) {
      const std::string* name = req.Param("name");
      res.Set(200, "text/plain", "hello " + (name != nullptr ? *name : std::string("you")));
    });
    // Answers with the body's size, so "7" for the chunks abc and defg shows that the framing was
    // removed and the parts were joined.
    router_.Add("POST", "/echo", [](const HttpRequest& req, HttpResponse& res) {
      res.Set(200, "text/plain", std::to_string(req.body.size()));
    });
    router_.Add("GET", "/items/{}", [](const HttpRequest& req, HttpResponse& res) {
      res.Set(200, "text/plain", "item " + req.matches.at(0));
    });
    // Leaves a mark in served_, which /hello does not, so that a test can see when its request had
    // its turn among the /block ones.
    router_.Add("GET", "/turn", [this](const HttpRequest&, HttpResponse& res) {
      std::lock_guard lock(mutex_);
      served_.push_back("turn");
      res.Set(200, "text/plain", "turn");
    });
    // The line break in the text is there for the log test: the message must reach the log as one
    // line and the client not at all.
    router_.Add("GET", "/throw", [](const HttpRequest&, HttpResponse&) {
      throw std::runtime_error("connection to the secret\ndatabase failed");
    });
    // Keeps a handler thread busy until Release(). The arrival is counted before the wait, for
    // AwaitBlocked(), and the turn is noted after it, so served_ has the order of finishing. The
    // wait gives up the mutex, so other handlers and the callbacks can go on.
    router_.Add("GET", "/block", [this](const HttpRequest&, HttpResponse& res) {
      std::unique_lock lock(mutex_);
      ++blocked_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      served_.push_back("block");
      res.Set(200, "text/plain", "released");
    });
    // The router is reached through a callback, as are the log and the refusals. The two lists are
    // filled while the test's thread may be reading them, so each access takes the mutex.
    server_ = std::make_unique<HttpServer>(
        limits, [this](HttpRequest& req, HttpResponse& res) { router_.Dispatch(req, res); },
        [this](const std::string& line) {
          std::lock_guard lock(mutex_);
          log_.push_back(line);
        },
        [this](int status) {
          std::lock_guard lock(mutex_);
          refused_.push_back(status);
        });
    std::string error;
    // Port 0 lets the system choose a free port, which port() then tells. Throwing here is
    // possible without cleaning up a thread, as none has been started yet.
    if (!server_->Bind("127.0.0.1", 0, error)) throw std::runtime_error(error);
    thread_ = std::thread([this] { server_->Run(); });
  }
  // The order matters: handlers still waiting in /block are let go first, then Stop() makes Run()
  // return, and only then can the join finish. A test that fails early thus does not hang here.
  ~LayerServer() {
    Release();
    server_->Stop();
    thread_.join();
  }

  int port() const { return server_->port(); }
  // The list is copied under the lock, so the caller can walk through it while the server keeps
  // adding lines.
  std::vector<std::string> Log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // The statuses the layer answered itself, in order.
  std::vector<int> Refused() {
    std::lock_guard lock(mutex_);
    return refused_;
  }
  // The /block requests and the /turn requests in the order they were answered.
  std::vector<std::string> Served() {
    std::lock_guard lock(mutex_);
    return served_;
  }
  // Waits until `count` requests are inside /block, for five seconds at most. The count is tested
  // before waiting, so arrivals from before this call are seen as well.
  void AwaitBlocked(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return blocked_ >= count; });
  }
  // The release is lasting: released_ is not reset, so a /block request that gets its handler
  // later passes straight through.
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  HttpRouter router_;
  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
  // Guards blocked_, served_, released_, log_ and refused_, which the server's threads and the
  // test's thread share. changed_ is waited on with the same mutex, for arrivals as well as for
  // the release.
  std::mutex mutex_;
  std::condition_variable changed_;
  int blocked_ = 0;
  std::vector<std::string> served_;
  bool released_ = false;
  std::vector<std::string> log_;
  std::vector<int> refused_;
};

TEST(HttpLayer, RequestsAreAnsweredOrRefusedAtOnce) {
  LayerServer server;
  const std::string host = "Host: x\r\n";
  std::string manyHeaders;
  for (int i = 0; i < 30; ++i) manyHeaders += "X-Line-" + std::to_string(i) + ": v\r\n";
  // `closes` separates two kinds of refusal. A request that breaks the protocol or a limit ends
  // the connection, since the start of the next request can no longer be relied on. A 404 or 405
  // from the router concerns a request that was read whole, so the connection stays.
  const struct {
    const char* name;
    std::string request;
    int status;
    bool closes;
    const char* body;  // nullptr: not checked
  } cases[] = {
      {"a plain GET", "GET /hello?name=a%20b+c HTTP/1.1\r\n" + host + "\r\n", 200, false,
       "hello a b c"},
      {"a route's number", "GET /items/42 HTTP/1.1\r\n" + host + "\r\n", 200, false, "item 42"},
      {"not a number", "GET /items/4x2 HTTP/1.1\r\n" + host + "\r\n", 404, false, nullptr},
      {"a POST with a body", "POST /echo HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nabcde",
       200, false, "5"},
      {"a chunked body within the cap",
       "POST /echo HTTP/1.1\r\n" + host +
           "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n",
       200, false, "7"},
      {"HTTP/1.0 without Host", "GET /hello HTTP/1.0\r\n\r\n", 200, true, "hello you"},
      {"an unknown path", "GET /nothing HTTP/1.1\r\n" + host + "\r\n", 404, false, nullptr},
      {"the wrong method", "POST /hello HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", 405,
       false, nullptr},
      {"a header past its size",
       "GET /hello HTTP/1.1\r\n" + host + "X-Big: " + std::string(8000, 'a') + "\r\n\r\n", 431,
       true, nullptr},
      {"too many header lines", "GET /hello HTTP/1.1\r\n" + host + manyHeaders + "\r\n", 431, true,
       nullptr},
      {"a Content-Length past the cap",
       "POST /echo HTTP/1.1\r\n" + host + "Content-Length: 1000000\r\n\r\n", 413, true, nullptr},
      {"a Content-Length of -1", "POST /echo HTTP/1.1\r\n" + host + "Content-Length: -1\r\n\r\n",
       400, true, nullptr},
      {"a Content-Length of garbage",
       "POST /echo HTTP/1.1\r\n" + host + "Content-Length: 12abc\r\n\r\n", 400, true, nullptr},
      {"two Content-Lengths",
       "POST /echo HTTP/1.1\r\n" + host + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400,
       true, nullptr},
      {"Content-Length and chunked",
       "POST /echo HTTP/1.1\r\n" + host +
           "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       400, true, nullptr},
      {"HTTP/1.1 without Host", "GET /hello HTTP/1.1\r\n\r\n", 400, true, nullptr},
      {"two Hosts", "GET /hello HTTP/1.1\r\n" + host + host + "\r\n", 400, true, nullptr},
      {"a bad escape in the path", "GET /hel%zzlo HTTP/1.1\r\n" + host + "\r\n", 400, true,
       nullptr},
      {"a NUL in the path", "GET /hello%00 HTTP/1.1\r\n" + host + "\r\n", 400, true, nullptr},
      {"no request at all", "HELLO\r\n\r\n", 400, true, nullptr},
      {"a chunk's size line without end",
       "POST /echo HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n1;" +
           std::string(64 * 1024, 'a'),
       400, true, nullptr},
  };
  std::size_t counted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a connection of its own, so one that the server closes does not disturb the
    // next.
    const int fd = Connect(server.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, c.request));
    // Well within the whole request's deadline (10 s): nothing waits for it.
    const Answer answer = ReadAnswer(fd, 3000);
    EXPECT_EQ(answer.status, c.status);
    if (c.body != nullptr) {
      EXPECT_EQ(answer.body, c.body);
    }
    if (answer.status >= 400) {
      EXPECT_NE(answer.body.find("\"error\""), std::string::npos);
    }
    // Compared both ways: a closing answer must announce it, and a kept connection must not be
    // announced as closing.
    EXPECT_EQ(answer.Header("connection") == "close", c.closes);
    if (c.closes) {
      EXPECT_TRUE(ClosedWithin(fd, 3000));
    }
    close(fd);
    // What the layer answers itself (every refusal here, and only they,
    // closes) is handed on for counting; the routes' answers are not.
    const std::vector<int> refused = server.Refused();
    // The sum grows by one for a 431 that closes. It stays for the router's 404, which keeps the
    // connection, and for the HTTP/1.0 answer, which closes but is a 200.
    const std::size_t expected = counted + (c.status >= 400 && c.closes ? 1 : 0);
    EXPECT_EQ(refused.size(), expected);
    // Guards back() against an empty list when the count above was already wrong.
    if (refused.size() == expected && expected > counted) {
      EXPECT_EQ(refused.back(), c.status);
    }
    counted = expected;
  }
}

TEST(HttpLayer, AChunkedBodyPastTheCapIsRefusedBeforeItEnds) {
  LayerServer server;  // a body cap of 64 kB
  const int fd = Connect(server.port());
  // No length is announced, so the server can notice the excess only by adding up the chunks while
  // they arrive.
  ASSERT_TRUE(SendAll(fd, "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"));
  // A chunk's size is written in hexadecimal: 1000 stands for the 4096 bytes that follow. Sixteen
  // of these chunks reach the cap of 64 kB.
  const std::string chunk = "1000\r\n" + std::string(4096, 'x') + "\r\n";
  std::size_t sent = 0;
  // Loopback takes megabytes before a send blocks: after every 64 kB the
  // sender gives the server a moment to answer, so that how much went out
  // before the answer does not depend on how fast this build runs.
  while (sent < 16 * 1024 * 1024 && !Readable(fd, sent % (64 * 1024) == 0 ? 50 : 0)) {
    // A failed send means that the server has already closed its side; the answer may still be
    // there to read.
    if (!SendAll(fd, chunk)) break;
    sent += 4096;
  }
  const Answer answer = ReadAnswer(fd);
  EXPECT_EQ(answer.status, 413);
  // The answer came long before the 16 MB were sent.
  EXPECT_LT(sent, 4u * 1024 * 1024);
  EXPECT_TRUE(ClosedWithin(fd, 5000));
  close(fd);
}

TEST(HttpLayer, ARequestTrickledPastItsDeadlineIsCut) {
  HttpLimits limits = SmallLimits();
  // Far shorter than the loop below runs, so it is this deadline that ends the request and not the
  // end of the trickling.
  limits.requestTimeout = std::chrono::milliseconds(600);
  LayerServer server(limits);
  const int fd = Connect(server.port());
  const auto start = Clock::now();
  // The last header line is left open, so the bytes that follow extend its value and the head
  // never ends. At one byte every 50 ms, five seconds add about a hundred, far from the 4096 that
  // would bring a 431 instead.
  ASSERT_TRUE(SendAll(fd, "GET /hello HTTP/1.1\r\nHost: x\r\nX-Slow: "));
  // A byte every 50 ms: each read is quick, the request never ends.
  while (Clock::now() - start < std::chrono::seconds(5) && !Readable(fd, 50)) {
    if (!SendAll(fd, "a")) break;
  }
  const Answer answer = ReadAnswer(fd);
  EXPECT_EQ(answer.status, 408);
  // A deadline that began again with each byte would let the trickle run for its full five
  // seconds. Less than three shows that it counts from a fixed start.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(ClosedWithin(fd, 3000));
  close(fd);
}

TEST(HttpLayer, IdleConnectionsAreClosed) {
  HttpLimits limits = SmallLimits();
  limits.idleTimeout = std::chrono::milliseconds(300);
  LayerServer server(limits);
  // One that never asks, and one that asked once.
  const int silent = Connect(server.port());
  // The two cover both forms of idleness: waiting for a first request, and waiting for the next
  // one after an answer.
  const int kept = Connect(server.port());
  ASSERT_TRUE(SendAll(kept, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(ReadAnswer(kept).status, 200);
  EXPECT_TRUE(ClosedWithin(silent, 3000));
  EXPECT_TRUE(ClosedWithin(kept, 3000));
  close(silent);
  close(kept);
}

TEST(HttpLayer, IdleKeptConnectionsAreCapped) {
  HttpLimits limits = SmallLimits();
  // This caps the connections kept open between requests. It is lower than the four opened below,
  // and the cap of eight for an address does not come into play.
  limits.maxIdleConnections = 2;
  LayerServer server(limits);
  std::vector<int> fds;
  std::vector<bool> closes;
  for (int i = 0; i < 4; ++i) {
    fds.push_back(Connect(server.port()));
    ASSERT_TRUE(SendAll(fds.back(), "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
    const Answer answer = ReadAnswer(fds.back());
    EXPECT_EQ(answer.status, 200);
    // A connection that is kept gets no Connection header at all, so its mere presence is taken as
    // the announcement to close.
    closes.push_back(answer.headers.count("connection") > 0);
  }
  // The first two stay open and fill the two places, because the test closes nothing until the
  // end. The third and fourth are still answered in full, but told to close.
  EXPECT_EQ(closes, (std::vector<bool>{false, false, true, true}));
  for (const int fd : fds) close(fd);
}

TEST(HttpLayer, ConnectionsPerAddressAreCapped) {
  LayerServer server;  // 8 from one address
  std::vector<int> open;
  for (int i = 0; i < 8; ++i) open.push_back(Connect(server.port()));
  // The ninth is taken and closed at once.
  const int ninth = Connect(server.port());
  // The connect itself succeeds, as the kernel accepts it; the refusal shows as a close without an
  // answer.
  ASSERT_GE(ninth, 0);
  EXPECT_TRUE(ClosedWithin(ninth, 3000));
  close(ninth);
  // The eight are served.
  ASSERT_TRUE(SendAll(open[0], "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(ReadAnswer(open[0]).status, 200);
  // Once one goes, another may come.
  close(open[7]);
  // Removed from the list so that the loop at the end does not close the number again. By then it
  // may belong to `again`, as the system reuses descriptors.
  open.pop_back();
  // The server learns of the close from the network a moment later. Without the pause the new
  // connection could still be counted as a ninth.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int again = Connect(server.port());
  ASSERT_TRUE(SendAll(again, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(ReadAnswer(again).status, 200);
  close(again);
  for (const int fd : open) close(fd);
}

TEST(HttpLayer, AFullHandlerQueueAnswers503) {
  HttpLimits limits = SmallLimits();
  // One request running and one waiting are all that this server holds, so the third has to be
  // turned away.
  limits.handlerThreads = 1;
  limits.maxQueuedRequests = 1;
  LayerServer server(limits);
  const std::string block = "GET /block HTTP/1.1\r\nHost: x\r\n\r\n";
  const int first = Connect(server.port());
  ASSERT_TRUE(SendAll(first, block));
  server.AwaitBlocked(1);  // the only handler thread is taken
  const int second = Connect(server.port());
  ASSERT_TRUE(SendAll(second, block));  // waits in the queue
  // Nothing tells the test that a request has been queued, as /block reports only when its handler
  // starts, so it gives the server time to read it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int third = Connect(server.port());
  ASSERT_TRUE(SendAll(third, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
  const Answer busy = ReadAnswer(third);
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.Header("retry-after"), "1");
  // The two held requests can be answered only after this, so their answers are read below it.
  // Both get 200: being queued was no refusal.
  server.Release();
  EXPECT_EQ(ReadAnswer(first).status, 200);
  EXPECT_EQ(ReadAnswer(second).status, 200);
  EXPECT_EQ(server.Refused(), std::vector<int>{503});  // the handlers' answers are not
  for (const int fd : {first, second, third}) close(fd);
}

TEST(HttpLayer, OneAddressFillsOnlyItsShareOfTheHandlerQueue) {
  HttpLimits limits = SmallLimits();
  // The queue has eight places, of which one address may take two. The crowd has one request
  // running and two waiting, so its fourth is refused while six places are still free.
  limits.handlerThreads = 1;
  limits.maxQueuedRequests = 8;
  limits.maxQueuedPerAddress = 2;
  LayerServer server(limits);
  const std::string block = "GET /block HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string hello = "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n";
  std::vector<int> crowd;
  for (int i = 0; i < 3; ++i) {
    crowd.push_back(Connect(server.port(), "127.0.0.2"));
    ASSERT_TRUE(SendAll(crowd.back(), block));
    // Waiting for the first request to reach its handler makes sure that it is not in the queue
    // when the other two arrive; otherwise the third could be refused.
    if (i == 0) server.AwaitBlocked(1);  // the only handler thread is taken
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The crowd's share is full: one more of theirs is shed ...
  const int more = Connect(server.port(), "127.0.0.2");
  ASSERT_TRUE(SendAll(more, hello));
  EXPECT_EQ(ReadAnswer(more).status, 503);
  // ... while another client still gets a place, and its turn before the
  // crowd's second waiting request.
  const int other = Connect(server.port(), "127.0.0.3");
  // Sent to /turn so that it appears in the record of served requests. It comes in after both of
  // the crowd's waiting ones.
  ASSERT_TRUE(SendAll(other, "GET /turn HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  server.Release();
  EXPECT_EQ(ReadAnswer(other).status, 200);
  for (const int fd : crowd) EXPECT_EQ(ReadAnswer(fd).status, 200);
  // With a single handler thread the order is fixed: the running block ends, then the crowd's
  // first waiting one, then the other client, then the crowd's second. First come, first served
  // would have put "turn" last.
  EXPECT_EQ(server.Served(), (std::vector<std::string>{"block", "block", "turn", "block"}));
  for (const int fd : crowd) close(fd);
  close(more);
  close(other);
}

TEST(HttpLayer, AHandlersExceptionAnswers500WithAnIdAndNoInternalText) {
  LayerServer server;
  const int fd = Connect(server.port());
  ASSERT_TRUE(SendAll(fd, "GET /throw HTTP/1.1\r\nHost: x\r\n\r\n"));
  const Answer answer = ReadAnswer(fd);
  EXPECT_EQ(answer.status, 500);
  const json body = json::parse(answer.body, nullptr, false);
  const std::string error = body.value("error", "");
  EXPECT_TRUE(error.starts_with("internal error (id ")) << answer.body;
  EXPECT_EQ(answer.body.find("secret"), std::string::npos);
  // The log line carries the id and the text, on one line.
  const std::string id = error.substr(error.find('('));
  bool logged = false;
  for (const std::string& line : server.Log()) {
    if (line.find(id) == std::string::npos) continue;
    logged = true;
    // The line break inside the exception's text has become " / ", so a message cannot pass for
    // two log lines.
    EXPECT_NE(line.find("secret / database failed"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
  EXPECT_TRUE(logged);
  // The connection goes on.
  ASSERT_TRUE(SendAll(fd, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(ReadAnswer(fd).status, 200);
  close(fd);
}

TEST(HttpLayer, KeptConnectionsAnswerAtOnceAndInOrder) {
  LayerServer server;
  const int fd = Connect(server.port());
  const std::string request = "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n";
  // Shared by all the reads on this connection, as two answers may come in a single recv and the
  // second must not be lost.
  std::string pending;
  std::vector<double> ms;
  for (int i = 0; i < 7; ++i) {
    const auto start = Clock::now();
    ASSERT_TRUE(SendAll(fd, request));
    ASSERT_EQ(ReadAnswer(fd, pending).status, 200);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  // A head and a body in two writes without TCP_NODELAY would wait 40 ms
  // for the client's delayed acknowledgement from the second answer on.
  std::sort(ms.begin(), ms.end());
  // The fourth of seven sorted times is the median, so up to three slow rounds on a busy machine
  // do no harm. A delay from the second answer on would slow six of them and push it past 20 ms.
  EXPECT_LT(ms[3], 20.0);
  // Two requests in one send: two answers, in order.
  ASSERT_TRUE(SendAll(fd,
                      "GET /items/1 HTTP/1.1\r\nHost: x\r\n\r\nGET /items/2 HTTP/1.1\r\nHost: "
                      "x\r\n\r\n"));
  EXPECT_EQ(ReadAnswer(fd, pending).body, "item 1");
  EXPECT_EQ(ReadAnswer(fd, pending).body, "item 2");
  close(fd);
}

// A network commonly gets a whole /64, so one client could otherwise take a new address for each
// request and escape the limits. The key keeps the first four groups; an IPv4 address stays whole,
// and text that is no address comes back unchanged.
TEST(HttpLayer, AnIPv6ClientIsItsSlash64) {
  const struct {
    const char* address;
    const char* key;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"203.0.113.9", "203.0.113.9"},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:db8:1:2:ffff::1", "2001:db8:1:2::/64"},
      {"::1", "::/64"},
      {"not an address", "not an address"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressKey(c.address), c.key) << c.address;
}

// The arguments are the rate per minute, the burst and the most keys to remember. Ten thousand
// different keys pass through, and each new one is allowed although just a hundred are held at a
// time.
TEST(RateLimiter, KeepsABoundedNumberOfKeys) {
  RateLimiter limiter(60, 5, 100);
  for (int i = 0; i < 10000; ++i) {
    // The time moves one millisecond for every hundred keys, from 1000 to 1099. Keeping the number
    // down therefore cannot wait until the old buckets have refilled.
    EXPECT_TRUE(limiter.Allow("10.0." + std::to_string(i), 1000 + i / 100));
    EXPECT_LE(limiter.size(), 100u);
  }
  // A key in use keeps its bucket through the sweeps.
  for (int i = 0; i < 5; ++i) limiter.Allow("busy", 2000);
  // Five calls use up the burst. The time is the same, so nothing has refilled and the sixth must
  // be refused; a bucket that had been dropped meanwhile would start full and allow it.
  EXPECT_FALSE(limiter.Allow("busy", 2000));
}

// A storage whose database can be made to stop answering.
class BusyStorage : public Storage {
 public:
  // Takes over the real storage and passes each call on to it. While `busy` is set, Run, Scores
  // and Pending throw instead; the other calls still reach the database.
  explicit BusyStorage(std::unique_ptr<Storage> inner) : inner_(std::move(inner)) {}
  // Atomic because the test's thread switches it while the server's threads may be reading it in
  // the middle of a request.
  std::atomic<bool> busy{false};

  std::optional<std::int64_t> CreatePlayer(const std::string& name, const std::string& hash,
                                           std::int64_t nowMs) override {
    return inner_->CreatePlayer(name, hash, nowMs);
  }
  std::optional<std::int64_t> PlayerByTokenHash(const std::string& hash) override {
    return inner_->PlayerByTokenHash(hash);
  }
  void InTransaction(const std::function<void(SqlTransaction&)>& work) override {
    inner_->InTransaction(work);
  }
  std::int64_t CreateTicket(std::int64_t player, std::uint32_t seed, std::int64_t nowMs) override {
    return inner_->CreateTicket(player, seed, nowMs);
  }
  std::optional<TicketRow> Ticket(std::int64_t id) override { return inner_->Ticket(id); }
  std::pair<std::int64_t, std::string> SubmitRun(const NewRun& run) override {
    return inner_->SubmitRun(run);
  }
  std::optional<ClaimedRun> ClaimRun(const std::string& worker, std::int64_t nowMs,
                                     std::int64_t leaseMs) override {
    return inner_->ClaimRun(worker, nowMs, leaseMs);
  }
  bool FinishRun(std::int64_t id, const std::string& worker, const hb::server::Verdict& verdict,
                 std::int64_t nowMs) override {
    return inner_->FinishRun(id, worker, verdict, nowMs);
  }
  bool HoldRun(std::int64_t id, const std::string& worker, std::int64_t untilMs) override {
    return inner_->HoldRun(id, worker, untilMs);
  }
  std::string ReleaseRun(std::int64_t id, const std::string& worker,
                         const hb::server::Verdict& fault, std::int64_t nowMs,
                         std::int64_t retryAtMs, int maxAttempts) override {
    return inner_->ReleaseRun(id, worker, fault, nowMs, retryAtMs, maxAttempts);
  }
  std::optional<RunRow> Run(std::int64_t id) override {
    // The texts thrown here look like a database's own messages, one with a line break, so that a
    // test comparing the whole answer would notice any of it reaching the client.
    if (busy) throw StorageUnavailable("canceling statement due to statement timeout\nLINE 1");
    return inner_->Run(id);
  }
  std::optional<std::string> RunReplay(std::int64_t id) override { return inner_->RunReplay(id); }
  std::vector<RunRow> Scores(std::int32_t rules, std::int64_t limit, std::int64_t offset) override {
    if (busy) throw StorageUnavailable("timeout expired");
    return inner_->Scores(rules, limit, offset);
  }
  std::vector<RunRow> ScoresAfter(std::int32_t rules, std::int64_t limit,
                                  const ScoreCursor& after) override {
    return inner_->ScoresAfter(rules, limit, after);
  }
  std::optional<PlayerStanding> Player(std::int32_t rules, std::int64_t id, std::int64_t recent,
                                       std::int64_t beforeRun) override {
    return inner_->Player(rules, id, recent, beforeRun);
  }
  std::optional<ScoresAroundRun> ScoresAround(std::int32_t rules, std::int64_t run,
                                              std::int64_t limit) override {
    return inner_->ScoresAround(rules, run, limit);
  }
  std::vector<RunRow> ScoresBefore(std::int32_t rules, std::int64_t limit,
                                   const ScoreCursor& before) override {
    return inner_->ScoresBefore(rules, limit, before);
  }
  std::int64_t TableSize(std::int32_t rules) override { return inner_->TableSize(rules); }
  std::int64_t CreateDailyTicket(std::int64_t player, std::uint32_t seed, std::int64_t nowMs,
                                 std::int64_t day) override {
    return inner_->CreateDailyTicket(player, seed, nowMs, day);
  }
  std::string DailySecret(const std::string& fresh) override { return inner_->DailySecret(fresh); }
  std::vector<RunRow> DailyTable(std::int32_t rules, std::int64_t day,
                                 std::int64_t limit) override {
    return inner_->DailyTable(rules, day, limit);
  }
  std::vector<DailyWinner> DailyWinners(std::int32_t rules, std::int64_t beforeDay,
                                        std::int64_t limit) override {
    return inner_->DailyWinners(rules, beforeDay, limit);
  }
  PlayerDaily PlayerDays(std::int32_t rules, std::int64_t player, std::int64_t beforeDay,
                         std::int64_t limit) override {
    return inner_->PlayerDays(rules, player, beforeDay, limit);
  }
  std::vector<std::int64_t> DailyDays(std::int64_t player, std::int64_t limit) override {
    return inner_->DailyDays(player, limit);
  }
  std::int64_t CountRuns(const std::string& state) override { return inner_->CountRuns(state); }
  PendingQueue Pending() override {
    // Thrown before the inner storage is touched, so the real database is unharmed and works again
    // as soon as `busy` is cleared.
    if (busy) throw StorageUnavailable("server closed the connection unexpectedly");
    return inner_->Pending();
  }

 private:
  std::unique_ptr<Storage> inner_;
};

// The score server on a storage of the test's own, with a web root.
class ScoreHttpTest : public ::testing::Test {
 protected:
  // The web root named in the config must exist before this is called, or Bind() refuses to start.
  // The clock always says 1000, so nothing that depends on the time changes during a test, the
  // rate limits' refill included.
  void Start(ServerConfig config) {
    storage_ = std::make_unique<BusyStorage>(OpenStorage(scratch_.Path() + "/scores.sqlite"));
    server_ = std::make_unique<ScoreServer>(*storage_, config, [] { return std::int64_t{1000}; });
    std::string error;
    ASSERT_TRUE(server_->Bind(error)) << error;
    thread_ = std::thread([this] { server_->Serve(); });
  }
  // Stop() has to come before the join, since Serve() runs until then. The check on server_ is for
  // a test that never calls Start() and so has no thread to join.
  void TearDown() override {
    if (server_) {
      server_->Stop();
      thread_.join();
    }
  }
  ServerConfig Config() {
    ServerConfig config = LiveServer::Unjudged();
    config.webRoot = scratch_.Path() + "/web";
    return config;
  }
  // Each request has a connection of its own. For HEAD the reader must be told not to wait for a
  // body, as the answer's length describes what GET would send.
  Answer Get(const std::string& path, const std::string& method = "GET") {
    const int fd = Connect(server_->port());
    SendAll(fd, method + " " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string pending;
    Answer answer = ReadAnswer(fd, pending, 3000, method == "HEAD");
    close(fd);
    return answer;
  }
  void Write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(
        std::filesystem::path(scratch_.Path() + "/web/" + name).parent_path());
    // The stream is a temporary, so the file is written out and closed by the end of the
    // statement, before the next request can read it. A file that exists is replaced.
    std::ofstream(scratch_.Path() + "/web/" + name) << text;
  }

  // Members are destroyed from last to first: the server, which holds a reference to the storage,
  // goes before the storage, and both go before the scratch directory that they work in.
  ScratchDir scratch_;
  std::unique_ptr<BusyStorage> storage_;
  std::unique_ptr<ScoreServer> server_;
  std::thread thread_;
};

TEST_F(ScoreHttpTest, ABusyDatabaseAnswers503AndSaysNoMore) {
  std::filesystem::create_directories(scratch_.Path() + "/web");
  Start(Config());
  storage_->busy = true;
  for (const char* path : {"/api/v1/scores", "/api/v1/runs/1", "/"}) {
    SCOPED_TRACE(path);
    const Answer answer = Get(path);
    EXPECT_EQ(answer.status, 503);
    // The whole body is compared, so nothing of the texts that BusyStorage throws can slip
    // through. The page at "/" gives the same answer as the API.
    EXPECT_EQ(answer.body, R"({"error":"the database is busy; try again"})");
    EXPECT_EQ(answer.Header("retry-after"), "2");
  }
  storage_->busy = false;
  // The same server answers again at once: a failure of the storage leaves nothing behind that
  // needs a restart.
  EXPECT_EQ(Get("/api/v1/scores").status, 200);
}

// A database that does not answer: the server is alive, not ready, and
// its figures still come, with the error counted.
TEST_F(ScoreHttpTest, ADatabaseThatIsGoneLeavesTheServerAliveButNotReady) {
  std::filesystem::create_directories(scratch_.Path() + "/web");
  Start(Config());
  EXPECT_EQ(Get("/readyz").status, 200);
  storage_->busy = true;
  // Being alive does not depend on the database. If it did, a supervisor that restarts on this
  // answer would restart a server that is not at fault.
  EXPECT_EQ(Get("/healthz").status, 200);
  const Answer ready = Get("/readyz");
  EXPECT_EQ(ready.status, 503);
  const nlohmann::json body = nlohmann::json::parse(ready.body);
  EXPECT_EQ(body["ready"], false);
  EXPECT_NE(body["checks"]["database"].get<std::string>().find("did not answer"), std::string::npos)
      << ready.body;
  const Answer metrics = Get("/metrics");
  EXPECT_EQ(metrics.status, 200);
  // The line breaks on both sides make this match a whole line of the metrics. The count cannot be
  // had, so -1 stands in for it and the other figures still go out.
  EXPECT_NE(metrics.body.find("\nhatakebuster_runs_pending -1\n"), std::string::npos);
  storage_->busy = false;
  EXPECT_EQ(Get("/readyz").status, 200);
}

TEST_F(ScoreHttpTest, ReadsAreLimitedPerAddressAtTenTimesTheRate) {
  std::filesystem::create_directories(scratch_.Path() + "/web");
  ServerConfig config = Config();
  // Reads get ten times these figures, which is 60 a minute with a burst of 20. Of the 25 requests
  // below, five are therefore too many.
  config.ratePerMinute = 6;
  config.rateBurst = 2;
  Start(config);  // the clock stands still: a burst of 20 reads
  int ok = 0, limited = 0;
  for (int i = 0; i < 25; ++i) {
    const int status = Get("/api/v1/scores").status;
    // A comparison adds 1 when it holds and 0 when not. Checking both sums also shows that no
    // third status came up, as 20 and 5 make 25.
    ok += status == 200;
    limited += status == 429;
  }
  EXPECT_EQ(ok, 20);
  EXPECT_EQ(limited, 5);
}

TEST_F(ScoreHttpTest, PagesAndTheWebRootCarryTheirSecurityHeaders) {
  Write("index.html", "<!doctype html><title>page</title>");
  Start(Config());
  for (const char* path : {"/", "/runs/1", "/web/", "/web/index.html"}) {
    for (const char* method : {"GET", "HEAD"}) {
      SCOPED_TRACE(std::string(method) + " " + path);
      // Not const, because operator[] on the map inserts an empty value for a missing header; the
      // comparison then fails instead of the lookup.
      Answer answer = Get(path, method);
      // The status is left out on purpose of this check: no run was stored, and the answer for
      // /runs/1 must carry the headers all the same.
      EXPECT_TRUE(answer.headers["content-type"].starts_with("text/html"));
      const std::string policy = answer.headers["content-security-policy"];
      EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
      EXPECT_EQ(answer.headers["x-content-type-options"], "nosniff");
      EXPECT_EQ(answer.headers["referrer-policy"], "same-origin");
      // Two policies are in use. The game under /web has to compile WebAssembly, which
      // 'wasm-unsafe-eval' allows without opening eval for scripts, while the plain pages start
      // from a policy that allows nothing.
      if (std::string(path).starts_with("/web")) {
        EXPECT_NE(policy.find("'wasm-unsafe-eval'"), std::string::npos) << policy;
      } else {
        EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
      }
    }
  }
  EXPECT_EQ(Get("/api/v1/scores").headers["x-content-type-options"], "nosniff");
}

TEST_F(ScoreHttpTest, TheWebRootStaysARoot) {
  namespace fs = std::filesystem;
  Write("index.html", "the page");
  Write("hatakebuster.js", "var game;");
  // The length is given because the text begins with a NUL; as a plain literal it would be written
  // as an empty file.
  Write("hatakebuster.wasm", std::string("\0asm", 4));
  Write("hatakebuster.data", "data");
  Write("sub/index.html", "below");
  Write("CMakeCache.txt", "CMAKE_CXX_COMPILER=/usr/bin/c++");
  Write("compile_commands.json", "[]");
  Write(".hidden.html", "hidden");
  // It has an ending that is served inside the root, so a 404 for it below is due to its place and
  // not to its type.
  std::ofstream(scratch_.Path() + "/outside.html") << "outside the root";
  // A folder beside the root that a link in it leads to, with a file in it.
  fs::create_directory(scratch_.Path() + "/secrets");
  std::ofstream(scratch_.Path() + "/secrets/passwd") << "root:x:0:0";
  fs::create_directory_symlink(scratch_.Path() + "/secrets", scratch_.Path() + "/web/link-etc");
  fs::create_symlink(scratch_.Path() + "/outside.html", scratch_.Path() + "/web/out.html");
  // This link leads to a file inside the root and is refused as well, so the rule is that links
  // are not followed, wherever they point.
  fs::create_symlink("index.html", scratch_.Path() + "/web/alias.html");
  Start(Config());
  // The refusals cover several rules: endings that are not served, hidden files, links, and ways
  // out through "..", plain or percent-encoded. The double slash is a trap of its own, for joining
  // a folder with an absolute path in std::filesystem gives the absolute path alone.
  const struct {
    const char* path;
    int status;
    const char* type;  // of a 200
  } cases[] = {
      {"/web/", 200, "text/html; charset=utf-8"},
      {"/web/index.html", 200, "text/html; charset=utf-8"},
      {"/web/hatakebuster.js", 200, "text/javascript; charset=utf-8"},
      {"/web/hatakebuster.wasm", 200, "application/wasm"},
      {"/web/hatakebuster.data", 200, "application/octet-stream"},
      {"/web/sub/", 200, "text/html; charset=utf-8"},
      {"/web/sub", 404, nullptr},
      {"/web", 301, nullptr},
      {"/web/CMakeCache.txt", 404, nullptr},
      {"/web/compile_commands.json", 404, nullptr},
      {"/web/.hidden.html", 404, nullptr},
      {"/web/link-etc/passwd", 404, nullptr},
      {"/web/link-etc/", 404, nullptr},
      {"/web/out.html", 404, nullptr},
      {"/web/alias.html", 404, nullptr},
      {"/web/../outside.html", 404, nullptr},
      {"/web/%2e%2e/outside.html", 404, nullptr},
      {"/web/sub/..%2F..%2Foutside.html", 404, nullptr},
      {"/web//etc/passwd", 404, nullptr},
      {"/web/missing.js", 404, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Answer answer = Get(c.path);
    EXPECT_EQ(answer.status, c.status);
    if (c.type != nullptr) {
      EXPECT_EQ(answer.Header("content-type"), c.type);
    }
    // Checked for the 200 answers too, so a file from outside would be noticed even under an
    // expected status.
    EXPECT_EQ(answer.body.find("root:"), std::string::npos);
    EXPECT_EQ(answer.body.find("outside the root"), std::string::npos);
  }
  EXPECT_EQ(Get("/web/hatakebuster.wasm").body, std::string("\0asm", 4));
  // A file changed under the server is served as it now is.
  Write("hatakebuster.js", "var game = 2;");
  EXPECT_EQ(Get("/web/hatakebuster.js").body, "var game = 2;");
}

// Through the HTTP layer: HEAD tells the size of what GET would send, and
// a 304 has neither content nor a Content-Length, on a connection that is
// kept for the next request.
TEST_F(ScoreHttpTest, TheWebRootAnswersHeadAnd304OnAKeptConnection) {
  // The two files differ in length, 10 bytes against 7, and the second is not real gzip data. Each
  // answer thus shows which file was sent, and that it was sent as it lies there.
  Write("hatakebuster.wasm", std::string("\0asm plain", 10));
  Write("hatakebuster.wasm.gz", "gzipped");
  Start(Config());
  const int fd = Connect(server_->port());
  std::string pending;
  // All requests share one connection and one `pending`, so bytes that do not belong to an answer
  // would turn up at the start of the next. `headers` must bring its own line ends; the last
  // "\r\n" is the blank line.
  const auto ask = [&](const std::string& method, const std::string& headers, bool head) {
    SendAll(fd, method + " /web/hatakebuster.wasm HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n");
    return ReadAnswer(fd, pending, 3000, head);
  };
  const Answer head = ask("HEAD", "Accept-Encoding: gzip\r\n", true);
  EXPECT_EQ(head.status, 200);
  // 7 is the size of the packed file, which HEAD has to report as GET would, along with its
  // encoding. The type remains that of the unpacked content.
  EXPECT_EQ(head.Header("content-length"), "7");
  EXPECT_EQ(head.Header("content-encoding"), "gzip");
  EXPECT_EQ(head.Header("content-type"), "application/wasm");
  const Answer plain = ask("GET", "", false);
  EXPECT_EQ(plain.body, std::string("\0asm plain", 10));
  const std::string tag = plain.Header("etag");
  ASSERT_FALSE(tag.empty());
  // The tag comes from the plain answer, and this request asks for no packing either, so both
  // speak of the same form of the file.
  const Answer unchanged = ask("GET", "If-None-Match: " + tag + "\r\n", false);
  EXPECT_EQ(unchanged.status, 304);
  // Counted in the map, because Header() would give an empty string for a missing header and for
  // an empty one alike.
  EXPECT_EQ(unchanged.headers.count("content-length"), 0u);
  EXPECT_EQ(unchanged.Header("etag"), tag);
  EXPECT_TRUE(unchanged.body.empty());
  // Nothing of a body followed the 304: the next answer is read whole.
  const Answer packed = ask("GET", "Accept-Encoding: gzip\r\n", false);
  EXPECT_EQ(packed.status, 200);
  EXPECT_EQ(packed.body, "gzipped");
  // Nothing is left over after the last answer, so every byte received on this connection belonged
  // to one of the five.
  EXPECT_TRUE(pending.empty());
  close(fd);
}

TEST_F(ScoreHttpTest, AWebRootThatIsNoFolderIsRefusedAtStart) {
  ServerConfig config = Config();
  config.webRoot = scratch_.Path() + "/no-such-folder";
  storage_ = std::make_unique<BusyStorage>(OpenStorage(scratch_.Path() + "/scores.sqlite"));
  // Built here and not through Start(), which demands that Bind() succeeds. server_ stays empty,
  // so TearDown has nothing to stop, and the local server is gone before the storage that it
  // refers to.
  ScoreServer server(*storage_, config, [] { return std::int64_t{0}; });
  std::string error;
  EXPECT_FALSE(server.Bind(error));
  // The message has to name the folder, so that whoever starts the server can see which setting is
  // wrong.
  EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
}

}  // namespace
}  // namespace hb::server
