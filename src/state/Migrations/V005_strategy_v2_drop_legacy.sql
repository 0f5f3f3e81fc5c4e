-- V005: the early tables are retired; their rows are not carried over.

DROP INDEX IF EXISTS idx_run_events_run_seq;
DROP TABLE IF EXISTS run_events;
DROP INDEX IF EXISTS idx_runs_state;
DROP TABLE IF EXISTS runs;
DROP TABLE IF EXISTS accounts;

PRAGMA user_version = 5;
