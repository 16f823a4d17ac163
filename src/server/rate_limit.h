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
  // perMinute 0: no limit.
  RateLimiter(double perMinute, double burst) : perMinute_(perMinute), burst_(burst) {}

  // Whether one more request of `key` is allowed at `nowMs`; takes it if so.
  bool Allow(const std::string& key, std::int64_t nowMs);

 private:
  struct Bucket {
    double tokens;
    std::int64_t lastMs;
  };
  double perMinute_;
  double burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace hb::server
