#include "server/pages.h"

#include <ctime>

#include "game/rank_titles.h"

namespace hb::server {
namespace {

constexpr const char* kVerifiedSentence =
    "verified: the server replayed these inputs and they give this score";

std::string Head(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         EscapeHtml(title) +
         "</title>\n<style>\n"
         "body{font-family:\"IPAGothic\",\"IPAPGothic\",\"Noto Sans CJK JP\",sans-serif;"
         "background:#f4efe1;color:#2b2118;margin:2em auto;max-width:60em;padding:0 1em}\n"
         "h1{color:#b8261c}\ntable{border-collapse:collapse;width:100%}\n"
         "th,td{padding:.3em .6em;border-bottom:1px solid #d8cfb8;text-align:left}\n"
         "td.n{text-align:right;font-variant-numeric:tabular-nums}\n"
         ".badge{background:#3c7a2a;color:#fff;border-radius:.3em;padding:0 .4em;font-size:.85em}\n"
         ".rejected{background:#9a2a1c}\n.pending{background:#8a7a3a}\n"
         "</style>\n</head>\n<body>\n";
}

std::string Date(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
  return text;
}

std::string ReplayLink(std::int64_t id) { return "/api/v1/runs/" + std::to_string(id) + "/replay"; }

std::string WatchLink(std::int64_t id) { return "/web/?replay=" + ReplayLink(id); }

}  // namespace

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

std::string TablePage(const std::vector<RunRow>& rows, bool withWeb) {
  std::string page = Head("ハタケバスター ランキング");
  page += "<h1>ハタケバスター ランキング</h1>\n<p id=\"verified-note\">";
  page += kVerifiedSentence;
  page += ".</p>\n";
  if (rows.empty()) {
    page += "<p id=\"empty\">No verified runs yet.</p>\n";
  } else {
    page +=
        "<table id=\"scores\">\n<thead><tr><th>Rank</th><th>Name</th><th>Score</th>"
        "<th>Best combo</th><th>Hit rate</th><th>Date</th><th></th><th></th></tr></thead>\n"
        "<tbody>\n";
    for (const RunRow& row : rows) {
      const std::string id = std::to_string(row.id);
      page += "<tr id=\"run-" + id + "\"><td class=\"n\">" + std::to_string(row.rank) +
              "</td><td class=\"name\"><a href=\"/runs/" + id + "\">" + EscapeHtml(row.name) +
              "</a></td><td class=\"n score\">" + std::to_string(row.score) +
              "</td><td class=\"n\">" + std::to_string(row.maxCombo) + "</td><td class=\"n\">" +
              std::to_string(row.hitRate) + "%</td><td>" + Date(row.receivedMs) +
              "</td><td><span class=\"badge\">verified</span></td><td><a class=\"download\" "
              "href=\"" +
              ReplayLink(row.id) + "\" download>replay</a>";
      if (withWeb)
        page += " <a class=\"watch\" href=\"" + EscapeHtml(WatchLink(row.id)) + "\">watch</a>";
      page += "</td></tr>\n";
    }
    page += "</tbody>\n</table>\n";
  }
  page += "</body>\n</html>\n";
  return page;
}

std::string RunPage(const RunRow& run, bool withWeb) {
  const std::string id = std::to_string(run.id);
  std::string page = Head("ハタケバスター run " + id);
  page += "<h1>Run " + id + "</h1>\n<p><a href=\"/\">ランキング</a></p>\n<dl>\n";
  page += "<dt>Player</dt><dd class=\"name\">" + EscapeHtml(run.name) + "</dd>\n";
  page += "<dt>State</dt><dd><span id=\"state\" class=\"badge " + EscapeHtml(run.state) + "\">" +
          EscapeHtml(run.state) + "</span></dd>\n";
  if (!run.reason.empty()) {
    page += "<dt>Reason</dt><dd id=\"reason\">" + EscapeHtml(run.reason) + ": " +
            EscapeHtml(run.detail) + "</dd>\n";
  }
  page += "<dt>Round</dt><dd>" + std::to_string(run.round) + "</dd>\n";
  page += "<dt>Claimed score</dt><dd>" + std::to_string(run.claimedScore) + "</dd>\n";
  if (run.state == "verified") {
    page += "<dt>Score</dt><dd id=\"score\">" + std::to_string(run.score) + "</dd>\n";
    page +=
        "<dt>Rank</dt><dd>" + std::to_string(run.rank) + " (" + RankTitle(run.score) + ")</dd>\n";
    page += "<dt>Best combo</dt><dd>" + std::to_string(run.maxCombo) + "</dd>\n";
    page += "<dt>Hit rate</dt><dd>" + std::to_string(run.hitRate) + "%</dd>\n";
  }
  page += "<dt>Submitted</dt><dd>" + Date(run.receivedMs) + "</dd>\n</dl>\n";
  if (run.state == "verified") page += std::string("<p>") + kVerifiedSentence + ".</p>\n";
  page += "<p><a class=\"download\" href=\"" + ReplayLink(run.id) + "\" download>replay</a>";
  if (withWeb)
    page += " <a class=\"watch\" href=\"" + EscapeHtml(WatchLink(run.id)) + "\">watch</a>";
  page += "</p>\n</body>\n</html>\n";
  return page;
}

std::string NotFoundPage() {
  return Head("ハタケバスター") +
         "<h1>Not found</h1>\n<p><a href=\"/\">ランキング</a></p>\n</body>\n</html>\n";
}

}  // namespace hb::server
