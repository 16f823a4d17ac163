// Rate limits: a bucket of requests per key (an address, a player) that
// fills at a steady rate up to a burst.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace hb::server {

class RateLimiter {
 public:
  // perMinute 0: no limit. At most `maxKeys` buckets are kept: past that the
  // full ones are forgotten (a forgotten key starts full again), and if that
  // is not enough, the least recently used.
  RateLimiter(double perMinute, double burst, std::size_t maxKeys = 100000)
      : perMinute_(perMinute), burst_(burst), maxKeys_(maxKeys) {}

  // Whether one more request of `key` is allowed at `nowMs`; takes it if so.
  bool Allow(const std::string& key, std::int64_t nowMs);
  // How many buckets are kept.
  std::size_t size();

 private:
  struct Bucket {
    double tokens;
    std::int64_t lastMs;
  };
  void Evict(std::int64_t nowMs);

  double perMinute_;
  double burst_;
  std::size_t maxKeys_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace hb::server
