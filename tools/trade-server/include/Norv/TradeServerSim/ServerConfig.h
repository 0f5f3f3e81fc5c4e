#pragma once

#include "VorerevAPI/MT4Server/ConGroupSec.h"
#include "VorerevAPI/MT4Server/Protocol.h"

#include "Norv/Base/Decimal.h"
#include "Norv/Base/TimeSpan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::TradeServerSim {

// A trading window in UTC: Day 0 = Sunday, From inclusive, To exclusive.
struct SessionWindow {
    int Day = 0;
    Base::TimeSpan From;
    Base::TimeSpan To;
};

struct SymbolConfig {
    std::string Name;
    int Digits = 5;
    Base::Decimal Point;  // 10^-Digits when left zero
    Base::Decimal ContractSize = 100000;
    std::string MarginCurrency;
    std::string ProfitCurrency;
    int StopsLevel = 0;
    int FreezeLevel = 0;
    int TradeMode = 2;
    Base::Decimal MarginFigure;  // fixed margin per lot when positive
    int SecurityIndex = 0;
    Base::Decimal InitialBid;
    int SpreadPoints = 10;
    int VolatilityPoints = 3;  // largest random-walk step
    Base::Decimal CommissionPerLot;
    Base::Decimal SwapLong;
    Base::Decimal SwapShort;
    std::vector<SessionWindow> Sessions;  // empty: always open
    bool HasEx = true;                    // false: the symbol is listed without its extended record
    VorerevAPI::MT4Server::Protocol::Json InfoOverrides = VorerevAPI::MT4Server::Protocol::Json::object();
    VorerevAPI::MT4Server::Protocol::Json ExOverrides = VorerevAPI::MT4Server::Protocol::Json::object();

    Base::Decimal EffectivePoint() const;
};

struct GroupConfig {
    std::string Name;
    std::vector<VorerevAPI::MT4Server::ConGroupSec> Securities;
    Base::Decimal StopOutLevel = 50;  // margin level in percent at or below which positions are closed
};

struct AccountConfig {
    int Login = 0;
    std::string Name;
    std::string Salt;         // hex
    std::string PasswordKey;  // hex SHA-256(salt || password)
    std::string InvestorKey;  // hex, empty: no investor login
    std::string Currency = "USD";
    int Leverage = 100;
    Base::Decimal Balance;
    Base::Decimal Credit;
    std::string Group;
    bool TradeAllowed = true;

    // Fills Salt (fresh random), PasswordKey and InvestorKey; the passwords themselves are not kept.
    void SetPasswords(std::string_view password, std::string_view investorPassword = {});
};

struct ExecutionConfig {
    Base::TimeSpan Latency;        // before a trade request is carried out
    int SlippagePoints = 0;        // adverse move of every market fill
    double RejectProbability = 0;  // seeded draws; not money
    double RequoteProbability = 0;
    std::string RejectText = "Off quotes";
};

struct QuoteFeedConfig {
    std::uint64_t Seed = 1;
    Base::TimeSpan Interval = Base::TimeSpan::FromMilliseconds(500);  // zero: no feed timer
    int PriceOffsetPoints = 0;  // added to every symbol's prices, so two servers show a basis
};

struct ServerConfig {
    std::string Name = "Sim-Server";
    int Port = 0;         // 0: ephemeral
    int ControlPort = 0;  // 0: ephemeral; -1: no control channel
    int FirstTicket = 100000;
    // Where the book (balances, open orders, next ticket) is kept across restarts; empty: in memory only.
    // Read at start when it exists, rewritten whole (temp file, then rename) at every change of the book.
    std::string StateFile;
    std::vector<AccountConfig> Accounts;
    std::vector<SymbolConfig> Symbols;
    std::vector<GroupConfig> Groups;
    ExecutionConfig Execution;
    QuoteFeedConfig Quotes;

    // Throws Norv::Base::FormatException naming the bad member.
    static ServerConfig Parse(std::string_view json);
    static ServerConfig Load(const std::string& path);
};

} // namespace Norv::TradeServerSim
