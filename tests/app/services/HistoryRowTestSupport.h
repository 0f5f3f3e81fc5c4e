/*
 * Shared setup for tests of the history rows. The fixture fixes the process time zone for a whole
 * suite and gives each test its own manual clock, so texts in local time come out alike on every
 * machine. The two free helpers need no fixture: one parses decimals from text, the other builds a
 * complete order row from which a test changes what it needs.
 */
#pragma once

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/App/Services/History/ExecutionHistoryRecords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Testing {

// Pins the machine's zone to UTC+8 (no daylight saving) for the local-time texts, and puts the
// previous zone back afterwards.
class PinnedZoneTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test. POSIX zone strings count westward, so the minus in
    // CST-8 means eight hours ahead of UTC.
    static void SetUpTestSuite() {
        if (const char* tz = std::getenv("TZ")) s_previous = tz;
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    // An empty s_previous means TZ was not set, so it is removed rather than set to an empty text.
    static void TearDownTestSuite() {
        if (s_previous) setenv("TZ", s_previous->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

    // 2024-03-05 09:00 local.
    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock =
        std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2024, 3, 5, 1, 0, 0));

private:
    static inline std::optional<std::string> s_previous;
};

inline Norv::Base::Decimal Dec(const char* text) { return Norv::Base::Decimal::Parse(text); }

// A filled Buy leg on gold as the reader builds it.
inline ExecOrderDto MakeLeg(std::string ticket = "T-1") {
    ExecOrderDto dto;
    dto.Ticket = std::move(ticket);
    dto.AccountId = "acc-a";
    dto.Broker = "Alpha Markets";
    dto.Platform = "MT4";
    dto.Login = "1001";
    dto.Server = "Alpha-Live";
    dto.ColorHex = "#4B2DD2";
    dto.Role = LegRole::LegA;
    dto.Symbol = "XAUUSD";
    dto.Side = ExecSide::Buy;
    dto.Lot = Dec("0.10");
    dto.Px = Dec("2000.5");
    dto.Status = Norv::Vorerev::Engine::OrderStatus::Closed;
    dto.SetId = "set-1";
    dto.Strategy = ExecStrategyRef{"SI-1", "Gold pair", "multi_account_hedge_arbitrage"};
    // 00:30 UTC is 08:30 in the pinned zone, half an hour before the fixture's Clock.
    dto.Created = Norv::Base::Instant::FromUtc(2024, 3, 5, 0, 30, 0);
    dto.OpenSubmittedAt = dto.Created;
    return dto;
}

} // namespace Norv::Vorerev::App::Services::Testing
