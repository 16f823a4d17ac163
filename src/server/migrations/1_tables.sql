-- Schema version 1: players, their tickets and their runs.
--
-- Each migration is read as the server runs it: the lines are joined
-- without a break (so a line inside a statement starts with its own
-- spaces) and lines that start with "--" are left out; {key} is an
-- auto-numbered primary key, {whole} a 64-bit whole number, {truth} a
-- true/false column and {true} its true, in the backend's own spelling.
CREATE TABLE players (
  id {key},
  name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE,
  token_hash TEXT NOT NULL UNIQUE,
  created_ms {whole} NOT NULL);
CREATE TABLE tickets (
  id {key},
  player_id {whole} NOT NULL REFERENCES players(id),
  seed {whole} NOT NULL,
  issued_ms {whole} NOT NULL);
CREATE TABLE runs (
  id {key},
  player_id {whole} NOT NULL REFERENCES players(id),
  ticket_id {whole} NOT NULL,
  round INTEGER NOT NULL,
  claimed_score {whole} NOT NULL,
  replay TEXT NOT NULL,
  received_ms {whole} NOT NULL,
  first_use {truth} NOT NULL,
  state TEXT NOT NULL,
  reason TEXT NOT NULL DEFAULT '',
  detail TEXT NOT NULL DEFAULT '',
  score INTEGER NOT NULL DEFAULT 0,
  max_combo INTEGER NOT NULL DEFAULT 0,
  hit_rate INTEGER NOT NULL DEFAULT 0,
  frames INTEGER NOT NULL DEFAULT 0,
  rules INTEGER NOT NULL DEFAULT 0,
  worker TEXT,
  lease_until_ms {whole} NOT NULL DEFAULT 0,
  judged_ms {whole} NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX runs_first_use ON runs(ticket_id, round) WHERE first_use = {true};
CREATE INDEX runs_pending ON runs(id) WHERE state = 'pending';
CREATE INDEX runs_table ON runs(rules, score DESC, id) WHERE state = 'verified';
