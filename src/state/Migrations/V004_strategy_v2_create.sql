-- V004: the strategy ledger. Enumerations are stored by member name, decimals and instants as text.

PRAGMA foreign_keys = ON;

CREATE TABLE broker_accounts (
    id                     TEXT PRIMARY KEY,
    display_name           TEXT NOT NULL,
    company_name           TEXT NOT NULL,
    company_metadata_json  TEXT NULL,
    platform               TEXT NOT NULL CHECK (platform IN ('mt4')),
    server                 TEXT NOT NULL,
    server_address         TEXT NULL,
    login                  TEXT NOT NULL,
    enabled                INTEGER NOT NULL DEFAULT 1 CHECK (enabled IN (0, 1)),
    created_at             TEXT NOT NULL,
    updated_at             TEXT NOT NULL
);

CREATE TABLE strategy_templates (
    id                   TEXT PRIMARY KEY,
    type_code            TEXT NOT NULL UNIQUE CHECK (type_code IN ('multi_account_hedge_arbitrage')),
    display_name         TEXT NOT NULL,
    version              INTEGER NOT NULL,
    default_config_json  TEXT NOT NULL,
    config_schema_json   TEXT NULL,
    enabled              INTEGER NOT NULL DEFAULT 1 CHECK (enabled IN (0, 1)),
    created_at           TEXT NOT NULL,
    updated_at           TEXT NOT NULL
);

CREATE TABLE strategy_instances (
    id                    TEXT PRIMARY KEY,
    template_id           TEXT NOT NULL REFERENCES strategy_templates(id),
    type_code             TEXT NOT NULL,
    display_name          TEXT NULL,
    config_snapshot_json  TEXT NOT NULL,
    status                TEXT NOT NULL CHECK (status IN (
                              'Configuring', 'Ready', 'Initializing', 'WaitingEntry', 'Opening',
                              'Hedging', 'Closing', 'Cooldown', 'Paused', 'Stopping',
                              'Finished', 'Failed', 'Interrupted', 'Cancelled')),
    started_at            TEXT NULL,
    ended_at              TEXT NULL,
    end_reason            TEXT NULL,
    interrupted_at        TEXT NULL,
    created_at            TEXT NOT NULL,
    updated_at            TEXT NOT NULL
);

CREATE INDEX idx_strategy_instances_status
    ON strategy_instances(status)
    WHERE status NOT IN ('Finished', 'Failed', 'Interrupted', 'Cancelled');

CREATE TABLE strategy_instance_accounts (
    strategy_instance_id  TEXT NOT NULL REFERENCES strategy_instances(id),
    account_id            TEXT NOT NULL REFERENCES broker_accounts(id),
    role                  TEXT NOT NULL CHECK (role IN ('A', 'B', 'C')),
    symbol                TEXT NOT NULL,
    lot_size              TEXT NOT NULL,
    PRIMARY KEY (strategy_instance_id, role)
);

CREATE INDEX idx_strategy_instance_accounts_account
    ON strategy_instance_accounts(account_id);

CREATE TABLE execution_sets (
    id                             TEXT PRIMARY KEY,
    strategy_instance_id           TEXT NOT NULL REFERENCES strategy_instances(id),
    sequence_no                    INTEGER NOT NULL,
    status                         TEXT NOT NULL CHECK (status IN (
                                       'Pending', 'Opening', 'Hedging', 'Closing', 'Closed',
                                       'OpenCompensating', 'ManualIntervention', 'Failed', 'Cancelled')),
    direction                      TEXT NULL CHECK (direction IS NULL OR direction IN ('ALongBShort', 'AShortBLong')),
    candidate_basis_points         TEXT NULL,
    entry_basis_points             TEXT NULL,
    exit_basis_points              TEXT NULL,
    candidate_quote_snapshot_json  TEXT NULL,
    entry_quote_snapshot_json      TEXT NULL,
    exit_quote_snapshot_json       TEXT NULL,
    failure_code                   TEXT NULL,
    failure_message                TEXT NULL,
    opened_at                      TEXT NULL,
    closed_at                      TEXT NULL,
    created_at                     TEXT NOT NULL,
    updated_at                     TEXT NOT NULL,
    UNIQUE (strategy_instance_id, sequence_no)
);

CREATE INDEX idx_execution_sets_instance_seq
    ON execution_sets(strategy_instance_id, sequence_no);

-- At most one execution set per instance is in flight.
CREATE UNIQUE INDEX ux_one_active_execution_set
    ON execution_sets(strategy_instance_id)
    WHERE status NOT IN ('Closed', 'Failed', 'Cancelled', 'ManualIntervention');

CREATE TABLE orders (
    id                    TEXT PRIMARY KEY,
    execution_set_id      TEXT NOT NULL REFERENCES execution_sets(id),
    strategy_instance_id  TEXT NOT NULL REFERENCES strategy_instances(id),
    account_id            TEXT NOT NULL REFERENCES broker_accounts(id),
    role                  TEXT NOT NULL CHECK (role IN ('A', 'B', 'C')),
    platform_order_id     TEXT NULL,
    client_order_id       TEXT NULL,
    symbol                TEXT NOT NULL,
    side                  TEXT NOT NULL CHECK (side IN ('Buy', 'Sell')),
    requested_volume      TEXT NOT NULL,
    filled_volume         TEXT NULL,
    requested_price       TEXT NULL,
    filled_price          TEXT NULL,
    close_price           TEXT NULL,
    take_profit           TEXT NULL,
    stop_loss             TEXT NULL,
    status                TEXT NOT NULL CHECK (status IN (
                              'Pending', 'Submitted', 'Opened', 'PartiallyFilled', 'Closing', 'Closed',
                              'ModifyTpSlPending', 'ModifyTpSlFailed', 'OpenFailed', 'CloseFailed', 'Unknown')),
    failure_code          TEXT NULL,
    failure_message       TEXT NULL,
    opened_at             TEXT NULL,
    closed_at             TEXT NULL,
    created_at            TEXT NOT NULL,
    updated_at            TEXT NOT NULL
);

CREATE INDEX idx_orders_execution_set
    ON orders(execution_set_id);

CREATE UNIQUE INDEX ux_orders_account_platform_order
    ON orders(account_id, platform_order_id)
    WHERE platform_order_id IS NOT NULL;

CREATE UNIQUE INDEX ux_orders_client_order
    ON orders(strategy_instance_id, client_order_id)
    WHERE client_order_id IS NOT NULL;

-- Append-only ledger of what each instance did.
CREATE TABLE strategy_events (
    id                    INTEGER PRIMARY KEY AUTOINCREMENT,
    strategy_instance_id  TEXT NOT NULL REFERENCES strategy_instances(id),
    execution_set_id      TEXT NULL REFERENCES execution_sets(id),
    order_id              TEXT NULL REFERENCES orders(id),
    seq                   INTEGER NOT NULL,
    occurred_at           TEXT NOT NULL,
    kind                  TEXT NOT NULL,
    level                 TEXT NOT NULL CHECK (level IN ('Trace', 'Debug', 'Information', 'Warning', 'Error', 'Critical')),
    payload_json          TEXT NULL
);

CREATE UNIQUE INDEX ux_strategy_events_instance_seq
    ON strategy_events(strategy_instance_id, seq);

CREATE INDEX idx_strategy_events_execution_set
    ON strategy_events(execution_set_id);

CREATE INDEX idx_strategy_events_kind
    ON strategy_events(strategy_instance_id, kind);

PRAGMA user_version = 4;
