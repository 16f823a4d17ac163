// Database connections for the threads of one process: each thread takes one
// for a request and gives it back, so that no request waits behind another's
// connection. At most `most` are open; a thread that finds all of them taken
// waits a bounded time for one, then gives up with StorageUnavailable.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/storage.h"

namespace hb::server {

template <typename Connection>
class ConnectionPool {
 public:
  using Open = std::function<std::unique_ptr<Connection>()>;

  ConnectionPool(Open open, std::size_t most, std::chrono::milliseconds wait)
      : open_(std::move(open)), most_(most), wait_(wait) {}

  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<Connection> c)
        : pool_(pool), connection_(std::move(c)) {}
    ~Lease() { pool_.Return(std::move(connection_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection& operator*() { return *connection_; }
    Connection* operator->() { return connection_.get(); }
    // The connection is not to be used again (it broke, or its answer is
    // lost): it is closed instead of given back.
    void Discard() { connection_.reset(); }

   private:
    ConnectionPool& pool_;
    std::unique_ptr<Connection> connection_;
  };

  Lease Take() {
    {
      std::unique_lock lock(mutex_);
      if (!returned_.wait_for(lock, wait_,
                              [this] { return !free_.empty() || open_count_ < most_; }))
        throw StorageUnavailable("all " + std::to_string(most_) +
                                 " database connections stayed busy for " +
                                 std::to_string(wait_.count()) + " ms");
      if (!free_.empty()) {
        auto c = std::move(free_.back());
        free_.pop_back();
        return Lease(*this, std::move(c));
      }
      ++open_count_;
    }
    try {
      return Lease(*this, open_());
    } catch (...) {
      std::lock_guard lock(mutex_);
      --open_count_;
      returned_.notify_one();
      throw;
    }
  }

 private:
  void Return(std::unique_ptr<Connection> c) {
    std::lock_guard lock(mutex_);
    if (c)
      free_.push_back(std::move(c));
    else
      --open_count_;
    returned_.notify_one();
  }

  Open open_;
  const std::size_t most_;
  const std::chrono::milliseconds wait_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::size_t open_count_ = 0;  // free and taken
  std::vector<std::unique_ptr<Connection>> free_;
};

}  // namespace hb::server
