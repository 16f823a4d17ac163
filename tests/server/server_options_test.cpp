// The server's command line: what each option sets, the bounds of its
// value, and the one line that refuses it; options are taken in order.
#include "server/server_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace hb::server {
namespace {

// Feeds word lists to the command-line parser and checks the command, the options and the error
// line it gives back; no server is started. One table holds words that must be accepted, each with
// a check on the resulting options, and the other holds words that must end in help or in one
// exact error. Both go through Parse, which starts from fresh options each time, so no case can
// affect the next.
struct Parsed {
  ServerCommand command;
  ServerOptions options;
  std::string error;
};

Parsed Parse(std::vector<std::string> words) {
  // The program name takes argv[0], so a case's own words begin at index 1. It has to go in before
  // the pointers are gathered, because inserting moves the strings they would point at.
  words.insert(words.begin(), "hatakebuster-server");
  std::vector<const char*> argv;
  // The pointers borrow from the strings in `words`, which live until Parse returns. The vector
  // must not change from here to the end of the parse.
  for (const std::string& word : words) argv.push_back(word.c_str());
  Parsed parsed;
  // Set before the parse to show that a preset program survives when --verifier is absent: the
  // defaults test expects "self" back, and the --verifier row expects "judge".
  parsed.options.config.verifier.program = "self";
  parsed.command =
      ParseServerOptions(static_cast<int>(argv.size()), argv.data(), parsed.options, parsed.error);
  return parsed;
}

TEST(ServerOptions, DefaultsWithoutOptions) {
  const Parsed p = Parse({});
  // An ASSERT, because the option values below mean little once the parse itself has been refused.
  ASSERT_EQ(p.command, ServerCommand::kServe);
  EXPECT_EQ(p.options.db, "scores.sqlite");
  EXPECT_EQ(p.options.config.host, "127.0.0.1");
  EXPECT_EQ(p.options.config.port, 8080);
  EXPECT_FALSE(p.options.workerOnly);
  // Tells an address that was typed from the default one, which host and port alone cannot do. The
  // --worker-only rows below check it both ways.
  EXPECT_FALSE(p.options.listenGiven);
  EXPECT_EQ(p.options.dbWaitMs, 60000);
  EXPECT_EQ(p.options.config.workers, 1);
  EXPECT_EQ(p.options.config.verifier.program, "self");
  // The times here are in milliseconds while the command line takes seconds: --slack 86400 is
  // stored as 86400000, so the default of 10000 is what --slack 10 would give.
  const ArrivalBounds& arrival = p.options.config.verifier.arrival;
  EXPECT_EQ(arrival.slackMs, 10000);
  EXPECT_EQ(arrival.slackPercent, 2);
  EXPECT_EQ(arrival.lateMs, 30000);
  EXPECT_EQ(arrival.latePercent, 25);
  EXPECT_EQ(p.options.logFormat, LogFormat::Text);
  EXPECT_EQ(p.options.config.metricsFrom, "");
  EXPECT_EQ(p.options.config.readyQueueMs, 60000);
}

// The check is a function so that a row can test a field of any type, or several together. The
// first word labels a failure, so a row needs at least one word.
struct SetCase {
  std::vector<std::string> words;
  std::function<bool(const ServerOptions&)> holds;
};

TEST(ServerOptions, EachOptionSetsItsField) {
  using O = const ServerOptions&;
  // Many rows sit on the edge of an accepted range and pair with a refusal one step further in the
  // next test: --workers takes 64 and refuses 65, --slack takes 86400 and refuses 86401. Moving a
  // bound means changing both tables.
  const SetCase cases[] = {
      {{"--db", "postgresql://db/x"}, [](O o) { return o.db == "postgresql://db/x"; }},
      {{"--listen", "[::1]:0"}, [](O o) { return o.config.host == "[::1]" && o.config.port == 0; }},
      {{"--listen", ":65535"}, [](O o) { return o.config.host.empty() && o.config.port == 65535; }},
      {{"--workers", "0"}, [](O o) { return o.config.workers == 0; }},
      {{"--workers", "64"}, [](O o) { return o.config.workers == 64; }},
      {{"--worker-only"}, [](O o) { return o.workerOnly && !o.listenGiven; }},
      {{"--worker-only", "--listen", "127.0.0.1:9101"},
       [](O o) { return o.workerOnly && o.listenGiven && o.config.port == 9101; }},
      {{"--web-root", "build/web"}, [](O o) { return o.config.webRoot == "build/web"; }},
      {{"--slack", "86400"}, [](O o) { return o.config.verifier.arrival.slackMs == 86400000; }},
      {{"--slack-share", "0"}, [](O o) { return o.config.verifier.arrival.slackPercent == 0; }},
      {{"--late", "0"}, [](O o) { return o.config.verifier.arrival.lateMs == 0; }},
      {{"--late-share", "1000"}, [](O o) { return o.config.verifier.arrival.latePercent == 1000; }},
      {{"--rate", "0"}, [](O o) { return o.config.ratePerMinute == 0; }},
      {{"--cpu-limit", "3"},
       [](O o) {
         // One option sets two limits: 3 CPU seconds also give 17 seconds of wall time. A change
         // to how the second follows from the first shows up here.
         return o.config.verifier.cpuSeconds == 3 && o.config.verifier.wallSeconds == 17;
       }},
      {{"--lease", "1"}, [](O o) { return o.config.leaseMs == 1000; }},
      {{"--db-wait", "0"}, [](O o) { return o.dbWaitMs == 0; }},
      {{"--threads", "1024"}, [](O o) { return o.config.threads == 1024; }},
      {{"--max-connections", "1"}, [](O o) { return o.config.http.maxConnections == 1; }},
      {{"--max-per-address", "1000000"},
       [](O o) { return o.config.http.maxConnectionsPerAddress == 1000000; }},
      {{"--max-idle", "0"}, [](O o) { return o.config.http.maxIdleConnections == 0; }},
      {{"--request-timeout", "3600"},
       [](O o) { return o.config.http.requestTimeout == std::chrono::seconds(3600); }},
      {{"--idle-timeout", "1"},
       [](O o) { return o.config.http.idleTimeout == std::chrono::seconds(1); }},
      {{"--clock-offset-file", "offset.txt"},
       [](O o) { return o.clockOffsetFile == "offset.txt"; }},
      {{"--ticket-age", "40"}, [](O o) { return o.config.ticketAgeMs == 40000; }},
      {{"--verifier", "judge"}, [](O o) { return o.config.verifier.program == "judge"; }},
      {{"--log-format", "json"}, [](O o) { return o.logFormat == LogFormat::Json; }},
      {{"--log-format", "json", "--log-format", "text"},
       [](O o) { return o.logFormat == LogFormat::Text; }},
      {{"--metrics-from", "any"}, [](O o) { return o.config.metricsFrom == "any"; }},
      {{"--metrics-from", "10.0.0.0/8"}, [](O o) { return o.config.metricsFrom == "10.0.0.0/8"; }},
      {{"--metrics-from", "2001:db8::/32"},
       [](O o) { return o.config.metricsFrom == "2001:db8::/32"; }},
      {{"--ready-queue", "1"}, [](O o) { return o.config.readyQueueMs == 1000; }},
      // A later one wins; a value may look like an option.
      {{"--workers", "2", "--workers", "3"}, [](O o) { return o.config.workers == 3; }},
      {{"--db", "--help"}, [](O o) { return o.db == "--help"; }},
  };
  // EXPECT rather than ASSERT, so one failing row does not hide those after it; the parser's own
  // error is printed with the row's first word.
  for (const SetCase& c : cases) {
    const Parsed p = Parse(c.words);
    EXPECT_EQ(p.command, ServerCommand::kServe) << c.words[0] << ": " << p.error;
    EXPECT_TRUE(c.holds(p.options)) << c.words[0];
  }
}

// The empty error doubles as the mark for help, so a row cannot describe a refusal with an empty
// message.
struct BadCase {
  std::vector<std::string> words;
  std::string error;  // "" for --help
};

TEST(ServerOptions, RefusalsAreOneLineEach) {
  // With its two dashes the name is 152 characters long, and the message keeps the first 100: the
  // dashes and 98 of the w's. The value of 150 v's is likewise cut to 100.
  const std::string longName = "--" + std::string(150, 'w');
  const std::string longValue(150, 'v');
  // The first rows fix the reading order. --help ends the parse at once, so a bad word after it is
  // not reached, but a bad value before it is refused first. An unknown name with nothing after it
  // is said to need a value; with any word after it, even --help, it is called unknown.
  const BadCase cases[] = {
      {{"--help"}, ""},
      {{"--help", "--bogus"}, ""},
      {{"--workers", "x", "--help"}, "--workers: bad value \"x\""},
      {{"--bogus"}, "--bogus needs a value (see --help)"},
      {{"--bogus", "1"}, "unknown option --bogus (see --help)"},
      {{"--bogus", "--help"}, "unknown option --bogus (see --help)"},
      {{"--worker-only", "--rate"}, "--rate needs a value (see --help)"},
      {{longName, "1"},
       "unknown option " + std::string("--") + std::string(98, 'w') + " (see --help)"},
      {{"--workers", "65"}, "--workers: bad value \"65\""},
      {{"--workers", "-1"}, "--workers: bad value \"-1\""},
      {{"--workers", "1x"}, "--workers: bad value \"1x\""},
      {{"--slack", "86401"}, "--slack: bad value \"86401\""},
      {{"--slack-share", "1001"}, "--slack-share: bad value \"1001\""},
      {{"--late", "86401"}, "--late: bad value \"86401\""},
      {{"--late-share", "-1"}, "--late-share: bad value \"-1\""},
      {{"--rate", "1000001"}, "--rate: bad value \"1000001\""},
      {{"--cpu-limit", "0"}, "--cpu-limit: bad value \"0\""},
      {{"--lease", "0"}, "--lease: bad value \"0\""},
      {{"--db-wait", "86401"}, "--db-wait: bad value \"86401\""},
      {{"--threads", "0"}, "--threads: bad value \"0\""},
      {{"--max-connections", "0"}, "--max-connections: bad value \"0\""},
      {{"--max-per-address", "1000001"}, "--max-per-address: bad value \"1000001\""},
      {{"--max-idle", "-1"}, "--max-idle: bad value \"-1\""},
      {{"--request-timeout", "3601"}, "--request-timeout: bad value \"3601\""},
      {{"--idle-timeout", "0"}, "--idle-timeout: bad value \"0\""},
      {{"--ticket-age", "86401"}, "--ticket-age: bad value \"86401\""},
      {{"--log-format", "JSON"}, "--log-format: bad value \"JSON\""},
      {{"--log-format", ""}, "--log-format: bad value \"\""},
      {{"--metrics-from", ""}, "--metrics-from: bad value \"\""},
      {{"--metrics-from", "10.0.0.0/33"}, "--metrics-from: bad value \"10.0.0.0/33\""},
      {{"--metrics-from", "everyone"}, "--metrics-from: bad value \"everyone\""},
      {{"--ready-queue", "0"}, "--ready-queue: bad value \"0\""},
      {{"--threads", longValue}, "--threads: bad value \"" + std::string(100, 'v') + "\""},
      {{"--listen", "nocolon"}, "--listen: expected HOST:PORT, not \"nocolon\""},
      {{"--listen", "host:65536"}, "--listen: expected HOST:PORT, not \"host:65536\""},
      {{"--listen", "host:"}, "--listen: expected HOST:PORT, not \"host:\""},
      // The address is read last: a bad value after it is named first.
      {{"--listen", "bad", "--workers", "99"}, "--workers: bad value \"99\""},
  };
  for (const BadCase& c : cases) {
    const Parsed p = Parse(c.words);
    const std::string& expected = c.error;
    // A help row checks the command alone; whatever the parser left in the error is not compared.
    if (expected.empty()) {
      EXPECT_EQ(p.command, ServerCommand::kHelp) << c.words[0];
    } else {
      EXPECT_EQ(p.command, ServerCommand::kBad) << c.words[0];
      // Compared whole, so the wording, the quotes and the cut at 100 characters are all fixed by
      // the table.
      EXPECT_EQ(p.error, expected);
    }
  }
}

}  // namespace
}  // namespace hb::server
