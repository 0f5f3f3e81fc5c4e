/*
 * Exercises the entry decision from configuration, quotes, basis history and runtime context
 * through to the result and the guard report that comes with it. Most tests start from a
 * configuration and a pair of quotes that pass all guards, change one thing, and compare both
 * outputs. The report matters as much as the decision: it lists all six guards in a fixed order
 * even when an early one has already failed. Separate tests cover a jump in the basis history,
 * incomplete configurations, and the direction, best candidate and hour helpers on their own.
 */
#include "HedgingConfigSamples.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Deciders/EntryDecider.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine::Deciders {
namespace {

using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Platforms::Abstractions::QuoteTick;
using Testing::D;
using State = EntryGuardState;

// Serves both as the default time of a quote and as the current time passed to each evaluation, so
// a quote is 0 ms old unless a case shifts its time or supplies a later evaluation time.
const Instant QuoteTime = Instant::FromUtc(2024, 1, 1, 10, 0, 0);

// Prices come in as text and go through D, so that differences of a few points stay exact
// decimals. Both legs use the same symbol.
QuoteTick Quote(std::string_view bid, std::string_view ask, Instant time = QuoteTime) {
    return QuoteTick{Core::Symbol{"EURUSD"}, D(bid), D(ask), time};
}

// Long candidate 8, short -12, jump 10, spreads 2 points each.
QuoteSnapshot BaseQuotes() { return {Quote("1.2000", "1.2002"), Quote("1.2010", "1.2012")}; }

// Returns a configuration under which BaseQuotes opens ALongBShort. With a point of 0.0001 the
// long candidate is B's bid minus A's ask, 1.2010 - 1.2002 = 8 points, inside 5 to 80; the short
// one is A's bid minus B's ask, 1.2000 - 1.2012 = -12, outside it.
HedgingConfig BaseConfig() {
    HedgingConfig config = Testing::SampleConfig();
    config.Instrument->PointSize = D("0.0001");
    config.EntryRule->AutoEntry = true;
    config.EntryRule->Direction = EntryDirection::Auto;
    config.EntryRule->BasisRange = BasisRangeConfig{5, 80};
    // Equal start and end hours mean the whole day, which the report shows as [00-24].
    config.EntryRule->AllowedHours = AllowedHoursConfig{0, 0};
    // In order: 250 ms of time difference between the legs, 1000 ms of quote age, 100 points of
    // spread, and a basis jump limit of 50. The cases below are placed just around the first two.
    config.MarketProtection = MarketProtectionConfig{250, 1000, 100, BasisJumpGuardConfig{true, 50}};
    return config;
}

// A plain copy of the four evaluation fields under test, so that expected rows can be written as
// short literals.
struct Row {
    std::string GuardId;
    State GuardState;
    std::string Current;
    std::string Threshold;
};

std::vector<Row> Rows(const EntryGuardSnapshot& snapshot) {
    std::vector<Row> rows;
    // Dereferences the evaluation list, so callers must first make sure that it is not null.
    for (const auto& e : *snapshot.Evaluations) rows.push_back({e.GuardId, e.State, e.CurrentValueText, e.ThresholdText});
    return rows;
}

void ExpectRows(const std::vector<Row>& actual, const std::vector<Row>& expected) {
    // A size mismatch ends this helper before the loop can index past the shorter list. It does
    // not end the calling test, which carries on with its next case.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(expected[i].GuardId);
        // Rows are matched by position, so a changed guard order fails here even if the contents
        // are the same.
        EXPECT_EQ(actual[i].GuardId, expected[i].GuardId);
        EXPECT_EQ(actual[i].GuardState, expected[i].GuardState);
        EXPECT_EQ(actual[i].Current, expected[i].Current);
        EXPECT_EQ(actual[i].Threshold, expected[i].Threshold);
    }
}

const Row ActivePass{"active-set", State::Pass, "none", "must be none"};
const Row CooldownPass{"cooldown", State::Pass, "ready", "ready"};
// Holds only while the evaluation falls in the 10 o'clock UTC hour and the allowed hours are
// equal. A case that changes either needs its own row.
const Row HoursPass{"allowed-hours", State::Pass, "10h UTC", "[00-24]"};
const Row MarketPass{"market-protection", State::Pass, "ok", "all checks pass"};

// The threshold column shows the configured direction, so cases with a fixed direction must pass
// it instead of relying on the Auto default.
Row Direction(State state, std::string current, std::string threshold = "Auto") {
    return {"direction", state, std::move(current), std::move(threshold)};
}
// The default threshold repeats the band of BaseConfig; a case that changes the band has to pass
// the new text as well.
Row Basis(State state, std::string current, std::string threshold = "[5, 80]") {
    return {"basis-range", state, std::move(current), std::move(threshold)};
}

EntryDecision Skip(EntrySkipReason reason) { return EntryDecision::Skip{reason}; }
EntryDecision Open(HedgingDirection direction, std::string_view basis) { return EntryDecision::Open{direction, D(basis)}; }

// The first failing guard in report order gives the skip reason. When the active set and the
// cooldown both fail, the result is AlreadyHasActiveSet, yet both rows say Fail. Two reasons wait
// until no guard has failed: NoOpportunity, when Auto finds no direction, and ManualEntryOnly,
// when automatic entry is off.
TEST(EntryDeciderTest, GuardsDecisionAndRows) {
    // Change edits a fresh BaseConfig. An empty EvaluationTime means the evaluation happens at
    // QuoteTime; when it is set, cooldown, allowed hours and quote age are all measured against
    // it.
    struct Case {
        std::string Name;
        std::function<void(HedgingConfig&)> Change;
        QuoteSnapshot Quotes;
        EntryRuntimeContext Context;
        std::optional<Instant> EvaluationTime;
        EntryDecision Expected;
        std::vector<Row> ExpectedRows;
    };
    const auto none = [](HedgingConfig&) {};
    const auto band = [](std::int32_t min, std::int32_t max) {
        // Captures by copy because the returned lambda runs in the loop, long after min and max
        // have gone out of scope.
        return [=](HedgingConfig& c) { c.EntryRule->BasisRange = BasisRangeConfig{min, max}; };
    };
    const auto fixed = [](EntryDirection d, BasisRangeConfig range) {
        // With a fixed direction a basis outside the band is a Fail with BelowMinBasis or
        // AboveMaxBasis. Under Auto the same miss leaves the direction and basis rows as Skipped.
        return [=](HedgingConfig& c) {
            c.EntryRule->Direction = d;
            c.EntryRule->BasisRange = range;
        };
    };
    // 10:00:30 UTC. An end equal to the current time already counts as ready, so the cooldown
    // blocks only while now is strictly before it.
    const Instant cooldownEnd = QuoteTime + TimeSpan::FromSeconds(30);
    // Age and skew limits a minute wide, so only the stale age can turn a quote away.
    const auto generous = [](HedgingConfig& c) {
        // One leg 45 s old passes here, though it would break both default limits. At 60,001 ms it
        // is one millisecond over, and the expected reason is the quote age, which is reported
        // ahead of the time difference.
        c.MarketProtection->MaxQuoteAgeMs = 60'000;
        c.MarketProtection->MaxQuoteTimeDiffMs = 60'000;
    };

    // Limits are inclusive: a basis equal to either end of the band passes, and so does a quote
    // exactly 1000 ms old, while one more tick makes it stale. Under Auto with both candidates in
    // the band the larger wins, 8 over -12, and a tie such as -2 and -2 goes to ALongBShort. When
    // none qualifies, the basis row still shows the better candidate. The report rounds to whole
    // points but the decision does not: 1.20345 - 1.20000 is 34.5 points, shown as 35p and opened
    // with 34.5.
    const std::vector<Case> cases = {
        {"all pass: open in the qualifying direction", none, BaseQuotes(), {}, std::nullopt,
         Open(HedgingDirection::ALongBShort, "8"),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "8p"), MarketPass}},
        {"active set and cooldown both fail, the first decides", none, BaseQuotes(), {3, 2, cooldownEnd, true},
         std::nullopt, Skip(EntrySkipReason::AlreadyHasActiveSet),
         {{"active-set", State::Fail, "active", "must be none"}, {"cooldown", State::Fail, "until 10:00:30Z", "ready"},
          HoursPass, Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "8p"), MarketPass}},
        {"cooldown text is in UTC whatever the offset", none, BaseQuotes(),
         {0, 0, cooldownEnd.ToOffset(TimeSpan::FromHours(8)), false}, std::nullopt, Skip(EntrySkipReason::InCooldown),
         {ActivePass, {"cooldown", State::Fail, "until 10:00:30Z", "ready"}, HoursPass,
          Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "8p"), MarketPass}},
        {"now equal to the cooldown end is ready", none, BaseQuotes(), {0, 0, QuoteTime, false}, std::nullopt,
         Open(HedgingDirection::ALongBShort, "8"),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "8p"), MarketPass}},
        {"cooldown and hours read the evaluation time, not the quote time",
         [](HedgingConfig& c) { c.EntryRule->AllowedHours = AllowedHoursConfig{22, 6}; }, BaseQuotes(),
         {0, 0, QuoteTime + TimeSpan::FromHours(12), false}, Instant::FromUtc(2024, 1, 1, 21, 15, 0),
         Skip(EntrySkipReason::InCooldown),
         {ActivePass, {"cooldown", State::Fail, "until 22:00:00Z", "ready"}, {"allowed-hours", State::Fail, "21h UTC", "[22-06]"},
          Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "8p"),
          {"market-protection", State::Fail, "quote stale", "all checks pass"}}},
        {"quotes exactly at the age limit at the evaluation still pass", none, BaseQuotes(), {},
         QuoteTime + TimeSpan::FromMilliseconds(1000), Open(HedgingDirection::ALongBShort, "8"),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "8p"), MarketPass}},
        {"quotes just past the age limit at the evaluation are unavailable", none, BaseQuotes(), {},
         QuoteTime + TimeSpan::FromMilliseconds(1000) + TimeSpan::FromTicks(1), Skip(EntrySkipReason::QuoteAgeExceeded),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "8p"),
          {"market-protection", State::Fail, "quote stale", "all checks pass"}}},
        {"a generous quote-age limit keeps a quote 45 s old", generous,
         {Quote("1.2000", "1.2002", QuoteTime - TimeSpan::FromSeconds(45)), Quote("1.2010", "1.2012")}, {}, std::nullopt,
         Open(HedgingDirection::ALongBShort, "8"),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "8p"), MarketPass}},
        {"a generous quote-age limit is still a limit", generous,
         {Quote("1.2000", "1.2002"), Quote("1.2010", "1.2012", QuoteTime - TimeSpan::FromMilliseconds(60'001))}, {},
         std::nullopt, Skip(EntrySkipReason::QuoteAgeExceeded),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "8p"),
          {"market-protection", State::Fail, "quote stale", "all checks pass"}}},
        {"a stale quote decides before the basis it would give", band(20, 80), BaseQuotes(), {},
         QuoteTime + TimeSpan::FromSeconds(46), Skip(EntrySkipReason::QuoteAgeExceeded),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Skipped, "none qualifies"),
          Basis(State::Skipped, "8p", "[20, 80]"), {"market-protection", State::Fail, "quote stale", "all checks pass"}}},
        {"a guard that reads no quote still decides before a stale quote", none, BaseQuotes(), {0, 0, std::nullopt, true},
         QuoteTime + TimeSpan::FromSeconds(46), Skip(EntrySkipReason::AlreadyHasActiveSet),
         {{"active-set", State::Fail, "active", "must be none"}, CooldownPass, HoursPass,
          Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "8p"),
          {"market-protection", State::Fail, "quote stale", "all checks pass"}}},
        {"equal hours allow the whole day", [](HedgingConfig& c) { c.EntryRule->AllowedHours = AllowedHoursConfig{8, 8}; },
         BaseQuotes(), {}, Instant::FromUtc(2024, 1, 1, 3, 0, 0), Open(HedgingDirection::ALongBShort, "8"),
         {ActivePass, CooldownPass, {"allowed-hours", State::Pass, "03h UTC", "[00-24]"},
          Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "8p"), MarketPass}},
        {"auto with both inside the band takes the larger", band(-20, 20), BaseQuotes(), {}, std::nullopt,
         Open(HedgingDirection::ALongBShort, "8"),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "8p", "[-20, 20]"), MarketPass}},
        {"auto with both inside the band, short larger", band(-20, 20), {Quote("1.2010", "1.2012"), Quote("1.2000", "1.2002")},
         {}, std::nullopt, Open(HedgingDirection::AShortBLong, "8"),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "AShortBLong"), Basis(State::Pass, "8p", "[-20, 20]"), MarketPass}},
        {"auto tie goes to ALongBShort", band(-20, 20), {Quote("1.2000", "1.2002"), Quote("1.2000", "1.2002")}, {},
         std::nullopt, Open(HedgingDirection::ALongBShort, "-2"),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "-2p", "[-20, 20]"), MarketPass}},
        {"only the short candidate qualifies", band(-15, -10), BaseQuotes(), {}, std::nullopt,
         Open(HedgingDirection::AShortBLong, "-12"),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "AShortBLong"), Basis(State::Pass, "-12p", "[-15, -10]"), MarketPass}},
        {"candidate equal to the minimum passes", band(8, 80), BaseQuotes(), {}, std::nullopt,
         Open(HedgingDirection::ALongBShort, "8"),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "8p", "[8, 80]"), MarketPass}},
        {"candidate equal to the maximum passes", band(1, 8), BaseQuotes(), {}, std::nullopt,
         Open(HedgingDirection::ALongBShort, "8"),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "8p", "[1, 8]"), MarketPass}},
        {"fixed direction below the band", fixed(EntryDirection::AShortBLong, {5, 80}), BaseQuotes(), {}, std::nullopt,
         Skip(EntrySkipReason::BelowMinBasis),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "AShortBLong", "AShortBLong"),
          Basis(State::Fail, "-12p"), MarketPass}},
        {"fixed direction above the band", fixed(EntryDirection::ALongBShort, {1, 5}), BaseQuotes(), {}, std::nullopt,
         Skip(EntrySkipReason::AboveMaxBasis),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "ALongBShort", "ALongBShort"),
          Basis(State::Fail, "8p", "[1, 5]"), MarketPass}},
        {"nothing qualifies under auto", band(20, 80), BaseQuotes(), {}, std::nullopt, Skip(EntrySkipReason::NoOpportunity),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Skipped, "none qualifies"),
          Basis(State::Skipped, "8p", "[20, 80]"), MarketPass}},
        {"nothing qualifies, best candidate negative", band(20, 80), {Quote("1.2000", "1.2010"), Quote("1.2000", "1.2010")},
         {}, std::nullopt, Skip(EntrySkipReason::NoOpportunity),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Skipped, "none qualifies"),
          Basis(State::Skipped, "-10p", "[20, 80]"), MarketPass}},
        {"an earlier failure wins over no opportunity", band(20, 80), BaseQuotes(), {0, 0, std::nullopt, true},
         std::nullopt, Skip(EntrySkipReason::AlreadyHasActiveSet),
         {{"active-set", State::Fail, "active", "must be none"}, CooldownPass, HoursPass,
          Direction(State::Skipped, "none qualifies"), Basis(State::Skipped, "8p", "[20, 80]"), MarketPass}},
        {"manual entry only when every guard passes", [](HedgingConfig& c) { c.EntryRule->AutoEntry = false; },
         BaseQuotes(), {}, std::nullopt, Skip(EntrySkipReason::ManualEntryOnly),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "8p"), MarketPass}},
        {"market protection alone fails", [](HedgingConfig& c) { c.MarketProtection->MaxSpreadPoints = 1; }, BaseQuotes(),
         {}, std::nullopt, Skip(EntrySkipReason::SpreadExceeded),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "8p"),
          {"market-protection", State::Fail, "spread too wide", "all checks pass"}}},
        {"stale quote", none, {Quote("1.2000", "1.2002", QuoteTime - TimeSpan::FromSeconds(2)), Quote("1.2010", "1.2012")},
         {}, std::nullopt, Skip(EntrySkipReason::QuoteAgeExceeded),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "8p"),
          {"market-protection", State::Fail, "quote stale", "all checks pass"}}},
        {"time skew", none, {Quote("1.2000", "1.2002", QuoteTime - TimeSpan::FromMilliseconds(300)), Quote("1.2010", "1.2012")},
         {}, std::nullopt, Skip(EntrySkipReason::QuoteTimeDiffExceeded),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "8p"),
          {"market-protection", State::Fail, "leg time skew", "all checks pass"}}},
        {"rounded basis text and decimal band text", [](HedgingConfig& c) { c.EntryRule->BasisRange = BasisRangeConfig{D("12.5"), 80}; },
         {Quote("1.19980", "1.20000"), Quote("1.20345", "1.20365")}, {}, std::nullopt,
         Open(HedgingDirection::ALongBShort, "34.5"),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "ALongBShort"), Basis(State::Pass, "35p", "[12.5, 80]"), MarketPass}},
        {"negative half rounds away from zero",
         [](HedgingConfig& c) {
             // The short candidate is 1.20000 - 1.20025 = -2.5 points, shown as -3p. The direction
             // is fixed because under Auto the long candidate, 0.5, would miss the band too and
             // the result would be NoOpportunity instead of BelowMinBasis.
             c.EntryRule->Direction = EntryDirection::AShortBLong;
             c.EntryRule->BasisRange = BasisRangeConfig{D("12.5"), 80};
         },
         {Quote("1.20000", "1.20010"), Quote("1.20015", "1.20025")}, {}, std::nullopt, Skip(EntrySkipReason::BelowMinBasis),
         {ActivePass, CooldownPass, HoursPass, Direction(State::Pass, "AShortBLong", "AShortBLong"),
          Basis(State::Fail, "-3p", "[12.5, 80]"), MarketPass}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Built anew for each case, so that one case's change cannot leak into the next.
        HedgingConfig config = BaseConfig();
        c.Change(config);
        // No earlier basis is recorded, which keeps the jump check out of these cases; the next
        // test covers it.
        const auto history = BasisHistory::Empty(TimeSpan::FromMilliseconds(500));
        const auto [decision, snapshot] =
            EntryDecider::EvaluateWithSnapshot(config, c.Quotes, history, c.Context, QuoteTime, "SI-240101-0001", c.EvaluationTime);
        EXPECT_EQ(decision, c.Expected) << decision;
        EXPECT_EQ(snapshot.InstanceId, "SI-240101-0001");
        // The report carries the time the guards were judged at, which is the evaluation time when
        // one is given.
        EXPECT_EQ(snapshot.At, c.EvaluationTime.value_or(QuoteTime));
        // Must come before Rows, which dereferences this pointer. A null list ends the whole test
        // here.
        ASSERT_NE(snapshot.Evaluations, nullptr);
        ExpectRows(Rows(snapshot), c.ExpectedRows);
    }
}

// The mid prices are 1.2000 and 1.2025, which gives the basis metric of 25 points. Against the
// earlier samples of 10 that is a move of 15, above the limit of 10 set here.
TEST(EntryDeciderTest, BasisJumpInTheHistoryBlocksTheEntry) {
    // The strategy records the current tick's metric before deciding: 10, 10 and now 25.
    const QuoteSnapshot quotes{Quote("1.1999", "1.2001"), Quote("1.2024", "1.2026")};
    BasisHistory history = BasisHistory::Empty(TimeSpan::FromMilliseconds(500));
    // With returns the extended history, so its result has to be assigned back or the sample is
    // lost.
    history = history.With({10, QuoteTime - TimeSpan::FromMilliseconds(200)}, QuoteTime);
    history = history.With({10, QuoteTime - TimeSpan::FromMilliseconds(100)}, QuoteTime);
    history = history.With({25, QuoteTime}, QuoteTime);
    HedgingConfig config = BaseConfig();
    // The limit of 50 from BaseConfig would let a move of 15 through.
    config.MarketProtection->BasisJump = BasisJumpGuardConfig{true, 10};
    // Wide enough for both candidates, 23 and -27, so the basis guard passes and the jump alone
    // decides.
    config.EntryRule->BasisRange = BasisRangeConfig{-100, 100};

    const auto [decision, snapshot] = EntryDecider::EvaluateWithSnapshot(config, quotes, history, {}, QuoteTime, "SI-1");
    EXPECT_EQ(decision, Skip(EntrySkipReason::BasisJumpExceeded));
    // Market protection is the last row of the report, hence back().
    EXPECT_EQ(snapshot.Evaluations->back().CurrentValueText, "basis jumped");
}

TEST(EntryDeciderTest, ReportListHasRoomForTheStrategysOwnRow) {
    const auto [decision, snapshot] = EntryDecider::EvaluateWithSnapshot(
        BaseConfig(), BaseQuotes(), BasisHistory::Empty(TimeSpan::FromMilliseconds(500)), {}, QuoteTime, "SI-1");
    // Six guard rows plus one spare place. Looking at capacity rather than size shows that a
    // seventh row can be appended without the vector reallocating and moving the others.
    EXPECT_GE(snapshot.Evaluations->capacity(), 7U);
}

// A configuration section that is absent must end in an exception that points to the validator,
// not in a decision or a null access.
TEST(EntryDeciderTest, RejectsWhatValidationRejects) {
    struct Case {
        std::string Name;
        std::function<void(HedgingConfig&)> Change;
    };
    const std::vector<Case> cases = {
        {"no entry rule", [](HedgingConfig& c) { c.EntryRule.reset(); }},
        {"no basis range", [](HedgingConfig& c) { c.EntryRule->BasisRange.reset(); }},
        {"no allowed hours", [](HedgingConfig& c) { c.EntryRule->AllowedHours.reset(); }},
        {"no market protection", [](HedgingConfig& c) { c.MarketProtection.reset(); }},
        {"no basis jump", [](HedgingConfig& c) { c.MarketProtection->BasisJump.reset(); }},
        {"no instrument", [](HedgingConfig& c) { c.Instrument.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        HedgingConfig config = BaseConfig();
        c.Change(config);
        // A try block instead of EXPECT_THROW, because the message is checked as well. An
        // exception of another type is not caught here, and the test framework reports it as a
        // failure.
        try {
            EntryDecider::EvaluateWithSnapshot(config, BaseQuotes(), BasisHistory::Empty(TimeSpan::FromMilliseconds(500)),
                                               {}, QuoteTime, "SI-1");
            // Reached only if the evaluation returned normally.
            ADD_FAILURE() << "no exception";
        } catch (const Norv::Base::InvalidOperationException& e) {
            EXPECT_TRUE(e.Message().ends_with("ConfigValidator should have rejected this.")) << e.Message();
        }
    }

    // Here the instrument is present but its point size is zero. Price differences are expressed
    // in points of that size, so zero cannot be used, and the error is an argument error rather
    // than the missing section one.
    HedgingConfig zeroPoint = BaseConfig();
    zeroPoint.Instrument->PointSize = 0;
    EXPECT_THROW(EntryDecider::EvaluateWithSnapshot(zeroPoint, BaseQuotes(),
                                                    BasisHistory::Empty(TimeSpan::FromMilliseconds(500)), {}, QuoteTime, "SI-1"),
                 Norv::Base::ArgumentOutOfRangeException);
}

// ResolveDirection returns a fixed direction without looking at the band, which is why {100, 200}
// does not matter in the first two cases. Under Auto it returns nothing when neither candidate
// fits: 8 and -12 both miss 9 to 10.
TEST(EntryDeciderTest, ResolveDirectionAndBestCandidate) {
    struct Case {
        std::string Name;
        EntryDirection Configured;
        QuoteSnapshot Quotes;
        BasisRangeConfig Range;
        std::optional<HedgingDirection> Expected;
    };
    // BaseQuotes with the legs swapped, so the short candidate is now 8 and the long one -12.
    const QuoteSnapshot mirrored{Quote("1.2010", "1.2012"), Quote("1.2000", "1.2002")};
    const std::vector<Case> cases = {
        {"fixed long whatever the basis", EntryDirection::ALongBShort, BaseQuotes(), {100, 200}, HedgingDirection::ALongBShort},
        {"fixed short whatever the basis", EntryDirection::AShortBLong, BaseQuotes(), {100, 200}, HedgingDirection::AShortBLong},
        {"auto, long only", EntryDirection::Auto, BaseQuotes(), {0, 10}, HedgingDirection::ALongBShort},
        {"auto, short only", EntryDirection::Auto, mirrored, {0, 10}, HedgingDirection::AShortBLong},
        {"auto, none", EntryDirection::Auto, BaseQuotes(), {9, 10}, std::nullopt},
        {"undeclared value chooses like auto", static_cast<EntryDirection>(42), mirrored, {0, 10}, HedgingDirection::AShortBLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(EntryDecider::ResolveDirection(c.Configured, c.Quotes, D("0.0001"), c.Range), c.Expected);
    }
    // The larger of the two candidates, with no band applied: 8 against -12 here, and the same
    // pair in reverse for the mirrored quotes.
    EXPECT_EQ(EntryDecider::BestCandidateBasisPoints(BaseQuotes(), D("0.0001")), 8);
    EXPECT_EQ(EntryDecider::BestCandidateBasisPoints(mirrored, D("0.0001")), 8);
}

// The start hour is included and the end hour is not. A start later than the end wraps past
// midnight, so 22 to 6 allows 22, 23 and 0 to 5; equal hours allow everything.
TEST(EntryDeciderTest, IsHourAllowed) {
    struct Case {
        std::int32_t Start;
        std::int32_t End;
        std::vector<int> Allowed;
        std::vector<int> Refused;
    };
    const std::vector<Case> cases = {
        {22, 6, {22, 23, 0, 5}, {6, 21, 12}},
        {8, 8, {0, 7, 8, 9, 23}, {}},
        {9, 17, {9, 12, 16}, {8, 17, 23, 0}},
        {0, 1, {0}, {1, 23}},
    };
    for (const auto& c : cases) {
        for (int hour : c.Allowed) {
            SCOPED_TRACE(std::to_string(c.Start) + "-" + std::to_string(c.End) + " at " + std::to_string(hour));
            // Allowed hours are tried at minute 59, refused ones below at minute 0. With an end of
            // 6, 05:59 is still allowed and 06:00 is not, so only the hour counts.
            EXPECT_TRUE(EntryDecider::IsHourAllowed(Instant::FromUtc(2024, 1, 1, hour, 59), {c.Start, c.End}));
        }
        for (int hour : c.Refused) {
            SCOPED_TRACE(std::to_string(c.Start) + "-" + std::to_string(c.End) + " at " + std::to_string(hour));
            EXPECT_FALSE(EntryDecider::IsHourAllowed(Instant::FromUtc(2024, 1, 1, hour, 0), {c.Start, c.End}));
        }
    }
    // The hour is read in UTC: 23:30 at +08:00 is 15:30 UTC.
    const Instant offsetInstant = Instant::FromUtc(2024, 1, 1, 15, 30).ToOffset(TimeSpan::FromHours(8));
    // The two ranges tell the readings apart: 15 lies in 9 to 17 but not in 22 to 6, while the
    // local hour 23 would give the opposite answer to both checks.
    EXPECT_TRUE(EntryDecider::IsHourAllowed(offsetInstant, {9, 17}));
    EXPECT_FALSE(EntryDecider::IsHourAllowed(offsetInstant, {22, 6}));
}

} // namespace
} // namespace Norv::Vorerev::Engine::Deciders
