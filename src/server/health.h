// Health for monitoring: who may read the figures (loopback, or the
// addresses of --metrics-from), and whether the server is ready to serve:
// its database answers, its verifier starts, its queue moves.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace hb::server {

// The peers that may read /metrics and readyz's details: loopback always,
// and the addresses of one network (CIDR: "10.0.0.0/8", "2001:db8::/32")
// or any.
class PeerFilter {
 public:
  // "" for loopback only, "any", or a CIDR. nullopt for a text that is none.
  static std::optional<PeerFilter> Parse(const std::string& text);
  // `address` as the HTTP layer gives it (IPv4-mapped addresses as IPv4).
  bool Allows(const std::string& address) const;

 private:
  bool any_ = false;
  int family_ = 0;  // AF_INET or AF_INET6; 0 for loopback only
  unsigned char network_[16] = {};
  int prefix_ = 0;
};

// Whether the verifier program starts and answers: it is started with
// --verify-child and an empty input, which it must take as the end of its
// work and exit 0 within `bound`. The answer is kept for `keep`, so that
// probes do not start a process each.
class VerifierProbe {
 public:
  VerifierProbe(std::string program, std::chrono::milliseconds bound,
                std::chrono::milliseconds keep)
      : program_(std::move(program)), bound_(bound), keep_(keep) {}
  // "" when it answered, else why not.
  std::string Check();

 private:
  std::string Run() const;

  std::string program_;
  std::chrono::milliseconds bound_, keep_;
  std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> checked_;
  std::string last_;
};

}  // namespace hb::server
