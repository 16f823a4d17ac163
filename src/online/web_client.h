// The online client of the page: registration, tickets and the sending of
// rounds through the browser's fetch (web/online.js), which the game looks
// at between frames.
#pragma once

#include <memory>
#include <string>

#include "online/online.h"

namespace hb {

std::unique_ptr<OnlineClient> CreateWebClient(const std::string& url, const std::string& name,
                                              const std::string& dataDir);

}  // namespace hb
