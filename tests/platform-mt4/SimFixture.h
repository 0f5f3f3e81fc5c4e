/*
 * Sets up a small trading world for tests: a server configuration with fixed prices and accounts,
 * a running in-process server, and clients that log in to it. TestConfig builds the configuration,
 * Sim starts a server on it, and Connected hands out clients that already have a session. A test
 * can alter the configuration before passing it to Sim; later changes go through the Server
 * member. Expected figures in the trading tests are derived from the numbers here, so changing one
 * means recalculating them.
 */
#pragma once

#include "Norv/Testing/Recorder.h"
#include "Norv/TradeServerSim/TradeServer.h"

#include "VorerevAPI/MT4Server/OrderClient.h"
#include "VorerevAPI/MT4Server/QuoteClient.h"

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Norv::Mt4Testing {

using Base::Decimal;

inline constexpr int MainLogin = 1001;
inline constexpr const char* MainPassword = "s3cret-main-pw";
inline constexpr const char* InvestorPassword = "s3cret-view-pw";

using Norv::Testing::Recorder;

inline TradeServerSim::ServerConfig TestConfig() {
    using namespace TradeServerSim;
    ServerConfig config;
    config.Quotes.Interval = Base::TimeSpan::Zero();  // prices move only when a test says so
    GroupConfig group;
    group.Name = "std";
    // The order counts: a symbol's SecurityIndex selects its entry. XAUUSD uses index 1 and HIDDEN
    // index 2, so moving an entry changes which volumes and symbols are refused.
    group.Securities = {VorerevAPI::MT4Server::ConGroupSec{1, 1, 1, 10000, 1},
                        VorerevAPI::MT4Server::ConGroupSec{1, 1, 10, 500, 10},
                        VorerevAPI::MT4Server::ConGroupSec{0, 1, 1, 100, 1}};
    group.StopOutLevel = 50;
    config.Groups.push_back(group);

    SymbolConfig eurusd;
    eurusd.Name = "EURUSD";
    eurusd.Digits = 5;
    eurusd.MarginCurrency = "EUR";
    eurusd.ProfitCurrency = "USD";
    // With 5 digits a point is 0.00001, so stops must keep 0.0001 away from the price.
    eurusd.StopsLevel = 10;
    eurusd.InitialBid = Decimal::Parse("1.10000");
    // The ask is the bid plus 20 points: 1.10000 + 0.00020 = 1.10020, the price the tests buy at.
    eurusd.SpreadPoints = 20;
    // Charged in proportion to volume: 0.1 lots cost 0.70, booked as a negative amount.
    eurusd.CommissionPerLot = 7;
    config.Symbols.push_back(eurusd);

    SymbolConfig usdjpy;
    usdjpy.Name = "USDJPY";
    usdjpy.Digits = 3;
    usdjpy.MarginCurrency = "USD";
    usdjpy.ProfitCurrency = "JPY";
    usdjpy.InitialBid = Decimal::Parse("150.000");
    usdjpy.SpreadPoints = 20;
    config.Symbols.push_back(usdjpy);

    SymbolConfig gold;
    gold.Name = "XAUUSD";
    gold.Digits = 2;
    gold.ContractSize = 100;
    gold.MarginCurrency = "USD";
    gold.ProfitCurrency = "USD";
    gold.SecurityIndex = 1;
    // With this mode a sell is refused as "Long only.", while a buy passes on to the other checks.
    gold.TradeMode = 3;
    gold.InitialBid = Decimal::Parse("2300.00");
    // At 2 digits 30 points are 0.30, which puts the ask at 2300.30.
    gold.SpreadPoints = 30;
    // The single session runs from 9:00 to 17:00 on day 3. The server clock starts on Wednesday at
    // 10:00, inside it, and moving that clock by 8 hours leads to 18:00, outside it.
    gold.Sessions = {SessionWindow{3, Base::TimeSpan::FromHours(9), Base::TimeSpan::FromHours(17)}};
    config.Symbols.push_back(gold);

    SymbolConfig hidden;
    hidden.Name = "HIDDEN";
    hidden.SecurityIndex = 2;
    hidden.InitialBid = 1;
    hidden.HasEx = false;
    config.Symbols.push_back(hidden);

    AccountConfig main;
    main.Login = MainLogin;
    main.Name = "Main Account";
    main.SetPasswords(MainPassword, InvestorPassword);
    main.Currency = "USD";
    main.Leverage = 100;
    main.Balance = Decimal::Parse("10000.00");
    main.Credit = Decimal::Parse("50.00");
    main.Group = "std";
    config.Accounts.push_back(main);

    // Copied from the finished main account, so currency, leverage, balance, credit and group are
    // inherited and only the differences are set. A change to main above reaches this account too.
    AccountConfig disabled = main;
    disabled.Login = 1002;
    disabled.Name = "No Trading";
    disabled.SetPasswords("pw-1002");
    disabled.TradeAllowed = false;
    config.Accounts.push_back(disabled);

    // Copied from main and not from the disabled account, so trading stays allowed. With 200 and
    // no credit, one lot of EURUSD is beyond its means until a test raises the balance.
    AccountConfig small = main;
    small.Login = 1003;
    small.Name = "Small";
    small.SetPasswords("pw-1003");
    small.Balance = Decimal::Parse("200.00");
    small.Credit = 0;
    config.Accounts.push_back(small);
    return config;
}

// An in-process server on an ephemeral loopback port. Server and clients run on two manual clocks, both
// starting on Wednesday 10:00 UTC, so moving market time does not age the clients' links.
struct Sim {
    // Members are initialised in the order they are declared below, so Clock exists before Server
    // is built with it. The server is already started when the constructor returns, and clients
    // can be made straight away.
    explicit Sim(TradeServerSim::ServerConfig config = TestConfig())
        : Clock(std::make_shared<Base::ManualTimeProvider>(Base::Instant::FromUtc(2024, 1, 3, 10))),
          ClientClock(std::make_shared<Base::ManualTimeProvider>(Base::Instant::FromUtc(2024, 1, 3, 10))),
          Logger(std::make_shared<Testing::CapturingLogger>("Mt4Client")),
          Server(std::make_unique<TradeServerSim::TradeServer>(std::move(config), Clock)) {
        Server->Start();
    }

    // Builds a client without connecting it, for tests that need to act before the login. The port
    // is read at the time of the call, so a client made after a server restart goes to the new
    // server.
    std::unique_ptr<VorerevAPI::MT4Server::QuoteClient> NewClient(int login = MainLogin,
                                                                  const std::string& password = MainPassword) {
        auto client = std::make_unique<VorerevAPI::MT4Server::QuoteClient>(login, password, "127.0.0.1",
                                                                           Server->Port(), ClientClock, Logger);
        // These limits run on ClientClock, which stands still unless a test advances it. Moving
        // the server's Clock cannot make a request time out.
        client->SetConnectTimeout(5000);
        client->SetTimeout(5000);
        return client;
    }

    std::unique_ptr<VorerevAPI::MT4Server::QuoteClient> Connected(int login = MainLogin,
                                                                  const std::string& password = MainPassword) {
        auto client = NewClient(login, password);
        client->Connect();
        return client;
    }

    std::shared_ptr<Base::ManualTimeProvider> Clock;        // the server's
    std::shared_ptr<Base::ManualTimeProvider> ClientClock;  // the clients' (time-outs, keep-alive)
    std::shared_ptr<Testing::CapturingLogger> Logger;
    std::unique_ptr<TradeServerSim::TradeServer> Server;
};

inline Decimal D(const char* text) { return Decimal::Parse(text); }

} // namespace Norv::Mt4Testing
