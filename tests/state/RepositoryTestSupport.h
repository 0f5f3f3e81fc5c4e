/*
 * Supplies the repository tests with valid records and a ready database to store them in. The Make
 * functions fill a record with fixed values and fixed times, so that a test changes just the
 * fields it is about. LedgerFixture opens the database in memory or in a file, stores the parent
 * rows that foreign keys ask for, and offers repositories and raw SQL over that one database. The
 * default ids of the Make functions match the rows the fixture stores, so the two have to change
 * together.
 */
#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/Statement.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyTemplatesRepository.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::State::Testing {

// Where a repository test keeps its database; every behaviour runs over both.
enum class Storage { Memory, File };

// Lets GoogleTest print the parameter by name in its messages.
inline std::ostream& operator<<(std::ostream& out, Storage storage) {
    return out << (storage == Storage::Memory ? "Memory" : "File");
}

// Becomes the last part of a test's name, so the results must be unique and made of letters,
// digits or underscores.
inline std::string StorageName(const ::testing::TestParamInfo<Storage>& info) {
    return info.param == Storage::Memory ? "Memory" : "File";
}

inline Norv::Base::Instant T0() { return Norv::Base::Instant::FromUtc(2024, 5, 6, 7, 0, 0); }
// Negative seconds give times before T0: At(-5) is 06:59:55 on the same day.
inline Norv::Base::Instant At(int seconds) { return T0() + Norv::Base::TimeSpan::FromSeconds(seconds); }
inline Norv::Base::Decimal Dec(const char* text) { return Norv::Base::Decimal::Parse(text); }

inline Repositories::BrokerAccountRecord MakeAccount(std::string id, Norv::Base::Instant createdAt = T0()) {
    Repositories::BrokerAccountRecord r;
    r.Id = std::move(id);
    // Reads r.Id, because the parameter has been moved from by now.
    r.DisplayName = "Account " + r.Id;
    r.CompanyName = "Broker Ltd";
    r.Platform = "mt4";
    r.Server = "Broker-Live";
    r.Login = "100" + r.Id;
    r.Enabled = true;
    r.CreatedAt = createdAt;
    r.UpdatedAt = createdAt;
    r.ServerAddressesJson = "[]";
    return r;
}

inline Repositories::StrategyTemplateRecord MakeTemplate(std::string id = "tpl-hedge") {
    Repositories::StrategyTemplateRecord r;
    r.Id = std::move(id);
    r.TypeCode = "multi_account_hedge_arbitrage";
    r.DisplayName = "Hedge";
    r.Version = 3;
    r.DefaultConfigJson = "{}";
    r.Enabled = true;
    r.CreatedAt = T0();
    r.UpdatedAt = T0();
    return r;
}

inline Repositories::StrategyInstanceRecord MakeInstance(std::string id, std::string status = "Configuring",
                                                         Norv::Base::Instant createdAt = T0()) {
    Repositories::StrategyInstanceRecord r;
    r.Id = std::move(id);
    // Must equal the default id of MakeTemplate, which is the template the fixture stores.
    r.TemplateId = "tpl-hedge";
    r.TypeCode = "multi_account_hedge_arbitrage";
    r.ConfigSnapshotJson = "{\"v\":3}";
    r.Status = std::move(status);
    r.CreatedAt = createdAt;
    r.UpdatedAt = createdAt;
    r.StrategyContractVersion = 3;
    return r;
}

// The id comes from the instance and the number: "SI-1" and 2 give "SI-1-set-2". The number also
// sets the creation time, so a higher number means a later set.
inline Repositories::ExecutionSetRecord MakeSet(const std::string& instanceId, int sequenceNo,
                                                std::string status = "Pending") {
    Repositories::ExecutionSetRecord r;
    r.Id = instanceId + "-set-" + std::to_string(sequenceNo);
    r.StrategyInstanceId = instanceId;
    r.SequenceNo = sequenceNo;
    r.Status = std::move(status);
    r.CreatedAt = At(sequenceNo);
    r.UpdatedAt = At(sequenceNo);
    return r;
}

// The id comes from the set and the role, so a second call with the same two describes the same
// row, and its Upsert updates instead of inserting. A test that wants another order in that role
// has to set its own Id.
inline Repositories::OrderRecord MakeOrder(const Repositories::ExecutionSetRecord& set, std::string role,
                                           std::string accountId = "acc-a", Norv::Base::Instant createdAt = T0()) {
    Repositories::OrderRecord r;
    r.Id = set.Id + "-" + role;
    r.ExecutionSetId = set.Id;
    r.StrategyInstanceId = set.StrategyInstanceId;
    r.AccountId = Norv::Vorerev::Core::AccountId(std::move(accountId));
    // Moves the role away, so the id above has to be built before this.
    r.Role = std::move(role);
    r.Symbol = Norv::Vorerev::Core::Symbol("XAUUSD");
    r.Side = "Buy";
    r.RequestedVolume = Dec("0.10");
    r.Status = "Pending";
    r.CreatedAt = createdAt;
    r.UpdatedAt = createdAt;
    return r;
}

// A migrated state database (in memory or in a fresh folder) with the rows that the foreign
// keys of the ledger tables need: the hedge template, accounts "acc-a", "acc-b", "acc-c" and the
// instances "SI-1" and "SI-2".
class LedgerFixture {
    // First, so that the members below can use it while they are initialised.
    Storage m_storage;

public:
    // The parents go in before the rows that refer to them, so the template is stored ahead of the
    // instances. The busy timeout goes to the database and can be shortened by a test.
    explicit LedgerFixture(Storage storage, std::chrono::milliseconds busyTimeout = std::chrono::milliseconds(5000))
        : m_storage(storage), Db(MakeDb(busyTimeout)) {
        Templates.Upsert(MakeTemplate());
        for (const char* id : {"acc-a", "acc-b", "acc-c"}) Accounts.Insert(MakeAccount(id));
        Instances.Insert(MakeInstance("SI-1"));
        Instances.Insert(MakeInstance("SI-2"));
    }
    // Runs before the members are destroyed, so the database is disposed while Dir still exists.
    ~LedgerFixture() { Db->Dispose(); }

    LedgerFixture(const LedgerFixture&) = delete;
    LedgerFixture& operator=(const LedgerFixture&) = delete;

    std::string Path() const { return (Dir / "state.db").string(); }
    bool IsFile() const { return m_storage == Storage::File; }

    // Runs SQL of the test itself (set-up, triggers, direct checks) on the repository's connection.
    void Sql(const std::string& sql) {
        Db->Execute([&](Norv::Sqlite::Connection& c, std::stop_token) { c.Execute(sql); });
    }
    std::optional<std::string> Text(const std::string& sql) {
        return Db->Execute([&](Norv::Sqlite::Connection& c, std::stop_token) { return c.ExecuteScalarText(sql); });
    }
    std::int64_t Count(const std::string& sql) {
        // -1 stands for a query that gave no value, which keeps it apart from a real count of 0.
        return Db->Execute(
            [&](Norv::Sqlite::Connection& c, std::stop_token) { return c.ExecuteScalarInt64(sql).value_or(-1); });
    }

    // The order of these members matters. MakeDb reads Dir and Clock while Db is initialised, and
    // the repositories take Db, so each has to be declared before its user.
    Norv::Testing::TempDir Dir{"norv-repos"};
    // Starts at T0 and is shared with the database, so a test that changes it changes the time the
    // database is given.
    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock = std::make_shared<Norv::Base::ManualTimeProvider>(T0());
    std::shared_ptr<StateDb> Db;
    Repositories::StrategyTemplatesRepository Templates{Db};
    Repositories::BrokerAccountsRepository Accounts{Db};
    Repositories::StrategyInstancesRepository Instances{Db};
    Repositories::ExecutionSetsRepository Sets{Db};
    Repositories::OrdersRepository Orders{Db};

private:
    // Called while the fixture is still being constructed, so it may use just the members declared
    // before Db: m_storage, Dir and Clock.
    std::shared_ptr<StateDb> MakeDb(std::chrono::milliseconds busyTimeout) const {
        StateDbEnvironment environment;
        environment.Clock = Clock;
        environment.BusyTimeout = busyTimeout;
        return std::make_shared<StateDb>(StateOptions{}, IsFile() ? Path() : std::string(":memory:"), nullptr,
                                         std::move(environment));
    }
};

} // namespace Norv::Vorerev::State::Testing
