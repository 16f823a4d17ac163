-- Schema version 8: the daily challenge. A ticket of a day's challenge
-- names its day (days since 1970-01-01, UTC; NULL for every other ticket),
-- and a day's table is read from the verified runs of that day's tickets.
-- The seeds of the days come from the one secret of daily_secret, which the
-- server makes the first time it needs it.
ALTER TABLE tickets ADD COLUMN daily_day {whole};
CREATE INDEX tickets_daily ON tickets(daily_day, id) WHERE daily_day IS NOT NULL;
CREATE INDEX tickets_player_daily ON tickets(player_id, daily_day) WHERE daily_day IS NOT NULL;
CREATE INDEX runs_ticket ON runs(ticket_id) WHERE state = 'verified';
CREATE TABLE daily_secret (
  id INTEGER PRIMARY KEY,
  secret TEXT NOT NULL);
