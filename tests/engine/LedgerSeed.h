/*
 * Stores the template and broker account rows through their repositories and builds a strategy
 * instance row that the caller inserts afterwards, so that later rows have parents to refer to.
 */
#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyTemplatesRepository.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <initializer_list>
#include <memory>
#include <string>

namespace Norv::Vorerev::Engine::Testing {

// The rows an engine test's ledger needs before instances, sets and orders can point at them.
inline constexpr const char* HedgeTypeCode = "multi_account_hedge_arbitrage";

// Uses Upsert where SeedAccounts uses Insert, so the same id can be seeded again. Call it before
// inserting an instance that names this template.
inline void SeedTemplate(const std::shared_ptr<State::StateDb>& db, const std::string& id, Norv::Base::Instant at) {
    State::Repositories::StrategyTemplateRecord tpl;
    tpl.Id = id;
    tpl.TypeCode = HedgeTypeCode;
    tpl.DisplayName = "Hedge";
    tpl.Version = 3;
    tpl.DefaultConfigJson = "{}";
    tpl.Enabled = true;
    tpl.CreatedAt = at;
    tpl.UpdatedAt = at;
    State::Repositories::StrategyTemplatesRepository(db).Upsert(tpl);
}

inline void SeedAccounts(const std::shared_ptr<State::StateDb>& db, std::initializer_list<const char*> ids,
                         Norv::Base::Instant at) {
    for (const char* id : ids) {
        State::Repositories::BrokerAccountRecord account;
        account.Id = id;
        account.DisplayName = id;
        account.CompanyName = "Broker Ltd";
        account.Platform = "mt4";
        account.Server = "Broker-Live";
        // Built from the id, so accounts on the one platform and server still have different
        // logins: acc-a gives 100acc-a.
        account.Login = std::string("100") + id;
        account.Enabled = true;
        account.CreatedAt = at;
        account.UpdatedAt = at;
        account.ServerAddressesJson = "[]";
        State::Repositories::BrokerAccountsRepository(db).Insert(account);
    }
}

// Returns the row without storing it, so a test can change fields first. The start time, end time
// and end reason keep the record's defaults.
inline State::Repositories::StrategyInstanceRecord MakeInstanceRow(const std::string& id, const std::string& templateId,
                                                                   std::string status, Norv::Base::Instant at) {
    State::Repositories::StrategyInstanceRecord instance;
    instance.Id = id;
    instance.TemplateId = templateId;
    instance.TypeCode = HedgeTypeCode;
    instance.ConfigSnapshotJson = "{}";
    instance.Status = std::move(status);
    instance.CreatedAt = at;
    instance.UpdatedAt = at;
    // The same number as the Version that SeedTemplate stores; keep the two in step.
    instance.StrategyContractVersion = 3;
    return instance;
}

} // namespace Norv::Vorerev::Engine::Testing
