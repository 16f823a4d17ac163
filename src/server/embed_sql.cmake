# cmake -DOUT=header -P embed_sql.cmake FILE.sql...: writes a header whose
# kMigrationSql holds each file's statements as the server runs them: the
# lines joined without a break, the lines that start with "--" left out.
set(text "// Made by src/server/embed_sql.cmake from src/server/migrations: do not edit.\n")
string(APPEND text "#pragma once\n\nnamespace hb::server {\n\ninline constexpr const char* kMigrationSql[] = {\n")
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 0 ${last})
  if(NOT CMAKE_ARGV${i} MATCHES "\\.sql$")
    continue()
  endif()
  file(READ "${CMAKE_ARGV${i}}" sql)
  string(REGEX REPLACE "(^|\n)--[^\n]*" "\\1" sql "${sql}")
  string(REPLACE "\n" "" sql "${sql}")
  string(APPEND text "    R\"sql(${sql})sql\",\n")
endforeach()
string(APPEND text "};\n\n}  // namespace hb::server\n")
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
