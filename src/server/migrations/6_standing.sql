-- Schema version 6: where a player stands. A player's runs, newest first,
-- and their best verified run of each rules version are each one range of
-- an index; how many runs a player has sent is kept in its row, counted up
-- in the transaction of each submitted run.
CREATE INDEX runs_player ON runs(player_id, id);
CREATE INDEX runs_player_best ON runs(player_id, rules, score DESC, received_ms, id)
  WHERE state = 'verified';
ALTER TABLE players ADD COLUMN runs_sent {whole} NOT NULL DEFAULT 0;
UPDATE players SET runs_sent = (SELECT COUNT(*) FROM runs r WHERE r.player_id = players.id);
