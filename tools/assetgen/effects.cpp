#include "effects.h"

#include <algorithm>
#include <array>
#include <vector>

#include "noise.h"

namespace assetgen {

namespace {

struct Tone {
  double start, length;  // seconds
  int note;              // MIDI
  float gain;
};

// Chip-style notes: a square lead doubled by a soft triangle an octave down.
Wave PlayTones(const std::vector<Tone>& tones, double duty, double ring) {
  Wave out;
  for (const Tone& t : tones) {
    const int n = Samples(t.length + ring);
    Wave w(static_cast<std::size_t>(n));
    Osc lead, body;
    const double hz = MidiHz(t.note);
    for (int i = 0; i < n; ++i) {
      const double s = static_cast<double>(i) / kRate;
      const float env = Adsr(s, 0.004, 0.08, 0.55, t.length, ring);
      w[static_cast<std::size_t>(i)] =
          env * t.gain * (0.7f * lead.Square(hz, duty) + 0.5f * body.Triangle(hz * 0.5));
    }
    MixInto(out, w, static_cast<std::size_t>(Samples(t.start)));
  }
  return out;
}

}  // namespace

Wave CursorBlip() {
  return PlayTones({{0.0, 0.025, 88, 1.0f}, {0.025, 0.03, 93, 0.9f}}, 0.25, 0.03);
}

Wave ConfirmChime() {
  // "Pi-rin!": two bell strokes a fourth apart, struck by a sine with a
  // fading inharmonic partial, so it rings like glass and sounds like no hit.
  Wave out;
  const std::array<std::array<double, 3>, 2> strokes{{{0.0, 1568.0, 0.8}, {0.07, 2093.0, 1.0}}};
  for (const auto& s : strokes) {
    const int n = Samples(0.34);
    Wave w(static_cast<std::size_t>(n));
    Osc carrier, partial;
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / kRate;
      w[static_cast<std::size_t>(i)] =
          static_cast<float>(s[2]) * Pluck(t, 0.002, 0.11) *
          (carrier.Sine(s[1]) + 0.45f * Pluck(t, 0.001, 0.03) * partial.Sine(s[1] * 2.76));
    }
    MixInto(out, w, static_cast<std::size_t>(Samples(s[0])));
  }
  return out;
}

Wave CancelTone() {
  const int n = Samples(0.32);
  Wave w(static_cast<std::size_t>(n));
  Osc tri, sine;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double hz = 740.0 * std::pow(0.5, t / 0.28);  // one octave down over the tone
    const float env = Adsr(t, 0.01, 0.1, 0.6, 0.24, 0.08);
    w[static_cast<std::size_t>(i)] = env * (0.6f * tri.Triangle(hz) + 0.4f * sine.Sine(hz));
  }
  return w;
}

namespace {

// Jingle 4, the upper-zone hit of set 0: a quick sweep up an octave lands
// on a C major chord over a bass octave, with a crash of noise on the
// landing. Fuller, longer and brighter than jingle 3's low "pop-pop-pom".
Wave BigHitStab() {
  constexpr double kLand = 0.07;
  const int n = Samples(0.55);
  Wave w(static_cast<std::size_t>(n));
  Osc sweep;
  std::array<Osc, 4> chord{Osc(0.0), Osc(0.31), Osc(0.57), Osc(0.83)};
  const std::array<int, 4> notes{72, 76, 79, 84};
  Osc bass, subBass;
  ChipNoise noise(0x3C3C);
  Biquad crash = Biquad::HighPass(3500);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    float v = 0.0f;
    if (t < kLand) {
      const double hz = MidiHz(72) * std::pow(2.0, t / kLand);
      v += 0.5f * Adsr(t, 0.003, 0.05, 0.8, kLand - 0.005, 0.005) * sweep.Square(hz, 0.25);
    } else {
      const double s = t - kLand;
      const float env = Adsr(s, 0.004, 0.15, 0.7, 0.24, 0.22);
      for (std::size_t k = 0; k < chord.size(); ++k)
        v +=
            env * 0.28f * chord[k].Square(MidiHz(notes[k]) * (1.0 + 0.003 * k), k % 2 ? 0.25 : 0.5);
      v += env * (0.5f * bass.Triangle(MidiHz(48)) + 0.35f * subBass.Triangle(MidiHz(36)));
      v += 0.3f * crash.Run(noise.Next(true)) * Pluck(s, 0.004, 0.12);
    }
    w[static_cast<std::size_t>(i)] = v;
  }
  return w;
}

// The fanfare of jingle 2, the upper-zone hit of set 2 (and the results'
// confirm): a snare pick-up, three quick notes and a held G major chord of
// brass (two detuned pulses a voice) over a bass octave, with a cymbal.
Wave Fanfare() {
  Wave out = PlayTones({{0.0, 0.06, 79, 0.7f}, {0.07, 0.06, 83, 0.75f}, {0.14, 0.06, 86, 0.8f}},
                       0.25, 0.05);
  constexpr double kChord = 0.22, kHold = 0.42;
  const int n = Samples(kHold + 0.3);
  Wave w(static_cast<std::size_t>(n));
  const std::array<int, 4> notes{79, 83, 86, 91};
  std::array<Osc, 4> brassA{Osc(0.0), Osc(0.25), Osc(0.5), Osc(0.75)};
  std::array<Osc, 4> brassB{Osc(0.12), Osc(0.62), Osc(0.37), Osc(0.87)};
  Osc bass, subBass;
  ChipNoise noise(0x1F1F);
  Biquad cymbal = Biquad::HighPass(5000);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const float env = Adsr(t, 0.01, 0.15, 0.7, kHold, 0.25);
    float v = 0.0f;
    for (std::size_t k = 0; k < notes.size(); ++k) {
      const double hz = MidiHz(notes[k]) * (t > 0.12 ? 1.0 + 0.005 * std::sin(34.0 * t) : 1.0);
      v += env * 0.2f *
           (brassA[k].Square(hz * 0.998, 0.5) + 0.6f * brassB[k].Square(hz * 1.002, 0.25));
    }
    v += env * (0.5f * bass.Triangle(MidiHz(43)) + 0.35f * subBass.Triangle(MidiHz(31)));
    v += 0.35f * cymbal.Run(noise.Next(true)) * Pluck(t, 0.002, 0.18);
    w[static_cast<std::size_t>(i)] = v;
  }
  MixInto(out, w, static_cast<std::size_t>(Samples(kChord)));
  // The snare roll under the pick-up.
  ChipNoise snare(0x2A2A);
  for (int k = 0; k < 4; ++k) {
    const int m = Samples(0.05);
    Wave hit(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i)
      hit[static_cast<std::size_t>(i)] =
          0.3f * snare.Next() * Pluck(static_cast<double>(i) / kRate, 0.001, 0.012);
    MixInto(out, hit, static_cast<std::size_t>(Samples(0.05 * k)));
  }
  return out;
}

}  // namespace

Wave Jingle(int n) {
  switch (n) {
    case 1:  // "Here we go!": up a C major arpeggio to a held chord.
      return PlayTones({{0.0, 0.1, 72, 0.8f},
                        {0.12, 0.1, 76, 0.8f},
                        {0.24, 0.1, 79, 0.85f},
                        {0.36, 0.1, 84, 0.9f},
                        {0.5, 0.55, 79, 0.6f},
                        {0.5, 0.55, 84, 0.8f},
                        {0.5, 0.55, 88, 0.7f}},
                       0.5, 0.2);
    case 2:  // A full G major fanfare.
      return Fanfare();
    case 3:  // A low, quick "pop-pop-pom".
      return PlayTones({{0.0, 0.06, 64, 0.9f}, {0.07, 0.06, 67, 0.9f}, {0.14, 0.14, 72, 1.0f}}, 0.5,
                       0.12);
    default:  // The big hit: a sweep up into a full C major stab with a crash.
      return BigHitStab();
  }
}

Wave CannonBoom() {
  const int n = Samples(0.75);
  Wave w(static_cast<std::size_t>(n));
  ChipNoise noise(0x1234);
  Biquad lp = Biquad::LowPass(5000);
  Osc thump;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    lp.SetLowPass(200.0 + 5000.0 * std::exp(-t / 0.06));
    const float blast = lp.Run(noise.Next()) * Pluck(t, 0.002, 0.16);
    const double hz = 40.0 + 90.0 * std::exp(-t / 0.05);
    const float body = thump.Sine(hz) * Pluck(t, 0.003, 0.2);
    w[static_cast<std::size_t>(i)] = std::tanh(1.8f * (0.8f * blast + 0.9f * body));
  }
  return w;
}

// "Ga-tan": a wheel over a rail joint, twice, the second a little softer.
// Each clack is a knock of wood and steel (a short thud under band-passed
// noise) and the ring of the rail, long enough to be heard over the music.
Wave RailClack() {
  Wave out;
  for (double at : {0.0, 0.1}) {
    const int n = Samples(0.3);
    Wave w(static_cast<std::size_t>(n));
    ChipNoise noise(0x0BAD);
    Biquad bp = Biquad::BandPass(2200, 1.2);
    Osc thud;
    std::array<Osc, 3> ring;
    const std::array<double, 3> partials{1230.0, 1873.0, 2650.0};
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / kRate;
      float v = 0.8f * bp.Run(noise.Next()) * Pluck(t, 0.001, 0.02);
      v += 0.35f * thud.Sine(110.0 + 90.0 * std::exp(-t / 0.01)) * Pluck(t, 0.002, 0.04);
      for (std::size_t k = 0; k < ring.size(); ++k)
        v += 0.25f * ring[k].Sine(partials[k]) *
             Pluck(t, 0.002, 0.12 / (1.0 + 0.4 * static_cast<double>(k)));
      w[static_cast<std::size_t>(i)] = v;
    }
    MixInto(out, w, static_cast<std::size_t>(Samples(at)), at == 0.0 ? 1.0f : 0.8f);
  }
  return out;
}

Wave DrumThump() {
  // A drum: a pitch-dropping body, the skin's tone and a soft click.
  const int n = Samples(0.45);
  Wave w(static_cast<std::size_t>(n));
  Osc body, skin;
  ChipNoise noise(0x0777);
  Biquad lp = Biquad::LowPass(1800);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double hz = 52.0 + 110.0 * std::exp(-t / 0.04);
    w[static_cast<std::size_t>(i)] = body.Sine(hz) * Pluck(t, 0.002, 0.13) +
                                     0.3f * skin.Triangle(190.0) * Pluck(t, 0.002, 0.05) +
                                     0.35f * lp.Run(noise.Next()) * Pluck(t, 0.001, 0.015);
  }
  return w;
}

// "Bachat!": the tomato bursts. A heavier thump than the drum of the lower
// hit, a wide burst of wet noise, a slosh of juice and droplets after it:
// louder than the drum and spread over the whole range.
Wave Splash() {
  const int n = Samples(0.65);
  Wave w(static_cast<std::size_t>(n));
  ChipNoise noise(0x5EED), slosh(0x1357);
  Biquad wet = Biquad::BandPass(1400, 0.5);
  Biquad hiss = Biquad::HighPass(4000);
  Biquad low = Biquad::LowPass(450);
  Osc thump;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const float x = noise.Next();
    float v = 1.3f * wet.Run(x) * Pluck(t, 0.004, 0.16);
    v += 0.45f * hiss.Run(x) * Pluck(t, 0.002, 0.06);
    v += 0.5f * thump.Sine(45.0 + 80.0 * std::exp(-t / 0.03)) * Pluck(t, 0.004, 0.08);
    v += 1.2f * low.Run(slosh.Next()) * Pluck(t - 0.03, 0.03, 0.2);
    w[static_cast<std::size_t>(i)] = v;
  }
  // Droplets: short sine "bloops" rising in pitch, scattered after the hit.
  Rng rng(4242);
  for (int k = 0; k < 9; ++k) {
    const double start = 0.04 + 0.055 * k + rng.Range(0.0f, 0.03f);
    const double base = rng.Range(500.0f, 1100.0f);
    const int m = Samples(0.05);
    Wave drop(static_cast<std::size_t>(m));
    Osc o;
    for (int i = 0; i < m; ++i) {
      const double t = static_cast<double>(i) / kRate;
      drop[static_cast<std::size_t>(i)] = o.Sine(base * (1.0 + 12.0 * t)) * Pluck(t, 0.002, 0.014);
    }
    MixInto(w, drop, static_cast<std::size_t>(Samples(start)),
            0.5f / (1.0f + 0.25f * static_cast<float>(k)));
  }
  return w;
}

Wave Whistle() {
  // Two short blasts and a long one, with the rattle of the pea inside.
  Wave out;
  const std::array<std::array<double, 2>, 3> blasts{{{0.0, 0.14}, {0.22, 0.14}, {0.44, 0.62}}};
  for (const auto& b : blasts) {
    const int n = Samples(b[1] + 0.05);
    Wave w(static_cast<std::size_t>(n));
    Osc tone, trill;
    ChipNoise noise(0x0F0F);
    Biquad breath = Biquad::BandPass(3000, 2.0);
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / kRate;
      const float rattle = trill.Sine(31.0);
      const double hz = 2950.0 + 90.0 * rattle;
      const float env = Adsr(t, 0.015, 0.05, 0.85, b[1], 0.04);
      w[static_cast<std::size_t>(i)] =
          env * ((0.75f + 0.25f * rattle) * tone.Sine(hz) + 0.25f * breath.Run(noise.Next()));
    }
    MixInto(out, w, static_cast<std::size_t>(Samples(b[0])));
  }
  return out;
}

}  // namespace assetgen
