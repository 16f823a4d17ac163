// The HTML of the server's pages (pages.cpp fills them in): {{name}} marks
// where a value goes, already made safe for HTML by the page's maker.
// Nothing else in them is read: the style sheet's own braces are its own.
#pragma once

namespace hb::server::page_templates {

// Every page's head, titled {{title}}, and its one style sheet.
inline constexpr const char* kHead = R"html(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{{title}}</title>
<style>
body{font-family:"IPAGothic","IPAPGothic","Noto Sans CJK JP",sans-serif;background:#f4efe1;color:#2b2118;margin:2em auto;max-width:60em;padding:0 1em}
h1{color:#b8261c}
table{border-collapse:collapse;width:100%}
th,td{padding:.3em .6em;border-bottom:1px solid #d8cfb8;text-align:left}
td.n{text-align:right;font-variant-numeric:tabular-nums}
.badge{background:#3c7a2a;color:#fff;border-radius:.3em;padding:0 .4em;font-size:.85em}
.rejected{background:#9a2a1c}
.pending{background:#8a7a3a}
.flag{background:#b8651c;padding:.1em .4em}
</style>
</head>
<body>
)html";

// The table: {{scores}} is kEmptyTable or kScoreTable.
inline constexpr const char* kTablePage = R"html({{head}}<h1>ハタケバスター ランキング</h1>
<p id="verified-note">{{verified}}.</p>
{{scores}}</body>
</html>
)html";

inline constexpr const char* kEmptyTable = R"html(<p id="empty">No verified runs yet.</p>
)html";

inline constexpr const char* kScoreTable = R"html(<table id="scores">
<thead><tr><th>Rank</th><th>Name</th><th>Score</th><th>Best combo</th><th>Hit rate</th><th>Date</th><th></th><th></th></tr></thead>
<tbody>
{{rows}}</tbody>
</table>
)html";

// One row of kScoreTable; {{watch}} is kWatchLink or nothing.
inline constexpr const char* kScoreRow =
    R"html(<tr id="run-{{id}}"><td class="n">{{rank}}</td><td class="name"><a href="/runs/{{id}}">{{name}}</a></td><td class="n score">{{score}}</td><td class="n">{{maxCombo}}</td><td class="n">{{hitRate}}%</td><td>{{date}}</td><td><span class="badge">verified</span></td><td><a class="download" href="{{replay}}" download>replay</a>{{watch}}</td></tr>
)html";

inline constexpr const char* kWatchLink = R"html( <a class="watch" href="{{href}}">watch</a>)html";

// A run's page: {{reason}} is kRunReason or nothing, {{verified}}
// kRunVerified or nothing, {{note}} kVerifiedNote or nothing.
inline constexpr const char* kRunPage = R"html({{head}}<h1>Run {{id}}</h1>
<p><a href="/">ランキング</a></p>
<dl>
<dt>Player</dt><dd class="name">{{name}}</dd>
<dt>State</dt><dd><span id="state" class="badge {{state}}">{{state}}</span></dd>
{{reason}}<dt>Round</dt><dd>{{round}}</dd>
<dt>Claimed score</dt><dd>{{claimedScore}}</dd>
{{verified}}<dt>Submitted</dt><dd>{{date}}</dd>
</dl>
{{note}}<p><a class="download" href="{{replay}}" download>replay</a>{{watch}}</p>
</body>
</html>
)html";

inline constexpr const char* kRunReason =
    R"html(<dt>Reason</dt><dd id="reason">{{reason}}: {{detail}}</dd>
)html";

inline constexpr const char* kRunVerified = R"html(<dt>Score</dt><dd id="score">{{score}}</dd>
<dt>Rank</dt><dd>{{rank}} ({{title}})</dd>
<dt>Best combo</dt><dd>{{maxCombo}}</dd>
<dt>Hit rate</dt><dd>{{hitRate}}%</dd>
)html";

inline constexpr const char* kVerifiedNote = R"html(<p>{{verified}}.</p>
)html";

// How a judged run was played: a line a figure, and its flags for review.
inline constexpr const char* kRunPlayLine = R"html(<dt>{{what}}</dt><dd>{{value}}</dd>
)html";

inline constexpr const char* kRunFlags =
    R"html(<dt>Flagged for review</dt><dd id="flags"><span class="badge flag">{{flags}}</span></dd>
)html";

inline constexpr const char* kNotFoundPage = R"html({{head}}<h1>Not found</h1>
<p><a href="/">ランキング</a></p>
</body>
</html>
)html";

}  // namespace hb::server::page_templates
