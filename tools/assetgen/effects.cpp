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
  Wave w = PlayTones({{0.0, 0.045, 84, 0.8f},
                      {0.045, 0.045, 88, 0.85f},
                      {0.09, 0.045, 91, 0.9f},
                      {0.135, 0.16, 96, 1.0f}},
                     0.5, 0.12);
  // A sparkle of two high sines over the last note.
  Osc a, b;
  for (std::size_t i = static_cast<std::size_t>(Samples(0.135)); i < w.size(); ++i) {
    const double t = static_cast<double>(i) / kRate - 0.135;
    w[i] += 0.25f * Pluck(t, 0.002, 0.08) * (a.Sine(MidiHz(103)) + 0.6f * b.Sine(MidiHz(108)));
  }
  return w;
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
    case 2:  // A bright G major fanfare.
      return PlayTones({{0.0, 0.07, 79, 0.8f},
                        {0.08, 0.07, 83, 0.8f},
                        {0.16, 0.07, 86, 0.85f},
                        {0.26, 0.4, 91, 0.9f},
                        {0.26, 0.4, 86, 0.6f}},
                       0.25, 0.18);
    case 3:  // A low, quick "pop-pop-pom".
      return PlayTones({{0.0, 0.06, 64, 0.9f}, {0.07, 0.06, 67, 0.9f}, {0.14, 0.14, 72, 1.0f}}, 0.5,
                       0.12);
    default:  // A high, sparkly run.
      return PlayTones({{0.0, 0.045, 84, 0.8f},
                        {0.05, 0.045, 88, 0.85f},
                        {0.1, 0.045, 91, 0.9f},
                        {0.15, 0.14, 96, 1.0f}},
                       0.25, 0.12);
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

Wave RailClack() {
  Wave out;
  for (double at : {0.0, 0.11}) {
    const int n = Samples(0.16);
    Wave w(static_cast<std::size_t>(n));
    ChipNoise noise(0x0BAD);
    Biquad bp = Biquad::BandPass(2200, 1.5);
    std::array<Osc, 3> ring;
    const std::array<double, 3> partials{1230.0, 1873.0, 2650.0};
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / kRate;
      float v = 1.4f * bp.Run(noise.Next()) * Pluck(t, 0.0005, 0.012);
      for (std::size_t k = 0; k < ring.size(); ++k)
        v += 0.18f * ring[k].Sine(partials[k]) *
             Pluck(t, 0.0005, 0.03 / (1.0 + 0.5 * static_cast<double>(k)));
      w[static_cast<std::size_t>(i)] = v;
    }
    MixInto(out, w, static_cast<std::size_t>(Samples(at)), at == 0.0 ? 1.0f : 0.8f);
  }
  return out;
}

Wave DrumThump() {
  const int n = Samples(0.45);
  Wave w(static_cast<std::size_t>(n));
  Osc body;
  ChipNoise noise(0x0777);
  Biquad lp = Biquad::LowPass(1800);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double hz = 52.0 + 110.0 * std::exp(-t / 0.04);
    w[static_cast<std::size_t>(i)] = body.Sine(hz) * Pluck(t, 0.002, 0.13) +
                                     0.35f * lp.Run(noise.Next()) * Pluck(t, 0.001, 0.015);
  }
  return w;
}

Wave Splash() {
  const int n = Samples(0.6);
  Wave w(static_cast<std::size_t>(n));
  ChipNoise noise(0x5EED);
  Biquad bp = Biquad::BandPass(1600, 0.7);
  Biquad hp = Biquad::HighPass(500);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    w[static_cast<std::size_t>(i)] = hp.Run(bp.Run(noise.Next())) * Pluck(t, 0.004, 0.09);
  }
  // Droplets: short sine "bloops" rising in pitch, scattered after the hit.
  Rng rng(4242);
  for (int k = 0; k < 7; ++k) {
    const double start = 0.03 + 0.06 * k + rng.Range(0.0f, 0.03f);
    const double base = rng.Range(500.0f, 900.0f);
    const int m = Samples(0.05);
    Wave drop(static_cast<std::size_t>(m));
    Osc o;
    for (int i = 0; i < m; ++i) {
      const double t = static_cast<double>(i) / kRate;
      drop[static_cast<std::size_t>(i)] = o.Sine(base * (1.0 + 12.0 * t)) * Pluck(t, 0.002, 0.012);
    }
    MixInto(w, drop, static_cast<std::size_t>(Samples(start)),
            0.45f / (1.0f + 0.3f * static_cast<float>(k)));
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
