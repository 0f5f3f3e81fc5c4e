#pragma once

// The local trading session over two real accounts on the simulated broker, for the view models'
// tests that run the strategy host for real.

#include "../../engine/HedgingConfigSamples.h"
#include "../services/SessionTestSupport.h"
#include "HomeTestSupport.h"

#include "Norv/Testing/SimulatedBroker.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstancesService.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"

#include <memory>
#include <string>
#include <tuple>

namespace Norv::SessionTesting {

// The session's accounts are the simulated broker's.
class SimulatedBrokerAccountFactory final : public Svc::IPlatformAccountFactory {
public:
    explicit SimulatedBrokerAccountFactory(Testing::SimulatedBroker& broker) : m_broker(broker) {}
    std::shared_ptr<Abs::IPlatformApi> Create(const Repos::BrokerAccountRecord& record) override {
        auto platform = m_broker.AddAccount(AccountId(record.Id), Abs::PlatformConnectionState::Disconnected);
        platform->SetSymbols({Engine::Testing::SampleSymbolInfo("XAUUSD"), Engine::Testing::SampleSymbolInfo("XAUUSD.m")});
        platform->SetAccountInfo(Testing::Home::Figures("10000", "10000"));
        return platform;
    }
    std::shared_ptr<Abs::IPlatformApi> CreatePreview(const std::string&, const AccountConfig&, std::string_view) override {
        throw Base::InvalidOperationException("no previews here");
    }

private:
    Testing::SimulatedBroker& m_broker;
};

// Stores "acc-a" (5001, Alpha Markets) and "acc-b" (5002, Beta Trading) and opens the session
// over them, connected.
inline std::shared_ptr<Svc::GlobalSession> OpenTwoAccountSession(SessionRig& rig, Testing::SimulatedBroker& broker) {
    for (const auto& [id, login, company] : {std::tuple{"acc-a", "5001", "Alpha Markets"},
                                             std::tuple{"acc-b", "5002", "Beta Trading"}}) {
        Repos::BrokerAccountRecord row;
        row.Id = id;
        row.DisplayName = id;
        row.CompanyName = company;
        row.Platform = "mt4";
        row.Server = std::string(company) + "-Live";
        row.Login = login;
        row.CreatedAt = row.UpdatedAt = T0 + TimeSpan::FromMinutes(row.Login == "5001" ? 1 : 2);
        rig.RealAccounts->Insert(row);
    }
    auto session = std::make_shared<Svc::GlobalSession>(
        rig.BrokerAccounts, rig.Templates, rig.Vault, std::make_shared<SimulatedBrokerAccountFactory>(broker), rig.Host,
        rig.Events, std::make_shared<Svc::HedgingDefaultsProvider>(), rig.Clock, rig.Audit, rig.Guard, rig.Modal,
        rig.Translator, rig.Log);
    session->Initialize();
    session->WaitForAutoConnect();
    return session;
}

// The strategy-instance list over the rig's ledger and the session, loaded.
inline std::shared_ptr<Svc::StrategyInstancesService> OpenInstancesService(
    SessionRig& rig, std::shared_ptr<Svc::GlobalSession> session, std::shared_ptr<App::IUiPost> ui) {
    auto instances = std::make_shared<Svc::StrategyInstancesService>(
        std::move(session), rig.Instances, std::make_shared<Repos::ExecutionSetsRepository>(rig.Db), rig.Orders,
        rig.Clock, Norv::Base::NullLogger(), rig.Modal, rig.Translator, std::move(ui));
    instances->EnsureInitialized();
    return instances;
}

// Starts the sample configuration, legs on "acc-a" and "acc-b", as "Gold hedge"; `adjust` may
// change the configuration first. The new instance's id.
template<class Adjust>
std::string StartSampleOnBothAccounts(Svc::GlobalSession& session, Adjust&& adjust) {
    auto config = Engine::Testing::SampleConfig();
    config.Accounts->A->AccountInstanceId = "acc-a";
    config.Accounts->B->AccountInstanceId = "acc-b";
    adjust(config);
    Engine::StartHedgingRequest request;
    request.Config = config;
    request.Accounts = std::make_shared<const std::vector<std::shared_ptr<Abs::IPlatformApi>>>(session.Accounts());
    request.TemplateId = std::string(Svc::GlobalSession::DefaultTemplateId);
    request.ConfigSnapshotJson = Engine::HedgingConfigJson::Serialize(config);
    request.DisplayName = "Gold hedge";
    return session.StartHedgingStrategy(request);
}

} // namespace Norv::SessionTesting
