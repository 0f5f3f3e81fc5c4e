-- V006: sampled account figures and the connection intervals between them.

CREATE TABLE IF NOT EXISTS equity_snapshots (
    account_id    TEXT NOT NULL,
    recorded_at   TEXT NOT NULL,
    equity        TEXT NOT NULL,
    balance       TEXT NOT NULL,
    margin        TEXT NOT NULL,
    free_margin   TEXT NOT NULL,
    floating_pnl  TEXT NOT NULL,
    PRIMARY KEY (account_id, recorded_at)
);

CREATE INDEX IF NOT EXISTS idx_equity_snapshots_account_time
    ON equity_snapshots(account_id, recorded_at);

CREATE TABLE IF NOT EXISTS connection_intervals (
    id          TEXT PRIMARY KEY NOT NULL,
    account_id  TEXT NOT NULL,
    started_at  TEXT NOT NULL,
    ended_at    TEXT NULL,
    state       TEXT NOT NULL CHECK (state IN ('Connected', 'Disconnected', 'Unknown')),
    reason      TEXT NULL
);

CREATE INDEX IF NOT EXISTS idx_connection_intervals_account_time
    ON connection_intervals(account_id, started_at);

-- The one interval per account that is still open.
CREATE INDEX IF NOT EXISTS idx_connection_intervals_account_open
    ON connection_intervals(account_id)
    WHERE ended_at IS NULL;

PRAGMA user_version = 6;
