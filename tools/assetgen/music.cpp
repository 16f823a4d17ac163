#include "music.h"

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace assetgen {

namespace {

// ---------------------------------------------------------------- note data

enum class Drums { kNone, kLight, kFull, kFill, kPickup };

struct Bar {
  const char* chord;   // "C", "Am", "G7", "Bb", "C#m" ...
  const char* melody;  // eighth notes: "E5", "Bb4", "-" holds, "." rests
  Drums drums = Drums::kFull;
  bool arp = true;
  int steps = 16;  // sixteenths in this bar (the round music opens on one beat)
};

struct Style {
  int bpm;
  double leadDuty;
  const char* bass;  // 16 steps: R root, F fifth, O octave, T third, . nothing new
  const char* arp;   // 16 steps: digits index the chord tones, . nothing new
  std::array<std::array<const char*, 3>, 5> drums;  // per Drums: kick, snare, hat
};

// Title: C major, relaxed and bouncy.
constexpr Style kTitleStyle{120,
                            0.5,
                            "R.....R.F...O.F.",
                            "0.1.2.1.0.1.2.3.",
                            {{{"................", "................", "................"},
                              {"x.......x.......", "................", "..x...x...x...x."},
                              {"x.....x.x.......", "....x.......x...", "x.x.x.x.x.x.x.x."},
                              {"x.....x.x.......", "....x.....x.xxxx", "x.x.x.x.x.x....."},
                              {"................", "xxxx............", "................"}}}};

const std::vector<Bar> kTitleLoop{
    {"C", "E5 - G5 - C6 - B5 A5"},    {"G", "G5 - - D5 G5 - - ."},
    {"Am", "A5 - C6 - E6 - D6 C6"},   {"F", "C6 - A5 - F5 - - ."},
    {"C", "E5 G5 C6 G5 E5 G5 C6 D6"}, {"G", "D6 - B5 - G5 - A5 B5"},
    {"F", "C6 - A5 - F5 A5 C6 A5"},   {"G", "B5 - - - G5 - - ."},
    {"F", "A5 - - C6 - A5 G5 F5"},    {"G", "G5 - - B5 - G5 F5 D5"},
    {"Em", "E5 - G5 - B5 - A5 G5"},   {"Am", "A5 - - - E5 - - ."},
    {"Dm", "F5 - A5 - D6 - C6 A5"},   {"G", "B5 - D6 - G6 - F6 D6"},
    {"C", "E6 - C6 - G5 - E5 G5"},    {"G7", "F5 - D5 - B4 - D5 -", Drums::kFill},
};

const std::vector<Bar> kTitleOpening{
    {"C", ". . . . . . . .", Drums::kLight},
    {"F", ". . . . . . . .", Drums::kLight},
    {"C", ". . . . . . . .", Drums::kLight},
    {"G", ". . . . . . . .", Drums::kFill},
    {"C", "C5 - E5 - G5 - E5 -"},
    {"F", "F5 - A5 - C6 - A5 -"},
    {"C", "E5 - G5 - C6 - - ."},
    {"G", "D5 - G5 - B5 - - ."},
    kTitleLoop.back(),  // the same turnaround that ends the loop
};

// Round: D minor, quick and busy.
constexpr Style kRoundStyle{150,
                            0.25,
                            "R.O.R.O.R.O.F.O.",
                            "0123012301230123",
                            {{{"................", "................", "................"},
                              {"x.......x.......", "................", "x.x.x.x.x.x.x.x."},
                              {"x.....x.x.x.....", "....x.......x...", "xxxxxxxxxxxxxxxx"},
                              {"x.....x.x.......", "....x...x.xxxxxx", "xxxxxxxxxxxx...."},
                              {"................", "xxxx............", "................"}}}};

const std::vector<Bar> kRoundA{
    {"Dm", "D5 . F5 . A5 - G5 F5"},  {"Bb", "F5 - D5 - Bb4 - C5 D5"},
    {"C", "E5 . G5 . C6 - Bb5 A5"},  {"F", "A5 - F5 - C5 - - ."},
    {"Dm", "D6 - C6 A5 - F5 G5 A5"}, {"Bb", "Bb5 - A5 G5 - F5 G5 A5"},
    {"C", "G5 - E5 C5 - E5 G5 C6"},  {"A", "C#6 - - A5 - - E5 .", Drums::kFill},
};

const std::vector<Bar> kRoundB{
    {"Gm", "G5 . Bb5 . D6 - C6 Bb5"}, {"C", "C6 - G5 - E5 - G5 -"},
    {"F", "A5 . C6 . F6 - E6 D6"},    {"Dm", "D6 - A5 - F5 - - ."},
    {"Bb", "F5 - Bb5 - D6 - C6 Bb5"}, {"C", "C6 - E6 - G6 - F6 E6"},
    {"A", "E6 - C#6 - A5 - G5 F5"},   {"A7", "E5 - C#5 - A4 - C#5 E5", Drums::kFill},
};

const std::vector<Bar> kRoundC{
    {"Bb", "D5 - F5 - Bb5 - A5 -"},  {"C", "G5 - E5 - C5 - E5 -"},
    {"Dm", "F5 - A5 - D6 - - ."},    {"Dm", "E6 D6 C6 A5 - - . ."},
    {"Bb", "D6 - Bb5 - F5 - Bb5 -"}, {"C", "C6 - G5 - E5 - G5 -"},
    {"A", "A5 - C#6 - E6 - - ."},    {"A", "E6 D6 C#6 B5 A5 - . .", Drums::kFill},
};

std::vector<Bar> Join(std::initializer_list<std::vector<Bar>> parts) {
  std::vector<Bar> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<Bar> RoundLoop() { return Join({kRoundA, kRoundB}); }

std::vector<Bar> RoundOpening() {
  const std::vector<Bar> groove{
      {"A7", "A4 C#5", Drums::kPickup, false, 4},  // the pick-up beat
      {"Dm", ". . . . . . . .", Drums::kLight, false}, {"Dm", ". . . . . . . .", Drums::kLight},
      {"Bb", ". . . . . . . .", Drums::kFull},         {"C", ". . . . . . . .", Drums::kFill},
  };
  const std::vector<Bar> breakdown{
      {"Gm", "G5 - - - D5 - - .", Drums::kLight, false},
      {"A", "A5 - - - E5 - - .", Drums::kLight, false},
      {"Gm", "Bb5 - - - G5 - - .", Drums::kLight},
      {"A", "C#6 - - - A5 - - .", Drums::kFill},
  };
  // Ends with the last four bars of the loop, so it leads in exactly as the
  // loop's own end does.
  const std::vector<Bar> lead(kRoundB.end() - 4, kRoundB.end());
  return Join({groove, kRoundA, kRoundC, kRoundA, breakdown, lead});
}

// ------------------------------------------------------------------ parsing

int PitchClass(char letter) {
  constexpr std::array<int, 7> kClass{9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  return kClass[static_cast<std::size_t>(letter - 'A')];
}

// MIDI note of "C#5", "Bb4", ...; -1 for anything else.
int ParseNote(const std::string& token) {
  if (token.empty() || token[0] < 'A' || token[0] > 'G') return -1;
  int pc = PitchClass(token[0]);
  std::size_t i = 1;
  if (i < token.size() && token[i] == '#') ++pc, ++i;
  if (i < token.size() && token[i] == 'b') --pc, ++i;
  if (i >= token.size()) return -1;
  return 12 * (token[i] - '0' + 1) + pc;
}

struct Chord {
  int root;                // MIDI note in octave 2
  std::vector<int> tones;  // semitones above the root
};

Chord ParseChord(const std::string& name) {
  Chord c{36 + PitchClass(name[0]), {0, 4, 7}};
  std::size_t i = 1;
  if (i < name.size() && name[i] == '#') ++c.root, ++i;
  if (i < name.size() && name[i] == 'b') --c.root, ++i;
  if (i < name.size() && name[i] == 'm') c.tones[1] = 3, ++i;
  if (i < name.size() && name[i] == '7') c.tones.push_back(10);
  if (c.root > 42) c.root -= 12;  // keep the bass low
  return c;
}

std::vector<std::string> Tokens(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

// ------------------------------------------------------------------ voices

enum class Voice { kLead, kArp, kBass, kKick, kSnare, kHat };

struct Event {
  std::int64_t start;  // sample
  Voice voice;
  int note;     // MIDI, unused by the drums
  double hold;  // seconds the note is held
};

Wave RenderEvent(const Event& e, const Style& style) {
  const double hz = MidiHz(e.note);
  auto make = [](double seconds) { return Wave(static_cast<std::size_t>(Samples(seconds))); };
  Wave w;
  Osc osc, sub;
  switch (e.voice) {
    case Voice::kLead: {
      w = make(e.hold + 0.06);
      for (std::size_t i = 0; i < w.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double vibrato = t > 0.15 ? 1.0 + 0.004 * std::sin(2.0 * 3.14159265 * 5.5 * t) : 1.0;
        w[i] = 0.26f * Adsr(t, 0.005, 0.12, 0.6, e.hold, 0.06) *
               osc.Square(hz * vibrato, style.leadDuty);
      }
      break;
    }
    case Voice::kArp:
      w = make(e.hold + 0.03);
      for (std::size_t i = 0; i < w.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        w[i] = 0.07f * Adsr(t, 0.003, 0.05, 0.4, e.hold, 0.03) * osc.Square(hz, 0.125);
      }
      break;
    case Voice::kBass:
      w = make(e.hold + 0.03);
      for (std::size_t i = 0; i < w.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        w[i] = 0.4f * Adsr(t, 0.004, 0.2, 0.8, e.hold, 0.03) * osc.Triangle(hz);
      }
      break;
    case Voice::kKick:
      w = make(0.18);
      for (std::size_t i = 0; i < w.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        w[i] = 0.5f * Adsr(t, 0.002, 0.05, 0.0, 0.14, 0.04) *
               osc.Sine(45.0 + 140.0 * std::exp(-t / 0.03));
      }
      break;
    case Voice::kSnare: {
      w = make(0.16);
      ChipNoise noise(0x2A2A);
      for (std::size_t i = 0; i < w.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const float env = Adsr(t, 0.001, 0.045, 0.0, 0.12, 0.04);
        w[i] = env * (0.2f * noise.Next() + 0.15f * sub.Triangle(190.0));
      }
      break;
    }
    case Voice::kHat: {
      w = make(0.05);
      ChipNoise noise(0x0101);
      Biquad hp = Biquad::HighPass(7000);
      for (std::size_t i = 0; i < w.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        w[i] = 0.12f * Adsr(t, 0.001, 0.012, 0.0, 0.03, 0.02) * hp.Run(noise.Next(true));
      }
      break;
    }
  }
  return w;
}

// Turns bars into events; `first` is the sample where the first bar starts.
std::vector<Event> Sequence(const std::vector<Bar>& bars, const Style& style, std::int64_t first) {
  const std::int64_t beat = std::int64_t{kRate} * 60 / style.bpm;  // samples per beat
  const double stepSec = 15.0 / style.bpm;
  std::vector<Event> events;
  std::int64_t barStart = first;
  for (const Bar& bar : bars) {
    auto at = [&](int step) { return barStart + step * beat / 4; };
    const Chord chord = ParseChord(bar.chord);
    const int skip = 16 - bar.steps;  // a short bar plays the end of each pattern
    // Melody, in eighths.
    const std::vector<std::string> tokens = Tokens(bar.melody);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const int note = ParseNote(tokens[i]);
      if (note < 0) continue;
      std::size_t len = 1;
      while (i + len < tokens.size() && tokens[i + len] == "-") ++len;
      events.push_back({at(2 * static_cast<int>(i)), Voice::kLead, note,
                        stepSec * 2.0 * static_cast<double>(len) - 0.04});
    }
    // Bass and arpeggio from the chord, by the style's patterns.
    for (int s = skip; s < 16; ++s) {
      const char b = style.bass[s];
      if (b != '.') {
        int len = 1;
        while (s + len < 16 && style.bass[s + len] == '.') ++len;
        const int offset = b == 'F' ? 7 : b == 'O' ? 12 : b == 'T' ? chord.tones[1] : 0;
        events.push_back({at(s - skip), Voice::kBass, chord.root + offset, stepSec * len - 0.03});
      }
      const char a = style.arp[s];
      if (bar.arp && a != '.') {
        const std::size_t k = static_cast<std::size_t>(a - '0');
        const int tone = k < chord.tones.size() ? chord.tones[k] : 12;
        events.push_back({at(s - skip), Voice::kArp, chord.root + 36 + tone, stepSec * 0.7});
      }
      const auto& kit = style.drums[static_cast<std::size_t>(bar.drums)];
      const std::array<Voice, 3> drumVoices{Voice::kKick, Voice::kSnare, Voice::kHat};
      for (std::size_t d = 0; d < 3; ++d)
        if (kit[d][s] == 'x') events.push_back({at(s - skip), drumVoices[d], 0, 0.0});
    }
    barStart = at(bar.steps);
  }
  return events;
}

std::int64_t Length(const std::vector<Bar>& bars, const Style& style) {
  std::int64_t steps = 0;
  for (const Bar& b : bars) steps += b.steps;
  return steps * (std::int64_t{kRate} * 60 / style.bpm) / 4;
}

// The opening is played once, the loop section over and over. Notes of the
// loop that ring past its end are wrapped onto its beginning, and the
// opening ends with the same bar as the loop, whose ringing is therefore the
// same wrapped tail: the track continues seamlessly both at the first entry
// into the loop and every time its end jumps back.
Music Render(const std::vector<Bar>& opening, const std::vector<Bar>& loop, const Style& style) {
  const std::int64_t introLen = Length(opening, style);
  const std::int64_t loopLen = Length(loop, style);
  Wave out(static_cast<std::size_t>(introLen + loopLen), 0.0f);
  for (const Event& e : Sequence(opening, style, 0)) {
    const Wave w = RenderEvent(e, style);
    for (std::size_t i = 0; i < w.size(); ++i) {
      const std::int64_t pos = e.start + static_cast<std::int64_t>(i);
      if (pos >= introLen) break;
      out[static_cast<std::size_t>(pos)] += w[i];
    }
  }
  for (const Event& e : Sequence(loop, style, 0)) {
    const Wave w = RenderEvent(e, style);
    for (std::size_t i = 0; i < w.size(); ++i) {
      const std::int64_t pos = introLen + (e.start + static_cast<std::int64_t>(i)) % loopLen;
      out[static_cast<std::size_t>(pos)] += w[i];
    }
  }
  // Mastered to the game's level where the files are written.
  return Music{std::move(out), static_cast<std::size_t>(introLen),
               static_cast<std::size_t>(loopLen)};
}

}  // namespace

Music TitleMusic() { return Render(kTitleOpening, kTitleLoop, kTitleStyle); }

Music RoundMusic() { return Render(RoundOpening(), RoundLoop(), kRoundStyle); }

}  // namespace assetgen
