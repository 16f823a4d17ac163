/*
 * Decides whether a server address may be used, looking at its characters first and then at its
 * scheme and host, and puts a reason for the player in error when it refuses.
 */
#include "online/online.h"

namespace hb {

bool OnlineUrlAllowed(const std::string& url, std::string& error) {
  for (const char c : url) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) {
      error = "--online: the URL holds a space or a control character";
      return false;
    }
  }
  if (url.rfind("https://", 0) == 0 && url.size() > 8) return true;
  if (url.rfind("http://", 0) == 0) {
    const std::string rest = url.substr(7);
    const std::string host = rest.substr(0, rest.find_first_of("/?#"));
    for (const char* loopback : {"127.0.0.1", "localhost", "[::1]"}) {
      const std::string name = loopback;
      if (host == name || host.rfind(name + ":", 0) == 0) return true;
    }
    error =
        "--online: http:// would send the token in the clear; use https:// (http only to "
        "127.0.0.1, localhost or [::1])";
    return false;
  }
  error = "--online needs an https:// URL";
  return false;
}

}  // namespace hb
