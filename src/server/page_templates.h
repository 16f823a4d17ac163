// The HTML of the server's pages (pages.cpp fills them in): {{name}} marks
// where a value goes, already made safe for HTML by the page's maker.
// Nothing else in them is read: the style sheet's own braces are its own.
#pragma once

namespace hb::server::page_templates {

// Every page's head, titled {{title}}, and its one style sheet: one column
// on a phone (the table keeps rank, name and figures; dates and links are
// on the run's page), the whole table from 40em up.
inline constexpr const char* kHead = R"html(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{{title}}</title>
<style>
*{box-sizing:border-box}
body{font-family:"IPAGothic","IPAPGothic","Noto Sans CJK JP",sans-serif;background:#f4efe1;color:#2b2118;margin:0 auto;max-width:62em;padding:.6em 1em 2em;line-height:1.45}
header{display:flex;flex-wrap:wrap;align-items:center;justify-content:space-between;gap:.3em 1em;border-bottom:3px solid #b8261c;padding-bottom:.3em;margin-bottom:.6em}
h1{color:#b8261c;font-size:1.6em;margin:.1em 0;overflow-wrap:anywhere}
h2{font-size:1.15em;margin:1.2em 0 .3em}
a{color:#1f5c8f}
.play{background:#b8261c;color:#fff;border-radius:.4em;padding:.3em .9em;text-decoration:none;font-weight:bold;white-space:nowrap}
.home{white-space:nowrap}
.note{color:#5b4c3c;font-size:.9em;margin:.3em 0}
table{border-collapse:collapse;width:100%}
#runs{max-width:46em}
#daily{max-width:32em}
th,td{padding:.35em .5em;border-bottom:1px solid #d8cfb8;text-align:left;vertical-align:baseline}
th{font-size:.85em;color:#5b4c3c;font-weight:bold;border-bottom:2px solid #b9ab8c}
.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
td.name{overflow-wrap:anywhere}
td.day{white-space:nowrap}
td.score{font-weight:bold}
tr.here td{background:#fbe7a1}
tbody tr{scroll-margin-top:35vh}
.actions a{display:inline-block;padding:.3em .9em;margin:0 .5em .5em 0;border:1px solid #1f5c8f;border-radius:.4em;text-decoration:none}
tbody tr:hover td{background:#efe6cf}
.badge{background:#3c7a2a;color:#fff;border-radius:.3em;padding:0 .4em;font-size:.85em;white-space:nowrap}
.rejected{background:#9a2a1c}
.pending{background:#8a7a3a}
.flag{background:#b8651c;padding:.1em .4em}
.why{display:block;font-size:.85em;color:#7a2a1c}
nav.pages{display:flex;flex-wrap:wrap;justify-content:center;gap:.5em;margin:.7em 0}
nav.pages a,nav.pages span{padding:.25em .6em;border:1px solid #b9ab8c;border-radius:.35em;text-decoration:none;white-space:nowrap}
nav.pages span{color:#a89b80;border-color:#ddd3bc}
dl.facts{display:grid;grid-template-columns:max-content 1fr;gap:.25em 1em;margin:.6em 0}
dl.facts dt{color:#5b4c3c}
dl.facts dd{margin:0;overflow-wrap:anywhere}
@media (max-width:40em){body{padding:.4em .5em 2em}h1{font-size:1.3em}th,td{padding:.3em .25em}.wide{display:none}}
</style>
</head>
<body>
)html";

// The top of every page but the table's: the table's name as a link home,
// {{play}} is kPlayLink or nothing.
inline constexpr const char* kHeader =
    R"html(<header><a class="home" href="/">ハタケバスター ランキング</a> <a class="home" href="/daily">今日のチャレンジ</a>{{play}}</header>
)html";

inline constexpr const char* kPlayLink =
    R"html(<a class="play" href="/web/">ブラウザで遊ぶ</a>)html";

// The table: {{scores}} is kEmptyTable or kScoreTable, {{pages}} kPageLinks.
inline constexpr const char* kTablePage =
    R"html({{head}}<header><h1>ハタケバスター ランキング</h1><a class="home" href="/daily">今日のチャレンジ</a>{{play}}</header>
<p id="verified-note" class="note">{{verified}}.</p>
<p id="count">{{count}}</p>
{{pages}}{{scores}}{{pages}}</body>
</html>
)html";

inline constexpr const char* kEmptyTable = R"html(<p id="empty">No verified runs yet.</p>
)html";

inline constexpr const char* kScoreTable = R"html(<table id="scores">
<thead><tr><th class="n">Rank</th><th>Name</th><th class="n">Score</th><th class="n">Combo</th><th class="n">Hit rate</th><th class="wide">Date</th><th class="wide"></th><th class="wide"></th></tr></thead>
<tbody>
{{rows}}</tbody>
</table>
)html";

// One row of kScoreTable; {{here}} marks the run the page is about,
// {{watch}} is kWatchLink or nothing.
inline constexpr const char* kScoreRow =
    R"html(<tr id="run-{{id}}"{{here}}><td class="n">{{rank}}</td><td class="name"><a href="/players/{{player}}">{{name}}</a></td><td class="n score"><a href="/runs/{{id}}">{{score}}</a></td><td class="n">{{maxCombo}}</td><td class="n">{{hitRate}}%</td><td class="wide">{{date}}</td><td class="wide"><span class="badge">verified</span></td><td class="wide"><a class="download" href="{{replay}}" download>replay</a>{{watch}}</td></tr>
)html";

inline constexpr const char* kWatchLink = R"html( <a class="watch" href="{{href}}">watch</a>)html";

// The browser's game with this run chosen to race, beside the name to play as.
inline constexpr const char* kRaceLink =
    R"html( <a class="race" id="race-run" href="{{href}}">race this run</a>)html";

// The links through the table: {{first}}, {{previous}}, {{next}} and
// {{last}} are each kPageLink or kNoPageLink.
inline constexpr const char* kPageLinks =
    R"html(<nav class="pages">{{first}}{{previous}}{{next}}{{last}}</nav>
)html";

inline constexpr const char* kPageLink =
    R"html(<a class="{{class}}" rel="{{class}}" href="{{href}}">{{text}}</a>)html";

inline constexpr const char* kNoPageLink = R"html(<span class="{{class}}">{{text}}</span>)html";

// A player's page: {{best}} is kPlayerBest or kNoBest, {{runs}} kPlayerRuns
// or kNoRuns, {{older}} kOlderRuns or nothing.
inline constexpr const char* kPlayerPage = R"html({{head}}{{header}}<h1 class="name">{{name}}</h1>
<dl class="facts">
{{best}}<dt>Runs sent</dt><dd id="runs-sent">{{runsSent}}</dd>
<dt>Playing since</dt><dd>{{since}}</dd>
</dl>
{{daily}}<h2>Runs</h2>
{{runs}}{{older}}</body>
</html>
)html";

// A player's days of the daily challenge: {{rows}} kPlayerDailyDay lines.
inline constexpr const char* kPlayerDaily = R"html(<h2>デイリーチャレンジ</h2>
<dl class="facts">
<dt>Days played</dt><dd id="daily-days">{{days}}</dd>
<dt>Streak</dt><dd id="daily-streak">{{streak}}</dd>
</dl>
<table id="daily">
<thead><tr><th>Day</th><th class="n">Rank</th><th class="n">Score</th></tr></thead>
<tbody>
{{rows}}</tbody>
</table>
)html";

inline constexpr const char* kPlayerDailyDay =
    R"html(<tr><td class="day"><a href="/daily/{{day}}">{{day}}</a></td><td class="n">{{rank}}位</td><td class="n score"><a href="/runs/{{id}}">{{score}}</a></td></tr>
)html";

inline constexpr const char* kPlayerBest =
    R"html(<dt>Best</dt><dd id="best"><a href="/runs/{{id}}">{{score}}</a> ({{title}})</dd>
<dt>Rank</dt><dd id="rank">{{rank}} of {{total}} · <a href="/?around={{id}}#run-{{id}}">around it</a></dd>
)html";

inline constexpr const char* kNoBest = R"html(<dt>Best</dt><dd id="best">no verified run yet</dd>
)html";

inline constexpr const char* kNoRuns = R"html(<p id="no-runs">No runs.</p>
)html";

inline constexpr const char* kPlayerRuns = R"html(<table id="runs">
<thead><tr><th>Date</th><th class="n">Round</th><th class="n">Score</th><th class="n wide">Combo</th><th class="n wide">Hit rate</th><th>Verdict</th></tr></thead>
<tbody>
{{rows}}</tbody>
</table>
)html";

// One row of kPlayerRuns: {{figures}} is kRunFigures or kNoFigures, {{why}}
// kRunWhy or nothing.
inline constexpr const char* kPlayerRun =
    R"html(<tr id="run-{{id}}"><td><a href="/runs/{{id}}">{{date}}</a></td><td class="n">{{round}}</td>{{figures}}<td><span class="badge {{state}}">{{state}}</span>{{why}}</td></tr>
)html";

inline constexpr const char* kRunFigures =
    R"html(<td class="n score">{{score}}</td><td class="n wide">{{maxCombo}}</td><td class="n wide">{{hitRate}}%</td>)html";

inline constexpr const char* kNoFigures =
    R"html(<td class="n">–</td><td class="n wide">–</td><td class="n wide">–</td>)html";

inline constexpr const char* kRunWhy = R"html(<span class="why">{{reason}}</span>)html";

inline constexpr const char* kOlderRuns =
    R"html(<nav class="pages"><a class="newest" href="/players/{{player}}">Newest runs</a><a class="older" rel="next" href="/players/{{player}}?before={{before}}">Older runs</a></nav>
)html";

// A run's page: {{reason}} is kRunReason or nothing, {{verified}}
// kRunVerified or nothing, {{note}} kVerifiedNote or nothing, {{race}}
// kRaceLink or nothing.
inline constexpr const char* kRunPage = R"html({{head}}{{header}}<h1>Run {{id}}</h1>
<dl class="facts">
<dt>Player</dt><dd class="name"><a href="/players/{{player}}">{{name}}</a></dd>
<dt>State</dt><dd><span id="state" class="badge {{state}}">{{state}}</span></dd>
{{reason}}<dt>Round</dt><dd>{{round}}</dd>
<dt>Claimed score</dt><dd>{{claimedScore}}</dd>
{{verified}}<dt>Submitted</dt><dd id="date">{{date}}</dd>
</dl>
{{note}}<p class="actions"><a class="download" href="{{replay}}" download>replay</a>{{watch}}{{race}}</p>
</body>
</html>
)html";

inline constexpr const char* kRunReason =
    R"html(<dt>Reason</dt><dd id="reason">{{reason}}: {{detail}}</dd>
)html";

inline constexpr const char* kRunVerified = R"html(<dt>Score</dt><dd id="score">{{score}}</dd>
<dt>Rank</dt><dd><a href="/?around={{id}}#run-{{id}}">{{rank}}</a> ({{title}})</dd>
<dt>Best combo</dt><dd id="combo">{{maxCombo}}</dd>
<dt>Hit rate</dt><dd id="hit-rate">{{hitRate}}%</dd>
)html";

inline constexpr const char* kVerifiedNote = R"html(<p class="note">{{verified}}.</p>
)html";

// How a judged run was played: a line a figure, and its flags for review.
inline constexpr const char* kRunPlayLine = R"html(<dt>{{what}}</dt><dd>{{value}}</dd>
)html";

inline constexpr const char* kRunFlags =
    R"html(<dt>Flagged for review</dt><dd id="flags"><span class="badge flag">{{flags}}</span></dd>
)html";

// A day of the daily challenge: {{play}} is kDailyPlayLink or nothing,
// {{days}} kDailyDays, {{scores}} kScoreTable or kEmptyDaily, {{past}}
// kDailyPast, kNoDailyPast or nothing (a past day's page).
inline constexpr const char* kDailyPage =
    R"html({{head}}{{header}}<h1>{{title}} <span id="day">{{day}}</span></h1>
<p class="note">毎日ひとつのシード (UTC の日付) で全員が同じラウンドを遊びます。その日のうちに何回でも遊べて、各プレイヤーのいちばん良い認定スコアが順位になります。</p>
{{play}}<p id="count">参加 {{count}}</p>
{{days}}{{scores}}{{past}}</body>
</html>
)html";

inline constexpr const char* kDailyPlayLink =
    R"html(<p class="actions"><a class="play-daily" href="/web/?daily=1">今日のチャレンジを遊ぶ</a></p>
)html";

inline constexpr const char* kDailyDays = R"html(<nav class="pages">{{previous}}{{next}}</nav>
)html";

inline constexpr const char* kEmptyDaily =
    R"html(<p id="empty">No verified runs on this day yet.</p>
)html";

inline constexpr const char* kDailyPast = R"html(<h2>過去の日</h2>
<table id="past">
<thead><tr><th>Day</th><th>Winner</th><th class="n">Score</th></tr></thead>
<tbody>
{{rows}}</tbody>
</table>
)html";

inline constexpr const char* kDailyPastDay =
    R"html(<tr><td class="day"><a href="/daily/{{day}}">{{day}}</a></td><td class="name"><a href="/players/{{player}}">{{name}}</a></td><td class="n score"><a href="/runs/{{id}}">{{score}}</a></td></tr>
)html";

// Past days further back: {{newer}} and {{older}} are page links.
inline constexpr const char* kDailyPastPages =
    R"html(<nav class="pages" id="past-pages">{{newer}}{{older}}</nav>
)html";

inline constexpr const char* kNoDailyPast = R"html(<h2>過去の日</h2>
<p id="no-past">No past days yet.</p>
)html";

inline constexpr const char* kNotFoundPage = R"html({{head}}{{header}}<h1>Not found</h1>
<p><a href="/">ランキング</a></p>
</body>
</html>
)html";

// A run or player the moderators hid: said so, and nothing of it shown.
inline constexpr const char* kHiddenPage = R"html({{head}}{{header}}<h1>Hidden</h1>
<p id="hidden">This {{what}} is hidden by the moderators.</p>
<p><a href="/">ランキング</a></p>
</body>
</html>
)html";

inline constexpr const char* kBadRequestPage = R"html({{head}}{{header}}<h1>Bad request</h1>
<p id="why">{{why}}</p>
<p><a href="/">ランキング</a></p>
</body>
</html>
)html";

}  // namespace hb::server::page_templates
