-- V001: the first local tables: broker accounts, strategy runs and their event log.

CREATE TABLE IF NOT EXISTS accounts (
    id          TEXT PRIMARY KEY,
    name        TEXT NOT NULL,
    platform    TEXT NOT NULL,
    server      TEXT NOT NULL,
    login       TEXT NOT NULL,
    enabled     INTEGER NOT NULL DEFAULT 1,
    created_at  TEXT NOT NULL,
    updated_at  TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS runs (
    id             TEXT PRIMARY KEY,
    strategy_type  TEXT NOT NULL,
    strategy_snap  TEXT NOT NULL,
    accounts_json  TEXT NOT NULL,
    state          TEXT NOT NULL,
    state_json     TEXT,
    started_at     TEXT NOT NULL,
    ended_at       TEXT,
    end_reason     TEXT
);

CREATE INDEX IF NOT EXISTS idx_runs_state
    ON runs(state)
    WHERE state NOT IN ('CLOSED', 'INTERRUPTED', 'ABORTED');

CREATE TABLE IF NOT EXISTS run_events (
    id            INTEGER PRIMARY KEY AUTOINCREMENT,
    run_id        TEXT NOT NULL REFERENCES runs(id),
    seq           INTEGER NOT NULL,
    occurred_at   TEXT NOT NULL,
    kind          TEXT NOT NULL,
    level         TEXT NOT NULL,
    payload_json  TEXT
);

CREATE INDEX IF NOT EXISTS idx_run_events_run_seq
    ON run_events(run_id, seq);

PRAGMA user_version = 1;
