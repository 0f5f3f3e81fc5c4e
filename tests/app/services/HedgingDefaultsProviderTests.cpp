/*
 * Checks the built-in hedging defaults and the lookup that hands them out by symbol. The XAUUSD
 * entry is pinned as one JSON text, and the EURUSD entry is then compared with it section by
 * section, so a change to the shared part has to appear in both. Further tests send the entries
 * through the engine's JSON and back, and check which lookups return a shared object and which
 * build a new one. Sharing is judged by comparing pointers, contents by comparing values or text.
 */
#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/App/Services/Defaults/HedgingDefaultsProvider.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJsonCompatibility.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Norv::Vorerev::App::Services {
namespace {

using namespace Norv::Vorerev::Engine;
using Norv::Base::Decimal;

// The XAUUSD defaults, member by member in declaration order, in the engine's JSON form
// (enumerations by number: Single 1, Auto 1, Stop 3, Automatic 2, All 1, ImmediateClose 2,
// FollowProfitableOrder 1); decimals keep their scale.
constexpr std::string_view XauusdJson =
    R"({"baseSymbol":"XAUUSD","config":{)"
    R"("accounts":{"a":{"accountInstanceId":"hedge_leg_a","symbol":"XAUUSD","volumeLots":0.10},)"
    R"("b":{"accountInstanceId":"hedge_leg_b","symbol":"XAUUSD.m","volumeLots":0.10},)"
    R"("c":{"enabled":false,"accountInstanceId":"account_c","symbol":"XAUUSD.c","volumeLots":0.10}},)"
    R"("instrument":{"normalizedSymbol":"XAUUSD","pointSize":0.01,"digits":2},)"
    R"("execution":{"mode":1,"maxExecutionSets":1,"intervalSeconds":0},)"
    R"("entryRule":{"autoEntry":true,"direction":1,"basisRange":{"minPoints":30,"maxPoints":500},)"
    R"("allowedHours":{"startHour":0,"endHour":0},"entryQualityGuardEnabled":false,"minEffectiveEdgePoints":15,)"
    R"("openFailureProtection":{"maxCount":3,"action":3,"pauseSeconds":null},)"
    R"("entryQualityFailureProtection":{"maxCount":3,"action":3,"pauseSeconds":null}},)"
    R"("closeRule":{"mode":2,"automatic":{"closeOrders":1,"conditions":{"minHoldingEnabled":true,)"
    R"("minHoldingSeconds":300,"minProfitEnabled":true,"minProfitAmount":10}},)"
    R"("closeFailureProtection":{"maxCount":3,"action":3,"pauseSeconds":null}},)"
    R"("survivorRule":{"mode":2,"fixedTakeProfit":{"enabled":false,"points":0},)"
    R"("fixedStopLoss":{"enabled":false,"points":0}},)"
    R"("eventLegC":{"enabled":false,"trigger":{"events":[],"delaySeconds":0},)"
    R"("direction":{"mode":1,"fixedDirection":null},"modifyOrderTpSl":{"takeProfitPoints":150,"stopLossPoints":60}},)"
    R"("marketProtection":{"maxQuoteTimeDiffMs":1000,"maxQuoteAgeMs":1000,"maxSpreadPoints":100,)"
    R"("basisJump":{"enabled":true,"maxPoints":50}}}})";

TEST(HedgingDefaultsProviderTests, XauusdDefaultsAreTheBuiltInTable) {
    const HedgingDefaults defaults = HedgingDefaultsProvider::BuildXauusd();
    // Comparing the whole text catches a changed value, a missing or added member, a different
    // order and a lost trailing zero in one step.
    EXPECT_EQ(HedgingConfigJson::Serialize(defaults), XauusdJson);
    // Spot checks in the record itself, beyond what the text shows.
    const HedgingConfig& config = *defaults.Config;
    // Scale 2 means the volume is held as 0.10 and not as 0.1.
    EXPECT_EQ(config.Accounts->A->VolumeLots.Scale(), 2);
    EXPECT_FALSE(config.EntryRule->OpenFailureProtection->PauseSeconds.has_value());
    // The list must exist and be empty, which is not the same as a null list; the assertion also
    // guards the dereference on the next line.
    ASSERT_TRUE(config.EventLegC->Trigger->Events);
    EXPECT_TRUE(config.EventLegC->Trigger->Events->empty());
    EXPECT_FALSE(config.EventLegC->Direction->FixedDirection.has_value());
    // Leg C carries a volume although it is disabled by default.
    EXPECT_TRUE(config.Accounts->C->VolumeLots.has_value());
}

TEST(HedgingDefaultsProviderTests, EurusdDiffersOnlyInAccountsInstrumentAndTheCLegsDistances) {
    const HedgingDefaults xau = HedgingDefaultsProvider::BuildXauusd();
    const HedgingDefaults eur = HedgingDefaultsProvider::BuildEurusd();
    EXPECT_EQ(eur.BaseSymbol, "EURUSD");
    const HedgingConfig& e = *eur.Config;
    const HedgingConfig& x = *xau.Config;

    // Only the symbols differ from the XAUUSD accounts; ids, volumes and the disabled leg C are
    // the same.
    const AccountsConfig accounts{
        .A = LegAccountConfig{"hedge_leg_a", "EURUSD", Decimal::Parse("0.10")},
        .B = LegAccountConfig{"hedge_leg_b", "EURUSD.m", Decimal::Parse("0.10")},
        .C = OptionalLegAccountConfig{false, "account_c", "EURUSD.c", Decimal::Parse("0.10")},
    };
    EXPECT_EQ(e.Accounts, accounts);
    // Point size and digits belong together: five digits go with 0.00001, as two digits go with
    // 0.01 for XAUUSD.
    EXPECT_EQ(e.Instrument, (InstrumentConfig{"EURUSD", Decimal::Parse("0.00001"), 5}));
    // The written form is checked as well: plain decimal digits, without an exponent.
    EXPECT_EQ(e.Instrument->PointSize.ToString(), "0.00001");
    // Take profit and stop loss are 30 and 15 points here, against 150 and 60 for XAUUSD.
    EXPECT_EQ(e.EventLegC->ModifyOrderTpSl, (ModifyOrderTpSlPointsConfig{Decimal(30), Decimal(15)}));

    // These sections are compared whole, so a member added to one of them is covered as far as its
    // equality operator includes it.
    EXPECT_EQ(e.Execution, x.Execution);
    EXPECT_EQ(e.EntryRule, x.EntryRule);
    EXPECT_EQ(e.CloseRule, x.CloseRule);
    EXPECT_EQ(e.SurvivorRule, x.SurvivorRule);
    EXPECT_EQ(e.MarketProtection, x.MarketProtection);
    // Leg C cannot be compared whole because its distances differ, so its remaining members are
    // checked one by one.
    EXPECT_EQ(e.EventLegC->Enabled, x.EventLegC->Enabled);
    EXPECT_EQ(e.EventLegC->Direction, x.EventLegC->Direction);
    EXPECT_EQ(e.EventLegC->Trigger->DelaySeconds, x.EventLegC->Trigger->DelaySeconds);
    // Dereferencing compares the contents of the two lists; the check after it compares the
    // pointers.
    EXPECT_EQ(*e.EventLegC->Trigger->Events, *x.EventLegC->Trigger->Events);
    // Built anew: the entries share no list.
    EXPECT_NE(e.EventLegC->Trigger->Events, x.EventLegC->Trigger->Events);
}

TEST(HedgingDefaultsProviderTests, TheEnginesJsonKeepsTheScaleOnARoundTrip) {
    // Both entries take the same path, so the round trip covers point sizes of two and of five
    // decimals.
    for (const auto& defaults : {HedgingDefaultsProvider::BuildXauusd(), HedgingDefaultsProvider::BuildEurusd()}) {
        const std::string json = HedgingConfigJson::Serialize(defaults);
        // The text must hold 0.10 with its trailing zero; 0.1 would be equal in value but would
        // change the stored text.
        EXPECT_NE(json.find(R"("volumeLots":0.10)"), std::string::npos);
        const auto read = HedgingConfigJson::DeserializeDefaults(json);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->Config->Accounts->A->VolumeLots.ToString(), "0.10");
        // Writing the parsed record again must give the identical text, which covers every member
        // the serializer writes and not only the volume checked above.
        EXPECT_EQ(HedgingConfigJson::Serialize(*read), json);

        // A stored snapshot of the defaults declares the guard and keeps it off.
        const std::string snapshot = HedgingConfigJson::Serialize(*defaults.Config);
        const auto config = HedgingConfigJson::DeserializeConfig(snapshot);
        ASSERT_TRUE(config);
        // The normalizer receives the parsed config together with the raw text. The text names
        // entryQualityGuardEnabled as false, and that explicit value must survive.
        EXPECT_FALSE(HedgingConfigJsonCompatibility::NormalizeConfigSnapshot(*config, snapshot)
                         .EntryRule->EntryQualityGuardEnabled);
    }
}

TEST(HedgingDefaultsProviderTests, ForSymbolGivesTheStoredEntryInAnyCaseAndXauusdForOthers) {
    const HedgingDefaultsProvider provider;
    const auto xau = provider.ForSymbol("XAUUSD");
    // Equal shared pointers mean the very same object, so the spelling of the symbol neither
    // copies nor rebuilds the entry.
    EXPECT_EQ(provider.ForSymbol("xauusd"), xau);
    EXPECT_EQ(provider.ForSymbol("XauUsd"), xau);
    EXPECT_EQ(HedgingDefaultsProvider().ForSymbol("XAUUSD"), xau); // shared by every provider
    EXPECT_EQ(xau->BaseSymbol, "XAUUSD");

    const auto eur = provider.ForSymbol("eurusd");
    EXPECT_EQ(eur->BaseSymbol, "EURUSD");
    EXPECT_EQ(eur->Config->Instrument->NormalizedSymbol, "EURUSD");

    // An unknown symbol gets the XAUUSD config under its own name: BaseSymbol says GBPUSD while
    // instrument, point size and account symbols stay those of XAUUSD.
    const auto gbp = provider.ForSymbol("GBPUSD");
    EXPECT_EQ(gbp->BaseSymbol, "GBPUSD");
    EXPECT_EQ(gbp->Config->Instrument->NormalizedSymbol, "XAUUSD");
    EXPECT_EQ(gbp->Config->Instrument->PointSize, Decimal::Parse("0.01"));
    EXPECT_EQ(gbp->Config->Accounts->A->Symbol, "XAUUSD");
    // gbp is still held during the comparison, so the second object cannot reuse its address and
    // the pointers must differ.
    EXPECT_NE(provider.ForSymbol("GBPUSD"), gbp); // a miss builds anew
    // The fallback owns its event list too, separate from the one in the shared XAUUSD entry.
    EXPECT_NE(gbp->Config->EventLegC->Trigger->Events, xau->Config->EventLegC->Trigger->Events);

    const auto lower = provider.ForSymbol("gbpusd.m");
    EXPECT_EQ(lower->BaseSymbol, "gbpusd.m"); // kept as passed in
    // An empty symbol is an ordinary miss: it gives a record with an empty base symbol and no
    // error.
    EXPECT_EQ(provider.ForSymbol("")->BaseSymbol, "");
}

TEST(HedgingDefaultsProviderTests, FirstUseFromManyThreadsBuildsOneTable) {
    // The slots exist before any thread starts, so the vector never reallocates and each thread
    // writes only its own element without a lock.
    std::vector<std::shared_ptr<const HedgingDefaults>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop changes it while threads run. Each
        // thread makes its own provider, so a common result has to come from state shared between
        // providers.
        threads.emplace_back([&seen, i] { seen[i] = HedgingDefaultsProvider().ForSymbol("EURUSD"); });
    }
    // Joining makes the writes visible to this thread before the slots are read, and a std::thread
    // destroyed while still joinable would end the process.
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& one : seen) {
        EXPECT_EQ(one, seen[0]);
    }
}

} // namespace
} // namespace Norv::Vorerev::App::Services
