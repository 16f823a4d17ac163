/*
 * Runs one admin command on the server's database and returns an exit code. The command line is
 * checked first against a table of commands, so a mistyped call ends before the database is
 * opened. The listings and the export print their data themselves; the other commands go as one
 * request to Moderate, whose outcome picks the message and the code. The code is 0 for done, 1 for
 * a failure and 2 for a call that is refused.
 */
#include "server/admin.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "server/log.h"
#include "server/moderation.h"
#include "server/request_bodies.h"
#include "server/storage.h"

namespace hb::server {

const char* const kAdminUsage =
    "Usage: hatakebuster-server admin --db WHERE COMMAND [ARGUMENTS] [--reason TEXT]\n"
    "Moderation and players' data; every action is written to the audit.\n"
    "  flagged                      the runs flagged for review\n"
    "  audit                        the audit: time, action, target, reason\n"
    "  hide-run RUN --reason R      take a run out of the table and its page\n"
    "  unhide-run RUN --reason R    show it again\n"
    "  hide-player ID --reason R    hide a player's name, and their runs\n"
    "  unhide-player ID --reason R  show them again\n"
    "  ban ID --reason R            refuse the player's token (403)\n"
    "  unban ID --reason R          take it again\n"
    "  rename ID NAME --reason R    give the player another name\n"
    "  revoke ID [--reason R]       forget the player's token: they register again\n"
    "  export ID [--reason R]       the player's data as JSON on stdout\n"
    "  delete ID --reason R         delete the player, their runs and replays\n";

namespace {

// A row with reasonRequired but not takesReason could never run: RunAdmin would refuse the call
// both with a reason and without one.
struct Command {
  const char* name;
  int words;            // arguments after the command: 0, an id, or an id and a name
  bool reasonRequired;  // changes need a reason; listings take none
  bool takesReason;
};

// A name without a branch of its own in RunAdmin is handed on to Moderate as it stands.
constexpr Command kCommands[] = {
    {"flagged", 0, false, false},  {"audit", 0, false, false},     {"hide-run", 1, true, true},
    {"unhide-run", 1, true, true}, {"hide-player", 1, true, true}, {"unhide-player", 1, true, true},
    {"ban", 1, true, true},        {"unban", 1, true, true},       {"rename", 2, true, true},
    {"revoke", 1, false, true},    {"export", 1, false, true},     {"delete", 1, true, true},
};

// Bytes, not characters: a kana takes 3 in UTF-8, so 333 fit. The message in RunAdmin spells the
// number out and must change with it.
constexpr std::size_t kMaxReasonBytes = 1000;

// For a call that is wrong as given. Messages go to stderr, which keeps them out of an export sent
// to a file.
int Bad(const std::string& why) {
  std::fprintf(stderr, "hatakebuster-server admin: %s\n", OneLine(why).c_str());
  return 2;
}

// For a well-formed call that could not be carried out.
int Failed(const std::string& why) {
  std::fprintf(stderr, "hatakebuster-server admin: %s\n", OneLine(why).c_str());
  return 1;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// 2026-12-20T00:41:30Z
std::string Time(std::int64_t ms) {
  // The milliseconds are dropped: 1999 becomes second 1, shown as 1970-01-01T00:00:01Z.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  // A year too large for tm gives null, and the raw milliseconds are shown instead.
  if (gmtime_r(&seconds, &tm) == nullptr) return std::to_string(ms);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// The prefix is matched with its case; any other text is taken as a file path.
bool IsPostgres(const std::string& where) {
  return where.starts_with("postgresql://") || where.starts_with("postgres://");
}

}  // namespace

int RunAdmin(int argc, char** argv) {
  std::string db, reason;
  bool hasDb = false, hasReason = false;
  std::vector<std::string> words;
  // Options may stand before, between or after the words, and a repeated one keeps its last value.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kAdminUsage, stdout);
      return 0;
    }
    if (arg == "--db" || arg == "--reason") {
      // The value is the next argument whatever it looks like, even if it starts with dashes.
      if (i + 1 >= argc) return Bad(arg + " needs a value");
      (arg == "--db" ? hasDb : hasReason) = true;
      (arg == "--db" ? db : reason) = argv[++i];
    } else if (arg.starts_with("--")) {
      return Bad("unknown option " + arg + " (see admin --help)");
    } else {
      words.push_back(arg);
    }
  }
  if (!hasDb || db.empty()) return Bad("--db WHERE is needed: an SQLite file or postgresql://...");
  if (words.empty()) return Bad("a command is needed (see admin --help)");
  const Command* command = nullptr;
  for (const Command& c : kCommands) {
    if (words[0] == c.name) command = &c;
  }
  if (command == nullptr) return Bad("unknown command " + words[0] + " (see admin --help)");
  const std::string name = command->name;
  // The command itself is words[0]: "rename 12 Anna" is three words, so two arguments.
  if (static_cast<int>(words.size()) - 1 != command->words) {
    return Bad(name + " takes " +
               (command->words == 0   ? std::string("no argument")
                : command->words == 1 ? std::string("an id")
                                      : std::string("an id and a name")));
  }
  // Stays 0 for the listings, which do not use it.
  std::int64_t id = 0;
  if (command->words >= 1 && (!ParseId(words[1], id) || id <= 0))
    return Bad("not an id: " + words[1] + " (a whole number from 1)");
  if (!command->takesReason && hasReason) return Bad(name + " takes no --reason");
  if (command->reasonRequired && !hasReason) return Bad(name + " needs --reason TEXT");
  // An empty reason is refused even where a reason is optional, as with revoke.
  if (hasReason && OneLine(reason).empty()) return Bad("the reason is empty");
  // Measured as typed, before OneLine is applied.
  if (reason.size() > kMaxReasonBytes) return Bad("the reason is longer than 1000 bytes");
  reason = OneLine(reason);

  // A file that is not there is a mistake, not a new table.
  struct stat info {};
  // Only a file can be looked up with stat; for Postgres, OpenStorage is the first to try the
  // address.
  if (!IsPostgres(db) && stat(db.c_str(), &info) != 0)
    return Failed("no such database file: " + db);
  // Declared outside the try, so that it is still there for the command below.
  std::unique_ptr<Storage> storage;
  try {
    storage = OpenStorage(db);
  } catch (const std::exception& e) {
    return Failed(e.what());
  }

  try {
    if (name == "flagged") {
      // The header is printed even if no run follows, and rows already printed stay out if a later
      // one throws.
      std::printf("run\tplayer\tname\tscore\tflags\treceived\tstate\n");
      for (const FlaggedRun& r : FlaggedRuns(*storage)) {
        std::printf("%lld\t%lld\t%s\t%lld\t%s\t%s\t%s\n", static_cast<long long>(r.id),
                    static_cast<long long>(r.player), OneLine(r.name).c_str(),
                    static_cast<long long>(r.score), OneLine(r.flags).c_str(),
                    Time(r.receivedMs).c_str(), OneLine(r.state).c_str());
      }
      return 0;
    }
    if (name == "audit") {
      std::printf("time\taction\ttarget\treason\tdetail\n");
      for (const AuditRow& a : AuditRows(*storage)) {
        std::printf("%s\t%s\t%s\t%s\t%s\n", Time(a.atMs).c_str(), OneLine(a.action).c_str(),
                    OneLine(a.target).c_str(), OneLine(a.reason).c_str(),
                    OneLine(a.detail).c_str());
      }
      return 0;
    }
    if (name == "export") {
      const std::optional<nlohmann::json> data = ExportPlayer(*storage, id, reason, NowMs());
      if (!data) return Failed("no such player " + std::to_string(id));
      // With replace, bytes that are not valid UTF-8 become U+FFFD; by default dump would throw
      // and the export would fail.
      std::printf("%s\n",
                  data->dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
      return 0;
    }
    // Only rename has a third word; for the others the name is left empty.
    ModerationRequest request{name, id, command->words == 2 ? words[2] : std::string(), reason};
    const ModerationResult result = Moderate(*storage, request, NowMs());
    switch (result.outcome) {
      case ModerationResult::kDone:
      // A command that finds nothing to change still ends with 0, so repeating it is no error.
      case ModerationResult::kUnchanged:
        std::printf("%s\n", OneLine(result.message).c_str());
        return 0;
      case ModerationResult::kUnknown:
      case ModerationResult::kConflict:
        return Failed(result.message);
      // A refusal counts as a wrong call, hence 2 and not 1.
      case ModerationResult::kRefused:
        return Bad(result.message);
    }
  } catch (const std::exception& e) {
    return Failed(e.what());
  }
  // Reached only if the outcome matches no case above.
  return 1;
}

}  // namespace hb::server
