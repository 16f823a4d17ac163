// The backend a parameterised storage test runs on: "sqlite" (a file of
// the test's own, always) or "postgres" (the database HB_TEST_POSTGRES_URL
// names, as scripts/test-server.sh runs it).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace hb::server {

// The PostgreSQL database the tests may use; "" for none.
inline std::string PostgresUrl() {
  const char* url = std::getenv("HB_TEST_POSTGRES_URL");
  return url != nullptr ? url : "";
}

// Where `backend` keeps its table for a test whose scratch folder is
// `scratch`; "" with `why` said when that backend cannot be tested here.
inline std::string BackendWhere(const std::string& backend, const std::string& scratch,
                                std::string& why) {
  if (backend != "postgres") return scratch + "/scores.sqlite";
#ifndef HB_SERVER_POSTGRESQL
  why = "built without PostgreSQL";
  return "";
#else
  const std::string url = PostgresUrl();
  if (url.empty()) why = "HB_TEST_POSTGRES_URL names no PostgreSQL database";
  return url;
#endif
}

// The tests share a PostgreSQL database: each takes a rules version of its
// own, and so a table of its own.
inline std::int32_t OwnRulesVersion() {
  return static_cast<std::int32_t>(1000 + std::random_device()() % 1000000);
}

}  // namespace hb::server
