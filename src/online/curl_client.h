// The online client on libcurl: registration, tickets and the sending of
// rounds, on a thread of its own.
#pragma once

#include <memory>
#include <string>

#include "online/online.h"

namespace hb {

std::unique_ptr<OnlineClient> CreateCurlClient(const std::string& url, const std::string& name,
                                               const std::string& dataDir);

}  // namespace hb
