-- Schema version 7: moderation. A player may be hidden (their runs leave
-- the table and their name is not shown) or banned (their token is kept
-- as "banned:" and its hash, so that it is refused with 403 rather than
-- unknown). A run hidden on its own has hidden = 1; a run out of the table
-- through its own hide or its player's has the state 'hidden' and keeps
-- the state it had in held_state, to which showing it again returns it.
-- Every action of the operators is one row of the audit, which outlives
-- the player it names.
ALTER TABLE players ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0;
ALTER TABLE players ADD COLUMN banned INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN held_state TEXT NOT NULL DEFAULT '';
CREATE TABLE audit (
  id {key},
  at_ms {whole} NOT NULL,
  action TEXT NOT NULL,
  target TEXT NOT NULL,
  reason TEXT NOT NULL,
  detail TEXT NOT NULL DEFAULT '');
CREATE INDEX audit_target ON audit(target);
