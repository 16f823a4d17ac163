// The server's HTTP/1.1 layer, on Boost.Beast over Boost.Asio: requests and
// answers as plain records, a router of method and path pattern to handler,
// and a server that bounds every request (header size and count, body size
// whatever its framing, a deadline for the whole request, connections per
// address and in all, idle keep-alive connections) and runs the handlers on
// a pool of threads of their own, apart from the threads that do the I/O.
// It knows nothing of players or runs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hb::server {

struct HttpLimits {
  std::size_t maxHeaderBytes = 16 * 1024;      // the request line and all header lines (431)
  std::size_t maxHeaderCount = 100;            // (431)
  std::size_t maxBodyBytes = 2 * 1024 * 1024;  // whatever the framing, chunked included (413)
  // From a request's first byte to its last (408, and the connection closed).
  std::chrono::milliseconds requestTimeout{10000};
  // How long a connection may wait for its next request (or its first).
  std::chrono::milliseconds idleTimeout{5000};
  // Sending an answer may take this long, plus a second for every 64 kB.
  std::chrono::milliseconds writeTimeout{10000};
  int maxConnections = 4096;  // lowered to what the open-files limit allows
  int maxConnectionsPerAddress = 64;
  int maxIdleConnections = 1024;  // kept-alive connections waiting for a next request
  int backlog = 1024;
  int ioThreads = 2;
  int handlerThreads = 32;
  // Complete requests waiting for a handler thread (then 503), in all and
  // from one address; the addresses are served in turn.
  int maxQueuedRequests = 1024;
  int maxQueuedPerAddress = 32;
};

struct HttpRequest {
  std::string method;                                        // as sent: GET, POST, ...
  std::string target;                                        // as sent: path and query
  std::string path;                                          // percent-decoded
  std::vector<std::pair<std::string, std::string>> query;    // decoded, in order
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::string remoteAddress;         // the peer's address (IPv4-mapped ones as IPv4)
  std::vector<std::string> matches;  // what the route's {} and * parts matched
  int route = -1;                    // the index of the route that answered, -1 for none

  // The first header of that (lower-case) name, or nullptr.
  const std::string* Header(std::string_view name) const;
  // The first query parameter of that name, or nullptr.
  const std::string* Param(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // A body shared with others (a cached file); sent instead of `body` when set.
  std::shared_ptr<const std::string> sharedBody;
  // Why a request failed, for the log line (never sent).
  std::string logNote;

  void Set(int code, std::string type, std::string content) {
    status = code;
    contentType = std::move(type);
    body = std::move(content);
  }
};

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

// Method and path pattern to handler. A pattern is a path whose segments
// are literal, "{}" (1 to 18 digits) or, last, "*" (the rest of the path,
// possibly empty). HEAD is answered by GET's handler, without the body.
class HttpRouter {
 public:
  void Add(std::string method, std::string pattern, HttpHandler handler);
  // Finds the route, fills request.matches and runs it; 404 or 405 when
  // none fits.
  void Dispatch(HttpRequest& request, HttpResponse& response) const;
  // The index (in the order added) of the route that would answer, or -1.
  int Find(const HttpRequest& request) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    HttpHandler handler;
  };
  static bool Match(const Route& route, const std::vector<std::string_view>& path,
                    std::vector<std::string>& matches);
  std::vector<Route> routes_;
};

// Sets a JSON error answer {"error": message} (message is plain text; it is
// escaped here).
void SetJsonError(HttpResponse& response, int status, const std::string& message);
// What counts as one client's address for limits: an IPv4 address itself,
// an IPv6 address's /64 (one machine commonly has the whole of it), as
// "2001:db8:1:2::/64".
std::string AddressKey(const std::string& address);
// Percent-decodes `text` ('+' as a space when `plusIsSpace`); false for a bad
// escape or a NUL.
bool PercentDecode(std::string_view text, bool plusIsSpace, std::string& out);

class HttpServer {
 public:
  using Log = std::function<void(const std::string& line)>;
  // The status of an answer the layer gives itself, before any handler: a
  // bound (413, 431), the deadline (408), a bad request (400, 417) or a full
  // queue (503).
  using Refused = std::function<void(int status)>;
  // `handle` runs on the handler threads; an exception from it answers 500
  // with an id that the log line carries. `log` gets one line for every
  // failed request and every error, `refused` (if set) every refusal.
  HttpServer(HttpLimits limits, std::function<void(HttpRequest&, HttpResponse&)> handle, Log log,
             Refused refused = nullptr);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; false with a line in `error` when it cannot.
  bool Bind(const std::string& host, int port, std::string& error);
  int port() const { return port_; }
  // Serves until Stop().
  void Run();
  // Stops serving: no new connections, open ones closed, requests under way
  // finish. May be called from any thread, more than once.
  void Stop();

  const HttpLimits& limits() const { return limits_; }

  struct Impl;

 private:
  HttpLimits limits_;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace hb::server
