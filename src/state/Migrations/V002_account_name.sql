-- V002: the broker's own name for the account.

ALTER TABLE accounts ADD COLUMN account_name TEXT;

PRAGMA user_version = 2;
