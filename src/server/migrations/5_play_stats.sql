-- Schema version 5: how each judged run was played (PlayStats: counts and
-- frames), and its flags for review, joined by commas ('' for none).
-- Runs judged before keep zeros and no flags.
ALTER TABLE runs ADD COLUMN flags TEXT NOT NULL DEFAULT '';
ALTER TABLE runs ADD COLUMN play_frames INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN presses INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN peak_presses INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN holds INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN shortest_hold INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN median_hold INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN matched_hits INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN reactions INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN median_reaction INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN reaction_p5 INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN first_chance_hits INTEGER NOT NULL DEFAULT 0;
CREATE INDEX runs_flagged ON runs(id) WHERE flags <> '';
