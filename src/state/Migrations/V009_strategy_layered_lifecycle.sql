-- V009: the layered lifecycle of an instance: lifecycle, run phase and contract version.
-- Runs statement by statement inside one transaction opened by the runner, which also sets
-- the version, so this file holds no transaction and no user_version statement.
-- Instances from before this version cannot be resumed: each reads as ended.

PRAGMA foreign_keys = ON;

ALTER TABLE strategy_instances ADD COLUMN lifecycle TEXT NOT NULL DEFAULT 'Ended'
    CHECK (lifecycle IN ('Draft', 'Live', 'Ended'));

ALTER TABLE strategy_instances ADD COLUMN run_phase TEXT NULL
    CHECK (run_phase IS NULL OR run_phase IN ('WaitingEntry', 'Opening', 'Hedging', 'Closing', 'Cooldown'));

ALTER TABLE strategy_instances ADD COLUMN strategy_contract_version INTEGER NULL
    CHECK (strategy_contract_version IS NULL OR strategy_contract_version >= 0);

UPDATE strategy_instances
SET lifecycle = 'Ended',
    run_phase = NULL,
    status = CASE
        WHEN status IN ('Finished', 'Failed', 'Cancelled', 'Interrupted') THEN status
        ELSE 'Interrupted'
    END;

CREATE INDEX IF NOT EXISTS idx_orders_account_id ON orders(account_id);

CREATE INDEX IF NOT EXISTS idx_orders_strategy_instance_id ON orders(strategy_instance_id);
