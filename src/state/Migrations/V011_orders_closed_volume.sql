-- V011: how much of an order its closes have taken off so far. An order closed in parts keeps it
-- while the rest is still open, so a close asked for after a restart asks only for the rest and
-- the parts' figures add up to the whole order's.
-- Runs statement by statement inside one transaction opened by the runner, which also sets the
-- version, so this file holds no transaction and no user_version statement.

ALTER TABLE orders ADD COLUMN closed_volume TEXT NULL;
