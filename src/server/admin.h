// `hatakebuster-server admin --db WHERE COMMAND ...`: the operators'
// moderation and players' data (moderation.h) from the command line.
#pragma once

namespace hb::server {

// argv[0] is "admin". Returns the exit status: 0 done (or nothing to do), 1
// an unknown run or player, a name taken or a database that fails, 2 a
// command line it cannot take or a name the rules refuse (one line on
// stderr).
int RunAdmin(int argc, char** argv);

extern const char* const kAdminUsage;

}  // namespace hb::server
