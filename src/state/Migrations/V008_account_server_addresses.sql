-- V008: every known server address of an account, as a JSON array; server_address stays as fallback.

PRAGMA foreign_keys = ON;

ALTER TABLE broker_accounts ADD COLUMN server_addresses TEXT NOT NULL DEFAULT '[]'
    CHECK (json_valid(server_addresses) AND json_type(server_addresses) = 'array');

UPDATE broker_accounts
SET server_addresses = CASE
        WHEN server_address IS NULL OR trim(server_address) = '' THEN '[]'
        ELSE json_array(server_address)
    END
WHERE server_addresses = '[]';

PRAGMA user_version = 8;
