/*
 * Turns argv into ServerOptions by way of one table. ParseServerOptions walks the arguments from
 * left to right, finds the row named like the option, checks the value by that row's test or range
 * and lets the row's setter store it in the caller's struct. The listen address stays plain text
 * until the walk is over; SetListen then splits it, so a default address goes through the same
 * check as a given one. Setters write as they go, so after kBad the options before the bad one are
 * already applied. The usage text is kept by hand: a new row or a changed default needs an edit
 * there too.
 */
#include "server/server_options.h"

#include <chrono>
#include <string_view>

#include "server/health.h"
#include "server/request_bodies.h"

namespace hb::server {

// The header's extern declaration gives this array external linkage; a const at namespace scope
// would otherwise be private to this file.
const char kServerUsage[] =
    "usage: hatakebuster-server [options]\n"
    "       hatakebuster-server admin --db WHERE COMMAND ...  (admin --help: moderation)\n"
    "  --db WHERE             an SQLite file (default scores.sqlite) or postgresql://...\n"
    "  --listen HOST:PORT     the address to serve plain HTTP on (default 127.0.0.1:8080;\n"
    "                         port 0 picks a free one and prints it)\n"
    "  --workers N            verification workers in this process (default 1)\n"
    "  --worker-only          serve nothing: only verify runs of the shared database (with\n"
    "                         --listen, serve /healthz, /readyz and /metrics there alone)\n"
    "  --web-root DIR         also serve the browser build from DIR under /web/\n"
    "  --slack SECONDS        a run arriving within its play, --slack-share of it and this\n"
    "                         after its ticket is believed (default 10)\n"
    "  --slack-share PERCENT  (default 2)\n"
    "  --late SECONDS         one within its play, --late-share of it and this is verified\n"
    "                         and flagged late_arrival; later, rejected (default 30)\n"
    "  --late-share PERCENT   (default 25)\n"
    "  --rate N               requests a minute per address and per player (default 60; 0: no "
    "limit)\n"
    "  --cpu-limit SECONDS    CPU time for one verification (default 5)\n"
    "  --lease SECONDS        how long a worker's claim on a run holds unrenewed: how soon\n"
    "                         another worker takes the run of one that died (default 10)\n"
    "  --db-wait SECONDS      at start-up, how long to wait for a PostgreSQL server that does\n"
    "                         not answer yet (default 60; 0: not at all)\n"
    "  --threads N            threads answering requests (default 32)\n"
    "  --max-connections N    open connections in all (default 4096, fewer if the\n"
    "                         open-files limit is lower)\n"
    "  --max-per-address N    open connections from one address (default 64)\n"
    "  --max-idle N           kept-alive connections waiting for a request (default 1024)\n"
    "  --request-timeout S    seconds from a request's first byte to its last (default 10)\n"
    "  --idle-timeout S       seconds a connection may wait for its next request (default 5)\n"
    "  --log-format FORMAT    text (default) or json: one object a line for log collectors\n"
    "  --metrics-from WHERE   who besides loopback may read /metrics and /readyz's details:\n"
    "                         a network (CIDR, 10.0.0.0/8) or any (default: loopback only)\n"
    "  --ready-queue SECONDS  /readyz fails while the oldest pending run is older (default 60)\n"
    "  --clock-offset-file F  for tests: add the whole seconds written in F to the clock\n"
    "  --verifier PROGRAM     for tests: the program that judges runs (default: this one)\n"
    "  --ticket-age SECONDS   for tests: tickets are issued as if SECONDS ago, so that a\n"
    "                         headless game's round arrives as late as one played in real time\n";

namespace {

// An option with a value: a text taken as it is, or a whole number from
// `low` to `high`.
struct OptionRule {
  // Compared whole, dashes included, so "--slack" does not match "--slack-share".
  std::string_view name;
  // A row sets exactly one of `text` and `number`. The parser takes a non-null `text` as the mark
  // of a text option and otherwise calls `number` without testing it.
  void (*text)(ServerOptions&, const std::string&);
  void (*number)(ServerOptions&, std::int64_t);
  // Both ends are allowed values. Rows with a text do not use them and pass 0, 0 just to reach
  // `valid`.
  std::int64_t low = 0, high = 0;
  // For a text: whether it is one the option takes.
  bool (*valid)(const std::string&) = nullptr;
};

using O = ServerOptions;

// Lambdas that capture nothing convert to plain function pointers, which lets the table be
// constexpr. The range is checked before a setter runs, so the narrowing casts lose nothing: the
// largest number cast to an int is 1000000. Options in seconds are stored in milliseconds where
// the field ends in Ms, so "--slack 10" becomes 10000.
constexpr OptionRule kRules[] = {
    {"--db", [](O& o, const std::string& v) { o.db = v; }, nullptr},
    {"--listen",
     [](O& o, const std::string& v) {
       o.listen = v;
       // Tells an address that was asked for from the default, even when both are the same text.
       o.listenGiven = true;
     },
     nullptr},
    {"--workers", nullptr, [](O& o, std::int64_t n) { o.config.workers = static_cast<int>(n); }, 0,
     64},
    {"--web-root", [](O& o, const std::string& v) { o.config.webRoot = v; }, nullptr},
    {"--slack", nullptr, [](O& o, std::int64_t n) { o.config.verifier.arrival.slackMs = n * 1000; },
     0, 86400},
    {"--slack-share", nullptr,
     [](O& o, std::int64_t n) {
       o.config.verifier.arrival.slackPercent = static_cast<std::int32_t>(n);
     },
     0, 1000},
    {"--late", nullptr, [](O& o, std::int64_t n) { o.config.verifier.arrival.lateMs = n * 1000; },
     0, 86400},
    {"--late-share", nullptr,
     [](O& o, std::int64_t n) {
       o.config.verifier.arrival.latePercent = static_cast<std::int32_t>(n);
     },
     0, 1000},
    {"--rate", nullptr,
     [](O& o, std::int64_t n) { o.config.ratePerMinute = static_cast<double>(n); }, 0, 1000000},
    {"--cpu-limit", nullptr,
     [](O& o, std::int64_t n) {
       o.config.verifier.cpuSeconds = static_cast<double>(n);
       // The limit on elapsed time follows from the CPU limit and stays above it: "--cpu-limit 5"
       // gives 5 * 4 + 5 = 25 seconds.
       o.config.verifier.wallSeconds = static_cast<double>(n) * 4 + 5;
     },
     1, 3600},
    {"--lease", nullptr, [](O& o, std::int64_t n) { o.config.leaseMs = n * 1000; }, 1, 86400},
    {"--db-wait", nullptr, [](O& o, std::int64_t n) { o.dbWaitMs = n * 1000; }, 0, 86400},
    {"--threads", nullptr, [](O& o, std::int64_t n) { o.config.threads = static_cast<int>(n); }, 1,
     1024},
    {"--max-connections", nullptr,
     [](O& o, std::int64_t n) { o.config.http.maxConnections = static_cast<int>(n); }, 1, 1000000},
    {"--max-per-address", nullptr,
     [](O& o, std::int64_t n) { o.config.http.maxConnectionsPerAddress = static_cast<int>(n); }, 1,
     1000000},
    {"--max-idle", nullptr,
     [](O& o, std::int64_t n) { o.config.http.maxIdleConnections = static_cast<int>(n); }, 0,
     1000000},
    {"--request-timeout", nullptr,
     [](O& o, std::int64_t n) { o.config.http.requestTimeout = std::chrono::seconds(n); }, 1, 3600},
    {"--idle-timeout", nullptr,
     [](O& o, std::int64_t n) { o.config.http.idleTimeout = std::chrono::seconds(n); }, 1, 3600},
    {"--log-format",
     [](O& o, const std::string& v) {
       // The row's `valid` has already refused other words, so whatever is not "json" here is
       // "text".
       o.logFormat = v == "json" ? LogFormat::Json : LogFormat::Text;
     },
     nullptr, 0, 0, [](const std::string& v) { return v == "text" || v == "json"; }},
    {"--metrics-from", [](O& o, const std::string& v) { o.config.metricsFrom = v; }, nullptr, 0, 0,
     [](const std::string& v) { return !v.empty() && PeerFilter::Parse(v).has_value(); }},
    {"--ready-queue", nullptr, [](O& o, std::int64_t n) { o.config.readyQueueMs = n * 1000; }, 1,
     86400},
    {"--clock-offset-file", [](O& o, const std::string& v) { o.clockOffsetFile = v; }, nullptr},
    {"--ticket-age", nullptr, [](O& o, std::int64_t n) { o.config.ticketAgeMs = n * 1000; }, 0,
     86400},
    {"--verifier", [](O& o, const std::string& v) { o.config.verifier.program = v; }, nullptr},
};

bool Whole(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  // The order matters: the comparisons read what ParseId has just stored. When the range is what
  // fails, `value` is left holding the number that was refused.
  return ParseId(text, value) && value >= low && value <= high;
}

// At most 100 bytes of what was given, as the messages quote it.
std::string Quoted(const std::string& text) { return "\"" + text.substr(0, 100) + "\""; }

// HOST:PORT, split at the last colon.
bool SetListen(const std::string& listen, ServerConfig& config, std::string& error) {
  // Taking the last colon lets the host contain colons itself: "::1:8080" gives host "::1" and
  // port 8080. Brackets around a host are kept as part of it.
  const std::size_t colon = listen.rfind(':');
  std::int64_t port = 0;
  // npos has to be tested first: npos + 1 wraps to 0, and the whole text would then be read as the
  // port.
  if (colon == std::string::npos || !Whole(listen.substr(colon + 1), 0, 65535, port)) {
    error = "--listen: expected HOST:PORT, not " + Quoted(listen);
    return false;
  }
  // Written after both checks, so a refused address leaves the earlier host and port in place.
  config.host = listen.substr(0, colon);
  config.port = static_cast<int>(port);
  return true;
}

}  // namespace

// An option given twice takes its last value, since the setters simply overwrite.
ServerCommand ParseServerOptions(int argc, const char* const* argv, ServerOptions& options,
                                 std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help") return ServerCommand::kHelp;
    // Options without a value have to be handled above the test for a following argument, or they
    // could not stand last on the line.
    if (option == "--worker-only") {
      options.workerOnly = true;
      continue;
    }
    if (i + 1 >= argc) {
      error = option + " needs a value (see --help)";
      return ServerCommand::kBad;
    }
    // Moves past the value too. Whatever follows an option is its value, even a text with dashes:
    // "--db --help" names a database and prints no help.
    const std::string value = argv[++i];
    const OptionRule* rule = nullptr;
    for (const OptionRule& r : kRules) {
      if (r.name == option) rule = &r;
    }
    if (rule == nullptr) {
      error = "unknown option " + option.substr(0, 100) + " (see --help)";
      return ServerCommand::kBad;
    }
    if (rule->text != nullptr) {
      // Without a `valid` function a row takes any text, the empty one included.
      if (rule->valid != nullptr && !rule->valid(value)) {
        error = option + ": bad value " + Quoted(value);
        return ServerCommand::kBad;
      }
      rule->text(options, value);
      continue;
    }
    std::int64_t number = 0;
    if (!Whole(value, rule->low, rule->high, number)) {
      error = option + ": bad value " + Quoted(value);
      return ServerCommand::kBad;
    }
    rule->number(options, number);
  }
  return SetListen(options.listen, options.config, error) ? ServerCommand::kServe
                                                          : ServerCommand::kBad;
}

}  // namespace hb::server
