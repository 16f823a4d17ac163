/*
 * Makes mono sound one sample at a time and then finishes whole waves. Oscillators, noise and
 * filters carry state from call to call, so their samples must be asked for in time order; the
 * envelopes depend only on the time passed in. For loudness, WindowPowers filters and squares the
 * wave, and the two loudness functions reduce its windows to one figure. Master measures through a
 * function pointer and corrects its gain from the result.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace assetgen {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Band-limited step correction around a discontinuity at phase 0.
double PolyBlep(double t, double dt) {
  // dt is the phase step of one sample, so only samples next to the edge change. The value climbs
  // from 0 to 1 before the edge and from -1 to 0 after it, so a jump from -1 to 1 meets at 0.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

double Osc::Advance(double hz) {
  const double p = phase_;
  phase_ += hz / kRate;
  phase_ -= std::floor(phase_);
  return p;
}

float Osc::Sine(double hz) { return static_cast<float>(std::sin(kTwoPi * Advance(hz))); }

float Osc::Square(double hz, double duty) {
  const double dt = hz / kRate;
  const double p = Advance(hz);
  double v = p < duty ? 1.0 : -1.0;
  v += PolyBlep(p, dt);
  // Moves the falling edge to phase 0, where PolyBlep expects it: duty 0.25 and p = 0.1 give q =
  // 0.85.
  double q = p - duty;
  if (q < 0.0) q += 1.0;
  v -= PolyBlep(q, dt);
  return static_cast<float>(v);
}

float Osc::Triangle(double hz) {
  const double p = Advance(hz);
  return static_cast<float>(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
}

// `hold` counts from the start of the note, not from the end of the decay. With attack 0.1, hold
// 0.05 and release 0.1 the level is 0.5 at the hold and 0.25 at t = 0.1.
float Adsr(double t, double attack, double decay, double sustain, double hold, double release) {
  if (t < 0.0) return 0.0f;
  double level;
  if (t < attack) {
    level = t / attack;
  } else {
    level = sustain + (1.0 - sustain) * std::exp(-(t - attack) / decay);
  }
  if (t > hold) {
    // The release starts from the level reached at `hold`.
    const double atHold = hold < attack
                              ? hold / attack
                              : sustain + (1.0 - sustain) * std::exp(-(hold - attack) / decay);
    level = release > 0.0 ? atHold * std::max(0.0, 1.0 - (t - hold) / release) : 0.0;
  }
  return static_cast<float>(level);
}

float Pluck(double t, double attack, double tau) {
  if (t < 0.0) return 0.0f;
  if (t < attack) return static_cast<float>(t / attack);
  return static_cast<float>(std::exp(-(t - attack) / tau));
}

// The XOR of bit 0 and the tap bit enters at bit 14: state 1 becomes 0x4000, whose low bit gives
// -1. A register of all zeros would never change, so the constructor turns seed 0 into 1.
float ChipNoise::Next(bool metallic) {
  const int tap = metallic ? 6 : 1;
  const std::uint16_t bit = static_cast<std::uint16_t>((state_ ^ (state_ >> tap)) & 1u);
  state_ = static_cast<std::uint16_t>((state_ >> 1) | (bit << 14));
  return (state_ & 1u) != 0 ? 1.0f : -1.0f;
}

namespace {

struct Coeffs {
  double b0, b1, b2, a0, a1, a2;
};

Coeffs Rbj(int kind, double hz, double q, double gainDb) {
  const double w = kTwoPi * std::clamp(hz, 10.0, kRate * 0.45) / kRate;
  const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
  switch (kind) {
    case 0:
      return {(1 - cw) / 2, 1 - cw, (1 - cw) / 2, 1 + alpha, -2 * cw, 1 - alpha};
    case 1:
      return {(1 + cw) / 2, -(1 + cw), (1 + cw) / 2, 1 + alpha, -2 * cw, 1 - alpha};
    case 2:
      return {alpha, 0, -alpha, 1 + alpha, -2 * cw, 1 - alpha};
    default: {
      // The shelf's full gain is a * a, hence 40 and not 20: 4 dB gives a = 1.26, an amplitude
      // factor of 1.58.
      const double a = std::pow(10.0, gainDb / 40.0), root = 2.0 * std::sqrt(a) * alpha;
      return {a * ((a + 1) + (a - 1) * cw + root), -2 * a * ((a - 1) + (a + 1) * cw),
              a * ((a + 1) + (a - 1) * cw - root), (a + 1) - (a - 1) * cw + root,
              2 * ((a - 1) - (a + 1) * cw),        (a + 1) - (a - 1) * cw - root};
    }
  }
}

}  // namespace

void Biquad::Tune(int kind, double hz, double q, double gainDb) {
  const Coeffs c = Rbj(kind, hz, q, gainDb);
  b0_ = c.b0 / c.a0, b1_ = c.b1 / c.a0, b2_ = c.b2 / c.a0, a1_ = c.a1 / c.a0, a2_ = c.a2 / c.a0;
}

void Biquad::SetLowPass(double hz, double q) { Tune(0, hz, q); }

Biquad Biquad::LowPass(double hz, double q) {
  Biquad f;
  f.Tune(0, hz, q);
  return f;
}

Biquad Biquad::HighPass(double hz, double q) {
  Biquad f;
  f.Tune(1, hz, q);
  return f;
}

Biquad Biquad::BandPass(double hz, double q) {
  Biquad f;
  f.Tune(2, hz, q);
  return f;
}

Biquad Biquad::HighShelf(double hz, double q, double gainDb) {
  Biquad f;
  f.Tune(3, hz, q, gainDb);
  return f;
}

float Biquad::Run(float x) {
  const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
  return static_cast<float>(y);
}

float Peak(const Wave& w) {
  float p = 0.0f;
  for (float s : w) p = std::max(p, std::abs(s));
  return p;
}

namespace {

// Finite, unlike log10(0), and below the -70 gate, so silent windows never pass it.
constexpr double kSilentLufs = -200.0;

double Lufs(double meanSquare) {
  return meanSquare > 0.0 ? -0.691 + 10.0 * std::log10(meanSquare) : kSilentLufs;
}

// The mean K-weighted square of every 400 ms window, 100 ms apart; one
// window, padded with silence, for a shorter sound.
std::vector<double> WindowPowers(const Wave& w) {
  Biquad shelf = Biquad::HighShelf(1500.0, std::numbers::sqrt2 / 2.0, 4.0);
  Biquad rumble = Biquad::HighPass(38.0, 0.5);
  // sum[i] is the energy of the first i samples, so a window's energy is one subtraction.
  std::vector<double> sum(w.size() + 1, 0.0);
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double y = rumble.Run(shelf.Run(w[i]));
    sum[i + 1] = sum[i] + y * y;
  }
  const std::size_t window = static_cast<std::size_t>(Samples(0.4));
  const std::size_t step = static_cast<std::size_t>(Samples(0.1));
  std::vector<double> powers;
  // Dividing by the full window does the padding: 0.1 s of steady sound keeps a quarter of its
  // mean square, about 6 dB less.
  if (w.size() < window) powers.push_back(sum.back() / static_cast<double>(window));
  for (std::size_t at = 0; at + window <= w.size(); at += step)
    powers.push_back((sum[at + window] - sum[at]) / static_cast<double>(window));
  return powers;
}

}  // namespace

double MomentaryLoudness(const Wave& w) {
  double loudest = 0.0;
  for (double p : WindowPowers(w)) loudest = std::max(loudest, p);
  return Lufs(loudest);
}

double IntegratedLoudness(const Wave& w) {
  const std::vector<double> powers = WindowPowers(w);
  auto gatedMean = [&powers](double gate) {
    double sum = 0.0;
    int n = 0;
    for (double p : powers) {
      if (Lufs(p) > gate) sum += p, ++n;
    }
    return n > 0 ? sum / n : 0.0;
  };
  // Windows at -20 and -50 LUFS average about -23, so the second gate is -33 and drops the quieter
  // one. The max below keeps that gate from falling under -70.
  const double relative = Lufs(gatedMean(-70.0)) - 10.0;
  return Lufs(gatedMean(std::max(relative, -70.0)));
}

void Master(Wave& w, double lufs, float peakLimit, double (*measure)(const Wave&)) {
  const float knee = peakLimit * 2.0f / 3.0f, room = peakLimit - knee;
  // Each round scales this copy, since rounding off an already rounded wave would squash it
  // further.
  const Wave original = w;
  double gainDb = lufs - measure(w);
  // Rounding off the peaks takes a little loudness away: a few rounds of
  // scaling and rounding off settle on the target.
  for (int round = 0; round < 6; ++round) {
    const float gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    for (std::size_t i = 0; i < w.size(); ++i) {
      const float x = original[i] * gain, size = std::abs(x);
      // tanh starts with slope 1, so the curve leaves the knee without a corner. With peakLimit
      // 0.9 the knee is 0.6, and 0.9 becomes 0.6 + 0.3 * tanh(1) = 0.83.
      w[i] = size <= knee ? x : std::copysign(knee + room * std::tanh((size - knee) / room), x);
    }
    const double miss = lufs - measure(w);
    if (std::abs(miss) < 0.02) break;
    gainDb += miss;
  }
}

void FadeEdges(Wave& w, int in, int out) {
  const int n = static_cast<int>(w.size());
  for (int i = 0; i < std::min(in, n); ++i)
    w[static_cast<std::size_t>(i)] *= static_cast<float>(i) / static_cast<float>(in);
  for (int i = 0; i < std::min(out, n); ++i)
    w[static_cast<std::size_t>(n - 1 - i)] *= static_cast<float>(i) / static_cast<float>(out);
}

void RemoveOffset(Wave& w, int in, int out) {
  const std::size_t n = w.size();
  const auto shape = [&](std::size_t i) {
    double s = 1.0;
    if (in > 0 && i < static_cast<std::size_t>(in)) s *= static_cast<double>(i) / in;
    const std::size_t fromEnd = n - 1 - i;
    if (out > 0 && fromEnd < static_cast<std::size_t>(out)) s *= static_cast<double>(fromEnd) / out;
    return s;
  };
  double sum = 0.0, weight = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += w[i];
    weight += shape(i);
  }
  if (weight <= 0.0) return;
  // The corrections add up to offset * weight, so dividing by weight, not by n, makes them cancel
  // the sum.
  const double offset = sum / weight;
  for (std::size_t i = 0; i < n; ++i) w[i] = static_cast<float>(w[i] - offset * shape(i));
}

void MixInto(Wave& dst, const Wave& src, std::size_t at, float gain) {
  if (dst.size() < at + src.size()) dst.resize(at + src.size(), 0.0f);
  for (std::size_t i = 0; i < src.size(); ++i) dst[at + i] += src[i] * gain;
}

}  // namespace assetgen
