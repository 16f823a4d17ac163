#include "server/pages.h"

#include <algorithm>
#include <ctime>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "game/rank_titles.h"
#include "server/page_templates.h"
#include "server/play_figures.h"

namespace hb::server {
namespace {

namespace t = page_templates;

constexpr const char* kVerifiedSentence =
    "verified: the server replayed these inputs and they give this score";

using Values = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// `page` with each {{name}} replaced by its value (values are not read
// again); a name without a value is a fault of this file.
std::string Fill(std::string_view page, Values values) {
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
    const auto value = std::find_if(values.begin(), values.end(),
                                    [&](const auto& pair) { return pair.first == name; });
    if (value == values.end()) throw std::logic_error("a page template has no value for a name");
    out += value->second;
    at = close + 2;
  }
}

std::string Head(const std::string& title) {
  return Fill(t::kHead, {{"title", EscapeHtml(title)}});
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

namespace {

// The "watch" link of run `id`, when the browser build is served.
std::string WatchPart(std::int64_t id, bool withWeb) {
  return withWeb ? Fill(t::kWatchLink, {{"href", EscapeHtml(WatchLink(id))}}) : std::string();
}

// How a judged run was played (nothing for a run judged before the server
// kept it, or still pending), with its flags.
std::string PlayPart(const RunRow& run) {
  if (run.play.frames == 0) return std::string();
  std::string flags;
  for (const char c : run.flags) flags += c == ',' ? std::string(", ") : std::string(1, c);
  std::string part =
      flags.empty() ? std::string() : Fill(t::kRunFlags, {{"flags", EscapeHtml(flags)}});
  for (const auto& [what, value] : PlayLines(run.play)) {
    part += Fill(t::kRunPlayLine, {{"what", EscapeHtml(what)}, {"value", EscapeHtml(value)}});
  }
  return part;
}

}  // namespace

std::string TablePage(const std::vector<RunRow>& rows, bool withWeb) {
  std::string scores = t::kEmptyTable;
  if (!rows.empty()) {
    std::string lines;
    for (const RunRow& row : rows) {
      const std::string id = std::to_string(row.id);
      lines += Fill(t::kScoreRow, {{"id", id},
                                   {"rank", std::to_string(row.rank)},
                                   {"name", EscapeHtml(row.name)},
                                   {"score", std::to_string(row.score)},
                                   {"maxCombo", std::to_string(row.maxCombo)},
                                   {"hitRate", std::to_string(row.hitRate)},
                                   {"date", Date(row.receivedMs)},
                                   {"replay", ReplayLink(row.id)},
                                   {"watch", WatchPart(row.id, withWeb)}});
    }
    scores = Fill(t::kScoreTable, {{"rows", lines}});
  }
  return Fill(t::kTablePage, {{"head", Head("ハタケバスター ランキング")},
                              {"verified", kVerifiedSentence},
                              {"scores", scores}});
}

std::string RunPage(const RunRow& run, bool withWeb) {
  const std::string id = std::to_string(run.id);
  const bool verified = run.state == "verified";
  const std::string reason = run.reason.empty()
                                 ? std::string()
                                 : Fill(t::kRunReason, {{"reason", EscapeHtml(run.reason)},
                                                        {"detail", EscapeHtml(run.detail)}});
  const std::string scores =
      verified ? Fill(t::kRunVerified, {{"score", std::to_string(run.score)},
                                        {"rank", std::to_string(run.rank)},
                                        {"title", RankTitle(run.score)},
                                        {"maxCombo", std::to_string(run.maxCombo)},
                                        {"hitRate", std::to_string(run.hitRate)}})
               : std::string();
  const std::string note =
      verified ? Fill(t::kVerifiedNote, {{"verified", kVerifiedSentence}}) : std::string();
  return Fill(t::kRunPage, {{"head", Head("ハタケバスター run " + id)},
                            {"id", id},
                            {"name", EscapeHtml(run.name)},
                            {"state", EscapeHtml(run.state)},
                            {"reason", reason},
                            {"round", std::to_string(run.round)},
                            {"claimedScore", std::to_string(run.claimedScore)},
                            {"verified", scores + PlayPart(run)},
                            {"date", Date(run.receivedMs)},
                            {"note", note},
                            {"replay", ReplayLink(run.id)},
                            {"watch", WatchPart(run.id, withWeb)}});
}

std::string NotFoundPage() { return Fill(t::kNotFoundPage, {{"head", Head("ハタケバスター")}}); }

}  // namespace hb::server
