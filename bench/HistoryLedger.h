/*
 * Builds a throwaway SQLite ledger in the temp directory and puts an execution log reader over it.
 * The seed statements generate the rows inside SQLite with recursive counters, so each run gets
 * the same data. The constructor makes the directory, opens the database, seeds it and then wires
 * the reader to five repositories that share the one database. Callers go through the accessor at
 * the end, which builds the ledger once per process and removes its files at exit.
 */
#pragma once

// A ledger file of 10,000 sets (100 instances of 100), 40,000 orders and 100,000 events, with
// the history reader over it; shared by the history benchmarks.
#include "Norv/Sqlite/Connection.h"
#include "Norv/Vorerev/App/Services/History/ExecutionLogReader.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

namespace Norv::Bench {

// Runs in order, parents before the rows that name them, in one transaction. Ids come from integer
// division: order j belongs to set j / 4 and instance j / 400, event e to set e / 10. Event 12 is
// thus in S-1 and, as 12 % 10 is 2, names order 1 * 4 + 2 - 1, O-5, itself in set 5 / 4 = 1. Sets
// open a minute apart, the last on 7 January at 22:39, before the benchmarks' clock of 8 January.
// Changing a count or a divisor breaks these links and the counts the benchmarks expect.
constexpr const char* Seed[] = {
    "BEGIN;",
    "INSERT INTO strategy_templates (id, type_code, display_name, version, default_config_json, enabled, created_at,"
    " updated_at) VALUES ('tpl', 'multi_account_hedge_arbitrage', 'Hedge', 3, '{}', 1,"
    " '2024-01-01T00:00:00.0000000+00:00', '2024-01-01T00:00:00.0000000+00:00');",
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4)"
    " INSERT INTO broker_accounts (id, display_name, company_name, platform, server, login, enabled, created_at,"
    " updated_at, server_addresses) SELECT 'acc-' || i, 'Account ' || i, 'Broker ' || (i % 3), 'mt4',"
    " 'Broker' || i || '-Live', '100' || i, 1, '2024-01-01T00:00:0' || i || '.0000000+00:00',"
    " '2024-01-01T00:00:00.0000000+00:00', '[]' FROM n;",
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99)"
    " INSERT INTO strategy_instances (id, template_id, type_code, display_name, config_snapshot_json, status,"
    " started_at, created_at, updated_at, lifecycle) SELECT 'SI-' || i, 'tpl', 'multi_account_hedge_arbitrage',"
    " 'Pair ' || i, '{\"instrument\":{\"normalizedSymbol\":\"XAUUSD\",\"pointSize\":0.01,\"digits\":2}}', 'Finished',"
    " strftime('%Y-%m-%dT%H:%M:%S', '2024-01-01', '+' || (i * 6000) || ' seconds') || '.0000000+00:00',"
    " '2024-01-01T00:00:00.0000000+00:00', '2024-01-01T00:00:00.0000000+00:00', 'Ended' FROM n;",
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999)"
    " INSERT INTO execution_sets (id, strategy_instance_id, sequence_no, status, candidate_basis_points,"
    " entry_basis_points, exit_basis_points, opened_at, closed_at, created_at, updated_at)"
    " SELECT 'S-' || i, 'SI-' || (i / 100), i % 100 + 1, 'Closed', '12.5', '11', '-2.25',"
    " strftime('%Y-%m-%dT%H:%M:%S', '2024-01-01', '+' || (i * 60) || ' seconds') || '.1000000+00:00',"
    " strftime('%Y-%m-%dT%H:%M:%S', '2024-01-01', '+' || (i * 60 + 30) || ' seconds') || '.0000000+00:00',"
    " strftime('%Y-%m-%dT%H:%M:%S', '2024-01-01', '+' || (i * 60) || ' seconds') || '.0000000+00:00',"
    " strftime('%Y-%m-%dT%H:%M:%S', '2024-01-01', '+' || (i * 60) || ' seconds') || '.0000000+00:00' FROM n;",
    "WITH RECURSIVE n(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM n WHERE j < 39999)"
    " INSERT INTO orders (id, execution_set_id, strategy_instance_id, account_id, role, platform_order_id, symbol,"
    " side, requested_volume, filled_volume, requested_price, filled_price, close_price, status, opened_at,"
    " closed_at, created_at, updated_at, profit, commission, swap)"
    " SELECT 'O-' || j, 'S-' || (j / 4), 'SI-' || (j / 400), 'acc-' || (((j / 4) + (j % 2)) % 5),"
    " CASE j % 2 WHEN 0 THEN 'A' ELSE 'B' END, 'T' || j, 'XAUUSD', CASE j % 2 WHEN 0 THEN 'Buy' ELSE 'Sell' END,"
    " '0.10', '0.10', '2000.00', '2000.12', '2001.00', 'Closed',"
    " strftime('%Y-%m-%dT%H:%M:%S', '2024-01-01', '+' || ((j / 4) * 60) || ' seconds') || '.0' || (j % 4) || '50000+00:00',"
    " strftime('%Y-%m-%dT%H:%M:%S', '2024-01-01', '+' || ((j / 4) * 60 + 30) || ' seconds') || '.0000000+00:00',"
    " strftime('%Y-%m-%dT%H:%M:%S', '2024-01-01', '+' || ((j / 4) * 60) || ' seconds') || '.00' || (j % 4) || '0000+00:00',"
    " strftime('%Y-%m-%dT%H:%M:%S', '2024-01-01', '+' || ((j / 4) * 60) || ' seconds') || '.0000000+00:00',"
    " '8.80', '-0.70', '0' FROM n;",
    "WITH RECURSIVE n(e) AS (SELECT 0 UNION ALL SELECT e + 1 FROM n WHERE e < 99999)"
    " INSERT INTO strategy_events (strategy_instance_id, execution_set_id, order_id, seq, occurred_at, kind, level,"
    " payload_json) SELECT 'SI-' || (e / 1000), 'S-' || (e / 10),"
    " CASE WHEN e % 10 BETWEEN 1 AND 4 THEN 'O-' || ((e / 10) * 4 + e % 10 - 1) END, e % 1000 + 1,"
    " strftime('%Y-%m-%dT%H:%M:%S', '2024-01-01', '+' || ((e / 10) * 60) || ' seconds') || '.0' || (e % 10) || '00000+00:00',"
    " CASE e % 10 WHEN 0 THEN 'execution_set.opened' WHEN 5 THEN 'execution_set.closing'"
    " WHEN 6 THEN 'execution_set.closed' WHEN 7 THEN 'execution_set.basis' WHEN 8 THEN 'strategy.tick'"
    " WHEN 9 THEN 'strategy.tick' ELSE 'order.submit.accepted' END, 'Information', '{}' FROM n;",
    "COMMIT;",
};

struct HistoryLedger {
    HistoryLedger() {
        // SQLite creates a missing database file but not its directory, so this comes first.
        std::filesystem::create_directories(Dir);
        Db = std::make_shared<Norv::Vorerev::State::StateDb>(Norv::Vorerev::State::StateOptions{}, (Dir / "state.db").string(), nullptr);
        // The whole seed runs on the one connection passed in, as BEGIN and COMMIT hold only for
        // the connection that issues them.
        Db->Execute([](Norv::Sqlite::Connection& c, std::stop_token) {
            for (const char* sql : Seed) c.Execute(sql);
        });
        Reader = std::make_shared<Norv::Vorerev::App::Services::ExecutionLogReader>(
            std::make_shared<Norv::Vorerev::State::Repositories::BrokerAccountsRepository>(Db), std::make_shared<Norv::Vorerev::State::Repositories::StrategyInstancesRepository>(Db),
            std::make_shared<Norv::Vorerev::State::Repositories::ExecutionSetsRepository>(Db), std::make_shared<Norv::Vorerev::State::Repositories::OrdersRepository>(Db),
            std::make_shared<Norv::Vorerev::State::Repositories::StrategyEventsRepository>(Db));
    }
    // Works from the user of the data down to the files: this object's hold on the reader goes
    // first, then the database is disposed, and only then is its directory deleted.
    ~HistoryLedger() {
        Reader.reset();
        Db->Dispose();
        // The error-code overload reports a failed removal without throwing; an exception leaving
        // a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }

    // The process id keeps benchmark programs running at the same time out of each other's
    // database. As a member initialiser it is set before the constructor body uses it.
    std::filesystem::path Dir =
        std::filesystem::temp_directory_path() / ("norv-execlog-bench-" + std::to_string(::getpid()));
    std::shared_ptr<Norv::Vorerev::State::StateDb> Db;
    std::shared_ptr<Norv::Vorerev::App::Services::ExecutionLogReader> Reader;
};

inline HistoryLedger& TheHistoryLedger() {
    // Built on the first call and destroyed after main returns. The benchmark library may call a
    // function several times to settle on an iteration count, and the static spares each call a
    // new seeding. The benchmarks share this one ledger, so one that wrote to it would change what
    // the others read.
    static HistoryLedger ledger;
    return ledger;
}

} // namespace Norv::Bench
