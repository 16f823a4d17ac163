-- Schema version 2: how often a run was given back unjudged through a
-- fault of ours.
ALTER TABLE runs ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0;
