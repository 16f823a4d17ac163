/*
 * Keeps a bucket of tokens per key and refills it only when its key asks again, from the time
 * passed since, so no timer runs. Allow holds the mutex throughout and calls Evict when a new key
 * meets a full map; Evict takes no lock itself and relies on its caller's.
 */
#include "server/rate_limit.h"

#include <algorithm>
#include <vector>

namespace hb::server {

void RateLimiter::Evict(std::int64_t nowMs) {
  // A full bucket equals the one a new key gets, so dropping it changes no answer. At 60 a minute
  // and a burst of 10, a bucket left with 4 tokens is full after 6000 ms.
  std::erase_if(buckets_, [&](const auto& entry) {
    return entry.second.tokens +
               static_cast<double>(nowMs - entry.second.lastMs) * perMinute_ / 60000.0 >=
           burst_;
  });
  // Still too many (many addresses, each in the middle of its burst): keep
  // the most recently used half, so that the next sweep is as far away.
  if (buckets_.size() * 4 > maxKeys_ * 3) {
    std::vector<std::int64_t> times;
    times.reserve(buckets_.size());
    for (const auto& entry : buckets_) times.push_back(entry.second.lastMs);
    auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() - maxKeys_ / 2);
    std::nth_element(times.begin(), middle, times.end());
    const std::int64_t oldestKept = *middle;
    // Buckets as old as the cut all stay, so more than half may remain.
    std::erase_if(buckets_, [&](const auto& entry) { return entry.second.lastMs < oldestKept; });
  }
  // Ties in time: any.
  for (auto it = buckets_.begin(); buckets_.size() > maxKeys_ / 2 && it != buckets_.end();) {
    if (buckets_.size() * 4 <= maxKeys_ * 3) break;
    it = buckets_.erase(it);
  }
}

bool RateLimiter::Allow(const std::string& key, std::int64_t nowMs) {
  if (perMinute_ <= 0) return true;
  std::lock_guard lock(mutex_);
  if (buckets_.size() >= maxKeys_ && !buckets_.contains(key)) Evict(nowMs);
  auto [it, added] = buckets_.try_emplace(key, Bucket{burst_, nowMs});
  Bucket& bucket = it->second;
  const double refill =
      static_cast<double>(std::max<std::int64_t>(0, nowMs - bucket.lastMs)) * perMinute_ / 60000.0;
  bucket.tokens = std::min(burst_, bucket.tokens + refill);
  // Moved on for a refused request too: its refill is already in `tokens` and must not be counted
  // twice.
  bucket.lastMs = nowMs;
  if (bucket.tokens < 1.0) return false;
  bucket.tokens -= 1.0;
  return true;
}

std::size_t RateLimiter::size() {
  std::lock_guard lock(mutex_);
  return buckets_.size();
}

}  // namespace hb::server
