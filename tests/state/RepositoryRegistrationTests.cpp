/*
 * Checks what the state module's registration puts into a service container. A template repository
 * and an in-memory database are registered first, then AddStateModule runs, and the provider built
 * from the result is asked for the repository interfaces. Seven must come back as the module's own
 * classes, shared between requests, and the eighth must still be the caller's object. A row
 * written through one repository is then counted directly in the database.
 */
#include "Norv/Base/Configuration.h"
#include "Norv/Base/ServiceProvider.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/EquityHistoryRepository.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstanceAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyTemplatesRepository.h"
#include "Norv/Vorerev/State/StateDb.h"
#include "Norv/Vorerev/State/StateServiceCollectionExtensions.h"

#include <gtest/gtest.h>

namespace {

using Norv::Base::Configuration;
using Norv::Base::ServiceCollection;
using namespace Norv::Vorerev::State;
using namespace Norv::Vorerev::State::Repositories;

// Stands in for a caller's own registration, made before the module's.
class OwnTemplates final : public IStrategyTemplatesRepository {
public:
    void Upsert(const StrategyTemplateRecord&, std::stop_token) override {}
    std::optional<StrategyTemplateRecord> GetById(std::string_view, std::stop_token) override { return std::nullopt; }
};

// Resolves the interface twice: the cast shows which class stands behind it, and the equal
// pointers show that one object is shared.
template<class Interface, class Implementation>
void ExpectSingletonOf(Norv::Base::ServiceProvider& provider) {
    auto first = provider.GetRequiredService<Interface>();
    EXPECT_TRUE(std::dynamic_pointer_cast<Implementation>(first)) << typeid(Interface).name();
    EXPECT_EQ(provider.GetRequiredService<Interface>(), first);
}

TEST(AddStateModule, RegistersTheEightRepositoriesOverTheOneDatabaseKeepingEarlierChoices) {
    ServiceCollection services;
    auto own = std::make_shared<OwnTemplates>();
    // Has to come before AddStateModule, as the test is about earlier registrations being kept.
    services.AddSingletonInstance<IStrategyTemplatesRepository>(own);
    auto db = std::make_shared<StateDb>(StateOptions{}, ":memory:", nullptr);
    services.AddSingletonInstance<IStateDb>(db);
    AddStateModule(services, Configuration::FromValues({}));
    auto provider = services.BuildServiceProvider();

    ExpectSingletonOf<IBrokerAccountsRepository, BrokerAccountsRepository>(*provider);
    ExpectSingletonOf<IStrategyInstancesRepository, StrategyInstancesRepository>(*provider);
    ExpectSingletonOf<IStrategyInstanceAccountsRepository, StrategyInstanceAccountsRepository>(*provider);
    ExpectSingletonOf<IExecutionSetsRepository, ExecutionSetsRepository>(*provider);
    ExpectSingletonOf<IOrdersRepository, OrdersRepository>(*provider);
    ExpectSingletonOf<IStrategyEventsRepository, StrategyEventsRepository>(*provider);
    ExpectSingletonOf<IEquityHistoryRepository, EquityHistoryRepository>(*provider);
    EXPECT_EQ(provider->GetRequiredService<IStrategyTemplatesRepository>(), own);

    // The repositories work on the registered database.
    provider->GetRequiredService<IBrokerAccountsRepository>()->Insert(BrokerAccountRecord{
        "acc-1", "A", "C", std::nullopt, "mt4", "S", std::nullopt, "1", true, {}, {}, "[]"});
    // An in-memory SQLite database is private to its connection, so a count of 1 shows that the
    // repository wrote to this StateDb and not to another one opened for the module.
    EXPECT_EQ(db->Execute([](Norv::Sqlite::Connection& c, std::stop_token) {
                  return c.ExecuteScalarInt64("SELECT COUNT(*) FROM broker_accounts;").value_or(0);
              }),
              1);
    // The provider goes first, since its repositories work on the database that is disposed next.
    provider->Dispose();
    db->Dispose();
}

} // namespace
