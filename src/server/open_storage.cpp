#include <stdexcept>

#include "server/storage.h"

namespace hb::server {

std::unique_ptr<Storage> OpenStorage(const std::string& where) {
  if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0) {
#ifdef HB_SERVER_POSTGRESQL
    return OpenPostgresStorage(where);
#else
    throw std::runtime_error("this server was built without PostgreSQL (libpqxx)");
#endif
  }
  return OpenSqliteStorage(where);
}

}  // namespace hb::server
