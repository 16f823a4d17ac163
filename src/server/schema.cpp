#include "server/schema.h"

namespace hb::server {

std::string Migration(int version, const SqlDialect& d) {
  const std::string key = d.key;
  const std::string whole = d.whole;
  switch (version) {
    case 1:
      return "CREATE TABLE players ("
             "  id " +
             key +
             ","
             "  name TEXT NOT NULL,"
             "  name_key TEXT NOT NULL UNIQUE,"
             "  token_hash TEXT NOT NULL UNIQUE,"
             "  created_ms " +
             whole +
             " NOT NULL);"
             "CREATE TABLE tickets ("
             "  id " +
             key +
             ","
             "  player_id " +
             whole +
             " NOT NULL REFERENCES players(id),"
             "  seed " +
             whole +
             " NOT NULL,"
             "  issued_ms " +
             whole +
             " NOT NULL);"
             "CREATE TABLE runs ("
             "  id " +
             key +
             ","
             "  player_id " +
             whole +
             " NOT NULL REFERENCES players(id),"
             "  ticket_id " +
             whole +
             " NOT NULL,"
             "  round INTEGER NOT NULL,"
             "  claimed_score " +
             whole +
             " NOT NULL,"
             "  replay TEXT NOT NULL,"
             "  received_ms " +
             whole +
             " NOT NULL,"
             "  first_use " +
             d.truth +
             " NOT NULL,"
             "  state TEXT NOT NULL,"
             "  reason TEXT NOT NULL DEFAULT '',"
             "  detail TEXT NOT NULL DEFAULT '',"
             "  score INTEGER NOT NULL DEFAULT 0,"
             "  max_combo INTEGER NOT NULL DEFAULT 0,"
             "  hit_rate INTEGER NOT NULL DEFAULT 0,"
             "  frames INTEGER NOT NULL DEFAULT 0,"
             "  rules INTEGER NOT NULL DEFAULT 0,"
             "  worker TEXT,"
             "  lease_until_ms " +
             whole +
             " NOT NULL DEFAULT 0,"
             "  judged_ms " +
             whole +
             " NOT NULL DEFAULT 0);"
             "CREATE UNIQUE INDEX runs_first_use ON runs(ticket_id, round) WHERE first_use = " +
             d.trueValue +
             ";"
             "CREATE INDEX runs_pending ON runs(id) WHERE state = 'pending';"
             "CREATE INDEX runs_table ON runs(rules, score DESC, id) WHERE state = 'verified';";
    case 2:
      // How often a run was given back unjudged through a fault of ours.
      return "ALTER TABLE runs ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0;";
    default:
      return "";
  }
}

const char* RejectionDetail(const std::string& reason) {
  if (reason == "ticket") return "the ticket is not the player's";
  if (reason == "reused") return "this ticket's round was submitted before";
  return "";
}

}  // namespace hb::server
