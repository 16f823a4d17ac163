#include "synth.h"

#include <algorithm>
#include <numbers>

namespace assetgen {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Band-limited step correction around a discontinuity at phase 0.
double PolyBlep(double t, double dt) {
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
  double q = p - duty;
  if (q < 0.0) q += 1.0;
  v -= PolyBlep(q, dt);
  return static_cast<float>(v);
}

float Osc::Triangle(double hz) {
  const double p = Advance(hz);
  return static_cast<float>(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
}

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

Coeffs Rbj(int kind, double hz, double q) {
  const double w = kTwoPi * std::clamp(hz, 10.0, kRate * 0.45) / kRate;
  const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
  switch (kind) {
    case 0:
      return {(1 - cw) / 2, 1 - cw, (1 - cw) / 2, 1 + alpha, -2 * cw, 1 - alpha};
    case 1:
      return {(1 + cw) / 2, -(1 + cw), (1 + cw) / 2, 1 + alpha, -2 * cw, 1 - alpha};
    default:
      return {alpha, 0, -alpha, 1 + alpha, -2 * cw, 1 - alpha};
  }
}

}  // namespace

void Biquad::Tune(int kind, double hz, double q) {
  const Coeffs c = Rbj(kind, hz, q);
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

void NormalizePeak(Wave& w, float peak) {
  const float p = Peak(w);
  if (p <= 0.0f) return;
  for (float& s : w) s *= peak / p;
}

void FadeEdges(Wave& w, int in, int out) {
  const int n = static_cast<int>(w.size());
  for (int i = 0; i < std::min(in, n); ++i)
    w[static_cast<std::size_t>(i)] *= static_cast<float>(i) / static_cast<float>(in);
  for (int i = 0; i < std::min(out, n); ++i)
    w[static_cast<std::size_t>(n - 1 - i)] *= static_cast<float>(i) / static_cast<float>(out);
}

void MixInto(Wave& dst, const Wave& src, std::size_t at, float gain) {
  if (dst.size() < at + src.size()) dst.resize(at + src.size(), 0.0f);
  for (std::size_t i = 0; i < src.size(); ++i) dst[at + i] += src[i] * gain;
}

}  // namespace assetgen
