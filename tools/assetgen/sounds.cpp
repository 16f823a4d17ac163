#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "assets.h"
#include "effects.h"
#include "encoders.h"
#include "music.h"

namespace assetgen {

namespace {

constexpr float kEffectPeak = 0.708f;  // −3 dBFS
constexpr float kQuality = 0.4f;

struct Effect {
  const char* file;
  std::function<Wave()> make;
};

Wave Finish(Wave w) {
  FadeEdges(w, 32, 256);
  NormalizePeak(w, kEffectPeak);
  return w;
}

}  // namespace

bool WriteSounds(const std::filesystem::path& buildDir) {
  const std::filesystem::path dir = buildDir / "sound";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::vector<Effect> effects{
      {"sentaku1.ogg", CursorBlip},
      {"キャンセル.ogg", CancelTone},
      {"ジングル1.ogg", [] { return Jingle(1); }},
      {"ジングル2.ogg", [] { return Jingle(2); }},
      {"ジングル3.ogg", [] { return Jingle(3); }},
      {"ジングル4.ogg", [] { return Jingle(4); }},
      {"ドカン.ogg", CannonBoom},
      {"トレイン.ogg", RailClack},
      {"ドン.ogg", DrumThump},
      {"バチャ.ogg", Splash},
      {"ホイッスル.ogg", Whistle},
  };
  bool ok = WriteWav(dir / "koukaon3_2.wav", Finish(ConfirmChime()));
  int serial = 0x48420001;
  for (const Effect& e : effects)
    ok = WriteOgg(dir / e.file, Finish(e.make()), kQuality, serial++, {}) && ok;

  const struct {
    const char* file;
    Music (*make)();
  } tracks[] = {{"tomato.ogg", TitleMusic}, {"tarakopasuta.ogg", RoundMusic}};
  for (const auto& t : tracks) {
    const Music m = t.make();
    const Tags tags{{"TITLE", t.file},
                    {"LOOPSTART", std::to_string(m.loopStart)},
                    {"LOOPLENGTH", std::to_string(m.loopLength)}};
    ok = WriteOgg(dir / t.file, m.samples, kQuality, serial++, tags) && ok;
  }
  return ok;
}

}  // namespace assetgen
