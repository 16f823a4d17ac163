-- Schema version 9: a player's further devices. The token a player
-- registered with stays in players (their first device, which now also
-- keeps when it last asked for a ticket); each device linked since by a
-- one-time code has a token of its own, a row of devices, revoked alone by
-- deleting it. A ban keeps every one of a player's tokens behind its
-- prefix. A code is kept only as its hash, for ten minutes, used once; a
-- player has at most one unused code (a new one replaces it).
ALTER TABLE players ADD COLUMN token_used_ms {whole} NOT NULL DEFAULT 0;
CREATE TABLE devices (
  id {key},
  player_id {whole} NOT NULL REFERENCES players(id),
  token_hash TEXT NOT NULL UNIQUE,
  created_ms {whole} NOT NULL,
  used_ms {whole} NOT NULL DEFAULT 0);
CREATE INDEX devices_player ON devices(player_id, id);
CREATE TABLE device_codes (
  id {key},
  code_hash TEXT NOT NULL UNIQUE,
  player_id {whole} NOT NULL REFERENCES players(id),
  made_ms {whole} NOT NULL,
  expires_ms {whole} NOT NULL,
  used_ms {whole} NOT NULL DEFAULT 0);
CREATE INDEX device_codes_player ON device_codes(player_id);
