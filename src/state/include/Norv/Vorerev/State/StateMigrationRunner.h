#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/State/IMigrationScriptSource.h"

#include <cstdint>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Sqlite {
class Connection;
}

namespace Norv::Vorerev::State {

struct TransactionalScript;

using ColumnNameSet = std::set<std::string, Norv::Base::CaseInsensitiveLess>;

// Brings a state database to the current schema version, script by script.
class StateMigrationRunner {
public:
    static constexpr std::int64_t CurrentVersion = 11;

    // Null arguments mean the compiled-in scripts and a logger that drops everything.
    explicit StateMigrationRunner(std::shared_ptr<Norv::Base::ILogger> logger = nullptr,
                                  std::shared_ptr<const IMigrationScriptSource> scripts = nullptr);

    // Brings the database to CurrentVersion or fails. StateSchemaTooNewException for a newer
    // schema (nothing changed); StateMigrationFailedException when version 9 or 10 was rolled back;
    // any other failure as raised.
    void ApplyMigrations(Norv::Sqlite::Connection& connection, std::stop_token token = {}) const;

    static std::int64_t GetUserVersion(Norv::Sqlite::Connection& connection, std::stop_token token = {});
    // The text of the one script whose resource name ends with ".Migrations." + fileName;
    // a UTF-8 signature is skipped. StateException when missing or unreadable.
    std::string ReadMigration(std::string_view fileName, std::stop_token token = {}) const;
    // Runs one command text, which may hold several statements.
    static void ExecuteNonQuery(Norv::Sqlite::Connection& connection, std::string_view sql, std::stop_token token = {});
    // The table's column names; empty for a table that does not exist.
    static ColumnNameSet ReadColumnNames(Norv::Sqlite::Connection& connection, std::string_view table,
                                         std::stop_token token = {});
    static std::vector<std::string> SplitSqlStatements(std::string_view sql);

    void EnsureBrokerAccountServerAddresses(Norv::Sqlite::Connection& connection, std::stop_token token = {}) const;
    void EnsureStrategyLayeredLifecycleColumns(Norv::Sqlite::Connection& connection, std::stop_token token = {}) const;
    void EnsureOrderClosedVolumeColumn(Norv::Sqlite::Connection& connection, std::stop_token token = {}) const;

private:
    void RunScript(Norv::Sqlite::Connection& connection, std::string_view fileName, std::stop_token token) const;
    void RunInOneTransaction(Norv::Sqlite::Connection& connection, const TransactionalScript& step,
                             std::stop_token token) const;

    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::shared_ptr<const IMigrationScriptSource> m_scripts;
};

} // namespace Norv::Vorerev::State
