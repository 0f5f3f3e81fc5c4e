/*
 * Builds a repeatable sample execution log: 38 sets with their legs, drawn from small fixed tables
 * of accounts, strategies, symbols and routes. Build goes from the newest set to the oldest, draws
 * the figures of the legs, then derives the set's status, basis points, totals and times from
 * them. The generator starts from the same state in each Build, so the figures repeat, while the
 * times hang on the clock passed in. The draws share one sequence: adding, dropping or moving a
 * Next() call changes the figures drawn after it.
 */
#include "Norv/Vorerev/App/ViewModels/History/ExecutionLogStubData.h"

#include "LocalNow.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace Norv::Vorerev::App::ViewModels {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::MidpointRounding;
using Norv::Base::TimeSpan;
using namespace Services;
using Engine::OrderStatus;

namespace {

// The sample generator: a 32-bit linear congruential sequence from 420, read as [0, 1].
class SampleRandom {
public:
    double Next() {
        // Unsigned arithmetic wraps at 2^32, and the sequence relies on it. The first draw is 420
        // × 1664525 + 1013904223 = 1713004723, read as about 0.3988, so a first Index(3) gives
        // ⌊1.196⌋ = 1.
        m_state = m_state * 1664525U + 1013904223U;
        return static_cast<double>(m_state) / 4294967295.0;
    }
    // ⌊Next() × n⌋ kept inside the table: Next() can be exactly 1.
    std::size_t Index(std::size_t n) {
        // Needs n of at least 1. Callers pass the length of a fixed table or of a pool they have
        // just found not empty.
        const auto k = static_cast<std::size_t>(std::floor(Next() * static_cast<double>(n)));
        return std::min(k, n - 1);
    }

private:
    std::uint32_t m_state = 420;
};

// The double as a decimal of 15 significant digits, then half to even at the given places.
Decimal Round(double value, int decimals) {
    return Decimal::Round(Decimal::FromDouble(value), decimals, MidpointRounding::ToEven);
}
// Keeps products of decimals out of a double on their way to being rounded.
Decimal Round(const Decimal& value, int decimals) {
    return Decimal::Round(value, decimals, MidpointRounding::ToEven);
}

// What the figures of a symbol are scaled by: Base and Span bound the drawn value (Base + r ×
// Span), Decimals is the rounding, and PointSize is one unit of the last of those places.
struct SymbolClass {
    double Base;
    double Span;
    int Decimals;
    Decimal PointSize;
    Decimal CommissionPerLot;
    Decimal VolumeMultiplier;
};

// Tests the metal prefixes first, then the JPY suffix; whatever is left gets the five-digit class.
// XAUUSD is drawn from 2380 to 2388, USDJPY from 152 to 152.8, EURUSD from 1 to 1.4.
SymbolClass ClassOf(const std::string& symbol) {
    const bool metal = symbol.rfind("XA", 0) == 0;
    if (symbol.rfind("XAU", 0) == 0) return {2380, 8, 2, Decimal::Parse("0.01"), Decimal(7), Decimal(100)};
    if (symbol.rfind("XAG", 0) == 0) return {27, 0.6, 2, Decimal::Parse("0.01"), Decimal(7), Decimal(100)};
    // The length test comes first, since size() - 3 would wrap round for a shorter symbol.
    const bool yen = symbol.size() >= 3 && symbol.compare(symbol.size() - 3, 3, "JPY") == 0;
    if (yen && !metal) return {152, 0.8, 2, Decimal::Parse("0.01"), Decimal::Parse("3.5"), Decimal(100000)};
    return {1, 0.4, 5, Decimal::Parse("0.00001"), Decimal::Parse("3.5"), Decimal(100000)};
}

// "SET-" + the first two letters of the name's first word, upper case, + "-" + the number.
std::string SetIdOf(const ExecStrategyRef& strategy, int index) {
    const std::string& name = strategy.Name;
    // Without a space find gives npos, and substr then takes the whole name.
    const std::string firstWord = name.substr(0, name.find(' '));
    std::string prefix = firstWord.substr(0, std::min<std::size_t>(2, firstWord.size()));
    // toupper is undefined for negative values, hence the unsigned char.
    std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The number falls as the index grows, so the newest set has the highest one, and ids stay
    // distinct when prefixes repeat: a "Hedging Strategy" name gives SET-HE-58291 at index 0 and
    // SET-HE-58290 at index 1.
    return "SET-" + prefix + "-" + std::to_string(58291 - index);
}

} // namespace

// Built once, on the first call, and returned by reference; Build copies the list before it takes
// entries out.
const std::vector<ExecAccountRef>& ExecutionLogStubData::SampleAccounts() {
    // All of them bound.
    static const std::vector<ExecAccountRef> accounts{
        {"82749301", "FXTM", "MT5", "#1c4f9c", "82749301", "FXTM-Live01", true},
        {"10288417", "IC Markets", "MT4", "#0a2a44", "10288417", "ICMarkets-Live02", true},
        {"70034182", "Pepperstone", "MT5", "#e91d2c", "70034182", "Pepperstone-Live", true},
        {"44073922", "Tickmill", "MT5", "#1f4e8c", "44073922", "Tickmill-Live", true},
        {"30192847", "Exness", "MT4", "#fbb024", "30192847", "Exness-Real4", true},
        {"55821047", "OANDA", "MT5", "#0a3d62", "55821047", "OANDA-Live", true},
        {"92140381", "FXCM", "MT4", "#cc0000", "92140381", "FXCM-USDDemo", true}};
    return accounts;
}

// Build draws from this table with Index(3), so a change in its length has to be made there too.
const std::vector<ExecStrategyRef>& ExecutionLogStubData::SampleStrategies() {
    static const std::vector<ExecStrategyRef> strategies{
        // The hedging one by its type code, as the ledger gives it: named in the user's language.
        {"STR-SH-0419", "Hedging Strategy · EURUSD", "multi_account_hedge_arbitrage"},
        {"STR-MR-0288", "Mean Reversion · GBPUSD", "Mean Reversion"},
        {"STR-NR-0117", "News Reaction · XAUUSD", "News Reaction"}};
    return strategies;
}

const std::array<std::string, 6>& ExecutionLogStubData::SampleSymbols() {
    static const std::array<std::string, 6> symbols{"EURUSD", "GBPUSD", "XAUUSD", "USDJPY", "GBPJPY", "XAGUSD"};
    return symbols;
}

const std::array<std::string, 4>& ExecutionLogStubData::SampleRoutes() {
    // The first route twice: drawn twice as often.
    static const std::array<std::string, 4> routes{"Bridge-EU-2", "Bridge-US-1", "Bridge-EU-2", "Bridge-AS-1"};
    return routes;
}

ExecutionLogSnapshot ExecutionLogStubData::Build(const Norv::Base::ITimeProvider& timeProvider) {
    // Read once, so the times of the whole log count back from the same moment.
    const Instant now = History::LocalNow(timeProvider);
    SampleRandom random;
    std::vector<ExecSetDto> sets;
    std::vector<ExecOrderDto> orders;

    for (int i = 0; i < 38; ++i) {
        const ExecStrategyRef& strategy = SampleStrategies()[random.Index(3)];
        const std::string& symbol = SampleSymbols()[random.Index(6)];
        // Two or three legs: a draw of 0.3 gives 2 and one of 0.7 gives 3. A draw of exactly 1
        // would give 4.
        const auto legCount = static_cast<std::size_t>(std::floor(random.Next() * 2)) + 2;
        // A copy to draw from without putting back, so no account appears twice in one set.
        std::vector<ExecAccountRef> pool = SampleAccounts();
        std::vector<ExecAccountRef> legAccounts;
        while (legAccounts.size() < legCount && !pool.empty()) {
            const std::size_t k = random.Index(pool.size());
            legAccounts.push_back(pool[k]);
            pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(k));
        }
        // Set i is 14i to 14i + 7 minutes old (14i + 8 for a draw of exactly 1): 14 to 21 for i =
        // 1, 28 to 35 for i = 2. The spans do not overlap, so the sets come out newest first
        // without a sort. Set 0 is created now and makes no draw here.
        const long long ageMinutes = i == 0 ? 0 : static_cast<long long>(std::floor(random.Next() * 8)) + 14LL * i;
        const Instant created = now - TimeSpan::FromMinutes(ageMinutes);
        const std::string setId = SetIdOf(strategy, i);
        const SymbolClass cls = ClassOf(symbol);

        ExecSetDto set;
        Decimal pnlTotal;
        Decimal volumeTotal;
        int maxFill = 0;
        for (std::size_t j = 0; j < legAccounts.size(); ++j) {
            const ExecAccountRef& account = legAccounts[j];
            ExecOrderDto order;
            order.Lot = Round(random.Next() * 0.3 + 0.1, 2);
            order.Px = Round(cls.Base + random.Next() * cls.Span, cls.Decimals);
            order.ReqMs = static_cast<std::int32_t>(std::floor(random.Next() * 40)) + 10;
            // Counts from the request, so it exceeds ReqMs by at least 20.
            const std::int32_t fillMs = order.ReqMs + static_cast<std::int32_t>(std::floor(random.Next() * 180)) + 20;
            // Rounded to whole points before scaling: a draw of 0.75 gives 4.5, half to even 4,
            // which is 0.00004 for EURUSD. The range is -9 to 9 points.
            order.Slip = Round(Round((random.Next() - 0.5) * 18, 0) * cls.PointSize, cls.Decimals);
            // Shifted off the middle so that gains outnumber losses: the range is -25.2 to 34.8.
            const Decimal pnl = Round((random.Next() - 0.42) * 60, 2);
            order.Pnl = Figure::Known(pnl);
            order.Commission = Round(order.Lot * cls.CommissionPerLot, 2);
            order.Swap = Round((random.Next() - 0.5) * 1.2, 2);
            const double r = random.Next();  // drawn for every leg
            // Set 0 is the one still running, so its legs ignore r. Elsewhere about 5 % fail to
            // open, 4 % fail to close and 91 % are closed.
            if (i == 0) order.Status = OrderStatus::Submitted;
            else if (r > 0.95) order.Status = OrderStatus::OpenFailed;
            else if (r > 0.91) order.Status = OrderStatus::CloseFailed;
            else order.Status = OrderStatus::Closed;
            // Each set has a block of four numbers, enough for the most legs a set can have, so
            // tickets do not repeat: set 2, leg 1 gives 218430 + 8 + 1 = 218439.
            order.Ticket = std::to_string(218430 + 4 * i + static_cast<int>(j));
            order.Route = SampleRoutes()[random.Index(4)];
            order.OrderType = random.Next() > 0.7 ? "limit" : "market";

            order.SetAccount(account);
            order.Role = j == 0 ? LegRole::LegA : (j == 1 ? LegRole::LegB : LegRole::LegC);
            order.Symbol = symbol;
            order.Side = j % 2 == 1 ? ExecSide::Sell : ExecSide::Buy;
            order.HasSlippage = true;
            order.HasFeeBreakdown = true;
            order.SetId = setId;
            order.Strategy = strategy;
            order.Created = created;
            order.TimeInForce = "IOC";
            order.Comment = strategy.Id + "::" + (j == 0 ? "primary" : "hedge");
            order.PointSize = std::nullopt;

            const bool buy = order.Side == ExecSide::Buy;
            // A positive slip is to the trader's cost on both sides: a buy was requested lower
            // than Px, a sell higher.
            order.RequestedPrice = buy ? order.Px - order.Slip : order.Px + order.Slip;
            const bool filled = order.Status == OrderStatus::Closed;
            if (filled) {
                // A fixed 12 points, 0.00012 for EURUSD and 0.12 for a two-digit symbol. Its sign
                // follows the profit, so a losing buy closes below Px and a losing sell above it.
                Decimal delta = Round(Decimal(12) * cls.PointSize, cls.Decimals);
                if (pnl < Decimal()) delta = -delta;
                order.ClosePrice = buy ? order.Px + delta : order.Px - delta;
            }
            order.OpenSubmittedAt = created;
            if (order.Status != OrderStatus::OpenFailed) {
                order.FillMs = fillMs;
                order.OpenConfirmedAt = created + TimeSpan::FromMilliseconds(fillMs);
            }
            if (filled) {
                // Three to seven minutes after the open. A set with closed legs is at least 14
                // minutes old, so its close lies in the past.
                order.CloseSubmittedAt = created + TimeSpan::FromMinutes(i % 5 + 3);
                order.CloseConfirmedAt = *order.CloseSubmittedAt + TimeSpan::FromMilliseconds(fillMs + order.ReqMs);
            }

            pnlTotal += pnl;
            volumeTotal += order.Lot * order.Px * cls.VolumeMultiplier;
            maxFill = std::max(maxFill, fillMs);
            // Copied into the set first, because the next line moves the order away. The set and
            // the flat list then hold the same record.
            set.Legs.push_back(order);
            orders.push_back(std::move(order));
        }

        const auto anyLeg = [&](OrderStatus status) {
            return std::any_of(set.Legs.begin(), set.Legs.end(), [&](const ExecOrderDto& o) { return o.Status == status; });
        };
        // The order of the tests ranks the failures: one leg refused at open makes the set Failed,
        // even if another failed to close.
        if (i == 0) set.Status = ExecSetStatus::Running;
        else if (anyLeg(OrderStatus::OpenFailed)) set.Status = ExecSetStatus::Failed;
        else if (anyLeg(OrderStatus::CloseFailed)) set.Status = ExecSetStatus::Partial;
        else set.Status = ExecSetStatus::Completed;

        const Decimal candidate = Round(Decimal::FromDouble(random.Next()) * Decimal(70) + Decimal(45), 0);
        set.CandidateBasisPoints = candidate;
        if (set.Status != ExecSetStatus::Running) {
            Decimal sum;
            long long counted = 0;
            for (const ExecOrderDto& leg : set.Legs) {
                if (!leg.HasSlippage) continue;
                const Decimal points = ExecOrderRow::ToSymbolPoints(leg.Slip, QString::fromStdString(leg.Symbol), std::nullopt);
                // A slip in the trader's favour counts as 0 but stays in the divisor: 4 and -6
                // points average 2, and a candidate of 80 gives an entry of 78.
                sum += points < Decimal() ? Decimal() : points;
                ++counted;
            }
            const Decimal average = counted == 0 ? Decimal() : sum / Decimal(counted);
            set.EntryBasisPoints = Round(candidate - average, 0);
        }
        // Completed implies not Running, so the entry value was set just above. From an entry of
        // 78 a loss exits at 96, a gain or zero at 50.
        if (set.Status == ExecSetStatus::Completed) {
            set.ExitBasisPoints = pnlTotal < Decimal() ? *set.EntryBasisPoints + Decimal(18)
                                                       : *set.EntryBasisPoints - Decimal(28);
        }

        set.Id = setId;
        set.Strategy = strategy;
        set.Created = created;
        set.Symbols = {symbol};
        set.Accounts = legAccounts;
        set.Volume = Round(volumeTotal, 0);
        set.Pnl = Figure::Known(Round(pnlTotal, 2));
        set.OpenSubmittedAt = created;
        // The running set's opens are not confirmed yet: as the reader gives it, no latency.
        if (set.Status != ExecSetStatus::Running) {
            set.LatencyMs = maxFill;
            set.OpenConfirmedAt = created + TimeSpan::FromMilliseconds(maxFill);
        }
        // The set's close runs from its earliest leg submission to its latest leg confirmation;
        // with no closed leg both stay unset.
        for (const ExecOrderDto& leg : set.Legs) {
            if (leg.CloseSubmittedAt && (!set.CloseSubmittedAt || *leg.CloseSubmittedAt < *set.CloseSubmittedAt)) {
                set.CloseSubmittedAt = leg.CloseSubmittedAt;
            }
            if (leg.CloseConfirmedAt && (!set.CloseConfirmedAt || *set.CloseConfirmedAt < *leg.CloseConfirmedAt)) {
                set.CloseConfirmedAt = leg.CloseConfirmedAt;
            }
        }
        sets.push_back(std::move(set));
    }

    // Newest first. Legs of one set share their creation time, and the stable sort keeps them in
    // leg order.
    std::stable_sort(orders.begin(), orders.end(),
                     [](const ExecOrderDto& a, const ExecOrderDto& b) { return b.Created < a.Created; });
    ExecutionLogSnapshot snapshot;
    snapshot.Accounts = SampleAccounts();
    snapshot.Strategies = SampleStrategies();
    snapshot.Sets = std::move(sets);
    snapshot.Orders = std::move(orders);
    return snapshot;
}

} // namespace Norv::Vorerev::App::ViewModels
