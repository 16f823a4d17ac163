#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "server/log.h"
#include "server/storage.h"

#ifdef HB_SERVER_POSTGRESQL
#include <libpq-fe.h>
#endif

namespace hb::server {
namespace {

bool IsPostgres(const std::string& where) {
  return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

// Whether the database at `where` does not answer now but may soon: a
// PostgreSQL server that is down, out of reach or still starting. One that
// answers (and so refused us for another reason: a password, a database's
// name, a schema) and a file that cannot be opened are not waited for.
bool MayComeUp(const std::string& where) {
#ifdef HB_SERVER_POSTGRESQL
  if (!IsPostgres(where)) return false;
  // The address's own connect_timeout, if it has one, comes after ours.
  const char* keywords[] = {"connect_timeout", "dbname", nullptr};
  const char* values[] = {"10", where.c_str(), nullptr};
  const PGPing ping = PQpingParams(keywords, values, 1);
  return ping == PQPING_REJECT || ping == PQPING_NO_RESPONSE;
#else
  (void)where;
  return false;
#endif
}

}  // namespace

std::unique_ptr<Storage> OpenStorage(const std::string& where) {
  if (IsPostgres(where)) {
#ifdef HB_SERVER_POSTGRESQL
    return OpenPostgresStorage(where);
#else
    throw std::runtime_error("this server was built without PostgreSQL (libpqxx)");
#endif
  }
  return OpenSqliteStorage(where);
}

std::unique_ptr<Storage> OpenStorageWaiting(const std::string& where, std::int64_t waitMs) {
  using Steady = std::chrono::steady_clock;
  const auto start = Steady::now();
  std::int64_t delayMs = 1000;
  bool answered = false;  // the database answered a ping after a failure
  for (int attempt = 1;; ++attempt) {
    std::string error;
    bool unavailable = false;
    try {
      return OpenStorage(where);
    } catch (const StorageUnavailable& e) {
      error = OneLine(e.what());
      unavailable = true;
    } catch (const std::exception& e) {
      error = OneLine(e.what());
    }
    const std::int64_t waitedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count();
    // A PostgreSQL server is asked itself: the backend's StorageUnavailable
    // also covers one that answers and refuses (a database's name, a
    // password), which waiting would not mend.
    const bool mayComeUp = IsPostgres(where) ? MayComeUp(where) : unavailable;
    if (!mayComeUp && !answered && waitMs > 0 && IsPostgres(where)) {
      // It answers now: it may have come up just after our try. Once more.
      answered = true;
      continue;
    }
    if (!mayComeUp || waitMs <= 0) throw std::runtime_error(error);
    if (waitedMs >= waitMs) {
      throw std::runtime_error("the database did not answer within " +
                               std::to_string(waitMs / 1000) + " s: " + error);
    }
    const std::int64_t sleepMs = std::min(delayMs, waitMs - waitedMs);
    LogLine(
        "the database does not answer (attempt %d, %lld of %lld s): %s; trying again in %lld ms",
        attempt, static_cast<long long>(waitedMs / 1000), static_cast<long long>(waitMs / 1000),
        error.c_str(), static_cast<long long>(sleepMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    delayMs = std::min<std::int64_t>(delayMs * 2, 10000);
  }
}

}  // namespace hb::server
