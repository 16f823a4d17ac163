// Building blocks of the game's sounds: band-limited oscillators, envelopes,
// filters and noise, all at 44100 samples per second.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace assetgen {

inline constexpr int kRate = 44100;
using Wave = std::vector<float>;

inline int Samples(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }
inline double MidiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// One oscillator with a running phase; call once per sample.
class Osc {
 public:
  Osc() = default;
  // Starts at `phase` of a cycle (0..1), so voices of a chord do not all
  // start on the same edge.
  explicit Osc(double phase) : phase_(phase) {}
  float Sine(double hz);
  float Square(double hz, double duty);  // PolyBLEP-smoothed edges
  float Triangle(double hz);

 private:
  double Advance(double hz);
  double phase_ = 0.0;
};

// Linear attack, exponential-ish decay to `sustain`, linear release after
// `hold` seconds; zero from hold + release on.
float Adsr(double t, double attack, double decay, double sustain, double hold, double release);
// Fast attack then exponential decay with the given time constant.
float Pluck(double t, double attack, double tau);

// The 15-bit noise register of old sound chips; values -1 or +1.
class ChipNoise {
 public:
  explicit ChipNoise(std::uint16_t seed = 1) : state_(seed == 0 ? 1 : seed) {}
  float Next(bool metallic = false);

 private:
  std::uint16_t state_;
};

// RBJ biquad filter.
class Biquad {
 public:
  static Biquad LowPass(double hz, double q = 0.707);
  static Biquad HighPass(double hz, double q = 0.707);
  static Biquad BandPass(double hz, double q);
  static Biquad HighShelf(double hz, double q, double gainDb);
  float Run(float x);
  // Retunes a low pass without clearing its state (for sweeps).
  void SetLowPass(double hz, double q = 0.707);

 private:
  // kind 0 low pass, 1 high pass, 2 band pass, 3 high shelf of `gainDb`;
  // keeps the filter's state.
  void Tune(int kind, double hz, double q, double gainDb = 0.0);
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

float Peak(const Wave& w);

// Loudness in LUFS as ITU-R BS.1770 measures it (K-weighted mean square) of
// a mono wave. Momentary: the loudest 400 ms window, stepped by 100 ms; a
// sound shorter than a window counts as padded with silence, which is how
// the ear hears a short blip: quieter than its level while it lasts.
// Integrated: the 400 ms windows above -70 LUFS and no more than 10 LU
// below their own mean, averaged.
double MomentaryLoudness(const Wave& w);
double IntegratedLoudness(const Wave& w);

// Masters a wave to a loudness: scales it until `measure` gives `lufs`, and
// rounds off any peak above `peakLimit` (a soft knee from 2/3 of the limit)
// so that the sound keeps its loudness under the limit.
void Master(Wave& w, double lufs, float peakLimit, double (*measure)(const Wave&));
// Short fades at both ends so nothing starts or stops with a click.
void FadeEdges(Wave& w, int in, int out);
// Takes the wave's DC offset out: subtracts a correction shaped like the
// fades of FadeEdges (nothing at the very ends, full between the fades), so
// scaled that the mean comes out at zero. The ends stay where they were, and
// so does a loop's join when `out` is 0.
void RemoveOffset(Wave& w, int in, int out);
// Adds `src` into `dst` from sample `at`, growing `dst` as needed.
void MixInto(Wave& dst, const Wave& src, std::size_t at, float gain = 1.0f);

}  // namespace assetgen
