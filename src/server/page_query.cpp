/*
 * Turns a request's text parameters into typed queries for table pages and player runs. Both
 * readers reset their output, then share one limit check, then parse their own starting points.
 * They stop at the first bad value, so after false the output may be partly filled and only the
 * error is meaningful.
 */
#include "server/page_query.h"

#include "server/request_bodies.h"

namespace hb::server {
namespace {

bool ReadLimit(const HttpRequest& request, std::int64_t defaultLimit, std::int64_t maxLimit,
               std::int64_t& limit, std::string& error) {
  limit = defaultLimit;
  const std::string* text = request.Param("limit");
  if (text == nullptr) return true;
  // With maxLimit 50, "0" and "51" are both refused, not clamped; defaultLimit itself is not
  // checked against the range.
  if (!ParseId(*text, limit) || limit < 1 || limit > maxLimit) {
    error = "limit is a whole number from 1 to " + std::to_string(maxLimit);
    return false;
  }
  return true;
}

}  // namespace

bool ReadPageQuery(const HttpRequest& request, std::int64_t defaultLimit, std::int64_t maxLimit,
                   PageQuery& query, std::string& error) {
  query = PageQuery();
  if (!ReadLimit(request, defaultLimit, maxLimit, query.limit, error)) return false;
  // Counts parameters present, not their values: offset=0 together with after is refused, although
  // offset 0 is also the default.
  int starts = 0;
  if (const std::string* text = request.Param("offset")) {
    ++starts;
    if (!ParseId(*text, query.offset)) {
      error = "offset is a whole number of at most 18 digits";
      return false;
    }
  }
  // The pointers lead into query, so the loop fills its fields directly, and comparing addresses
  // picks the word for the error.
  const std::pair<const char*, std::optional<ScoreCursor>*> cursors[] = {{"after", &query.after},
                                                                         {"before", &query.before}};
  for (const auto& [name, cursor] : cursors) {
    const std::string* text = request.Param(name);
    if (text == nullptr) continue;
    ++starts;
    ScoreCursor place;
    if (!ParseCursor(*text, place)) {
      error = std::string(name) + " is a page's \"" +
              (cursor == &query.after ? "next" : "previous") +
              "\": three whole numbers, score.received.id";
      return false;
    }
    *cursor = place;
  }
  if (const std::string* text = request.Param("around")) {
    ++starts;
    std::int64_t run = 0;
    if (!ParseId(*text, run)) {
      error = "around is a run's id, a whole number";
      return false;
    }
    query.around = run;
  }
  if (starts > 1) {
    error = "give at most one of offset, after, before and around";
    return false;
  }
  return true;
}

bool ReadPlayerQuery(const HttpRequest& request, std::int64_t defaultLimit, std::int64_t maxLimit,
                     PlayerQuery& query, std::string& error) {
  query = PlayerQuery();
  if (!ReadLimit(request, defaultLimit, maxLimit, query.limit, error)) return false;
  if (const std::string* text = request.Param("before")) {
    // An explicit 0 is refused because 0 in the result already means that before was not given.
    if (!ParseId(*text, query.before) || query.before < 1) {
      error = "before is a run's id, a whole number from 1";
      return false;
    }
  }
  return true;
}

}  // namespace hb::server
