/*
 * Builds the simulated MT4 setting that the adapter tests run against. AdapterConfig describes one
 * group, four symbols and three accounts; AdapterSim feeds it to a TradeServer, starts that server
 * and creates an adapter that is not yet connected. A test then connects the adapter, moves prices
 * through the server and moves time through the shared Clock.
 */
#pragma once

#include "Norv/Testing/Recorder.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4ApiAdapter.h"

#include "Norv/TradeServerSim/TradeServer.h"

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/Deadline.h"
#include "Norv/Testing/CapturingLogger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace Norv::Mt4AdapterTesting {

using Base::Decimal;
using Base::TimeSpan;

inline constexpr int Login = 1001;
inline constexpr const char* Password = "adapter-main-pw";
inline constexpr const char* InvestorPw = "adapter-view-pw";

inline Decimal D(const char* text) { return Decimal::Parse(text); }

using Norv::Testing::Recorder;

using Norv::Testing::WaitForWaiters;

inline TradeServerSim::ServerConfig AdapterConfig() {
    using namespace TradeServerSim;
    ServerConfig config;
    config.Quotes.Interval = TimeSpan::Zero();  // prices move only when a test says so
    GroupConfig group;
    group.Name = "std";
    // A symbol's SecurityIndex picks its row here, counted from 0. The first two numbers are the
    // show and trade flags, then come minimum, maximum and step in hundredths of a lot: 10, 500,
    // 10 means 0.1 to 5 lots in steps of 0.1.
    group.Securities = {VorerevAPI::MT4Server::ConGroupSec{1, 1, 1, 10000, 1},
                        VorerevAPI::MT4Server::ConGroupSec{1, 1, 10, 500, 10},
                        VorerevAPI::MT4Server::ConGroupSec{0, 1, 1, 100, 1},
                        VorerevAPI::MT4Server::ConGroupSec{1, 0, 1, 100, 1}};
    config.Groups.push_back(group);

    SymbolConfig eurusd;
    eurusd.Name = "EURUSD";
    eurusd.Digits = 5;
    eurusd.MarginCurrency = "EUR";
    eurusd.ProfitCurrency = "USD";
    eurusd.StopsLevel = 10;
    eurusd.InitialBid = D("1.10000");
    eurusd.SpreadPoints = 20;
    eurusd.CommissionPerLot = 7;
    config.Symbols.push_back(eurusd);

    SymbolConfig gold;
    gold.Name = "XAUUSD";
    gold.Digits = 2;
    gold.ContractSize = 100;
    gold.MarginCurrency = "USD";
    gold.ProfitCurrency = "USD";
    gold.SecurityIndex = 1;
    // Mode 3 is long-only, so a sell of this symbol is refused even though its group row permits
    // trading.
    gold.TradeMode = 3;
    gold.InitialBid = D("2300.00");
    gold.SpreadPoints = 30;
    config.Symbols.push_back(gold);

    SymbolConfig hidden;
    hidden.Name = "HIDDEN";
    hidden.SecurityIndex = 2;
    hidden.InitialBid = 1;
    config.Symbols.push_back(hidden);

    SymbolConfig notraded;
    notraded.Name = "NOTRADE";
    notraded.SecurityIndex = 3;
    notraded.InitialBid = 1;
    config.Symbols.push_back(notraded);

    AccountConfig main;
    main.Login = Login;
    main.Name = "Main Account";
    main.SetPasswords(Password, InvestorPw);
    main.Currency = "USD";
    main.Leverage = 100;
    main.Balance = D("10000.00");
    main.Credit = D("50.00");
    main.Group = "std";
    config.Accounts.push_back(main);

    // Copying main carries over group, currency, leverage and funds; only what is set below
    // differs.
    AccountConfig disabled = main;
    disabled.Login = 1002;
    disabled.SetPasswords("pw-1002");
    disabled.TradeAllowed = false;
    config.Accounts.push_back(disabled);

    AccountConfig small = main;
    small.Login = 1003;
    small.SetPasswords("pw-1003");
    small.Balance = D("20.00");
    // The copied credit of 50.00 would lift this account's equity to 70.00, and the margin refusal
    // test expects 20.
    small.Credit = 0;
    config.Accounts.push_back(small);
    return config;
}

// A simulated server on an ephemeral loopback port and an adapter, sharing one manual clock
// (Wednesday 2024-01-03 10:00 UTC).
struct AdapterSim {
    explicit AdapterSim(TradeServerSim::ServerConfig config = AdapterConfig())
        : Clock(std::make_shared<Base::ManualTimeProvider>(Base::Instant::FromUtc(2024, 1, 3, 10))),
          Logger(std::make_shared<Testing::CapturingLogger>("Mt4ApiAdapter")),
          Server(std::make_unique<TradeServerSim::TradeServer>(std::move(config), Clock)),
          Adapter(std::make_unique<Vorerev::Platforms::Mt4::Mt4ApiAdapter>(Clock, Logger)) {
        // The port is ephemeral, so Address is meaningful only after this call.
        Server->Start();
    }

    std::string Address() const { return "127.0.0.1:" + std::to_string(Server->Port()); }

    void Connect(int login = Login, const std::string& password = Password) {
        Adapter->Connect(Address(), std::to_string(login), password, TimeSpan::FromSeconds(5), {});
    }

    // Members are built in declaration order, and Server and Adapter both take Clock, so it must
    // stay ahead of them. Destruction runs backwards: the adapter goes before the server it may
    // still be connected to.
    std::shared_ptr<Base::ManualTimeProvider> Clock;
    std::shared_ptr<Testing::CapturingLogger> Logger;
    std::unique_ptr<TradeServerSim::TradeServer> Server;
    std::unique_ptr<Vorerev::Platforms::Mt4::Mt4ApiAdapter> Adapter;
};

} // namespace Norv::Mt4AdapterTesting
