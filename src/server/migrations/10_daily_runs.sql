-- Schema version 10: a run of the daily challenge names its day itself,
-- written with its verdict from its ticket, so that a day's runs are one
-- range of an index instead of a probe of runs for each ticket of the day.
-- A player's rank on a day counts the better verified runs of that day in
-- runs_daily (by score, then the time received); a player's days and best
-- runs on them are one range of runs_player_daily. A hidden or deleted
-- run leaves both with its state, as it leaves the table.
ALTER TABLE runs ADD COLUMN daily_day {whole};
UPDATE runs SET daily_day = (SELECT t.daily_day FROM tickets t WHERE t.id = runs.ticket_id)
  WHERE ticket_id IN (SELECT id FROM tickets WHERE daily_day IS NOT NULL);
CREATE INDEX runs_daily ON runs(rules, daily_day, score DESC, received_ms, id, player_id)
  WHERE state = 'verified' AND daily_day IS NOT NULL;
CREATE INDEX runs_player_daily ON runs(player_id, rules, daily_day, score DESC, received_ms, id)
  WHERE state = 'verified' AND daily_day IS NOT NULL;
