-- V010: a ticket is unique per account only among the orders that may still be open at the broker.
-- A broker that lost its book numbers its orders again from the start, so a later order can carry
-- the ticket of a closed or refused order of the same account; the rows stay apart by their id.
-- Runs statement by statement inside one transaction opened by the runner, which also sets the
-- version, so this file holds no transaction and no user_version statement.

DROP INDEX IF EXISTS ux_orders_account_platform_order;

CREATE UNIQUE INDEX IF NOT EXISTS ux_orders_account_open_platform_order
    ON orders(account_id, platform_order_id)
    WHERE platform_order_id IS NOT NULL AND status NOT IN ('Closed', 'OpenFailed');
