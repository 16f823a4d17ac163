#include "server/rate_limit.h"

#include <algorithm>

namespace hb::server {

bool RateLimiter::Allow(const std::string& key, std::int64_t nowMs) {
  if (perMinute_ <= 0) return true;
  std::lock_guard lock(mutex_);
  // Forget full buckets now and then, so that many addresses cannot fill memory.
  if (buckets_.size() > 100000) {
    std::erase_if(buckets_, [&](const auto& entry) {
      return entry.second.tokens +
                 static_cast<double>(nowMs - entry.second.lastMs) * perMinute_ / 60000.0 >=
             burst_;
    });
  }
  auto [it, added] = buckets_.try_emplace(key, Bucket{burst_, nowMs});
  Bucket& bucket = it->second;
  const double refill =
      static_cast<double>(std::max<std::int64_t>(0, nowMs - bucket.lastMs)) * perMinute_ / 60000.0;
  bucket.tokens = std::min(burst_, bucket.tokens + refill);
  bucket.lastMs = nowMs;
  if (bucket.tokens < 1.0) return false;
  bucket.tokens -= 1.0;
  return true;
}

}  // namespace hb::server
