-- V007: the broker's figures of a closed order.

PRAGMA foreign_keys = ON;

ALTER TABLE orders ADD COLUMN profit TEXT NULL;
ALTER TABLE orders ADD COLUMN commission TEXT NULL;
ALTER TABLE orders ADD COLUMN swap TEXT NULL;

PRAGMA user_version = 7;
