// Monitoring: /healthz, /readyz and /metrics on a real server, the
// figures read back through a parser of Prometheus' text format, who may
// read them, and the log's lines in text and in JSON.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "server/health.h"
#include "server/log.h"
#include "server/server_fixture.h"

namespace hb::server {
namespace {

using testing::RecordSession;
using testing::ScratchDir;

// The exposition as samples, "name{k="v",...}" (labels in the order
// written) to value; a failure for every line that is neither a comment nor
// a sample, and for every histogram whose buckets are not cumulative or do
// not end in +Inf with its _count.
struct Exposition {
  // Keyed by what Key() builds, so label values stand unescaped and a series without labels is its
  // bare name, with no braces.
  std::map<std::string, double> samples;
  std::map<std::string, std::string> types;  // name to counter, gauge, histogram

  // A series not in the text reads as 0, so a difference between two expositions works even for a
  // counter that first appears after the requests. An expected 0 therefore holds for an absent
  // series as well as for one at zero.
  double Value(const std::string& key) const {
    const auto found = samples.find(key);
    return found == samples.end() ? 0 : found->second;
  }
};

// Serves metric names and label names alike; a digit is refused only as the first character, so
// "9a" gives a name of length 0 and the callers fail on it.
bool NameChar(char c, bool first) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
         (!first && c >= '0' && c <= '9');
}

// Reads `{k="v",...}` at `text`; the labels (value unescaped) in order.
bool ReadLabels(std::string_view& text, std::vector<std::pair<std::string, std::string>>& labels) {
  // The caller has already seen the brace; on an empty view this would be undefined.
  text.remove_prefix(1);  // {
  while (!text.empty() && text.front() != '}') {
    std::size_t n = 0;
    while (n < text.size() && NameChar(text[n], n == 0)) ++n;
    // The size test comes before the two look-ups, so text that stops right after the label's name
    // or after its '=' fails here instead of being read past its end.
    if (n == 0 || n + 1 >= text.size() || text[n] != '=' || text[n + 1] != '"') return false;
    std::string key(text.substr(0, n)), value;
    // Drops the label's name, the '=' and the opening quote; what is left starts at the value.
    text.remove_prefix(n + 2);
    // Ends only at an unescaped quote: the character after a backslash is consumed in the same
    // turn, so \" never reaches the closing test.
    for (;;) {
      if (text.empty()) return false;
      const char c = text.front();
      text.remove_prefix(1);
      if (c == '"') break;
      if (c == '\n') return false;
      if (c == '\\') {
        if (text.empty()) return false;
        const char e = text.front();
        text.remove_prefix(1);
        if (e == 'n') {
          value += '\n';
        } else if (e == '\\' || e == '"') {
          value += e;
        } else {
          return false;
        }
      } else {
        value += c;
      }
    }
    labels.emplace_back(std::move(key), std::move(value));
    // A comma before the closing brace is accepted too, since the loop then stops at '}'.
    if (!text.empty() && text.front() == ',') text.remove_prefix(1);
  }
  // The loop also stops when the text runs out, which means the closing brace never came.
  if (text.empty()) return false;
  // On success the view is left just after the brace, where Parse expects the space before the
  // value.
  text.remove_prefix(1);  // }
  return true;
}

// Labels keep the order given and values are not escaped again, so a key in a test must name the
// labels in the order the server writes them.
std::string Key(const std::string& name,
                const std::vector<std::pair<std::string, std::string>>& labels) {
  std::string key = name;
  if (labels.empty()) return key;
  key += "{";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    key += (i > 0 ? "," : "") + labels[i].first + "=\"" + labels[i].second + "\"";
  }
  return key + "}";
}

// Goes through the text line by line, filling samples and types, and sets the buckets aside to
// check them once _count and _sum have been read. Failures are EXPECTs, since ASSERT cannot be
// used in a function that returns a value; a bad line is reported and skipped, and the rest is
// still read.
Exposition Parse(const std::string& text) {
  Exposition out;
  EXPECT_TRUE(!text.empty() && text.back() == '\n') << "the last line ends with a line feed";
  // Each histogram's series (its labels but le) to its (le, count) in order.
  std::map<std::string, std::vector<std::pair<double, double>>> buckets;
  // A stream splits the text at line feeds and would hide a missing last one, which is why the end
  // of the text is checked apart.
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    if (line.empty()) continue;
    if (line[0] == '#') {
      // HELP's wording is not looked at; only the kind and the name are taken, and for TYPE the
      // word after them.
      std::istringstream words(line);
      std::string hash, kind, name, rest;
      words >> hash >> kind >> name;
      EXPECT_TRUE(kind == "HELP" || kind == "TYPE");
      if (kind == "TYPE") {
        words >> rest;
        EXPECT_TRUE(rest == "counter" || rest == "gauge" || rest == "histogram");
        EXPECT_EQ(out.types.count(name), 0u) << "one TYPE line a name";
        out.types[name] = rest;
      }
      continue;
    }
    // The view points into `line` and is good only until the next getline; what is kept longer is
    // copied into strings.
    std::string_view view = line;
    std::size_t n = 0;
    while (n < view.size() && NameChar(view[n], n == 0)) ++n;
    if (n == 0) {
      ADD_FAILURE() << "a line that is neither a comment nor a sample";
      continue;
    }
    const std::string name(view.substr(0, n));
    view.remove_prefix(n);
    std::vector<std::pair<std::string, std::string>> labels;
    if (!view.empty() && view.front() == '{' && !ReadLabels(view, labels)) {
      ADD_FAILURE() << "bad labels";
      continue;
    }
    if (view.empty() || view.front() != ' ') {
      ADD_FAILURE() << "no value";
      continue;
    }
    // Everything after the one space must be the number, so a timestamp after the value would
    // count as a failure.
    const std::string number(view.substr(1));
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // An empty number needs its own test: strtod then stops at once on the terminating zero, which
    // looks like a number read to its end.
    if (number.empty() || *end != '\0') {
      ADD_FAILURE() << "a value that is not a number";
      continue;
    }
    const std::string key = Key(name, labels);
    EXPECT_EQ(out.samples.count(key), 0u) << "one sample a series";
    out.samples[key] = value;
    // Takes `le` out of the labels so that all buckets of one series meet under one key:
    // x_bucket{route="a",le="0.5"} is filed under x{route="a"} as (0.5, count).
    if (name.ends_with("_bucket")) {
      std::vector<std::pair<std::string, std::string>> series;
      double le = 0;
      for (const auto& label : labels) {
        if (label.first == "le") {
          // The number is compared, not the text, so that 5 sorts before 10 and +Inf comes after
          // them both.
          le = label.second == "+Inf" ? INFINITY : std::stod(label.second);
        } else {
          series.push_back(label);
        }
      }
      // 7 is the length of "_bucket". Pairs are appended in the order of the lines, so the check
      // below is one of the text's own order.
      buckets[Key(name.substr(0, name.size() - 7), series)].emplace_back(le, value);
    }
  }
  // No list is empty here, as a series enters the map only along with its first pair; list.back()
  // relies on that.
  for (const auto& [series, list] : buckets) {
    SCOPED_TRACE(series);
    for (std::size_t i = 1; i < list.size(); ++i) {
      // Bounds must strictly grow, while counts may stay equal: a bucket that adds no observation
      // repeats the count before it.
      EXPECT_LT(list[i - 1].first, list[i].first) << "le in increasing order";
      EXPECT_LE(list[i - 1].second, list[i].second) << "cumulative";
    }
    EXPECT_EQ(list.back().first, INFINITY);
    // The suffix belongs between the name and the labels: x{route="a"} is split at the brace and
    // looked up as x_count{route="a"}.
    const std::size_t brace = series.find('{');
    const std::string name = series.substr(0, brace);
    const std::string labels = brace == std::string::npos ? "" : series.substr(brace);
    // The look-up adds an empty type if the histogram had no TYPE line, and the comparison then
    // fails.
    EXPECT_EQ(out.types[name], "histogram");
    EXPECT_EQ(out.Value(name + "_count" + labels), list.back().second);
    // Counted instead of read, because Value would give 0 for a missing _sum as well.
    EXPECT_EQ(out.samples.count(name + "_sum" + labels), 1u);
  }
  return out;
}

// The first address of this machine's that is not loopback, if any.
std::string OtherAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "";
  std::string found;
  for (ifaddrs* a = list; a != nullptr && found.empty(); a = a->ifa_next) {
    // An interface may be listed without an address, so the pointer is tested before the family.
    // Only IPv4 is considered, which lets the test append "/32" to the result.
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    if (std::string(text).rfind("127.", 0) != 0) found = text;
  }
  // The list is released in one call, after the loop; `found` holds its own copy of the text.
  freeifaddrs(list);
  return found;
}

// Everything written on stderr while it lives, as lines.
class StderrCapture {
 public:
  // Works on file descriptor 2 itself, so it catches output whichever way the process writes it.
  // The flush comes first so that what was buffered before still goes to the old stderr; mode "w"
  // empties a file left by an earlier capture at the same path.
  explicit StderrCapture(const std::string& path) : path_(path) {
    std::fflush(stderr);
    saved_ = dup(2);
    std::FILE* file = std::fopen(path.c_str(), "w");
    dup2(fileno(file), 2);
    // Descriptor 2 is a duplicate by now and keeps the file open after this close.
    std::fclose(file);
  }
  // Puts stderr back even when a failed ASSERT leaves the scope before Lines() is called.
  ~StderrCapture() { Restore(); }
  // Ends the capture before reading: Restore flushes what is still buffered into the file, and
  // later output goes to the real stderr. Whatever should be among the lines must have been
  // written before this call.
  std::vector<std::string> Lines() {
    Restore();
    std::ifstream in(path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  void Restore() {
    // Lines() and the destructor both come here; the second call finds -1 and does nothing, so the
    // saved descriptor is not closed twice.
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

class MonitoringTest : public ::testing::Test {
 protected:
  // The same path at each call within a test, so servers opened on it share one database, at the
  // same time or one after the other.
  std::string DbPath() { return scratch_.Path() + "/scores.sqlite"; }
  ScratchDir scratch_;
};

TEST(PeerFilter, LoopbackAlwaysOthersAsTheOptionSays) {
  struct Case {
    const char* option;
    const char* address;
    bool allowed;
  };
  const Case cases[] = {
      {"", "127.0.0.1", true},
      {"", "127.1.2.3", true},
      {"", "::1", true},
      {"", "192.0.2.2", false},
      {"", "fd00::2", false},
      {"", "not an address", false},
      {"any", "192.0.2.2", true},
      {"any", "2001:db8::1", true},
      {"192.0.2.0/24", "192.0.2.200", true},
      {"192.0.2.0/24", "192.0.3.1", false},
      {"192.0.2.2", "192.0.2.2", true},
      {"192.0.2.2", "192.0.2.3", false},
      {"10.0.0.0/9", "10.127.0.1", true},
      {"10.0.0.0/9", "10.128.0.1", false},
      {"0.0.0.0/0", "203.0.113.9", true},
      {"0.0.0.0/0", "2001:db8::1", false},
      {"fd00::/8", "fd00::2", true},
      {"fd00::/8", "fe80::1", false},
      {"fd00::/8", "127.0.0.1", true},
      {"2001:db8::/33", "2001:db8:8000::1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.address);
    const std::optional<PeerFilter> filter = PeerFilter::Parse(c.option);
    // Without a filter there is nothing to dereference, so the test stops here.
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->Allows(c.address), c.allowed);
  }
  // Prefixes longer than the address (33 of 32 bits, 129 of 128), empty, negative or with trailing
  // text, an address of three parts and an unknown word all give no filter.
  for (const char* bad : {"10.0.0.0/33", "fd00::/129", "10.0.0.0/", "10.0.0/8", "everyone",
                          "10.0.0.0/8x", "10.0.0.0/-1"}) {
    EXPECT_FALSE(PeerFilter::Parse(bad)) << bad;
  }
}

// Requests of each kind move their counters; a verified run and a forged
// one their verdicts; the text parses.
TEST_F(MonitoringTest, TheFiguresParseAndMoveWithEachKindOfRequest) {
  ServerConfig config = LiveServer::Defaults();
  config.ratePerMinute = 60;
  config.rateBurst = 2;         // registrations from one address: the third in a row is refused
  config.readRateFactor = 100;  // the polls for verdicts are never refused
  LiveServer server(DbPath(), config);
  // The counters are compared as differences from this first reading, not as absolute figures.
  const Reply first = server.Get("/metrics");
  ASSERT_EQ(first.status, 200);
  const Exposition before = Parse(first.text);
  for (const char* name : {"hatakebuster_http_requests_total", "hatakebuster_verdicts_total",
                           "hatakebuster_verdict_flags_total", "hatakebuster_database_errors_total",
                           "hatakebuster_rate_limit_refusals_total"}) {
    // at() throws for a name with no TYPE line, which fails the test as a wrong type would.
    EXPECT_EQ(before.types.at(name), "counter") << name;
  }
  EXPECT_EQ(before.types.at("hatakebuster_runs_pending"), "gauge");
  EXPECT_EQ(before.types.at("hatakebuster_http_request_seconds"), "histogram");
  EXPECT_EQ(before.types.at("hatakebuster_verification_seconds"), "histogram");

  const std::string token = server.Register("Monitored");
  // Names clash regardless of case: "monitored" against "Monitored". The refused name still uses
  // up the second place of the burst, so the next registration, with a free name, gets 429.
  EXPECT_EQ(server.Post("/api/v1/players", json{{"name", "monitored"}}.dump()).status, 409);
  EXPECT_EQ(server.Post("/api/v1/players", json{{"name", "Another"}}.dump()).status, 429);
  const auto [ticket, seed] = server.Ticket(token);
  const testing::RecordedSession session = RecordSession(seed, 1);
  // The server's clock is moved on by the recorded round's playing time and half a second more, so
  // that the run does not arrive at the very moment its ticket was issued.
  server.Advance(PlayMs(session.ends[0]) + 500);
  const Reply good = server.Submit(token, ticket, 1, session.scores[0], session.text);
  ASSERT_EQ(good.status, 202) << good.text;
  EXPECT_EQ(server.Verdict(good.body["run"].get<std::int64_t>())["state"], "verified");
  const auto [ticket2, seed2] = server.Ticket(token);
  const testing::RecordedSession other = RecordSession(seed2, 1);
  server.Advance(PlayMs(other.ends[0]) + 500);
  // Ten points more than the recorded round gives. The run is still accepted with 202; the score
  // is found wrong only when the verdict is reached.
  const Reply forged = server.Submit(token, ticket2, 1, other.scores[0] + 10, other.text);
  ASSERT_EQ(forged.status, 202) << forged.text;
  EXPECT_EQ(server.Verdict(forged.body["run"].get<std::int64_t>())["reason"], "score");
  // A round sent again is rejected as it arrives.
  const Reply again = server.Submit(token, ticket2, 1, other.scores[0], other.text);
  // Its ticket was spent by the forged run, so even the right score does not help; the answer
  // carries the verdict at once.
  EXPECT_EQ(again.body["state"], "rejected") << again.text;
  EXPECT_EQ(server.Get("/api/v1/scores").status, 200);
  EXPECT_EQ(server.Get("/no/such/page").status, 404);
  EXPECT_EQ(server.Get("/healthz").text, "ok\n");

  const Exposition after = Parse(server.Get("/metrics").text);
  auto moved = [&](const std::string& key) { return after.Value(key) - before.Value(key); };
  const std::string requests = "hatakebuster_http_requests_total";
  EXPECT_EQ(moved(requests + R"({route="POST /api/v1/players",status="201"})"), 1);
  EXPECT_EQ(moved(requests + R"({route="POST /api/v1/players",status="409"})"), 1);
  EXPECT_EQ(moved(requests + R"({route="POST /api/v1/players",status="429"})"), 1);
  EXPECT_EQ(moved(requests + R"({route="POST /api/v1/tickets",status="201"})"), 2);
  // The verified run, the forged one and the one sent again: the last is answered with 202 too,
  // although already rejected.
  EXPECT_EQ(moved(requests + R"({route="POST /api/v1/runs",status="202"})"), 3);
  // Verdict polls the run's route, at least once for each of the two runs; how often beyond that
  // depends on timing, hence no exact figure.
  EXPECT_GE(moved(requests + R"({route="GET /api/v1/runs/{}",status="200"})"), 2);
  EXPECT_EQ(moved(requests + R"({route="GET /api/v1/scores",status="200"})"), 1);
  EXPECT_EQ(moved(requests + R"({route="other",status="404"})"), 1);
  EXPECT_EQ(moved(requests + R"({route="GET /healthz",status="200"})"), 1);
  // One between the two readings, provided both treat their own request alike, counted or not.
  EXPECT_EQ(moved(requests + R"({route="GET /metrics",status="200"})"), 1);
  EXPECT_EQ(moved(R"(hatakebuster_http_request_seconds_count{route="POST /api/v1/runs"})"), 3);
  EXPECT_EQ(moved(R"(hatakebuster_verdicts_total{reason="verified"})"), 1);
  EXPECT_EQ(moved(R"(hatakebuster_verdicts_total{reason="score"})"), 1);
  EXPECT_EQ(moved(R"(hatakebuster_verdicts_total{reason="reused"})"), 1);
  // Two verifications for three verdicts: the reused ticket is rejected without one.
  EXPECT_EQ(moved("hatakebuster_verification_seconds_count"), 2);
  EXPECT_GT(moved("hatakebuster_verification_seconds_sum"), 0);
  EXPECT_EQ(moved(R"(hatakebuster_rate_limit_refusals_total{limit="players"})"), 1);
  // A gauge, so its value is read and not its difference: no run is left waiting.
  EXPECT_EQ(after.Value("hatakebuster_runs_pending"), 0);
  // The raw path of a run is never a label: only its route's pattern.
  for (const auto& [key, value] : after.samples) EXPECT_EQ(key.find("/runs/1"), std::string::npos);
}

// The status line's code of the answer to `request` sent as it is on a
// connection of its own (0 for none).
int RawStatus(int port, const std::string& request) {
  // A plain socket, because an HTTP client would complete or correct requests that are meant to be
  // cut short or malformed.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A short send counts as a failure. MSG_NOSIGNAL turns a connection already closed by the server
  // into an error; a SIGPIPE would end the whole test program.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(request.size())) {
    close(fd);
    return 0;
  }
  char head[64] = {};
  std::size_t got = 0;
  // Twelve bytes are enough for "HTTP/1.1 413", whose code starts at index 9. They may come in
  // pieces, so it reads on until it has them or the connection ends; the buffer's last byte stays
  // zero for atoi.
  while (got < 12) {
    const ssize_t n = recv(fd, head + got, sizeof head - 1 - got, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  return got >= 12 ? std::atoi(head + 9) : 0;
}

// What the HTTP layer refuses before any handler is counted by its status,
// apart from the handlers' requests.
TEST_F(MonitoringTest, RefusalsBeforeAnyHandlerAreCounted) {
  ServerConfig config = LiveServer::Defaults();
  // Keeps the wait short for the request that never ends, whose 408 comes only once this time is
  // over.
  config.http.requestTimeout = std::chrono::milliseconds(300);
  LiveServer server(DbPath(), config);
  const Exposition before = Parse(server.Get("/metrics").text);
  EXPECT_EQ(before.types.at("hatakebuster_http_refusals_total"), "counter");
  // The first case sends no body at all: the declared length alone brings the 413. The unending
  // request lacks the blank line that closes the headers, and HTTP/1.1 requires a Host. Two cases
  // give 431, so that counter must move by 2.
  const struct {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      {"a body past the cap",
       "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 50000000\r\n\r\n", 413},
      {"a header past the cap",
       "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", 431},
      {"another", "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'b') + "\r\n\r\n",
       431},
      {"a request that never ends", "GET / HTTP/1.1\r\nHost: x\r\n", 408},
      {"no Host", "GET / HTTP/1.1\r\n\r\n", 400},
  };
  for (const auto& c : cases) EXPECT_EQ(RawStatus(server.port(), c.request), c.status) << c.name;
  const Exposition after = Parse(server.Get("/metrics").text);
  auto moved = [&](const std::string& key) { return after.Value(key) - before.Value(key); };
  EXPECT_EQ(moved(R"(hatakebuster_http_refusals_total{status="413"})"), 1);
  EXPECT_EQ(moved(R"(hatakebuster_http_refusals_total{status="431"})"), 2);
  EXPECT_EQ(moved(R"(hatakebuster_http_refusals_total{status="408"})"), 1);
  EXPECT_EQ(moved(R"(hatakebuster_http_refusals_total{status="400"})"), 1);
  // None of them reached a route.
  EXPECT_EQ(moved(R"(hatakebuster_http_requests_total{route="POST /api/v1/runs",status="413"})"),
            0);
  EXPECT_EQ(moved(R"(hatakebuster_http_requests_total{route="other",status="431"})"), 0);
}

// A --worker-only process's own port: the three routes of monitoring alone,
// and the verdicts of its workers (the front-end here has none) in its
// figures.
TEST_F(MonitoringTest, AWorkersOwnPortServesTheFiguresAlone) {
  // Both servers open the same database file: the front-end takes the run in, and the worker, the
  // only one that verifies, finds it there.
  LiveServer front(DbPath(), LiveServer::Unjudged());
  ServerConfig config = LiveServer::Defaults();
  config.monitorOnly = true;
  LiveServer worker(DbPath(), config);
  const Exposition before = Parse(worker.Get("/metrics").text);
  const std::string token = front.Register("Worked");
  const auto [ticket, seed] = front.Ticket(token);
  const testing::RecordedSession session = RecordSession(seed, 1);
  front.Advance(PlayMs(session.ends[0]) + 500);
  // Each server is moved on by itself; the same step keeps the two clocks together.
  worker.Advance(PlayMs(session.ends[0]) + 500);
  const Reply sent = front.Submit(token, ticket, 1, session.scores[0], session.text);
  ASSERT_EQ(sent.status, 202) << sent.text;
  // Asked of the front-end, though the worker judged it: the verdict comes back through the
  // database, while its count shows in the worker's figures.
  EXPECT_EQ(front.Verdict(sent.body["run"].get<std::int64_t>())["state"], "verified");
  const Exposition after = Parse(worker.Get("/metrics").text);
  EXPECT_EQ(after.Value(R"(hatakebuster_verdicts_total{reason="verified"})") -
                before.Value(R"(hatakebuster_verdicts_total{reason="verified"})"),
            1);
  EXPECT_EQ(worker.Get("/healthz").status, 200);
  EXPECT_EQ(worker.Get("/readyz").status, 200);
  for (const char* path : {"/", "/api/v1/scores", "/runs/1"}) {
    EXPECT_EQ(worker.Get(path).status, 404) << path;
  }
}

TEST_F(MonitoringTest, OnlyLoopbackAndTheOptionsNetworkReadTheFigures) {
  const std::string address = OtherAddress();
  if (address.empty()) GTEST_SKIP() << "this machine has no address but loopback";
  struct Case {
    std::string option;
    bool allowed;
  };
  // A connection to one of this machine's own addresses normally comes from that same address, so
  // its /32 lets the outside client in and an unrelated network does not.
  const Case cases[] = {
      {"", false}, {"any", true}, {address + "/32", true}, {"198.51.100.0/24", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("--metrics-from " + c.option);
    ServerConfig config = LiveServer::Defaults();
    // Listens on all interfaces; bound to loopback, the server could not be reached at the other
    // address.
    config.host = "0.0.0.0";
    config.metricsFrom = c.option;
    LiveServer server(DbPath(), config);
    // Loopback always reads them.
    EXPECT_EQ(server.Get("/metrics").status, 200);
    EXPECT_TRUE(server.Get("/readyz").body.contains("checks"));
    // Unless a proxy passed the request on: then it is a client's.
    httplib::Client local("127.0.0.1", server.port());
    // The header names loopback itself and still gets 403, under "any" as well: a forwarded
    // request is refused the figures whatever address it claims.
    const httplib::Headers proxied = {{"X-Forwarded-For", "127.0.0.1"}};
    const auto viaProxy = local.Get("/metrics", proxied);
    // The client's result is empty when no answer came, so it is tested before each use.
    ASSERT_TRUE(viaProxy);
    EXPECT_EQ(viaProxy->status, 403);
    const auto readyViaProxy = local.Get("/readyz", proxied);
    ASSERT_TRUE(readyViaProxy);
    EXPECT_EQ(readyViaProxy->body, R"({"ready":true})");
    httplib::Client outside(address, server.port());
    const auto metrics = outside.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->status, c.allowed ? 200 : 403);
    if (!c.allowed) {
      EXPECT_NE(metrics->body.find("--metrics-from"), std::string::npos);
    }
    // Anyone learns whether the server is ready and well; only they the details.
    const auto ready = outside.Get("/readyz");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->status, 200);
    const json body = json::parse(ready->body);
    EXPECT_EQ(body["ready"], true);
    // The status and "ready" are the same for everyone; the presence of "checks" follows the same
    // rule as the figures.
    EXPECT_EQ(body.contains("checks"), c.allowed) << ready->body;
    const auto health = outside.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
  }
}

TEST_F(MonitoringTest, ReadinessFailsForAStuckQueueAndAVerifierThatCannotStart) {
  {
    ServerConfig config = LiveServer::Unjudged();  // nothing verifies here: the queue stands
    // A run may wait 60 seconds before the server calls itself not ready.
    config.readyQueueMs = 60000;
    LiveServer server(DbPath(), config);
    const Reply ready = server.Get("/readyz");
    EXPECT_EQ(ready.status, 200) << ready.text;
    EXPECT_EQ(ready.body["checks"]["database"], "ok");
    // Having no workers is no failure: the check says so in words and the answer stays 200.
    EXPECT_EQ(ready.body["checks"]["verifier"], "not run here (--workers 0)");
    const std::string token = server.Register("Waiting");
    const auto [ticket, seed] = server.Ticket(token);
    const testing::RecordedSession session = RecordSession(seed, 1);
    server.Advance(PlayMs(session.ends[0]) + 500);
    ASSERT_EQ(server.Submit(token, ticket, 1, session.scores[0], session.text).status, 202);
    EXPECT_EQ(server.Get("/readyz").status, 200) << "a run just arrived";
    EXPECT_EQ(Parse(server.Get("/metrics").text).Value("hatakebuster_runs_pending"), 1);
    // One second past the limit: 61000 ms against 60000. The same run that left the server ready a
    // moment ago now makes it answer 503.
    server.Advance(61000);
    const Reply stuck = server.Get("/readyz");
    EXPECT_EQ(stuck.status, 503) << stuck.text;
    EXPECT_EQ(stuck.body["ready"], false);
    EXPECT_EQ(stuck.body["checks"]["database"], "ok");
    EXPECT_NE(stuck.body["checks"]["queue"].get<std::string>().find("past 60"), std::string::npos)
        << stuck.text;
    EXPECT_GE(Parse(server.Get("/metrics").text).Value("hatakebuster_oldest_pending_run_seconds"),
              61);
  }
  ServerConfig config = LiveServer::Defaults();
  // A path in the scratch directory where nothing was put, so starting the verifier must fail.
  config.verifier.program = scratch_.Path() + "/no-such-verifier";
  // Has a database of its own; the run left waiting in the first one would otherwise show in this
  // server's queue, which is expected to be "ok".
  LiveServer server(scratch_.Path() + "/other.sqlite", config);
  const Reply ready = server.Get("/readyz");
  EXPECT_EQ(ready.status, 503);
  EXPECT_NE(ready.body["checks"]["verifier"].get<std::string>().find("could not start"),
            std::string::npos)
      << ready.text;
  EXPECT_EQ(ready.body["checks"]["queue"], "ok");
}

// The log's lines: start, a registration, a refusal with its reason, a run
// received, its verdict with reason and flags, stop; as text, and in JSON
// one object a line that parses, escaped.
TEST_F(MonitoringTest, TheLogHasALineForEachEventInTextAndInJson) {
  for (const LogFormat format : {LogFormat::Text, LogFormat::Json}) {
    const bool asJson = format == LogFormat::Json;
    SCOPED_TRACE(asJson ? "json" : "text");
    // A database for each format, as both passes register the same name and the second would get
    // 409 at once.
    const std::string db = scratch_.Path() + (asJson ? "/json.sqlite" : "/text.sqlite");
    std::vector<std::string> lines;
    {
      StderrCapture capture(scratch_.Path() + "/stderr.txt");
      SetLogFormat(format);
      {
        // Lives in an inner scope so that it has stopped, and logged that, before the lines are
        // read.
        LiveServer server(db);
        // A quote and a backslash: they must be escaped in JSON and stand as they are in text.
        const std::string token = server.Register("Quote\"Back\\slash");
        EXPECT_EQ(
            server.Post("/api/v1/players", json{{"name", "Quote\"Back\\slash"}}.dump()).status,
            409);
        const auto [ticket, seed] = server.Ticket(token);
        const testing::RecordedSession session = RecordSession(seed, 1);
        server.Advance(PlayMs(session.ends[0]) + 500);
        const Reply run = server.Submit(token, ticket, 1, session.scores[0] + 1, session.text);
        ASSERT_EQ(run.status, 202);
        EXPECT_EQ(server.Verdict(run.body["run"].get<std::int64_t>())["reason"], "score");
      }
      // The format is set by a free function and outlasts the server, so it is put back for the
      // tests that follow.
      SetLogFormat(LogFormat::Text);
      lines = capture.Lines();
    }
    std::map<std::string, json> events;  // the last of each event
    std::string refusal;
    for (const std::string& line : lines) {
      SCOPED_TRACE(line);
      if (!asJson) {
        EXPECT_TRUE(line.starts_with("hatakebuster-server: "));
        // In text the code follows the line's prefix and a colon; in JSON it is looked for in the
        // message alone.
        if (line.find(": 409 ") != std::string::npos) refusal = line;
        continue;
      }
      // With exceptions turned off, a line that does not parse gives a discarded value, which is
      // no object and fails the next check.
      const json object = json::parse(line, nullptr, false);
      ASSERT_TRUE(object.is_object());
      for (const char* key : {"time", "level", "event", "message"}) {
        EXPECT_TRUE(object[key].is_string()) << key;
      }
      events[object["event"]] = object;
      if (object["message"].get<std::string>().find(" 409 ") != std::string::npos) {
        refusal = object["message"];
      }
    }
    // The same text is expected from both formats, because the JSON message has been unescaped by
    // the parser by now.
    EXPECT_NE(refusal.find("409 the name is taken: Quote\"Back\\slash"), std::string::npos)
        << refusal;
    if (!asJson) {
      std::string all;
      for (const std::string& line : lines) all += line + "\n";
      for (const char* part : {"serving on http://127.0.0.1:", "registered", "received from player",
                               ": rejected (score: ", "stopped serving"}) {
        EXPECT_NE(all.find(part), std::string::npos) << part << "\n" << all;
      }
      continue;
    }
    for (const char* event : {"start", "player_registered", "run_received", "verdict", "stop"}) {
      // Shows that the event occurred, not that it did so once: the map keeps one entry a name.
      EXPECT_EQ(events.count(event), 1u) << event;
    }
    EXPECT_EQ(events["start"]["level"], "info");
    EXPECT_TRUE(events["player_registered"]["player"].is_number());
    EXPECT_EQ(events["run_received"]["state"], "pending");
    EXPECT_TRUE(events["run_received"]["bytes"].is_number());
    EXPECT_EQ(events["verdict"]["state"], "rejected");
    EXPECT_EQ(events["verdict"]["reason"], "score");
    EXPECT_TRUE(events["verdict"]["flags"].is_string());
    EXPECT_TRUE(events["verdict"]["seconds"].is_number());
    // The closing Z marks the time as UTC.
    EXPECT_TRUE(events["start"]["time"].get<std::string>().ends_with("Z"));
  }
}

// Whatever an event carries, its JSON line is one object that parses:
// control characters, quotes, line breaks and bytes that are not UTF-8.
TEST_F(MonitoringTest, AJsonLineIsOneObjectWhateverItCarries) {
  std::vector<std::string> lines;
  {
    StderrCapture capture(scratch_.Path() + "/stderr.txt");
    SetLogFormat(LogFormat::Json);
    LogEvent("warning", "odd", "line\none\ttab\x01 \"quoted\" \xff\xfe",
             {{"text", "a\nb\"c\\d\x7f\xc3"}, {"count", 42}, {"seconds", 0.25}});
    // Goes through the printf-like call, which names no event; the line is expected under "error".
    LogLine("%s", "plain\r\nbroken");
    SetLogFormat(LogFormat::Text);
    lines = capture.Lines();
  }
  // Two calls, two lines, although the values hold line breaks of their own.
  ASSERT_EQ(lines.size(), 2u);
  const json odd = json::parse(lines[0]);
  EXPECT_EQ(odd["level"], "warning");
  EXPECT_EQ(odd["event"], "odd");
  // In the message a line break becomes " / " and other control characters a space, so the tab
  // gives one and \x01 another beside the space already there. Each of the two stray bytes becomes
  // U+FFFD, which is ef bf bd in UTF-8.
  EXPECT_EQ(odd["message"], "line / one tab  \"quoted\" \xef\xbf\xbd\xef\xbf\xbd");
  // A field, unlike the message, keeps its line break and \x7f; only the lone \xc3, the start of a
  // sequence that never continues, is replaced.
  EXPECT_EQ(odd["text"], "a\nb\"c\\d\x7f\xef\xbf\xbd");
  EXPECT_EQ(odd["count"], 42);
  EXPECT_EQ(odd["seconds"], 0.25);
  const json plain = json::parse(lines[1]);
  EXPECT_EQ(plain["event"], "error");
  // A carriage return and line feed together make one " / ", not two.
  EXPECT_EQ(plain["message"], "plain / broken");
}

}  // namespace
}  // namespace hb::server
