#include "app/replay_window.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "media/media.h"
#include "replay/replay_file.h"
#include "replay/replay_viewer.h"
#include "replay/run_loop.h"

namespace hb {
namespace {

// The speeds, slowest first: frames played per tick of the window's clock,
// or ticks per frame played.
struct Speed {
  const char* name;
  int framesPerTick;
  int ticksPerFrame;
};
constexpr Speed kSpeeds[] = {{"x1/4", 1, 4}, {"x1/2", 1, 2}, {"x1", 1, 1},
                             {"x2", 2, 1},   {"x4", 4, 1},   {"x8", 8, 1}};
constexpr int kSpeedCount = static_cast<int>(sizeof kSpeeds / sizeof kSpeeds[0]);
constexpr int kNormalSpeed = 2;

// Keys as the media layer reads them (DirectInput codes).
namespace vkey {
constexpr int kTab = 15;
constexpr int kP = 25;
constexpr int kComma = 51;
constexpr int kPeriod = 52;
constexpr int kSpace = 57;
constexpr int kHome = 199;
constexpr int kUp = 200;
constexpr int kPageUp = 201;
constexpr int kLeft = 203;
constexpr int kRight = 205;
constexpr int kEnd = 207;
constexpr int kDown = 208;
constexpr int kPageDown = 209;
}  // namespace vkey

constexpr int kFramesPerSecond = 60;
constexpr int kShortSeek = 5 * kFramesPerSecond;
constexpr int kLongSeek = 30 * kFramesPerSecond;
// A key held repeats after this many ticks, then every kRepeatEvery.
constexpr int kRepeatAfter = 18;
constexpr int kRepeatEvery = 3;
// A seek to frames never played plays at most this many of them a tick, so
// that the window answers while a long replay is played through.
constexpr std::int32_t kSeekFramesPerTick = 30000;
// When the loop has fallen behind at x1, up to this many frames in a row
// run without their picture, as in a plain replay.
constexpr int kMostSkippedFrames = 4;

// The strip at the foot of the picture: the state line, the inputs, the bar.
constexpr int kStripTop = 438;
constexpr int kBarLeft = 8;
constexpr int kBarRight = kScreenWidth - 8;
constexpr int kBarTop = 464;
constexpr int kBarBottom = 474;
constexpr int kFontSize = 14;

constexpr Color kWhite = MakeColor(255, 255, 255);
constexpr Color kDim = MakeColor(110, 110, 110);
constexpr Color kHeld = MakeColor(255, 210, 60);

// The replay's inputs as the strip shows them, in the replay's own order.
struct InputLabel {
  const char* text;
  int code;
};
constexpr InputLabel kInputLabels[] = {
    {"Esc", key::kEscape}, {"Ctrl", key::kLeftControl}, {"2", key::kTwo}, {"Z", key::kZ},
    {"X", key::kX},        {"Space", key::kSpace},      {"↑", key::kUp},  {"↓", key::kDown},
    {"←", key::kLeft},     {"→", key::kRight},
};
constexpr int kInputLabelWidth[] = {30, 36, 14, 14, 14, 46, 18, 18, 18, 18};

// Every glyph the strip draws, made ready before the viewing starts.
constexpr const char* kStripGlyphs = "0123456789abcdef:./ x▶|| frame pad Esc Ctrl Z X Space ↑↓←→";

class Keys {
 public:
  // Takes in the keyboard; true for a key pressed now, or held long enough
  // to repeat.
  void Read(Media& media) {
    std::copy(std::begin(down_), std::end(down_), std::begin(before_));
    media.ReadKeyboard(down_);
    for (int i = 0; i < 256; ++i) held_[i] = down_[i] != 0 ? held_[i] + 1 : 0;
  }
  bool Down(int code) const { return down_[code] != 0; }
  bool Pressed(int code) const { return down_[code] != 0 && before_[code] == 0; }
  bool Repeated(int code) const {
    const int held = held_[code];
    return held == 1 || (held > kRepeatAfter && (held - kRepeatAfter) % kRepeatEvery == 0);
  }

 private:
  std::uint8_t down_[256] = {};
  std::uint8_t before_[256] = {};
  int held_[256] = {};
};

class ReplayWindow {
 public:
  ReplayWindow(Game& game, const Replay& replay)
      : game_(game), media_(game.io.media), replay_(replay), viewer_(game, replay) {
    font_ = media_.CreateFontToHandle(nullptr, kFontSize, 5, 2);
    for (const Color color : {kWhite, kDim, kHeld}) media_.PrepareText(font_, kStripGlyphs, color);
  }

  RunResult Run() {
    for (;;) {
      const bool skipped = framesToSkip_ > 0;
      if (framesToSkip_ > 0) --framesToSkip_;
      const bool advanced = Advance(skipped ? FramePicture::Skip : FramePicture::Draw);
      const ViewerEnd end = viewer_.End();
      if (end == ViewerEnd::Desync) return Result(RunEnd::Desync);
      if (!touched_ && end == ViewerEnd::Quit) return Result(RunEnd::Quit);
      if (!skipped) {
        if (!advanced) viewer_.Repaint();
        if (touched_ && stripShown_) DrawStrip();
        media_.PresentFrame();
        media_.ShowViewerPlace(std::max(viewer_.Frame(), 0), viewer_.LastFrame(), playing_,
                               kSpeeds[speed_].name);
        framesToSkip_ =
            playing_ && speed_ == kNormalSpeed ? media_.FramesToSkip(kMostSkippedFrames) : 0;
      }
      if (media_.PumpEvents() != 0) return Result(RunEnd::Closed);
      TakeKeys();
      if (!touched_ && end == ViewerEnd::Replay) return Result(RunEnd::ReplayEnd);
      if (playing_ && seekTarget_ < 0 && viewer_.End() != ViewerEnd::None) Pause();
      FollowMusic();
    }
  }

 private:
  // This tick's frames: the ones its speed plays, or the rest of a seek.
  // true when a frame was played with its picture asked for.
  bool Advance(FramePicture picture) {
    if (seekTarget_ >= 0) {
      ContinueSeek();
      return false;
    }
    if (!playing_) return false;
    const Speed& speed = kSpeeds[speed_];
    if (++tick_ < speed.ticksPerFrame) return false;
    tick_ = 0;
    bool drawn = false;
    for (int i = 0; i < speed.framesPerTick; ++i) {
      // Only the tick's last frame is drawn; one left unplayed at the
      // replay's end leaves the picture to be drawn again.
      const bool last = i == speed.framesPerTick - 1;
      const bool played = viewer_.Step(last ? picture : FramePicture::Skip, speed_ == kNormalSpeed);
      if (last) drawn = played && picture == FramePicture::Draw;
    }
    return drawn;
  }

  void ContinueSeek() {
    const std::int64_t ahead = static_cast<std::int64_t>(viewer_.Reached()) + kSeekFramesPerTick;
    viewer_.SeekTo(static_cast<std::int32_t>(std::min<std::int64_t>(seekTarget_, ahead)));
    if (viewer_.Frame() == seekTarget_ || viewer_.End() != ViewerEnd::None) seekTarget_ = -1;
  }

  void SeekTo(std::int32_t frame) {
    seekTarget_ = std::clamp(frame, 0, viewer_.LastFrame());
    tick_ = 0;
  }

  // Played on from the end, the replay starts again.
  void TogglePlay() {
    if (playing_) {
      Pause();
      return;
    }
    if (viewer_.End() != ViewerEnd::None) SeekTo(0);
    playing_ = true;
  }

  void Pause() { playing_ = false; }

  // Heard: playing at x1, no seek under way. The music stops when the
  // viewing falls silent and, when it is heard again, the music of the
  // frame it stands at plays from where it has come to.
  bool Heard() const { return playing_ && speed_ == kNormalSpeed && seekTarget_ < 0; }
  void FollowMusic() {
    const bool heard = Heard();
    if (heard == heard_) return;
    heard_ = heard;
    if (heard) {
      viewer_.PlayMusic();
    } else {
      viewer_.StopMusic();
    }
  }

  void ChangeSpeed(int by) {
    const int speed = std::clamp(speed_ + by, 0, kSpeedCount - 1);
    if (speed == speed_) return;
    speed_ = speed;
    tick_ = 0;
  }

  void TakeKeys() {
    keys_.Read(media_);
    const std::int32_t frame = seekTarget_ >= 0 ? seekTarget_ : viewer_.Frame();
    bool used = true;
    int clickX = 0;
    int clickY = 0;
    if (media_.ReadClick(clickX, clickY)) {
      if (clickY < kStripTop) {
        TogglePlay();
      } else {
        stripShown_ = true;
        const std::int32_t last = viewer_.LastFrame();
        const int x = std::clamp(clickX, kBarLeft, kBarRight) - kBarLeft;
        SeekTo(static_cast<std::int32_t>(static_cast<std::int64_t>(x) * last /
                                         (kBarRight - kBarLeft)));
      }
    } else if (keys_.Pressed(vkey::kSpace) || keys_.Pressed(vkey::kP)) {
      TogglePlay();
    } else if (keys_.Down(vkey::kPeriod) && keys_.Repeated(vkey::kPeriod)) {
      Pause();
      SeekTo(frame + 1);
    } else if (keys_.Down(vkey::kComma) && keys_.Repeated(vkey::kComma)) {
      Pause();
      SeekTo(frame - 1);
    } else if (keys_.Down(vkey::kRight) && keys_.Repeated(vkey::kRight)) {
      SeekTo(frame + kShortSeek);
    } else if (keys_.Down(vkey::kLeft) && keys_.Repeated(vkey::kLeft)) {
      SeekTo(frame - kShortSeek);
    } else if (keys_.Down(vkey::kPageDown) && keys_.Repeated(vkey::kPageDown)) {
      SeekTo(frame + kLongSeek);
    } else if (keys_.Down(vkey::kPageUp) && keys_.Repeated(vkey::kPageUp)) {
      SeekTo(frame - kLongSeek);
    } else if (keys_.Pressed(vkey::kHome)) {
      SeekTo(0);
    } else if (keys_.Pressed(vkey::kEnd)) {
      SeekTo(viewer_.LastFrame());
    } else if (keys_.Pressed(vkey::kUp)) {
      ChangeSpeed(+1);
    } else if (keys_.Pressed(vkey::kDown)) {
      ChangeSpeed(-1);
    } else if (keys_.Pressed(vkey::kTab)) {
      stripShown_ = !stripShown_;
    } else {
      used = false;
    }
    if (used) touched_ = true;
  }

  void DrawStrip() {
    const std::int32_t frame = std::max(viewer_.Frame(), 0);
    const std::int32_t last = std::max(viewer_.LastFrame(), 1);
    media_.SetBlend(BlendMode::Alpha, 190);
    media_.DrawFilledBox(0, kStripTop, kScreenWidth, kScreenHeight, MakeColor(0, 0, 0));
    media_.SetBlend(BlendMode::None, 255);
    const int textY = kStripTop + 4;
    const std::int32_t centis = frame % kFramesPerSecond * 100 / kFramesPerSecond;
    const std::int32_t seconds = frame / kFramesPerSecond;
    const std::int32_t lastSeconds = last / kFramesPerSecond;
    DrawFormattedText(media_, kBarLeft, textY, kWhite, font_, "%s %s  %d:%02d.%02d / %d:%02d",
                      playing_ ? "▶" : "||", kSpeeds[speed_].name, static_cast<int>(seconds / 60),
                      static_cast<int>(seconds % 60), static_cast<int>(centis),
                      static_cast<int>(lastSeconds / 60), static_cast<int>(lastSeconds % 60));
    DrawFormattedText(media_, 210, textY, kWhite, font_, "frame %d / %d", static_cast<int>(frame),
                      static_cast<int>(viewer_.LastFrame()));
    DrawInputs(textY);
    const auto barX = [&](std::int32_t f) {
      return kBarLeft +
             static_cast<int>(static_cast<std::int64_t>(f) * (kBarRight - kBarLeft) / last);
    };
    media_.DrawFilledBox(kBarLeft, kBarTop, kBarRight, kBarBottom, MakeColor(60, 60, 60));
    media_.DrawFilledBox(kBarLeft, kBarTop, barX(viewer_.Reached()), kBarBottom,
                         MakeColor(110, 110, 110));
    media_.DrawFilledBox(kBarLeft, kBarTop, barX(frame), kBarBottom, MakeColor(230, 150, 40));
    const int x = barX(frame);
    media_.DrawFilledBox(x - 1, kBarTop - 3, x + 2, kBarBottom + 3, kWhite);
  }

  // The frame's inputs: each key's name, lit while it is down, and the
  // pad's bits as a number.
  void DrawInputs(int y) {
    const RawInput& input = viewer_.Input();
    int x = 350;
    for (int i = 0; i < static_cast<int>(sizeof kInputLabels / sizeof kInputLabels[0]); ++i) {
      const InputLabel& label = kInputLabels[i];
      media_.DrawTextWithFont(x, y, label.text, input.keys[label.code] != 0 ? kHeld : kDim, font_);
      x += kInputLabelWidth[i];
    }
    if (input.pad != 0) {
      DrawFormattedText(media_, x, y, kHeld, font_, "pad %x", static_cast<unsigned>(input.pad));
    }
  }

  RunResult Result(RunEnd how) const {
    RunResult result;
    result.end = how;
    result.frame = std::max(viewer_.Frame(), 0);
    result.framesBegun = viewer_.Reached() + 1;
    result.checksLeft = !replay_.checks.empty() && replay_.checks.back().frame > viewer_.Reached();
    game_.sim.frame = result.frame;
    return result;
  }

  Game& game_;
  Media& media_;
  const Replay& replay_;
  ReplayViewer viewer_;
  Keys keys_;
  int font_ = -1;
  bool touched_ = false;  // a viewer key was used: the viewing no longer ends by itself
  bool stripShown_ = true;
  bool playing_ = true;
  bool heard_ = true;
  int speed_ = kNormalSpeed;
  int tick_ = 0;
  std::int32_t seekTarget_ = -1;  // a seek not yet finished
  int framesToSkip_ = 0;
};

}  // namespace

RunResult WatchReplay(Game& game, const Replay& replay) {
  auto window = std::make_unique<ReplayWindow>(game, replay);
  return window->Run();
}

}  // namespace hb
