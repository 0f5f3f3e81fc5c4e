-- V003: the resolved trade-server address of the account.

ALTER TABLE accounts ADD COLUMN server_address TEXT;

PRAGMA user_version = 3;
