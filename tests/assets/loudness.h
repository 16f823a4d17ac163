// Measures of how a sound is heard, for the tests of the generated sounds:
// loudness as ITU-R BS.1770 defines it (K-weighted mean square, in LUFS),
// the spread of a sound over the spectrum, and how alike two sounds are.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace hb_assets_test {

inline constexpr double kLoudnessRate = 44100.0;

// A second-order filter section, direct form I.
class Section {
 public:
  Section(double b0, double b1, double b2, double a0, double a1, double a2)
      : b0_(b0 / a0), b1_(b1 / a0), b2_(b2 / a0), a1_(a1 / a0), a2_(a2 / a0) {}
  double Run(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
    return y;
  }

 private:
  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// The two stages of the K-weighting: a shelf of +4 dB above about 1.5 kHz
// (the head) and a high pass at 38 Hz.
inline std::vector<double> KWeighted(const std::vector<float>& x) {
  const double w = 2.0 * std::numbers::pi * 1500.0 / kLoudnessRate;
  const double a = std::pow(10.0, 4.0 / 40.0), alpha = std::sin(w) / std::sqrt(2.0);
  const double c = std::cos(w), root = 2.0 * std::sqrt(a) * alpha;
  Section shelf(a * ((a + 1) + (a - 1) * c + root), -2 * a * ((a - 1) + (a + 1) * c),
                a * ((a + 1) + (a - 1) * c - root), (a + 1) - (a - 1) * c + root,
                2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - root);
  const double wh = 2.0 * std::numbers::pi * 38.0 / kLoudnessRate;
  const double ch = std::cos(wh), ah = std::sin(wh) / (2.0 * 0.5);
  Section highPass((1 + ch) / 2, -(1 + ch), (1 + ch) / 2, 1 + ah, -2 * ch, 1 - ah);
  std::vector<double> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) y[i] = highPass.Run(shelf.Run(x[i]));
  return y;
}

inline double Lufs(double meanSquare) {
  return meanSquare > 0 ? -0.691 + 10.0 * std::log10(meanSquare) : -200.0;
}

// Mean K-weighted squares of the 400 ms windows, 100 ms apart (a shorter
// sound is one window, padded with silence).
inline std::vector<double> WindowPowers(const std::vector<float>& x) {
  const std::vector<double> y = KWeighted(x);
  std::vector<double> sum(y.size() + 1, 0.0);
  for (std::size_t i = 0; i < y.size(); ++i) sum[i + 1] = sum[i] + y[i] * y[i];
  const auto window = static_cast<std::size_t>(0.4 * kLoudnessRate);
  const auto step = static_cast<std::size_t>(0.1 * kLoudnessRate);
  std::vector<double> powers;
  if (y.size() < window) powers.push_back(sum.back() / static_cast<double>(window));
  for (std::size_t at = 0; at + window <= y.size(); at += step)
    powers.push_back((sum[at + window] - sum[at]) / static_cast<double>(window));
  return powers;
}

// The loudness of the loudest 400 ms: how loud an effect is heard.
inline double MomentaryLoudness(const std::vector<float>& x) {
  const std::vector<double> p = WindowPowers(x);
  return Lufs(*std::max_element(p.begin(), p.end()));
}

// The gated loudness of the whole: how loud a piece of music is heard.
inline double IntegratedLoudness(const std::vector<float>& x) {
  const std::vector<double> p = WindowPowers(x);
  auto mean = [&p](double gate) {
    double sum = 0;
    int n = 0;
    for (double v : p) {
      if (Lufs(v) > gate) sum += v, ++n;
    }
    return n > 0 ? sum / n : 0.0;
  };
  return Lufs(mean(std::max(-70.0, Lufs(mean(-70.0)) - 10.0)));
}

// Energy in third-octave bands from 63 Hz to 16 kHz, in dB, per frame of
// `frame` seconds (the whole sound when `frame` is 0).
inline std::vector<std::vector<double>> BandLevels(const std::vector<float>& x, double frame) {
  constexpr int kBands = 25;
  const std::size_t length = frame > 0 ? static_cast<std::size_t>(frame * kLoudnessRate)
                                       : std::max<std::size_t>(x.size(), 1);
  const std::size_t frames = (x.size() + length - 1) / length;
  std::vector<std::vector<double>> levels(frames, std::vector<double>(kBands, 0.0));
  for (int b = 0; b < kBands; ++b) {
    const double hz = 63.0 * std::pow(2.0, b / 3.0);
    const double w = 2.0 * std::numbers::pi * hz / kLoudnessRate;
    const double alpha = std::sin(w) / (2.0 * 4.32);
    Section band(alpha, 0, -alpha, 1 + alpha, -2 * std::cos(w), 1 - alpha);
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double y = band.Run(x[i]);
      levels[i / length][static_cast<std::size_t>(b)] += y * y;
    }
  }
  for (auto& f : levels)
    for (double& e : f) e = 10.0 * std::log10(e + 1e-12);
  return levels;
}

// How many third-octave bands carry energy within 20 dB of the strongest:
// a plain tone fills one or two, a full chord with noise many.
inline int BandsInUse(const std::vector<float>& x) {
  const std::vector<double> bands = BandLevels(x, 0.0).front();
  const double top = *std::max_element(bands.begin(), bands.end());
  return static_cast<int>(
      std::count_if(bands.begin(), bands.end(), [top](double e) { return e > top - 20.0; }));
}

// How alike two sounds are heard, from 0 to 1: their spectra compared every
// 20 ms over the first 400 ms, as the cosine of the third-octave energies
// (which bands carry the sound, not how loud it is), averaged over the
// frames in which either sound is heard. The same notes at the same times
// come out near 1; a chime and a splash, or two different tunes, far lower.
inline double Likeness(const std::vector<float>& a, const std::vector<float>& b) {
  constexpr std::size_t kFrames = 20;
  auto frames = [](const std::vector<float>& x) {
    std::vector<std::vector<double>> levels = BandLevels(x, 0.02);
    levels.resize(kFrames, std::vector<double>(levels.front().size(), -120.0));
    double top = -120.0;
    for (const auto& f : levels) top = std::max(top, *std::max_element(f.begin(), f.end()));
    std::vector<std::vector<double>> energy;
    for (const auto& f : levels) {
      const bool heard = *std::max_element(f.begin(), f.end()) > top - 40.0;
      std::vector<double> e;
      for (double level : f) e.push_back(heard ? std::pow(10.0, level / 10.0) : 0.0);
      energy.push_back(e);
    }
    return energy;
  };
  const auto p = frames(a), q = frames(b);
  double sum = 0;
  int heard = 0;
  for (std::size_t f = 0; f < kFrames; ++f) {
    double pq = 0, pp = 0, qq = 0;
    for (std::size_t k = 0; k < p[f].size(); ++k)
      pq += p[f][k] * q[f][k], pp += p[f][k] * p[f][k], qq += q[f][k] * q[f][k];
    if (pp == 0 && qq == 0) continue;
    ++heard;
    if (pp > 0 && qq > 0) sum += pq / std::sqrt(pp * qq);
  }
  return heard > 0 ? sum / heard : 0.0;
}

}  // namespace hb_assets_test
