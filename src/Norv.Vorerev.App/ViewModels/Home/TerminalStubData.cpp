/*
 * Builds the sample data the terminal screen shows without a live session: a shared strategy, a
 * list of account rows, and a table of execution sets per account. PopulateAccounts makes the rows
 * first, and BuildAllSets then takes those rows and asks MakeSets for fourteen sets for each
 * account the sample strategy lists. The figures in the sets come from a small generator seeded
 * from the account itself, so the same account gives the same sets on each run. The number and
 * order of the draws is therefore part of the data: one draw added or moved changes the values
 * after it. Times hang on a fixed sample day, not on the machine's clock.
 */
#include "Norv/Vorerev/App/ViewModels/Home/TerminalStubData.h"

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/TimeSpan.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::ViewModels::Home {

using Norv::Base::Decimal;

namespace {

// The sample generator: s = (s × 9301 + 49297) mod 233280, read as s / 233280 in [0, 1).
class SampleRandom {
public:
    explicit SampleRandom(std::int64_t seed) : m_state(seed) {}
    double Next() {
        // Seed 848 gives 848 × 9301 + 49297 = 7936545, which leaves 5025 after the modulus, so the
        // first draw is about 0.0215. The next state is computed from 5025, not from the seed.
        m_state = (m_state * 9301 + 49297) % 233280;
        return static_cast<double>(m_state) / 233280.0;
    }

private:
    // 64 bits are needed: the largest state, 233279, gives a product near 2.17 billion before the
    // modulus, which is past the range of a signed 32-bit integer.
    std::int64_t m_state;
};

// The double rounded half to even at the given places, as a double; then the decimal of its
// 15 significant digits.
Decimal RoundToDecimal(double value, int decimals) {
    // nearbyint follows the current floating-point rounding mode, which is half to even by
    // default: 0.125 at two places becomes 12.5, then 12, then 0.12.
    const double scale = std::pow(10.0, decimals);
    return Decimal::FromDouble(std::nearbyint(value * scale) / scale);
}

// Turns a draw into an index or a count: for a draw in [0, 1), Floor(draw * n) lies in 0 to n - 1.
int Floor(double value) { return static_cast<int>(std::floor(value)); }

// Figures are kept as text so that Decimal::Parse reads them exactly, with no detour through a
// double. The rows agree within themselves: equity is balance plus FloatingPnl, and FreeMargin is
// equity less margin. In the first row 48210.40 + 683.78 = 48894.18, and less 6346.71 that is
// 42547.47, so change these figures together.
struct SampleAccount {
    const char* Id;
    const char* Broker;
    const char* Platform;
    const char* Server;
    int Leverage;
    const char* Balance;
    const char* Equity;
    const char* Margin;
    const char* FreeMargin;
    const char* MarginLevel;  // null: none
    const char* FloatingPnl;
    const char* FloatingPct;
    const char* ColorHex;
    ConnState Conn;
    int PingMs;  // 0: none
};

// The rows with a margin of 0 carry a null MarginLevel, as there is nothing to divide by, and the
// rows that are not Online carry a PingMs of 0.
constexpr SampleAccount SampleAccounts[] = {
    {"82749301", "FXTM", "MT5", "FXTM-Real07", 500, "48210.40", "48894.18", "6346.71", "42547.47", "770.5", "683.78",
     "1.41", "#1c4f9c", ConnState::Online, 18},
    {"10288417", "IC Markets", "MT4", "ICMarkets-Live22", 200, "12480.00", "12511.20", "1840.20", "10671.00", "679.9",
     "31.20", "0.25", "#0a2a44", ConnState::Online, 24},
    {"70034182", "Pepperstone", "MT5", "Pepperstone-Live05", 500, "28900.00", "29014.42", "4120.00", "24894.42",
     "704.2", "114.42", "0.40", "#e91d2c", ConnState::Online, 31},
    {"30192847", "Exness", "MT4", "Exness-Real4", 1000, "6200.00", "6200.00", "0", "6200.00", nullptr, "0", "0",
     "#fbb024", ConnState::Online, 42},
    {"55821047", "OANDA", "MT5", "OANDA-v20-Live", 50, "8900.00", "8900.00", "0", "8900.00", nullptr, "0", "0",
     "#0a3d62", ConnState::Offline, 0},
    {"92140381", "FXCM", "MT4", "FXCM-USDDemo01", 400, "24150.50", "24087.30", "3210.40", "20876.90", "750.4",
     "-63.20", "-0.26", "#cc0000", ConnState::AuthError, 0},
    {"44073922", "Tickmill", "MT5", "Tickmill-Live02", 500, "14600.00", "14618.40", "982.00", "13636.40", "1488.6",
     "18.40", "0.13", "#1f4e8c", ConnState::Online, 22},
};

// Taken from the sample strategy, so the accounts that get sets are the ones the strategy names.
// The other table rows stay in the account list with an empty set list.
const QStringList& SampleLogins() {
    static const QStringList logins = TerminalStubData::SampleStrategy()->AccountLogins();
    return logins;
}

bool IsSampleLogin(const QString& login) { return SampleLogins().contains(login); }

// The samples' wall clock: 14:00:00 on May 8.
Norv::Base::Instant SampleNow() { return Norv::Base::Instant::FromUtc(2026, 5, 8, 14, 0, 0); }

// The sample base time less the age, on today for the newest sets, then yesterday, then May 6.
Norv::Base::Instant SampleCreated(int index, int ageMinutes) {
    // Sets 0 to 5 fall on May 8, 6 to 11 on May 7, the rest on May 6. Index 7 with an age of 128
    // minutes gives May 7, 11:52.
    const int daysBack = index <= 5 ? 0 : index <= 11 ? 1 : 2;
    return SampleNow() - Norv::Base::TimeSpan::FromDays(daysBack) - Norv::Base::TimeSpan::FromMinutes(ageMinutes);
}

// A slippage of a few points either way, in the symbol's price units.
Decimal SampleSlip(double draw, bool twoDecimals) {
    // The draw is centred on zero and spread to between -3 and 3 whole points. A draw of 0.9 gives
    // 2.4, rounded to 2, which is 0.00002 for EURUSD and 0.02 for XAUUSD.
    const Decimal points = RoundToDecimal((draw - 0.5) * 6, 0);
    return points * (twoDecimals ? Decimal::Parse("0.01") : Decimal::Parse("0.00001"));
}

} // namespace

// Made on the first call and shared by later ones, so a change made through the returned pointer
// shows wherever the sample is used.
StrategyDescriptor* TerminalStubData::SampleStrategy() {
    // Parented to a holder of its own, so no set row adopts it; lives as long as the process.
    static StrategyDescriptor* const sample = [] {
        auto* holder = new QObject();
        auto* strategy = new StrategyDescriptor(holder);
        strategy->SetId(QStringLiteral("STR-SH-0419"));
        strategy->SetName(QStringLiteral("Hedging Strategy · EURUSD"));
        // The type code, as the ledger gives it: shown by its name in the user's language.
        strategy->SetKind(QStringLiteral("multi_account_hedge_arbitrage"));
        // From here to the status, the fields hold finished display texts whose content does not
        // follow the setter's name: Created holds "0.8 pips", not a date.
        strategy->SetDescription(QStringLiteral("running"));
        strategy->SetHorizon(QStringLiteral("4h 12m"));
        strategy->SetRiskTier(QStringLiteral("36 sets / hr"));
        strategy->SetOwner(QStringLiteral("0.34% NAV"));
        strategy->SetVersion(QStringLiteral("0.6 pips"));
        strategy->SetCreated(QStringLiteral("0.8 pips"));
        strategy->SetStatus(QStringLiteral("0.10–0.40"));
        strategy->SetSymbols({QStringLiteral("EURUSD"), QStringLiteral("GBPUSD"), QStringLiteral("XAUUSD")});
        strategy->SetAccountLogins({QStringLiteral("82749301"), QStringLiteral("10288417"), QStringLiteral("70034182"),
                                    QStringLiteral("44073922")});
        return strategy;
    }();
    return sample;
}

// Fills the model and returns the same rows in the same order, so the caller can pass them to
// BuildAllSets. The owner becomes their parent and frees them; neither the model nor the returned
// list is given that task here.
QList<TerminalAccountItem*> TerminalStubData::PopulateAccounts(RowListModel& accounts, QObject* owner,
                                                               AppSettingsViewModel* settings) {
    QList<TerminalAccountItem*> rows;
    for (const SampleAccount& sample : SampleAccounts) {
        auto* row = new TerminalAccountItem(owner);
        row->SetSettings(settings);
        // Through the setters, in column order, so every notification fires.
        row->SetId(QString::fromLatin1(sample.Id));
        row->SetBroker(QString::fromLatin1(sample.Broker));
        row->SetPlatform(QString::fromLatin1(sample.Platform));
        row->SetServer(QString::fromLatin1(sample.Server));
        row->SetLeverage(sample.Leverage);
        row->SetBalance(Decimal::Parse(sample.Balance));
        row->SetEquity(Decimal::Parse(sample.Equity));
        row->SetMargin(Decimal::Parse(sample.Margin));
        row->SetFreeMargin(Decimal::Parse(sample.FreeMargin));
        // A null margin level becomes an empty optional, so the row can tell "no level" from a
        // level of zero. The ping below follows the same rule, with 0 as its mark for none.
        row->SetMarginLevel(sample.MarginLevel ? std::optional<Decimal>(Decimal::Parse(sample.MarginLevel))
                                               : std::nullopt);
        row->SetFloatingPnl(Decimal::Parse(sample.FloatingPnl));
        row->SetFloatingPct(Decimal::Parse(sample.FloatingPct));
        row->SetColorHex(QString::fromLatin1(sample.ColorHex));
        row->SetConn(sample.Conn);
        // The samples stand for figures read from a connected account.
        row->SetHasReading(sample.Conn == ConnState::Online);
        row->SetPingMs(sample.PingMs > 0 ? std::optional<std::int32_t>(sample.PingMs) : std::nullopt);
        accounts.Append(row);
        rows.append(row);
    }
    return rows;
}

// Needs the finished account rows, as the legs copy broker, platform, server and colour from them.
// The sets are keyed by account id and belong to the given owner.
TerminalStubData::SetTable TerminalStubData::BuildAllSets(const QList<TerminalAccountItem*>& accounts, QObject* owner) {
    QList<TerminalAccountItem*> pool;
    for (TerminalAccountItem* account : accounts) {
        // The pool holds the accounts that may appear as partner legs, so a set does not reach an
        // account outside the sample strategy.
        if (IsSampleLogin(account->Id())) pool.append(account);
    }
    SetTable table;
    table.reserve(accounts.size());
    for (TerminalAccountItem* account : accounts) {
        auto previous = table.find(account->Id());
        // If an id occurs twice in the list, the sets built for the first one are deleted before
        // the insert replaces their list; otherwise they would linger until the owner goes.
        if (previous != table.end()) qDeleteAll(*previous);
        table.insert(account->Id(), MakeSets(*account, pool, owner));
    }
    return table;
}

// The seed is the code of the platform's first character times 11, plus the last two digits of the
// login. For 82749301 on MT5 that is 77 × 11 + 1 = 848. An empty platform counts as 7, and an
// ending that is not a number adds 0.
std::int64_t TerminalStubData::SeedOf(const TerminalAccountItem& account) {
    const QString platform = account.Platform();
    const std::int64_t first = platform.isEmpty() ? 7 : platform.at(0).unicode();
    return first * 11 + account.Id().right(2).toInt();
}

// Draws in a fixed order: symbol, leg count, partner accounts, then five draws per leg, then
// status, age and latency. An account the sample strategy does not list gets an empty list.
QList<Services::ExecSetRow*> TerminalStubData::MakeSets(const TerminalAccountItem& account,
                                                         const QList<TerminalAccountItem*>& pool, QObject* owner) {
    QList<Services::ExecSetRow*> sets;
    if (!IsSampleLogin(account.Id())) return sets;
    // The samples' "today" is the sample day, whatever the machine's.
    static const std::shared_ptr<const Norv::Base::ITimeProvider> clock =
        std::make_shared<const Norv::Base::ManualTimeProvider>(SampleNow());

    SampleRandom random(SeedOf(account));
    const QString symbols[] = {QStringLiteral("EURUSD"), QStringLiteral("GBPUSD"), QStringLiteral("XAUUSD")};
    for (int i = 0; i < 14; ++i) {
        // For seed 848 the first draw, 0.0215, times 3 floors to 0, so the newest set of 82749301
        // is in EURUSD.
        const QString symbol = symbols[Floor(random.Next() * 3)];
        QList<const TerminalAccountItem*> candidates;
        for (const TerminalAccountItem* other : pool) {
            if (other->Id() != account.Id()) candidates.append(other);
        }
        // Two or three legs: a draw below 0.5 gives two. Seed 848 draws about 0.56 here, so 1 + 2
        // = 3.
        const int legCount = Floor(random.Next() * 2) + 2;
        // The account itself comes first and so becomes LegA. If the pool runs out of partners,
        // the set keeps fewer legs than were drawn.
        QList<const TerminalAccountItem*> legAccounts{&account};
        while (legAccounts.size() < legCount && !candidates.isEmpty()) {
            const int n = static_cast<int>(candidates.size());
            const int k = std::min(Floor(random.Next() * n), n - 1);
            // takeAt removes the partner from the candidates, so an account appears once in a set.
            // With seed 848 the draws 0.155 and 0.080 both pick index 0, giving 10288417 and then
            // 70034182.
            legAccounts.append(candidates.takeAt(k));
        }

        const bool twoDecimals = symbol.endsWith(QLatin1String("JPY")) || symbol.startsWith(QLatin1String("XA"));
        Decimal pnlTotal;
        Decimal volumeTotal;
        Services::ExecSetDto record;
        for (int j = 0; j < legAccounts.size(); ++j) {
            const TerminalAccountItem& legAccount = *legAccounts[j];
            Services::ExecOrderDto leg;
            // Lots run from 0.10 to 0.40, the same range the sample strategy shows as its status
            // text.
            leg.Lot = RoundToDecimal(random.Next() * 0.3 + 0.1, 2);
            const double r = random.Next();
            double price = r * 0.4 + 1;
            // A draw of 0.25 gives 1.10000 for EURUSD and 2382.00 for XAUUSD. The places used for
            // rounding match the point size SampleSlip applies.
            if (symbol.startsWith(QLatin1String("XAU"))) price = r * 8 + 2380;
            else if (symbol.endsWith(QLatin1String("JPY"))) price = r * 0.8 + 152;
            leg.Px = RoundToDecimal(price, twoDecimals ? 2 : 5);
            leg.FillMs = Floor(random.Next() * 220) + 30;
            leg.Slip = SampleSlip(random.Next(), twoDecimals);
            // Taking 0.42 rather than 0.5 from the draw tilts the results towards profit: they run
            // from -25.20 to 34.80.
            const Decimal legPnl = RoundToDecimal((random.Next() - 0.42) * 60, 2);
            leg.Pnl = Figure::Known(legPnl);
            leg.Symbol = symbol.toStdString();
            // Sides alternate by position: the first leg buys, the second sells, and a third buys
            // again.
            leg.Side = j % 2 == 1 ? Services::ExecSide::Sell : Services::ExecSide::Buy;
            // A step of 4 per set leaves room for the three legs at most, so tickets do not
            // collide within one account: set 1 uses 218434 to 218436.
            leg.Ticket = std::to_string(218430 + 4 * i + j);
            leg.AccountId = legAccount.Id().toStdString();
            leg.Login = legAccount.Id().toStdString();
            leg.Broker = legAccount.Broker().toStdString();
            leg.Platform = legAccount.Platform().toStdString();
            leg.Server = legAccount.Server().toStdString();
            leg.ColorHex = legAccount.ColorHex().toStdString();
            leg.Role = j == 0 ? LegRole::LegA : j == 1 ? LegRole::LegB : LegRole::LegC;
            leg.Status = Engine::OrderStatus::Opened;
            leg.HasSlippage = true;
            pnlTotal = pnlTotal + legPnl;
            // The set's volume is the sum of lot times price, not of lots: 0.20 at 1.10000 adds
            // 0.22.
            volumeTotal = volumeTotal + leg.Lot * leg.Px;
            if (std::find(record.Symbols.begin(), record.Symbols.end(), leg.Symbol) == record.Symbols.end()) {
                record.Symbols.push_back(leg.Symbol);
            }
            // The leg is moved away here, so its fields must be read before this line.
            record.Legs.push_back(std::move(leg));
        }

        const double f = random.Next();
        Services::ExecSetStatus status = Services::ExecSetStatus::Running;
        int ageMinutes = 0;
        // The newest set stays Running with an age of 0 and skips the age draw.
        if (i > 0) {
            // The higher threshold is tested first: 0.95 is Partial, 0.90 is Failed, and 0.88 or
            // less is Completed.
            status = f > 0.92   ? Services::ExecSetStatus::Partial
                     : f > 0.88 ? Services::ExecSetStatus::Failed
                                : Services::ExecSetStatus::Completed;
            // The extra 0 to 3 minutes stay below the 18-minute step, so a higher index is older:
            // set 1 is 18 to 21 minutes old, set 2 at least 36.
            ageMinutes = i * 18 + Floor(random.Next() * 4);
        }

        const StrategyDescriptor& strategy = *SampleStrategy();
        // Numbers count down from 58291 for the newest set to 58278 for the fourteenth.
        record.Id = (QStringLiteral("SET-") + account.Platform() + QStringLiteral("-") + QString::number(58291 - i))
                        .toStdString();
        record.Strategy.Id = strategy.Id().toStdString();
        record.Strategy.Name = strategy.Name().toStdString();
        record.Strategy.Kind = strategy.Kind().toStdString();
        record.Created = SampleCreated(i, ageMinutes);
        record.Status = status;
        record.Volume = Decimal::Round(volumeTotal, 2);
        record.Pnl = Figure::Known(Decimal::Round(pnlTotal, 2));
        record.LatencyMs = Floor(random.Next() * 400) + 30;

        std::vector<Services::ExecOrderRow*> legs;
        for (const Services::ExecOrderDto& leg : record.Legs) legs.push_back(Services::ExecOrderRow::FromDto(leg, clock));
        auto* set = Services::ExecSetRow::FromDto(record, legs, clock, owner);
        // The legs are made before their set exists and are handed to it here, so deleting a set,
        // as BuildAllSets may do, deletes its legs too.
        for (Services::ExecOrderRow* leg : legs) leg->setParent(set);
        sets.append(set);
    }
    return sets;
}

} // namespace Norv::Vorerev::App::ViewModels::Home
