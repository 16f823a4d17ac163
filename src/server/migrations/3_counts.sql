-- Schema version 3: the number of verified runs at each score of each
-- rules version, in each block of 128 scores and at each score in each
-- week received (queries.h), kept in the transaction of every verdict: a
-- run's rank sums a few rows of counts and counts its ties of the same
-- week in one range of runs_ranked. A week is received_ms / 604800000
-- rounded down.
CREATE TABLE score_counts (
  rules INTEGER NOT NULL,
  score INTEGER NOT NULL,
  runs {whole} NOT NULL,
  PRIMARY KEY (rules, score));
INSERT INTO score_counts(rules, score, runs)
  SELECT rules, score, COUNT(*) FROM runs WHERE state = 'verified'
  GROUP BY rules, score;
CREATE TABLE score_blocks (
  rules INTEGER NOT NULL,
  block INTEGER NOT NULL,
  runs {whole} NOT NULL,
  PRIMARY KEY (rules, block));
INSERT INTO score_blocks(rules, block, runs)
  SELECT rules, score / 128, SUM(runs) FROM score_counts GROUP BY rules, score / 128;
CREATE TABLE tie_counts (
  rules INTEGER NOT NULL,
  score INTEGER NOT NULL,
  week {whole} NOT NULL,
  runs {whole} NOT NULL,
  PRIMARY KEY (rules, score, week));
INSERT INTO tie_counts(rules, score, week, runs)
  SELECT rules, score,
  (CAST(received_ms AS BIGINT) - (((CAST(received_ms AS BIGINT) % 604800000) + 604800000) % 604800000)) / 604800000 AS week,
  COUNT(*) FROM runs
  WHERE state = 'verified' GROUP BY rules, score, week;
DROP INDEX runs_table;
CREATE INDEX runs_ranked ON runs(rules, score DESC, received_ms, id) WHERE state = 'verified';
