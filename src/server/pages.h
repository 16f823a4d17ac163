// The server's own HTML pages, made on the server and readable without
// JavaScript: the table of verified runs and a page per run.
#pragma once

#include <string>
#include <vector>

#include "server/storage.h"

namespace hb::server {

// Text made safe inside HTML elements and quoted attributes.
std::string EscapeHtml(const std::string& text);

// The top of the table (rows best first); "watch" links point into the
// browser build when `withWeb`.
std::string TablePage(const std::vector<RunRow>& rows, bool withWeb);

std::string RunPage(const RunRow& run, bool withWeb);

std::string NotFoundPage();

}  // namespace hb::server
