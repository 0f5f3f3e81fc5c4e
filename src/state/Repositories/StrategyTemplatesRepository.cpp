/*
 * Saves strategy templates and reads them back by id. Upsert binds the whole record to one
 * statement that either inserts or updates, and GetById maps the row back through Read. Both run
 * as callbacks inside the database's Execute call.
 */
#include "Norv/Vorerev/State/Repositories/StrategyTemplatesRepository.h"

#include "RepositorySupport.h"

#include "Norv/Sqlite/Connection.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/State/StateSql.h"

namespace Norv::Vorerev::State::Repositories {

using Norv::Base::ThrowIfCancellationRequested;
using Norv::Sqlite::Connection;
using Norv::Sqlite::Statement;

namespace {

// One statement covers both cases, so no separate lookup is needed to choose between insert and
// update. On a known id the row is changed in place and created_at is left out of the list on
// purpose: a template first saved on the 1st and saved again on the 5th keeps the 1st as its
// creation time. The version is not compared, so a lower number replaces a higher one.
constexpr const char* UpsertSql =
    "INSERT INTO strategy_templates (id, type_code, display_name, version, default_config_json,"
    " config_schema_json, enabled, created_at, updated_at)"
    " VALUES ($id, $type_code, $display_name, $version, $default_config_json,"
    " $config_schema_json, $enabled, $created_at, $updated_at)"
    " ON CONFLICT(id) DO UPDATE SET"
    " type_code = excluded.type_code,"
    " display_name = excluded.display_name,"
    " version = excluded.version,"
    " default_config_json = excluded.default_config_json,"
    " config_schema_json = excluded.config_schema_json,"
    " enabled = excluded.enabled,"
    " updated_at = excluded.updated_at;";

constexpr const char* GetSql =
    "SELECT id, type_code, display_name, version, default_config_json, config_schema_json, enabled,"
    " created_at, updated_at FROM strategy_templates WHERE id = $id;";

// Binds every parameter of UpsertSql; a column added there needs its line here and in Read.
void BindAll(Statement& s, const StrategyTemplateRecord& r) {
    s.Bind("$id", r.Id);
    s.Bind("$type_code", r.TypeCode);
    s.Bind("$display_name", r.DisplayName);
    s.Bind("$version", r.Version);
    s.Bind("$default_config_json", r.DefaultConfigJson);
    s.Bind("$config_schema_json", r.ConfigSchemaJson);
    s.Bind("$enabled", r.Enabled);
    s.Bind("$created_at", StateSql::FormatInstant(r.CreatedAt));
    s.Bind("$updated_at", StateSql::FormatInstant(r.UpdatedAt));
}

StrategyTemplateRecord Read(const Statement& row) {
    StrategyTemplateRecord r;
    r.Id = row.GetString("id");
    r.TypeCode = row.GetString("type_code");
    r.DisplayName = row.GetString("display_name");
    r.Version = row.GetInt32("version");
    r.DefaultConfigJson = row.GetString("default_config_json");
    r.ConfigSchemaJson = StateSql::GetNullableString(row, "config_schema_json");
    // Stored as an integer: 0 is false and any other number is true.
    r.Enabled = row.GetInt64("enabled") != 0;
    r.CreatedAt = StateSql::GetInstant(row, "created_at");
    r.UpdatedAt = StateSql::GetInstant(row, "updated_at");
    return r;
}

} // namespace

std::string StrategyTemplateRecord::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("StrategyTemplateRecord")
        .Add("Id", Id)
        .Add("TypeCode", TypeCode)
        .Add("DisplayName", DisplayName)
        .Add("Version", Version)
        .Add("DefaultConfigJson", DefaultConfigJson)
        .Add("ConfigSchemaJson", ConfigSchemaJson)
        .Add("Enabled", Enabled)
        .Add("CreatedAt", CreatedAt)
        .Add("UpdatedAt", UpdatedAt)
        .Finish();
}

StrategyTemplatesRepository::StrategyTemplatesRepository(std::shared_ptr<IStateDb> db)
    : m_db(Detail::RequireDb(std::move(db))) {}

// After an update the stored creation time can differ from the one in the record passed in. A
// caller that needs the stored one reads it back with GetById.
void StrategyTemplatesRepository::Upsert(const StrategyTemplateRecord& record, std::stop_token token) {
    m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            ThrowIfCancellationRequested(inner);
            Statement s(c, UpsertSql);
            BindAll(s, record);
            s.ExecuteNonQuery();
        },
        std::move(token));
}

// An unknown id gives an empty optional; a disabled template is still returned, as the query does
// not filter on enabled.
std::optional<StrategyTemplateRecord> StrategyTemplatesRepository::GetById(std::string_view id, std::stop_token token) {
    return m_db->Execute(
        [&](Connection& c, std::stop_token inner) {
            Statement s(c, GetSql);
            s.Bind("$id", id);
            return Detail::ReadFirst(s, inner, Read);
        },
        std::move(token));
}

} // namespace Norv::Vorerev::State::Repositories
