// The fixed texts: every glyph the scenes draw, in every color they draw it
// in, is named at start-up (Media::PrepareText), so that no frame has to make
// one. Checked on a whole game played through the program, and on every
// popup, HUD state, reveal, rank title and option value the screens can show.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/program.h"
#include "frame/scene_dispatch.h"
#include "media/null_media.h"
#include "round/play_field_drawing.h"
#include "round/play_scene.h"
#include "round/round_timing.h"
#include "screens/options_screen.h"
#include "screens/results_screen.h"
#include "support/scratch_dir.h"

namespace hb {
namespace {

// One character of a font in a color.
using Ink = std::tuple<int, std::string, Color>;

// The UTF-8 characters of a text, one by one.
std::vector<std::string> Characters(const char* text) {
  std::vector<std::string> out;
  for (const char* p = text; *p != '\0';) {
    const char* start = p++;
    while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++p;
    out.emplace_back(start, p);
  }
  return out;
}

struct Inks {
  std::set<Ink> prepared;
  std::set<Ink> drawn;               // once the frames have begun
  std::set<std::string> drawnTexts;  // the same, as whole texts
  int preparedInFrames = 0;          // PrepareText calls once the frames have begun
};

// Drawn inks that were never prepared, one to a line.
std::string Unprepared(const Inks& inks) {
  std::string out;
  for (const Ink& ink : inks.drawn) {
    if (inks.prepared.count(ink) != 0) continue;
    char color[16];
    std::snprintf(color, sizeof color, "%06X", static_cast<unsigned>(std::get<2>(ink)));
    out += "font " + std::to_string(std::get<0>(ink)) + " \"" + std::get<1>(ink) + "\" in " +
           color + "\n";
  }
  return out;
}

// A media layer that keeps what was prepared and what was drawn. The frames
// begin with the first cleared screen (the loading picture is not a frame).
class InkRecorder : public NullMedia {
 public:
  explicit InkRecorder(Inks& inks) : inks_(inks) {}
  bool inFrames = false;

  void ClearScreen() override { inFrames = true; }
  void PrepareText(int font, const char* text, Color color) override {
    if (inFrames) ++inks_.preparedInFrames;
    for (const std::string& c : Characters(text)) inks_.prepared.insert({font, c, color});
  }
  void DrawTextWithFont(int, int, const char* text, Color color, int font) override {
    if (!inFrames) return;
    inks_.drawnTexts.insert(text);
    for (const std::string& c : Characters(text)) inks_.drawn.insert({font, c, color});
  }

 private:
  Inks& inks_;
};

// The title, the options with both volumes turned down and the hit sounds
// changed, back to the title, a round with a shot every 8 frames, the cannon
// moving and a pause, its end and results, and back to the title.
std::string WholeGameReplay() {
  std::ostringstream events;
  auto tap = [&events](int frame, const char* key) {
    events << frame << " +" << key << "\n" << frame + 1 << " -" << key << "\n";
  };
  tap(2, "down");
  tap(4, "z");
  events << "100 +left\n140 -left\n";
  tap(150, "down");
  events << "155 +left\n200 -left\n";
  tap(210, "down");
  tap(220, "z");
  tap(240, "x");
  tap(360, "up");
  tap(370, "z");
  for (int f = 704; f < 7900; f += 8) {
    tap(f, "z");
    if ((f - 704) % 240 == 0) events << f + 2 << " +up\n" << f + 62 << " -up\n";
    if ((f - 704) % 240 == 120) events << f + 2 << " +down\n" << f + 62 << " -down\n";
    if (f == 2000) events << "2003 +space\n2004 -space\n2100 +space\n2101 -space\n";
  }
  tap(8600, "space");
  // Events in frame order.
  std::vector<std::pair<int, std::string>> lines;
  std::istringstream in(events.str());
  for (std::string line; std::getline(in, line);) lines.emplace_back(std::stoi(line), line);
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text = "hatakebuster-replay 1\nseed 424242\n";
  for (const auto& [frame, line] : lines) text += line + "\n";
  return text + "end 8800\n";
}

TEST(FixedTexts, AWholeGameDrawsOnlyWhatStartUpPrepared) {
  testing::ScratchDir dir;
  std::ofstream(dir.File("run.txt")) << WholeGameReplay();
  const std::string folder = dir.File("game");
  std::filesystem::create_directory(testing::Utf8Path(folder));
  const std::vector<std::string> args = {"hatakebuster", "--replay", dir.File("run.txt"), "--trace",
                                         folder + "/trace.txt"};
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(testing::Utf8Path(folder));
  Inks inks;
  const int status = RunProgram(static_cast<int>(argv.size()), argv.data(), [&inks](bool) {
    return std::unique_ptr<Media>(std::make_unique<InkRecorder>(inks));
  });
  std::filesystem::current_path(home);
  ASSERT_EQ(status, 0);

  // The game went everywhere: the options' values, the round's captions and
  // pause, the results with a new entry in the table, the title again.
  std::ifstream traceFile(testing::Utf8Path(folder + "/trace.txt"));
  const std::string trace((std::istreambuf_iterator<char>(traceFile)),
                          std::istreambuf_iterator<char>());
  for (const char* event : {" scene SceneOptions\n", " scene ScenePlay\n", " scene SceneResults\n",
                            " save record\n", " save settings\n"}) {
    EXPECT_NE(trace.find(event), std::string::npos) << event;
  }
  for (const char* text : {"ハタケバスター", "スタート", "きゅうけい", "しゅーりょー",
                           "残り時間 余白", "ハイスコア", "PUSH SPACE", "99％"}) {
    EXPECT_EQ(inks.drawnTexts.count(text), 1u) << text;
  }
  EXPECT_EQ(inks.preparedInFrames, 0);
  EXPECT_EQ(Unprepared(inks), "");
}

// Every state the popups, the HUD, the results and the options can show,
// drawn on their own, against what ListSceneTexts names.
TEST(FixedTexts, EveryPopupHudRevealRankAndValueIsPrepared) {
  Inks inks;
  InkRecorder media(inks);
  Assets assets;
  assets.fontMenu = 0;
  assets.fontHud = 1;
  assets.fontBig = 2;
  assets.fontTitle = 3;
  Simulation sim;
  FixedTexts texts;
  ListSceneTexts(sim, assets, texts);
  for (const FixedText& text : texts) media.PrepareText(text.font, text.text, text.color);
  media.inFrames = true;

  for (std::int32_t combo : {-1, 0, 1, 2, 3, 4, 9, 10, 25, 26, 27, 40, 99, 1000, INT32_MAX}) {
    for (std::int32_t points : {0, 1, 42, 300, 123456789}) {
      ScorePopup popup;
      popup.active = true;
      popup.x = 400.0f;
      popup.y = 200.0f;
      popup.comboAtHit = combo;
      popup.points = points;
      DrawScorePopup(media, popup, assets.fontMenu);
    }
  }
  for (std::int32_t combo = 0; combo <= 60; ++combo) {
    ScorePopup popup;
    popup.active = true;
    popup.comboAtHit = combo;
    popup.points = combo * 30;
    DrawScorePopup(media, popup, assets.fontMenu);
  }

  for (std::int32_t roundFrame : {0, 59, 3000, kTimeUpFrame - 180, kTimeUpFrame - 1, kTimeUpFrame,
                                  kTimeUpFrame + 1, kRoundEndFrame}) {
    for (std::int32_t sceneTimer : {0, 1, kStartCaptionLastTimer, 100}) {
      for (std::int32_t delay : {0, 40}) {
        for (bool paused : {false, true}) {
          Simulation play;
          play.scene.currentScene = ScenePlay;
          play.play.round.roundFrame = roundFrame;
          play.play.round.shotCount = roundFrame / 7;
          play.play.round.hitCount = roundFrame / 11;
          play.play.round.combo = roundFrame % 97;
          play.play.round.maxCombo = 120;
          play.play.round.score = roundFrame * 3;
          play.play.round.paused = paused;
          play.scene.sceneTimer = sceneTimer;
          play.scene.sceneChangeDelay = delay;
          DrawPlayScene(play, media, assets);
        }
      }
    }
  }

  std::vector<std::int32_t> scores = {-1, 0, 1499, 99999, 1234567};
  for (std::int32_t threshold = 1500; threshold <= 10000; threshold += 500) {
    scores.push_back(threshold);
  }
  for (std::int32_t score : scores) {
    for (std::int32_t timer : {90, 60, 30, 1, 0}) {
      Simulation results;
      results.scene.currentScene = SceneResults;
      results.scene.sceneTimer = timer;
      results.play.round.score = score;
      results.play.round.maxCombo = score / 100;
      results.play.round.hitRate = score % 101;
      for (std::int32_t i = 0; i < kHighScoreCount; ++i) {
        results.records.highScores[i] = score - 1111 * i;
      }
      results.records.newRankIndex = score % kHighScoreCount;
      for (std::int32_t frame : {0, 4, 7, 20, 47}) {
        results.screens.resultsFrame = frame;
        DrawResults(results, media, assets);
      }
    }
  }

  // The online panel: every status, figures of every length, every reason
  // the server gives and one it never would.
  using Kind = OnlineStatus::Kind;
  for (const Kind kind : {Kind::Sending, Kind::Verified, Kind::Rejected, Kind::Offline}) {
    const std::int64_t figures[] = {-1, 0, 1, 1234567890, 99999999, INT64_MAX};
    for (const std::int64_t figure : figures) {
      for (const char* reason : {"", "replay", "version", "checksum", "truncated", "frame cap",
                                 "cpu cap", "seed", "score", "too fast", "too slow", "too large",
                                 "verifier fault", "ticket", "reused", "Ünknown-Word!"}) {
        OnlineStatus online;
        online.kind = kind;
        online.rank = figure;
        online.best = figure;
        online.top = figure;
        std::snprintf(online.reason, sizeof online.reason, "%s", reason);
        DrawResultsOnlinePanel(online, media, assets);
      }
    }
  }

  for (std::int32_t value : {-20, 0, 7, 50, 99, 100, 250}) {
    Simulation options;
    options.settings.seVolume = value;
    options.settings.bgmVolume = 100 - value;
    options.settings.seSet = value % 4;
    DrawOptionsScreen(options, media, assets);
  }

  EXPECT_GT(inks.drawn.size(), 100u);
  EXPECT_EQ(Unprepared(inks), "");
}

}  // namespace
}  // namespace hb
