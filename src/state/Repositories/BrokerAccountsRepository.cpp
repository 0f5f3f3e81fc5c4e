/*
 * Stores broker accounts in one table and lists them in order of creation. Each public method
 * hands m_db->Execute a lambda that receives the connection and a stop token, prepares a fixed
 * statement and runs it. BindAll and Read are the two halves of the mapping between record and
 * row, so a new column has to be added to both and to the SQL texts. Delete only clears the
 * enabled flag, so the account still appears under the All filter.
 */
#include "Norv/Vorerev/State/Repositories/BrokerAccountsRepository.h"

#include "RepositorySupport.h"

#include "Norv/Sqlite/Connection.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/State/StateSql.h"

namespace Norv::Vorerev::State::Repositories {

using Norv::Base::ThrowIfCancellationRequested;
using Norv::Sqlite::Connection;
using Norv::Sqlite::Statement;

namespace {

// The parameter names must match those in BindAll. Bind returns false for a name the statement
// lacks and that result is not looked at, so a misspelt parameter would stay unbound, which SQLite
// treats as NULL.
constexpr const char* InsertSql =
    "INSERT INTO broker_accounts (id, display_name, company_name, company_metadata_json, platform, server,"
    " server_address, server_addresses, login, enabled, created_at, updated_at)"
    " VALUES ($id, $display_name, $company_name, $company_metadata_json, $platform, $server,"
    " $server_address, $server_addresses, $login, $enabled, $created_at, $updated_at);";

// A macro because adjacent string literals are joined at compile time; both lists below thus share
// one column list.
#define NORV_BROKER_ACCOUNT_SELECT                                                                         \
    "SELECT id, display_name, company_name, company_metadata_json, platform, server, server_address,"    \
    " server_addresses, login, enabled, created_at, updated_at FROM broker_accounts"

// One fixed statement per filter; the filter never carries SQL text.
constexpr const char* ListAllSql = NORV_BROKER_ACCOUNT_SELECT " ORDER BY created_at, id;";
// The id settles the order of accounts with the same created_at, so repeated listings agree.
constexpr const char* ListEnabledSql = NORV_BROKER_ACCOUNT_SELECT " WHERE enabled = 1 ORDER BY created_at, id;";

#undef NORV_BROKER_ACCOUNT_SELECT

// The row stays, and its updated_at is not touched. An unknown id matches no row and raises no
// error.
constexpr const char* DeleteSql = "UPDATE broker_accounts SET enabled = 0 WHERE id = $id;";

void BindAll(Statement& s, const BrokerAccountRecord& r) {
    s.Bind("$id", r.Id);
    s.Bind("$display_name", r.DisplayName);
    s.Bind("$company_name", r.CompanyName);
    s.Bind("$company_metadata_json", r.CompanyMetadataJson);
    s.Bind("$platform", r.Platform);
    s.Bind("$server", r.Server);
    s.Bind("$server_address", r.ServerAddress);
    s.Bind("$server_addresses", r.ServerAddressesJson);
    s.Bind("$login", r.Login);
    s.Bind("$enabled", r.Enabled);
    s.Bind("$created_at", StateSql::FormatInstant(r.CreatedAt));
    s.Bind("$updated_at", StateSql::FormatInstant(r.UpdatedAt));
}

// company_metadata_json and server_address may be NULL; the columns read with GetString must not
// be, since it throws on NULL.
BrokerAccountRecord Read(const Statement& row) {
    BrokerAccountRecord r;
    r.Id = row.GetString("id");
    r.DisplayName = row.GetString("display_name");
    r.CompanyName = row.GetString("company_name");
    r.CompanyMetadataJson = StateSql::GetNullableString(row, "company_metadata_json");
    r.Platform = row.GetString("platform");
    r.Server = row.GetString("server");
    r.ServerAddress = StateSql::GetNullableString(row, "server_address");
    r.ServerAddressesJson = row.GetString("server_addresses");
    r.Login = row.GetString("login");
    // Bind stores a bool as 0 or 1; any other nonzero number also reads as enabled.
    r.Enabled = row.GetInt64("enabled") != 0;
    r.CreatedAt = StateSql::GetInstant(row, "created_at");
    r.UpdatedAt = StateSql::GetInstant(row, "updated_at");
    return r;
}

} // namespace

std::string BrokerAccountRecord::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("BrokerAccountRecord")
        .Add("Id", Id)
        .Add("DisplayName", DisplayName)
        .Add("CompanyName", CompanyName)
        .Add("CompanyMetadataJson", CompanyMetadataJson)
        .Add("Platform", Platform)
        .Add("Server", Server)
        .Add("ServerAddress", ServerAddress)
        .Add("Login", Login)
        .Add("Enabled", Enabled)
        .Add("CreatedAt", CreatedAt)
        .Add("UpdatedAt", UpdatedAt)
        .Add("ServerAddressesJson", ServerAddressesJson)
        .Finish();
}

BrokerAccountsRepository::BrokerAccountsRepository(std::shared_ptr<IStateDb> db) : m_db(Detail::RequireDb(std::move(db))) {}

void BrokerAccountsRepository::Insert(const BrokerAccountRecord& record, std::stop_token token) {
    m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            // A cancelled call stops here, before anything is written; there is no further check
            // once the statement runs.
            ThrowIfCancellationRequested(inner);
            Statement s(c, InsertSql);
            BindAll(s, record);
            s.ExecuteNonQuery();
        },
        std::move(token));
}

std::vector<BrokerAccountRecord> BrokerAccountsRepository::List(BrokerAccountFilter filter, std::stop_token token) {
    const char* sql = nullptr;
    switch (filter) {
    case BrokerAccountFilter::All: sql = ListAllSql; break;
    case BrokerAccountFilter::EnabledOnly: sql = ListEnabledSql; break;
    }
    // sql is still null for a filter value without a case above, so the call fails before it
    // reaches the database.
    if (sql == nullptr) throw Norv::Base::ArgumentOutOfRangeException("filter");
    return m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            Statement s(c, sql);
            return Detail::ReadAll(s, inner, Read);
        },
        std::move(token));
}

void BrokerAccountsRepository::Delete(std::string_view id, std::stop_token token) {
    m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            ThrowIfCancellationRequested(inner);
            Statement s(c, DeleteSql);
            s.Bind("$id", id);
            s.ExecuteNonQuery();
        },
        std::move(token));
}

} // namespace Norv::Vorerev::State::Repositories
