// Player names: which are refused and why, which share a key (one player
// each), and what becomes of players stored under the keys of an older
// server: on a real SQLite file and through the live server.
#include "server/names.h"

#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <set>
#ifdef HB_SERVER_POSTGRESQL
#include <pqxx/pqxx>
#endif

#include "server/schema.h"
#include "server/server_fixture.h"
#include "server/tokens.h"

namespace hb::server {
namespace {

using testing::ScratchDir;

struct NameCase {
  const char* label;
  const char* name;
  const char* refusal;  // a part of the reason, or "" for a valid name
  const char* group;    // names of one group share a key, and only they
};

const NameCase kNames[] = {
    {"Potato", "Potato", "", "potato"},
    {"lower case", "potato", "", "potato"},
    {"upper case", "POTATO", "", "potato"},
    {"fullwidth P", "\uFF30otato", "", "potato"},
    {"zero for o", "P0tato", "", "potato"},
    {"Cyrillic o", "P\u043Etato", "one script", "potato"},
    {"Hangul filler first", "\u3164Potato", "U+3164", "potato"},
    {"zero-width space inside", "Pot\u200Bato", "U+200B", "potato"},
    {"Hangul filler", "\u3164", "U+3164", "nothing"},
    {"Hangul choseong and jungseong fillers", "\u115F\u1160", "U+115F", "nothing"},
    {"halfwidth Hangul filler", "\uFFA0", "U+FFA0", "nothing"},
    {"braille blank", "\u2800", "U+2800", "braille blank"},
    {"braille blank inside", "Po\u2800tato", "U+2800", "braille blank inside"},
    {"unassigned U+0378", "\u0378", "U+0378 is not", "U+0378"},
    {"A umlaut", "\u00C4", "", "a umlaut"},
    {"A and combining diaeresis", "A\u0308", "", "a umlaut"},
    {"a umlaut", "\u00E4", "", "a umlaut"},
    {"e acute NFC", "\u00E9", "", "e acute"},
    {"e acute NFD", "e\u0301", "", "e acute"},
    {"sharp s", "\u00DF", "", "ss"},
    {"SS", "SS", "", "ss"},
    {"ss", "ss", "", "ss"},
    {"kanji, hiragana, katakana", "畑のポテト", "", "畑のポテト"},
    {"katakana and Latin", "ポテトPotato", "", "ポテトPotato"},
    {"katakana", "ポテト", "", "poteto"},
    {"halfwidth katakana", "ﾎﾟﾃﾄ", "", "poteto"},
    {"hiragana", "ぽてと", "", "ぽてと"},
    {"a digit", "Potato2", "", "Potato2"},
    {"a space inside", "in side", "", "in side"},
    {"Cyrillic alone", "Пётр", "", "Пётр"},
    {"Arabic-Indic and ASCII digits", "Potato\u06611", "one script", "Potato11"},
    {"the same accent twice", "a\u0301\u0301", "accent", "a acute acute"},
    {"ideographic space first", "\u3000x", "space", "space x"},
    {"ideographic space last", "x\u3000", "space", "x space"},
    {"17 characters", "ポテト十六文字のなまえですよこれで", "1 to 16", "17"},
    {"16 characters", "ポテト十六文字のなまえですよこれ", "", "16"},
    {"16 characters of two code points each",
     "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e"
     "\u0301e\u0301e\u0301",
     "", "16 e acute"},
    {"not UTF-8", "Pot\xC3", "UTF-8", "not UTF-8"},
    {"control character", "tab\there", "printable", "tab"},
    {"private use", "\uE000", "printable", "private"},
    {"noncharacter", "\uFDD0", "printable", "noncharacter"},
};

TEST(Names, AreRefusedWithTheirReasonAndShareAKeyOnlyWithTheirLookalikes) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.label);
    std::string why;
    const std::optional<CheckedName> checked = CheckPlayerName(c.name, why);
    if (*c.refusal == '\0') {
      ASSERT_TRUE(checked) << why;
      EXPECT_EQ(checked->key, NameKey(c.name));
      EXPECT_EQ(checked->key.find_first_of("\x1e\x1f"), std::string::npos);
    } else {
      EXPECT_FALSE(checked);
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }
  }
  for (const NameCase& a : kNames) {
    for (const NameCase& b : kNames) {
      if (&a >= &b || std::string(a.refusal) == "UTF-8" || std::string(b.refusal) == "UTF-8") {
        continue;
      }
      EXPECT_EQ(NameKey(a.name) == NameKey(b.name), std::string(a.group) == b.group)
          << a.label << " and " << b.label;
    }
  }
}

TEST(Names, AreKeptComposed) {
  std::string why;
  EXPECT_EQ(CheckPlayerName("A\u0308", why)->name, "\u00C4");
  EXPECT_EQ(CheckPlayerName("Cafe\u0301", why)->name, "Caf\u00E9");
  // Composition keeps what NFKC would fold: the fullwidth P is shown as typed.
  EXPECT_EQ(CheckPlayerName("\uFF30otato", why)->name, "\uFF30otato");
}

// The key RekeyNames gives a later player of a lookalike pair.
std::string Apart(const std::string& key, std::int64_t id) {
  return key + '\x1f' + std::to_string(id);
}

// Applies `changes` one update at a time to `keys` (player -> key), as the
// database would, failing where two players would share a key.
void Apply(const NameKeyChanges& changes, std::map<std::int64_t, std::string>& keys) {
  for (const auto& [id, key] : changes.updates) {
    keys[id] = key;
    std::set<std::string> seen;
    for (const auto& [other, k] : keys) {
      EXPECT_TRUE(seen.insert(k).second) << "two players hold key " << k << " after " << id;
    }
  }
}

TEST(Names, RekeyingKeepsEveryStoredPlayerAndTheFirstOfALookalikePairGetsThePlainKey) {
  // As an older server stored them: keys with ASCII letters in lower case.
  const std::vector<StoredName> stored = {
      {7, "rn", "rn"},
      {2, "\uFF30otato", "\uFF30otato"},
      {1, "Potato", "potato"},
      {5, "\u00E4", "\u00E4"},
      {3, "\u3164Potato", "\u3164potato"},
      {4, "\u00C4", "\u00C4"},
      {6, "m", "m"},
      {8, "Quick1", "quick1"},
  };
  std::map<std::int64_t, std::string> keys;
  for (const StoredName& s : stored) keys[s.id] = s.key;
  const NameKeyChanges changes = RekeyNames(stored);
  Apply(changes, keys);
  const std::map<std::int64_t, std::string> expected = {
      {1, "potato"},       {2, Apart("potato", 2)}, {3, Apart("potato", 3)},
      {4, "\u00E4"},       {5, Apart("\u00E4", 5)}, {6, "rn"},
      {7, Apart("rn", 7)}, {8, "quickl"},
  };
  EXPECT_EQ(keys, expected);
  // Player 1's key was already right; 6's "rn" was 7's until 7 moved aside.
  for (const auto& [id, key] : changes.updates) EXPECT_NE(id, 1);
  ASSERT_EQ(changes.notes.size(), 4u);
  EXPECT_NE(changes.notes[0].find("players 1 and 2 "), std::string::npos) << changes.notes[0];
  EXPECT_NE(changes.notes[3].find("players 6 and 7 "), std::string::npos) << changes.notes[3];
  for (const std::string& note : changes.notes) EXPECT_EQ(note.find('\n'), std::string::npos);

  // Keys made once are made again the same: nothing to update.
  std::vector<StoredName> rekeyed;
  for (const StoredName& s : stored) rekeyed.push_back({s.id, s.name, keys[s.id]});
  EXPECT_TRUE(RekeyNames(rekeyed).updates.empty());
}

class NamesDatabase : public ::testing::Test {
 protected:
  std::string DbPath() { return scratch_.Path() + "/scores.sqlite"; }

  // A database as the server of schema version 1 left it, with players
  // under its ASCII-lower-case keys.
  void MakeVersion1(const std::vector<std::pair<std::string, std::string>>& players) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DbPath().c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE schema_version (version INTEGER NOT NULL);"
        "INSERT INTO schema_version VALUES (1);" +
        Migration(1, kSqlite);
    for (const auto& [name, token] : players) {
      std::string key = name;
      for (char& ch : key) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      }
      char* row = sqlite3_mprintf(
          "INSERT INTO players(name, name_key, token_hash, created_ms) VALUES (%Q, %Q, %Q, 0);",
          name.c_str(), key.c_str(), HashToken(token).c_str());
      sql += row;
      sqlite3_free(row);
    }
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(db);
  }

  // A column of the players table, in the order they registered.
  std::vector<std::string> Players(const char* column) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(DbPath().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, (std::string("SELECT ") + column + " FROM players ORDER BY id").c_str(),
                       -1, &s, nullptr);
    std::vector<std::string> keys;
    while (sqlite3_step(s) == SQLITE_ROW) {
      keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return keys;
  }

  ScratchDir scratch_;
};

TEST_F(NamesDatabase, PlayersStoredUnderOldKeysKeepPlayingAndTheirNamesStayTaken) {
  // "m" becomes "rn", which the later "rn" holds until it moves aside.
  const std::string potato(64, 'a'), fullwidth(64, 'b'), m(64, 'c'), rn(64, 'd');
  MakeVersion1({{"Potato", potato}, {"\uFF30otato", fullwidth}, {"m", m}, {"rn", rn}});
  const std::vector<std::string> keys = {"potato", Apart("potato", 2), "rn", Apart("rn", 4)};
  {
    LiveServer server(DbPath());
    EXPECT_EQ(server.Ticket(potato).first, 1);
    EXPECT_EQ(server.Ticket(fullwidth).first, 2);
    EXPECT_EQ(server.Ticket(m).first, 3);
    EXPECT_EQ(server.Ticket(rn).first, 4);
    for (const char* name : {"\uFF30otato", "Potato", "POTATO", "P0tato", "m", "rn"}) {
      const Reply reply = server.Post("/api/v1/players", json{{"name", name}}.dump());
      EXPECT_EQ(reply.status, 409) << name << " -> " << reply.text;
    }
  }
  EXPECT_EQ(Players("name_key"), keys);
  // Opened again, the database is at its version and nothing moves.
  LiveServer again(DbPath());
  EXPECT_EQ(again.Ticket(fullwidth).first, 5);
  EXPECT_EQ(Players("name_key"), keys);
}

TEST_F(NamesDatabase, ALookalikeIsTakenAndAnInvisibleNameRefused) {
  LiveServer server(DbPath());
  server.Register("Potato");
  const struct {
    const char* name;
    int status;
    const char* error;
  } cases[] = {
      {"\uFF30otato", 409, "the name is taken"},
      {"P\u043Etato", 400, "one script"},
      {"\u3164Potato", 400, "U+3164"},
      {"\u2800", 400, "U+2800"},
      {"\u0378", 400, "U+0378"},
      {"A\u0308", 201, ""},
      {"\u00E4", 409, "the name is taken"},
      {"\u00DF", 201, ""},
      {"SS", 409, "the name is taken"},
      {"畑のポテト", 201, ""},
      {"ポテトPotato", 201, ""},
  };
  for (const auto& c : cases) {
    const Reply reply = server.Post("/api/v1/players", json{{"name", c.name}}.dump());
    EXPECT_EQ(reply.status, c.status) << c.name << " -> " << reply.text;
    if (c.status != 201) {
      EXPECT_NE(reply.body.value("error", "").find(c.error), std::string::npos) << reply.text;
    }
  }
  // Each is kept in its composed form.
  EXPECT_EQ(Players("name"),
            (std::vector<std::string>{"Potato", "\u00C4", "\u00DF", "畑のポテト", "ポテトPotato"}));
}

#ifdef HB_SERVER_POSTGRESQL
// The same on PostgreSQL, where tests/server_runs/postgres_names.sh gives a
// cluster of its own in PG_URL: a database of its own is made in it with
// the tables of schema version 1.
TEST(NamesPostgres, PlayersStoredUnderOldKeysKeepPlayingAndTheirNamesStayTaken) {
  const char* cluster = std::getenv("PG_URL");
  if (cluster == nullptr) GTEST_SKIP() << "PG_URL is not set";
  std::string url = cluster;
  url = url.substr(0, url.rfind('/')) + "/names_migration";
  {
    pqxx::connection c(cluster);
    pqxx::nontransaction n(c);
    n.exec("DROP DATABASE IF EXISTS names_migration");
    n.exec("CREATE DATABASE names_migration");
  }
  {
    pqxx::connection c(url);
    pqxx::work w(c);
    w.exec("CREATE TABLE schema_version (version INTEGER NOT NULL)");
    w.exec("INSERT INTO schema_version VALUES (1)");
    w.exec(Migration(1, kPostgres));
    const struct {
      const char *name, *key;
      char token;
    } players[] = {{"Potato", "potato", 'a'},
                   {"\uFF30otato", "\uFF30otato", 'b'},
                   {"m", "m", 'c'},
                   {"rn", "rn", 'd'}};
    for (const auto& p : players) {
      w.exec_params(
          "INSERT INTO players(name, name_key, token_hash, created_ms) VALUES ($1, $2, $3, 0)",
          p.name, p.key, HashToken(std::string(64, p.token)));
    }
    w.commit();
  }
  const std::unique_ptr<Storage> storage = OpenStorage(url);
  for (std::int64_t id = 1; id <= 4; ++id) {
    const std::string token(64, static_cast<char>('a' + id - 1));
    EXPECT_EQ(storage->PlayerByTokenHash(HashToken(token)), id);
  }
  for (const char* name : {"Potato", "\uFF30otato", "P0tato", "m", "rn"}) {
    EXPECT_FALSE(storage->CreatePlayer(name, HashToken(name), 0)) << name;
  }
  pqxx::connection c(url);
  pqxx::read_transaction r(c);
  std::vector<std::string> keys;
  for (const pqxx::row& row : r.exec("SELECT name_key FROM players ORDER BY id")) {
    keys.push_back(row[0].as<std::string>());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"potato", Apart("potato", 2), "rn", Apart("rn", 4)}));
  EXPECT_EQ(r.exec("SELECT version FROM schema_version")[0][0].as<int>(), kSchemaVersion);
}
#endif

}  // namespace
}  // namespace hb::server
