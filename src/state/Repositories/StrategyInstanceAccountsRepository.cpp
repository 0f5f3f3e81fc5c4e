/*
 * Reads which strategy instances use a given account, with the role, symbol and lot size of each
 * link. The query runs inside the database's Execute call, and each row passes through Read into a
 * record. Nothing here writes to the table.
 */
#include "Norv/Vorerev/State/Repositories/StrategyInstanceAccountsRepository.h"

#include "RepositorySupport.h"

#include "Norv/Sqlite/Connection.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/State/StateSql.h"

namespace Norv::Vorerev::State::Repositories {

using Norv::Sqlite::Connection;
using Norv::Sqlite::Statement;

namespace {

// The order is by instance and then role, so the links of one instance stand next to each other.
constexpr const char* ListSql =
    "SELECT strategy_instance_id, account_id, role, symbol, lot_size FROM strategy_instance_accounts"
    " WHERE account_id = $account_id ORDER BY strategy_instance_id, role;";

// Columns are fetched by name, so a column renamed in ListSql must be renamed here too.
StrategyInstanceAccountRecord Read(const Statement& row) {
    StrategyInstanceAccountRecord r;
    r.StrategyInstanceId = row.GetString("strategy_instance_id");
    r.AccountId = Norv::Vorerev::Core::AccountId(row.GetString("account_id"));
    r.Role = row.GetString("role");
    r.Symbol = Norv::Vorerev::Core::Symbol(row.GetString("symbol"));
    r.LotSize = StateSql::GetDecimal(row, "lot_size");
    return r;
}

} // namespace

std::string StrategyInstanceAccountRecord::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("StrategyInstanceAccountRecord")
        .Add("StrategyInstanceId", StrategyInstanceId)
        .Add("AccountId", AccountId)
        .Add("Role", Role)
        .Add("Symbol", Symbol)
        .Add("LotSize", LotSize)
        .Finish();
}

StrategyInstanceAccountsRepository::StrategyInstanceAccountsRepository(std::shared_ptr<IStateDb> db)
    : m_db(Detail::RequireDb(std::move(db))) {}

std::vector<StrategyInstanceAccountRecord>
StrategyInstanceAccountsRepository::ListByAccount(const Norv::Vorerev::Core::AccountId& accountId, std::stop_token token) {
    return m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            Statement s(c, ListSql);
            s.Bind("$account_id", accountId.Value);
            // An account without links gives an empty vector, not an error.
            return Detail::ReadAll(s, inner, Read);
        },
        std::move(token));
}

} // namespace Norv::Vorerev::State::Repositories
