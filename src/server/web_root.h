// The browser build's folder (--web-root), served under /web/: a root that
// stays a root. It is resolved once when the server starts; every request
// opens its file component by component below it without following a
// symbolic link, so that nothing outside it is ever read, and only the
// page's own kinds of file (by extension) are served, whole and bounded.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "server/http.h"

namespace hb::server {

class WebRoot {
 public:
  // Throws std::runtime_error with one line when `folder` is not a folder.
  explicit WebRoot(const std::string& folder);
  ~WebRoot();
  WebRoot(const WebRoot&) = delete;
  WebRoot& operator=(const WebRoot&) = delete;

  // Answers the file at `relative` (the path below /web/, decoded; empty or
  // ending in '/' means its index.html): 200 with it, else 404.
  void Serve(const std::string& relative, HttpResponse& response);

  // The Content-Security-Policy of the page's files.
  static const char* Policy();

 private:
  struct Cached {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, modifiedNs = 0;
    std::shared_ptr<const std::string> bytes;
  };
  // The open file at `relative`, or -1.
  int Open(const std::string& relative) const;

  std::string path_;
  int rootFd_ = -1;
  std::mutex cacheMutex_;
  std::map<std::string, Cached> cache_;
  std::size_t cachedBytes_ = 0;
};

}  // namespace hb::server
