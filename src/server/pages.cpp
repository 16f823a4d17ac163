/*
 * Turns the rows and views it is handed into complete HTML pages by filling named slots in text
 * templates. Small helpers build fragments such as links and table rows, and each page function
 * gathers these and puts them into its page's template with a last call of Fill. Fill itself does
 * not escape, so names, reasons and similar text go through EscapeHtml where they become values,
 * while finished fragments go in as they are, because escaping them would show their tags as text.
 * An empty string stands for a part that is left out. Nothing is kept between calls: a page
 * depends only on its arguments and the templates.
 */
#include "server/pages.h"

#include <algorithm>
#include <ctime>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "game/rank_titles.h"
#include "replay/replay_file.h"
#include "server/daily.h"
#include "server/page_templates.h"
#include "server/play_figures.h"

namespace hb::server {
namespace {

namespace t = page_templates;

// Shared by the run page and the table page so that both make the same promise. It goes into the
// templates unescaped, so it must stay free of markup characters.
constexpr const char* kVerifiedSentence =
    "verified: the server replayed these inputs and they give this score";

using Values = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// `page` with each {{name}} replaced by its value (values are not read
// again); a name without a value is a fault of this file.
std::string Fill(std::string_view page, Values values) {
  // Copies the text between slots and looks each name up in turn. For "a{{x}}b" with x = 1, open
  // is 1 and close is 4, the name is the one character at 3, and the scan goes on at 6, giving
  // "a1b". The values are only views, often of temporaries that live until the end of the calling
  // expression, so the result is built in a string of its own.
  std::string out;
  out.reserve(page.size() + 256);
  for (std::size_t at = 0;;) {
    const std::size_t open = page.find("{{", at);
    if (open == std::string_view::npos) {
      out += page.substr(at);
      return out;
    }
    const std::size_t close = page.find("}}", open + 2);
    if (close == std::string_view::npos) throw std::logic_error("a page template is not closed");
    out += page.substr(at, open - at);
    const std::string_view name = page.substr(open + 2, close - open - 2);
    // The first pair with the name wins, and a value whose name is not in the page is ignored
    // without an error. Only the opposite case, a slot without a value, throws.
    const auto value = std::find_if(values.begin(), values.end(),
                                    [&](const auto& pair) { return pair.first == name; });
    if (value == values.end()) throw std::logic_error("a page template has no value for a name");
    out += value->second;
    // Goes on in the template, not in the text just added, so a player's name that contains "{{"
    // comes out as it is and is not taken for a slot.
    at = close + 2;
  }
}

// Escapes the title itself, so callers pass plain text. A title escaped beforehand would show its
// entities to the reader.
std::string Head(const std::string& title) {
  return Fill(t::kHead, {{"title", EscapeHtml(title)}});
}

// Cuts milliseconds to whole seconds and shows them to the minute, so 90000 becomes "1970-01-01
// 00:01 UTC". gmtime_r writes into the local `utc`, where plain gmtime would use a buffer shared
// between threads.
std::string Date(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
  return text;
}

std::string ReplayLink(std::int64_t id) { return "/api/v1/runs/" + std::to_string(id) + "/replay"; }

// The replay's path is itself the value of the query, so run 7 gives
// "/web/?replay=/api/v1/runs/7/replay". It holds only letters, digits and slashes, which need no
// percent encoding there.
std::string WatchLink(std::int64_t id) { return "/web/?replay=" + ReplayLink(id); }

// The browser's game offering to race run `id`: its form asks for the name
// and then plays online on the run's seed (web/online_page.js).
std::string RaceLink(std::int64_t id) { return "/web/?race=" + std::to_string(id); }

}  // namespace

// Replaces the five characters that matter in markup in a single pass over the input, so the "&"
// of an entity just written is not escaped again: "a<b" becomes "a&lt;b". The other bytes are
// copied unchanged, which keeps UTF-8 names whole, since the bytes of a multi-byte character are
// never equal to an ASCII one.
std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// The "watch" link of run `id`, when the browser build is served.
std::string WatchPart(std::int64_t id, bool withWeb) {
  return withWeb ? Fill(t::kWatchLink, {{"href", EscapeHtml(WatchLink(id))}}) : std::string();
}

// The "race this run" link of a run that can be raced (verified, of the
// rules the table ranks), when the browser build is served.
std::string RacePart(const RunRow& run, bool withWeb) {
  if (!withWeb || run.state != "verified" || run.rules != kRulesVersion) return std::string();
  return Fill(t::kRaceLink, {{"href", EscapeHtml(RaceLink(run.id))}});
}

// How a judged run was played (nothing for a run judged before the server
// kept it, or still pending), with its flags.
std::string PlayPart(const RunRow& run) {
  // A frame count of zero is the mark for "no figures kept". The flags are left out with them,
  // because this returns before they are read.
  if (run.play.frames == 0) return std::string();
  std::string flags;
  // The flags arrive as one comma-separated string; a space after each comma lets the line wrap,
  // so "a,b" is shown as "a, b".
  for (const char c : run.flags) flags += c == ',' ? std::string(", ") : std::string(1, c);
  std::string part =
      flags.empty() ? std::string() : Fill(t::kRunFlags, {{"flags", EscapeHtml(flags)}});
  for (const auto& [what, value] : PlayLines(run.play)) {
    part += Fill(t::kRunPlayLine, {{"what", EscapeHtml(what)}, {"value", EscapeHtml(value)}});
  }
  return part;
}

// A rank's title as a phrase: without the padding it has on the screen.
std::string Title(std::int32_t score) {
  std::string title = RankTitle(score);
  const std::size_t first = title.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  // The length runs from the first to the last character that is not a space: in "  AB " these are
  // 2 and 3, so two characters are taken. Spaces inside the title stay. The return above covers a
  // title of spaces only, for which substr would throw.
  return title.substr(first, title.find_last_not_of(' ') - first + 1);
}

// The link to play in the browser, when the browser build is served.
std::string PlayLink(bool withWeb) { return withWeb ? std::string(t::kPlayLink) : std::string(); }

std::string Header(bool withWeb) { return Fill(t::kHeader, {{"play", PlayLink(withWeb)}}); }

// A link through the table, or its place greyed out when there is none.
std::string PageLink(const char* kind, const char* text, const std::string& href) {
  // An empty `href` is how callers say that there is nowhere to go. `kind` and `text` are put in
  // unescaped, so they must be fixed text from this code.
  if (href.empty()) return Fill(t::kNoPageLink, {{"class", kind}, {"text", text}});
  return Fill(t::kPageLink, {{"class", kind}, {"href", EscapeHtml(href)}, {"text", text}});
}

// Whole numbers with their thousands marked: 1,234,567.
std::string Thousands(std::int64_t n) {
  // Works on the digits as text, so the smallest 64-bit number needs no negation, which would
  // overflow.
  const std::string digits = std::to_string(n);
  const std::size_t sign = n < 0 ? 1 : 0;
  std::string out = digits.substr(0, sign);
  for (std::size_t i = sign; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three. For 1234567 that is
    // before the 2 (six left) and before the 5 (three left). The test against `sign` stops a comma
    // from leading the number, so 123 stays "123" and -123456 becomes "-123,456".
    if (i > sign && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The rows of a table (best first, ranked) in kScoreTable, run `around`
// marked.
std::string ScoreTable(const std::vector<RunRow>& rows, std::int64_t around, bool withWeb) {
  // Ranks are printed as the rows carry them, not counted here, so a page from the middle of the
  // table shows its true places. Callers pass 0 for `around` when no row is to be marked.
  std::string lines;
  for (const RunRow& row : rows) {
    const std::string id = std::to_string(row.id);
    lines += Fill(t::kScoreRow, {{"id", id},
                                 {"here", row.id == around ? " class=\"here\"" : ""},
                                 {"rank", std::to_string(row.rank)},
                                 {"player", std::to_string(row.player)},
                                 {"name", EscapeHtml(row.name)},
                                 {"score", std::to_string(row.score)},
                                 {"maxCombo", std::to_string(row.maxCombo)},
                                 {"hitRate", std::to_string(row.hitRate)},
                                 {"date", Date(row.receivedMs)},
                                 {"replay", ReplayLink(row.id)},
                                 {"watch", WatchPart(row.id, withWeb)}});
  }
  return Fill(t::kScoreTable, {{"rows", lines}});
}

// A place after every row of any table: the last page is the one before it.
constexpr const char* kTableEnd = "-2147483648.-999999999999999999.-999999999999999999";

}  // namespace

std::string TablePage(const std::vector<RunRow>& rows, bool withWeb) {
  TableView view;
  view.rows = rows;
  // Takes the last row's rank as the total, since only these rows are known. The other overload
  // then sees the end of the table, and as the cursors stay empty too, its links through the table
  // are greyed out.
  view.total = rows.empty() ? 0 : rows.back().rank;
  return TablePage(view, withWeb);
}

std::string RunPage(const RunRow& run, bool withWeb) {
  const std::string id = std::to_string(run.id);
  const bool verified = run.state == "verified";
  // The detail is shown only together with a reason; without one the whole part is dropped.
  const std::string reason = run.reason.empty()
                                 ? std::string()
                                 : Fill(t::kRunReason, {{"reason", EscapeHtml(run.reason)},
                                                        {"detail", EscapeHtml(run.detail)}});
  // Score, rank, combo and hit rate appear for a verified run only. For any other state the page
  // still shows the claimed score, which has a slot of its own below.
  const std::string scores =
      verified ? Fill(t::kRunVerified, {{"id", id},
                                        {"score", std::to_string(run.score)},
                                        {"rank", std::to_string(run.rank)},
                                        {"title", Title(run.score)},
                                        {"maxCombo", std::to_string(run.maxCombo)},
                                        {"hitRate", std::to_string(run.hitRate)}})
               : std::string();
  const std::string note =
      verified ? Fill(t::kVerifiedNote, {{"verified", kVerifiedSentence}}) : std::string();
  return Fill(t::kRunPage, {{"head", Head("ハタケバスター run " + id)},
                            {"header", Header(withWeb)},
                            {"id", id},
                            {"player", std::to_string(run.player)},
                            {"name", EscapeHtml(run.name)},
                            {"state", EscapeHtml(run.state)},
                            {"reason", reason},
                            {"round", std::to_string(run.round)},
                            {"claimedScore", std::to_string(run.claimedScore)},
                            {"verified", scores + PlayPart(run)},
                            {"date", Date(run.receivedMs)},
                            {"note", note},
                            {"replay", ReplayLink(run.id)},
                            {"watch", WatchPart(run.id, withWeb)},
                            {"race", RacePart(run, withWeb)}});
}

// Shows one page of the table with its range, for example "Ranks 51–100 of 1,234 verified runs"
// for rows ranked 51 to 100. Without rows only the total is given, and the empty-table text takes
// the place of the scores.
std::string TablePage(const TableView& view, bool withWeb) {
  std::string scores = t::kEmptyTable;
  std::string count = Thousands(view.total) + " verified runs";
  if (!view.rows.empty()) {
    scores = ScoreTable(view.rows, view.around, withWeb);
    count = "Ranks " + Thousands(view.rows.front().rank) + "–" + Thousands(view.rows.back().rank) +
            " of " + count;
  }
  const bool top = view.previous.empty();
  // Any one of three signs means there is nothing further: no cursor, no rows, or a last row whose
  // rank reaches the total. The test for no rows must come before back(), which is undefined on an
  // empty vector.
  const bool end = view.next.empty() || view.rows.empty() || view.rows.back().rank >= view.total;
  // "First" needs no cursor because "/" is the top. "Last" asks for the rows before kTableEnd, so
  // it works without knowing where the final page begins.
  const std::string pages =
      Fill(t::kPageLinks,
           {{"first", PageLink("first", "1位から", top ? "" : "/")},
            {"previous", PageLink("prev", "← 前へ", top ? "" : "/?before=" + view.previous)},
            {"next", PageLink("next", "次へ →", end ? "" : "/?after=" + view.next)},
            {"last", PageLink("last", "最後", end ? "" : std::string("/?before=") + kTableEnd)}});
  return Fill(t::kTablePage, {{"head", Head("ハタケバスター ランキング")},
                              {"play", PlayLink(withWeb)},
                              {"verified", kVerifiedSentence},
                              {"count", count},
                              {"pages", view.total > 0 ? pages : ""},
                              {"scores", scores}});
}

std::string PlayerPage(const PlayerStanding& player, const PlayerDailyView& daily,
                       std::int64_t limit, bool withWeb) {
  // Starts from the text for a player without a best run and is replaced only when there is one,
  // so `best` is not dereferenced when unset.
  std::string best = t::kNoBest;
  if (player.best) {
    const RunRow& run = *player.best;
    best = Fill(t::kPlayerBest, {{"id", std::to_string(run.id)},
                                 {"score", std::to_string(run.score)},
                                 {"title", Title(run.score)},
                                 {"rank", Thousands(run.rank)},
                                 {"total", Thousands(player.tableSize)}});
  }
  std::string runs = t::kNoRuns;
  if (!player.recent.empty()) {
    std::string lines;
    for (const RunRow& run : player.recent) {
      const bool verified = run.state == "verified";
      const std::string figures =
          verified ? Fill(t::kRunFigures, {{"score", std::to_string(run.score)},
                                           {"maxCombo", std::to_string(run.maxCombo)},
                                           {"hitRate", std::to_string(run.hitRate)}})
                   : std::string(t::kNoFigures);
      // A hidden run keeps its row and its state, but its reason is left out of the list.
      const std::string why = run.reason.empty() || run.state == "hidden"
                                  ? std::string()
                                  : Fill(t::kRunWhy, {{"reason", EscapeHtml(run.reason)}});
      lines += Fill(t::kPlayerRun, {{"id", std::to_string(run.id)},
                                    {"date", Date(run.receivedMs)},
                                    {"round", std::to_string(run.round)},
                                    {"figures", figures},
                                    {"state", EscapeHtml(run.state)},
                                    {"why", why}});
    }
    runs = Fill(t::kPlayerRuns, {{"rows", lines}});
  }
  // A full page is taken as the sign that older runs may follow. The test for a positive limit
  // also protects back() below: with a limit of 0 and no runs, 0 == 0 would hold and back() would
  // read an empty vector.
  const bool more = static_cast<std::int64_t>(player.recent.size()) == limit && limit > 0;
  const std::string older =
      more ? Fill(t::kOlderRuns, {{"player", std::to_string(player.id)},
                                  {"before", std::to_string(player.recent.back().id)}})
           : std::string();
  // The daily section depends on the days listed, so with none of them the count of days and the
  // streak are dropped as well.
  std::string days;
  for (const DailyWinner& day : daily.daily.days) {
    days += Fill(t::kPlayerDailyDay, {{"day", DayText(day.day)},
                                      {"rank", Thousands(day.run.rank)},
                                      {"id", std::to_string(day.run.id)},
                                      {"score", std::to_string(day.run.score)}});
  }
  const std::string dailyPart =
      days.empty() ? std::string()
                   : Fill(t::kPlayerDaily, {{"days", Thousands(daily.daily.daysPlayed) + " 日"},
                                            {"streak", Thousands(daily.streak) + " 日"},
                                            {"rows", days}});
  return Fill(t::kPlayerPage, {{"head", Head(player.name + " — ハタケバスター")},
                               {"header", Header(withWeb)},
                               {"name", EscapeHtml(player.name)},
                               {"best", best},
                               {"runsSent", Thousands(player.runs)},
                               {"since", Date(player.createdMs)},
                               {"daily", dailyPart},
                               {"runs", runs},
                               {"older", older}});
}

// The page has two forms. Today's lists past winners and may offer play; a past day's has neither,
// but its link to the next day works.
std::string DailyPage(const DailyView& view, bool withWeb) {
  const bool today = view.day == view.today;
  const std::string day = DayText(view.day);
  std::string past;
  if (today) {
    std::string lines;
    for (const DailyWinner& winner : view.past) {
      lines += Fill(t::kDailyPastDay, {{"day", DayText(winner.day)},
                                       {"player", std::to_string(winner.run.player)},
                                       {"name", EscapeHtml(winner.run.name)},
                                       {"id", std::to_string(winner.run.id)},
                                       {"score", std::to_string(winner.run.score)}});
    }
    // The list starts at the newest past day when `pastBefore` is today, and the link back to it
    // is then greyed out. The caller has to set `pastBefore` even without ?before=, because its
    // default of 0 would read as a list far in the past.
    const bool first = view.pastBefore >= view.today;
    // When the list is at its newest and nothing older follows, both links would be dead, so the
    // whole part is dropped. Otherwise the older link continues from the last day shown, which
    // means `pastMore` may be set only when `past` has rows.
    const std::string pages =
        first && !view.pastMore
            ? std::string()
            : Fill(t::kDailyPastPages,
                   {{"newer", PageLink("newer", "← 最近の日", first ? "" : "/daily")},
                    {"older",
                     PageLink(
                         "older", "もっと前の日 →",
                         view.pastMore ? "/daily?before=" + DayText(view.past.back().day) : "")}});
    past = (lines.empty() ? std::string(t::kNoDailyPast) : Fill(t::kDailyPast, {{"rows", lines}})) +
           pages;
  }
  // Today's page has one address, "/daily", so the day before today links there and not to a dated
  // page. With today = 100, day 99 leads to "/daily" and day 98 to the dated page of day 99. On
  // today's own page this value is not used.
  const std::string next =
      view.day + 1 >= view.today ? "/daily" : "/daily/" + DayText(view.day + 1);
  const std::string days = Fill(
      t::kDailyDays, {{"previous", PageLink("prev", "← 前の日", "/daily/" + DayText(view.day - 1))},
                      {"next", PageLink("next", "次の日 →", today ? "" : next)}});
  // The table holds one row per player, so its size is the number of players; when `more` is set
  // the text says "or more" and that only the top is shown.
  return Fill(t::kDailyPage,
              {{"head", Head((today ? "今日のチャレンジ " : "デイリーチャレンジ ") + day +
                             " — ハタケバスター")},
               {"header", Header(withWeb)},
               {"title", today ? "今日のチャレンジ" : "デイリーチャレンジ"},
               {"day", day},
               {"play", today && withWeb ? std::string(t::kDailyPlayLink) : std::string()},
               {"count", Thousands(static_cast<std::int64_t>(view.rows.size())) +
                             (view.more ? " 人以上 (上位のみ)" : " 人")},
               {"days", days},
               {"scores", view.rows.empty() ? std::string(t::kEmptyDaily)
                                            : ScoreTable(view.rows, 0, withWeb)},
               {"past", past}});
}

// Takes no `withWeb`, so the header is made without the play link. The reason is escaped here, and
// callers pass it as plain text.
std::string BadRequestPage(const std::string& why) {
  return Fill(
      t::kBadRequestPage,
      {{"head", Head("ハタケバスター")}, {"header", Header(false)}, {"why", EscapeHtml(why)}});
}

std::string NotFoundPage() {
  return Fill(t::kNotFoundPage, {{"head", Head("ハタケバスター")}, {"header", Header(false)}});
}

// `what` goes into the page as it is, so it has to be one of the fixed words and not text from a
// request.
std::string HiddenPage(const std::string& what) {
  return Fill(t::kHiddenPage,
              {{"head", Head("ハタケバスター")}, {"header", Header(false)}, {"what", what}});
}

}  // namespace hb::server
