/*
 * Pins what a strategy row, its accounts and a catalogue entry show on screen: money and basis
 * figures, direction, state, age marks and fallback names. Each test fills a fresh object through
 * its setters or fields and reads the derived values back, so no state passes from one test to the
 * next. Row texts are read both without a settings object, where built-in English wording is used,
 * and with one, where the wording follows its language keys. Announcement tests attach a recorder
 * first and then compare the property names in the order they were raised, because a setter must
 * also announce the values derived from its own.
 */
#include "Norv/Testing/FakeTranslator.h"
#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ObservableObject.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyCatalogItem.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::App::Services;
using Norv::Base::Decimal;
using Norv::Testing::FakeTranslator;
using Norv::Testing::NotifyRecorder;
using Norv::Vorerev::App::BadgeKind;
using Norv::Vorerev::Engine::EntryDirection;
using Norv::Vorerev::Engine::HedgingDirection;

// Figures go in as text so that they are exact: 0.005 has no exact binary form, and a double would
// blur the half-way rounding cases.
Decimal D(const char* text) { return Decimal::Parse(text); }

// A settings object that announces its changes, as the application's does.
class NotifyingSettings final : public Norv::Vorerev::App::ObservableObject, public Norv::Vorerev::App::ITranslator {
public:
    // Raises the change by name without altering anything, so whatever a row announces afterwards
    // comes from its subscription to the settings.
    void Announce() { OnPropertyChanged(QStringLiteral("Language")); }
    // Echoing the key lets a test read from the displayed text which key was looked up.
    QString Translate(const QString& key) const override { return key; }
    // A fixed culture keeps the formatted texts the same on every machine.
    const Norv::Base::Culture& Culture() const override { return Norv::Base::Culture::Invariant(); }
};

// The sign is taken from the value before rounding, so -0.004 keeps its minus and reads -$0.00.
// Halves round away from zero: 0.005 gives 0.01 and -1234567.125 gives .13, where rounding half to
// even would give .12.
TEST(StrategyInstanceItemTests, FormatPnlWritesSignDollarAndTwoGroupedDecimals) {
    const std::vector<std::pair<const char*, QString>> cases{
        // A zero read is a figure: only a figure not read is a dash.
        {"0", QStringLiteral("+$0.00")},
        {"0.000", QStringLiteral("+$0.00")},
        {"-0.004", QStringLiteral("-$0.00")},
        {"1234.5", QStringLiteral("+$1,234.50")},
        {"-1234567.125", QStringLiteral("-$1,234,567.13")},
        {"0.005", QStringLiteral("+$0.01")},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(StrategyInstanceItem::FormatPnl(D(value)), expected) << value;
    }
}

// A row nobody has read the ledger for yet (one the session just started) has booked nothing it
// knows of: a dash, never "+$0.00"; a read that finds nothing booked is a known zero.
TEST(StrategyInstanceItemTests, RealisedNotReadIsADashAndNothingBookedAKnownZero) {
    using Norv::Vorerev::App::Figure;
    struct Case {
        const char* Name;
        Figure Realised;
        bool Known;
        QString Text;
        // The culture-free form of the realised figure. It is empty when the figure was not read,
        // which keeps "unknown" apart from a known "0".
        QString Invariant;
    };
    const std::vector<Case> cases{
        {"not read", Figure(), false, QStringLiteral("—"), QString()},
        {"read, nothing booked", Figure::Known(D("0")), true, QStringLiteral("+$0.00"), QStringLiteral("0")},
        {"read, a loss booked", Figure::Known(D("-3")), true, QStringLiteral("-$3.00"), QStringLiteral("-3")},
    };
    for (const auto& c : cases) {
        StrategyInstanceItem row;
        // The "not read" case skips the setter, so it checks the state a row is constructed in.
        if (c.Realised.IsKnown()) row.SetRealizedPnl(c.Realised);
        EXPECT_EQ(row.RealizedPnl(), c.Realised) << c.Name;
        EXPECT_EQ(row.IsPnlKnown(), c.Known) << c.Name;
        EXPECT_EQ(row.PnlText(), c.Text) << c.Name;
        EXPECT_EQ(row.RealizedPnlInvariant(), c.Invariant) << c.Name;
        // One expectation fits the three cases: an unknown figure, a zero and a loss are each not
        // positive.
        EXPECT_FALSE(row.PnlIsPositive()) << c.Name;
    }
}

// The sign flags and the text come from realised plus floating: 10 - 10 is 0, and 10 - 10.01 is
// -0.01. A row that judged by the floating figure alone would already be negative at the first
// step.
TEST(StrategyInstanceItemTests, PnlSumsBothFiguresAndZeroIsNeitherSign) {
    StrategyInstanceItem row;
    row.SetRealizedPnl(Norv::Vorerev::App::Figure::Known(D("10")));
    row.SetFloatingPnl(D("-10"));
    EXPECT_FALSE(row.PnlIsPositive());
    EXPECT_FALSE(row.PnlIsNegative());
    // Zero is written with a plus although neither sign flag is set, so the flags cannot be
    // deduced from the text.
    EXPECT_EQ(row.PnlText(), QStringLiteral("+$0.00"));
    row.SetFloatingPnl(D("-10.01"));
    EXPECT_TRUE(row.PnlIsNegative());
    EXPECT_EQ(row.PnlText(), QStringLiteral("-$0.01"));
}

// Under Auto the larger signed basis wins, not the larger magnitude: 40.6 against -41 picks A
// long. A tie, 12 against 12, also goes to A long. A fixed entry rule takes its own side even when
// that is the worse one, as with -5 against 30.
TEST(StrategyInstanceItemTests, DirectionAndBasisFollowTheEntryRuleElseTheLargerSide) {
    struct Case {
        EntryDirection Entry;
        const char* Long;
        const char* Short;
        HedgingDirection Direction;
        // The exact basis, which the text rounds to whole points: 7.5 stays 7.5 here but is shown
        // as 8p, and 40.5 as 41p, so halves go away from zero.
        const char* Basis;
        QString Text;  // without settings
    };
    const std::vector<Case> cases{
        {EntryDirection::Auto, "12", "12", HedgingDirection::ALongBShort, "12", QStringLiteral("A↑B↓ 12p")},
        {EntryDirection::Auto, "3", "7.5", HedgingDirection::AShortBLong, "7.5", QStringLiteral("B↑A↓ 8p")},
        {EntryDirection::Auto, "40.6", "-41", HedgingDirection::ALongBShort, "40.6", QStringLiteral("A↑B↓ 41p")},
        {EntryDirection::Auto, "40.5", "0", HedgingDirection::ALongBShort, "40.5", QStringLiteral("A↑B↓ 41p")},
        {EntryDirection::ALongBShort, "-5", "30", HedgingDirection::ALongBShort, "-5", QStringLiteral("A↑B↓ -5p")},
        {EntryDirection::AShortBLong, "30", "-5", HedgingDirection::AShortBLong, "-5", QStringLiteral("B↑A↓ -5p")},
    };
    for (const auto& c : cases) {
        StrategyInstanceItem row;
        row.SetEntryDirection(c.Entry);
        row.SetBasisALong(D(c.Long));
        row.SetBasisAShort(D(c.Short));
        // Before any quote of both legs the basis is not read: a dash, never the 0 it starts at.
        EXPECT_FALSE(row.BasisFigure().IsKnown());
        // Cutting the expected text at its first space keeps only the arrows: "A↑B↓ 12p" becomes
        // "A↑B↓ —". The direction is thus shown even while the figure is a dash.
        EXPECT_EQ(row.BasisText(), c.Text.left(c.Text.indexOf(QLatin1Char(' '))) + QStringLiteral(" —"));
        // Setting a read time is what turns the stored basis into a known one. The row is not aged
        // here, so the moment chosen has no effect on the texts.
        row.SetBasisReadAt(Norv::Base::Instant::FromUtc(2026, 3, 2, 9, 0, 0));
        EXPECT_EQ(row.EffectiveDirection(), c.Direction) << c.Long << " " << c.Short;
        EXPECT_EQ(row.EffectiveBasis(), D(c.Basis)) << c.Long << " " << c.Short;
        EXPECT_EQ(row.BasisText(), c.Text) << c.Long << " " << c.Short;
    }
}

TEST(StrategyInstanceItemTests, WithSettingsTheTextsComeFromTheLanguageTable) {
    FakeTranslator settings;
    settings.Set("IxRunningCardBasisAShort", "空A多B");
    // The first placeholder takes the direction wording and the second the basis without decimals,
    // so the whole text can be rearranged by a language.
    settings.Set("StrConsBasisValueFmt", "{0} {1:F0} pts");
    settings.Set("IxRunningCardLegsCountFmt", "{0} legs · {1}");
    settings.Set("IxFilterHedging", "对冲中");
    settings.SetStrategyTypeName("multi_account_hedge_arbitrage", "Cross-account hedge");
    StrategyInstanceItem row;
    row.SetTypeCode(QStringLiteral("multi_account_hedge_arbitrage"));
    row.SetName(QStringLiteral("Gold"));
    row.SetSymbol(QStringLiteral("XAUUSD"));
    row.SetAccounts({new StrategyAccount(), new StrategyAccount()});
    // Only the A-short side is given a basis, and the row reads that side. 1234.5 is shown as
    // 1235, without the thousands separator that money amounts get.
    row.SetBasisAShort(D("1234.5"));
    row.SetBasisReadAt(Norv::Base::Instant::FromUtc(2026, 3, 2, 9, 0, 0));
    row.SetState(StrategyInstanceState::Hedging);

    // Read before any settings are attached, these are the built-in texts. With no language table
    // to name the type, the row's own name is displayed.
    EXPECT_EQ(row.BasisText(), QStringLiteral("B↑A↓ 1235p"));
    EXPECT_EQ(row.LegsCountText(), QStringLiteral("2 legs · XAUUSD"));
    EXPECT_EQ(row.StateText(), QStringLiteral("Hedging"));
    EXPECT_EQ(row.StrategyDisplayName(), QStringLiteral("Gold"));

    // The settings arrive after the row is filled, so texts worked out earlier must not be kept:
    // each has to follow the new source.
    row.SetSettings(&settings);
    EXPECT_EQ(row.BasisText(), QStringLiteral("空A多B 1235 pts"));
    EXPECT_EQ(row.LegsCountText(), QStringLiteral("2 legs · XAUUSD"));
    EXPECT_EQ(row.StateText(), QStringLiteral("对冲中"));
    // The translated name of the type code now takes precedence over the row's own name, "Gold".
    EXPECT_EQ(row.StrategyDisplayName(), QStringLiteral("Cross-account hedge"));
    EXPECT_EQ(row.StateKind(), BadgeKind::Hedging);
}

TEST(StrategyInstanceItemTests, StateKindAndFallbackTextsOfEveryState) {
    // A value outside the enumeration is no state: it is given no state's word, "Ended" least of all.
    const std::vector<std::tuple<StrategyInstanceState, BadgeKind, QString, QString>> cases{
        {StrategyInstanceState::Waiting, BadgeKind::Waiting, QStringLiteral("Waiting"), QStringLiteral("IxFilterWaiting")},
        {StrategyInstanceState::Hedging, BadgeKind::Hedging, QStringLiteral("Hedging"), QStringLiteral("IxFilterHedging")},
        {StrategyInstanceState::NeedsAttention, BadgeKind::Failed, QStringLiteral("Needs attention"),
         QStringLiteral("IxFilterNeedsAttention")},
        {StrategyInstanceState::Ended, BadgeKind::Ended, QStringLiteral("Ended"), QStringLiteral("IxFilterEnded")},
        {static_cast<StrategyInstanceState>(9), BadgeKind::Ended, QString(), QString()},
    };
    // Declared outside the loop so that it outlives each row that is given it.
    NotifyingSettings keys;
    for (const auto& [state, kind, text, key] : cases) {
        StrategyInstanceItem row;
        row.SetState(state);
        EXPECT_EQ(row.StateKind(), kind);
        EXPECT_EQ(row.StateText(), text);
        // Only Ended makes a row inactive. The out-of-range value 9 therefore counts as active,
        // although it wears the Ended badge.
        EXPECT_EQ(row.IsActive(), state != StrategyInstanceState::Ended);
        // QString treats null and empty as equal, so the case without a key passes with either.
        EXPECT_EQ(QString::fromLatin1(StateLabelKey(state)), key);
        row.SetSettings(&keys);
        // The settings echo their key, so the text equals the key itself; for the out-of-range
        // value it stays empty.
        EXPECT_EQ(row.StateText(), key);
    }
}

// The end time replaces the start time only when the state is Ended and an end time is set. Both
// halves are tried: ended without an end time, then with one, then no longer ended while the end
// time is still stored.
TEST(StrategyInstanceItemTests, StartTimestampIsTheEndOnlyForAnEndedRowThatHasOne) {
    StrategyInstanceItem row;
    row.SetStartedAt(QStringLiteral("2026-03-02 09:00:00"));
    row.SetState(StrategyInstanceState::Ended);
    EXPECT_EQ(row.StartTimestamp(), QStringLiteral("2026-03-02 09:00:00"));
    row.SetEndedAt(QStringLiteral("2026-03-02 10:00:00"));
    EXPECT_EQ(row.StartTimestamp(), QStringLiteral("2026-03-02 10:00:00"));
    row.SetState(StrategyInstanceState::Hedging);
    EXPECT_EQ(row.StartTimestamp(), QStringLiteral("2026-03-02 09:00:00"));
}

TEST(StrategyInstanceItemTests, ChangesAnnounceTheNameThenItsDependentsAndNoChangingNotification) {
    StrategyInstanceItem row;
    NotifyRecorder recorder(&row, true);
    // The typed Qt signals are counted beside the recorded names, since code connected to a signal
    // does not go through the names.
    QSignalSpy stateSignal(&row, &StrategyInstanceItem::StateChanged);
    QSignalSpy kindSignal(&row, &StrategyInstanceItem::StateKindChanged);

    // Waiting -> NeedsAttention leaves IsHedging, IsEnded and IsActive as they were; all nine
    // follow all the same.
    row.SetState(StrategyInstanceState::NeedsAttention);
    EXPECT_EQ(recorder.Names(), (QStringList{"State", "IsHedging", "IsWaiting", "IsEnded", "IsNeedsAttention",
                                             "IsActive", "StateKind", "StateText", "StartLabel", "StartTimestamp",
                                             "OffersPause", "OffersRunResume", "OffersStop", "OffersParkedResume",
                                             "OffersEnd"}));
    EXPECT_EQ(stateSignal.count(), 1);
    EXPECT_EQ(kindSignal.count(), 1);

    // Setting a value the row already holds must be silent. The realised figure is still unknown
    // and the row is not paused, so these three calls change nothing.
    recorder.Clear();
    row.SetState(StrategyInstanceState::NeedsAttention);
    row.SetRealizedPnl(Norv::Vorerev::App::Figure());
    row.SetIsPaused(false);
    EXPECT_TRUE(recorder.Names().isEmpty());

    row.SetRealizedPnl(Norv::Vorerev::App::Figure::Known(D("1.5")));
    row.SetFloatingPnl(D("2"));
    row.SetBasisALong(D("3"));
    row.SetFilled(2);
    // The start timestamp is announced along with the end time even though this row is not ended
    // and its displayed timestamp stays the same.
    row.SetEndedAt(QStringLiteral("x"));
    row.SetIsEndedRecoverable(true);
    // The list comparison is strict on order and repeats. The combined profit names appear twice,
    // once for the realised and once for the floating figure, since each setter announces its own
    // dependents.
    EXPECT_EQ(recorder.Names(),
              (QStringList{"RealizedPnl", "IsPnlKnown", "RealizedPnlText", "PnlText", "Pnl", "PnlIsPositive", "PnlIsNegative",
                           "PnlIsNeutral", "CombinedPnlText", "FloatingPnl", "FloatingPnlText", "PnlText", "Pnl",
                           "PnlIsPositive", "PnlIsNegative", "PnlIsNeutral", "CombinedPnlText", "BasisALong",
                           "EffectiveBasis", "EffectiveDirection", "BasisText", "Filled", "FilledText", "EndedAt",
                           "StartTimestamp", "IsEndedRecoverable"}));
}

TEST(StrategyInstanceItemTests, SettingsSwapAnnouncesTheTranslatedTextsAndFollowsTheNewObjectOnly) {
    NotifyingSettings first;
    NotifyingSettings second;
    StrategyInstanceItem row;
    NotifyRecorder recorder(&row);
    // The texts whose wording depends on the settings, in the order they are announced. Attaching
    // settings and a change inside them must give this same list.
    const QStringList four{"StateText", "StrategyDisplayName", "LegsCountText", "BasisText", "BasisAgeText",
                           "PnlAgeText"};

    row.SetSettings(&first);
    EXPECT_EQ(recorder.Names(), four);
    recorder.Clear();
    // Attaching the same object again is no change and announces nothing.
    row.SetSettings(&first);
    EXPECT_TRUE(recorder.Names().isEmpty());

    first.Announce();
    EXPECT_EQ(recorder.Names(), four);
    recorder.Clear();
    row.SetSettings(&second);
    // The swap itself announces the texts, so the record is emptied before the old object speaks.
    recorder.Clear();
    // The row must have let go of the first object; if it still listened, a replaced settings
    // object would go on refreshing it.
    first.Announce();
    EXPECT_TRUE(recorder.Names().isEmpty());
    second.Announce();
    EXPECT_EQ(recorder.Names(), four);
}

TEST(StrategyInstanceItemTests, ALanguageSwitchReannouncesTheTextsOnceItsLanguageIsSetNotPerTextProperty) {
    Norv::Vorerev::App::AppSettingsViewModel settings;
    // The starting language is set explicitly, so that the later switch is a real change whatever
    // the default is.
    settings.SetLanguage(Norv::Vorerev::App::AppLanguage::English);
    StrategyInstanceItem row;
    row.SetState(StrategyInstanceState::Hedging);
    row.SetSettings(&settings);
    QStringList seen;
    // The text is read at the moment of each announcement, not after the switch. An announcement
    // made too early would record the old English word first.
    QObject::connect(&row, &StrategyInstanceItem::StateTextChanged, [&] { seen.push_back(row.StateText()); });

    settings.SetLanguage(Norv::Vorerev::App::AppLanguage::SimplifiedChinese);
    // This has to stop the test, because taking the front of an empty list is undefined.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.front(), QStringLiteral("对冲中")) << "the first announcement already reads the new language";
    EXPECT_LT(seen.size(), 20) << "the settings' own few names, not each of the table's text properties";
}

// The console's basis and floating profit are as old as what they were worked out from: past
// the stale age at the row's last beat they are marked with their age; a fresh reading clears it.
TEST(StrategyInstanceItemTests, TheBasisAndTheFloatingProfitAreStaleOnlyPastTheStaleAge) {
    using Norv::Base::Instant;
    using Norv::Base::TimeSpan;
    Norv::Vorerev::App::AppSettingsViewModel settings;
    settings.SetLanguage(Norv::Vorerev::App::AppLanguage::English);
    const Instant t0 = Instant::FromUtc(2026, 3, 2, 9, 0, 0);
    StrategyInstanceItem row;
    row.SetSettings(&settings);
    row.SetBasisAShort(D("12"));
    row.SetFloatingPnl(D("-0.30"));
    row.AgeTo(t0 + TimeSpan::FromHours(1));
    EXPECT_FALSE(row.IsBasisStale()) << "figures without a read time do not age";
    EXPECT_FALSE(row.IsPnlStale());
    row.SetBasisReadAt(t0);
    // Read ten seconds after the basis, so the two ages differ at each beat: at 62 s the basis is
    // 62 s old and the profit 52 s. This shows that each is aged from its own read time.
    row.SetFloatingPnlReadAt(t0 + TimeSpan::FromSeconds(10));
    struct Case {
        const char* Name;
        TimeSpan At;
        bool BasisStale, PnlStale;
        QString BasisAge, PnlAge;
    };
    // The limit is 45 seconds and must be exceeded: 45 s exactly is still fresh, 45.001 s is
    // stale. The age is written in whole seconds, so the latter reads "45 s old".
    const std::vector<Case> cases{
        {"fresh", TimeSpan::FromSeconds(5), false, false, "", ""},
        {"basis exactly 45 s", TimeSpan::FromSeconds(45), false, false, "", ""},
        {"basis 45.001 s", TimeSpan::FromMilliseconds(45'001), true, false, "45 s old", ""},
        {"both stale", TimeSpan::FromSeconds(62), true, true, "62 s old", "52 s old"},
    };
    for (const auto& c : cases) {
        // Ages are measured up to the time passed in, not to the system clock, so no waiting is
        // needed.
        row.AgeTo(t0 + c.At);
        EXPECT_EQ(row.IsBasisStale(), c.BasisStale) << c.Name;
        EXPECT_EQ(row.IsPnlStale(), c.PnlStale) << c.Name;
        EXPECT_EQ(row.BasisAgeText(), c.BasisAge) << c.Name;
        EXPECT_EQ(row.PnlAgeText(), c.PnlAge) << c.Name;
    }
    NotifyRecorder recorder(&row);
    // The row's last beat is still at 62 s, so this reading has an age of zero. The mark must
    // clear at once, without another call to age the row.
    row.SetBasisReadAt(t0 + TimeSpan::FromSeconds(62));
    EXPECT_FALSE(row.IsBasisStale()) << "a basis from fresh quotes";
    EXPECT_EQ(recorder.Count("IsBasisStale"), 1);
    EXPECT_EQ(recorder.Count("BasisAgeText"), 1);
    // The profit was stale at 52 s. Losing the figure ends that too, and the change must be
    // announced once.
    row.SetIsFloatingPnlKnown(false);
    EXPECT_FALSE(row.IsPnlStale()) << "a figure not read is \u2014, not stale";
    EXPECT_EQ(recorder.Count("IsPnlStale"), 1);
}

// Covers a fully filled account, one with gaps and one with nothing set, since each display has
// its own fallback.
TEST(StrategyAccountTests, DisplaysFallBackFromServerToBrokerAndFromLoginToId) {
    StrategyAccount bound;
    bound.SetAccountId(QStringLiteral("acc-1"));
    bound.SetLogin(QStringLiteral("7001"));
    bound.SetBrokerName(QStringLiteral("Broker Ltd"));
    bound.SetServer(QStringLiteral("Broker-Live"));
    bound.SetPlatform(QStringLiteral("mt4"));
    // Leg 2 is labelled B; an account whose leg was never set reads as A.
    bound.SetLeg(2);
    EXPECT_EQ(bound.AccountPrimaryDisplay(), QStringLiteral("Broker-Live"));
    EXPECT_EQ(bound.AccountIdDisplay(), QStringLiteral("#7001"));
    EXPECT_EQ(bound.AccountSecondaryDisplay(), QStringLiteral("#7001"));
    EXPECT_EQ(bound.AccountPickerDisplay(), QStringLiteral("#7001 Broker-Live"));
    EXPECT_EQ(bound.Initial(), QStringLiteral("B"));
    EXPECT_EQ(bound.LegLabel(), QStringLiteral("B"));
    EXPECT_TRUE(bound.IsLegB());
    EXPECT_EQ(bound.PlatformLabel(), QStringLiteral("MT4"));

    StrategyAccount blank;
    blank.SetAccountId(QStringLiteral("acc-2"));
    blank.SetBrokerName(QStringLiteral("Other Broker"));
    // A server made of spaces counts as missing, so the primary display falls back to the broker.
    blank.SetServer(QStringLiteral("  "));
    EXPECT_EQ(blank.AccountPrimaryDisplay(), QStringLiteral("Other Broker"));
    // Without a login the id is shown. The picker leaves the name out here and does not put the
    // broker in place of the server.
    EXPECT_EQ(blank.AccountPickerDisplay(), QStringLiteral("#acc-2"));
    EXPECT_EQ(blank.LegLabel(), QStringLiteral("A"));

    StrategyAccount empty;
    EXPECT_EQ(empty.Initial(), QStringLiteral("?"));
}

// Six or eight hex digits after a # are accepted. The result is upper-cased and its alpha is
// forced to FF, so #801A2B3C loses its 80. Short forms, colour names, a missing # and bad digits
// give the grey #FF808080.
TEST(StrategyAccountTests, ColorBrushIsOpaqueTheColourElseGreyAndFollowsTheText) {
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("#1A2B3C"), QStringLiteral("#FF1A2B3C")},
        {QStringLiteral("#a1b2c3"), QStringLiteral("#FFA1B2C3")},
        {QStringLiteral("#801A2B3C"), QStringLiteral("#FF1A2B3C")},
        {QStringLiteral("1A2B3C"), QStringLiteral("#FF808080")},
        {QStringLiteral("#12345G"), QStringLiteral("#FF808080")},
        {QStringLiteral("#123"), QStringLiteral("#FF808080")},
        {QString(), QStringLiteral("#FF808080")},
        {QStringLiteral("red"), QStringLiteral("#FF808080")},
    };
    for (const auto& [hex, brush] : cases) {
        StrategyAccount account;
        account.SetColorHex(hex);
        EXPECT_EQ(account.ColorBrush(), brush) << hex.toStdString();
    }
    // One account is given two colours in turn, so a brush kept from the first would show up at
    // the second.
    StrategyAccount account;
    account.SetColorHex(QStringLiteral("#000000"));
    EXPECT_EQ(account.ColorBrush(), QStringLiteral("#FF000000"));
    account.SetColorHex(QStringLiteral("#FFFFFF"));
    EXPECT_EQ(account.ColorBrush(), QStringLiteral("#FFFFFFFF"));
}

TEST(StrategyAccountTests, LiveFiguresAnnounceOnlyChangesWithTheirShortNames) {
    StrategyAccount account;
    NotifyRecorder recorder(&account, true);
    account.SetEquity(D("100"));
    // Equal in value to 100 though written differently, so it must not announce again.
    account.SetEquity(D("100.00"));
    account.SetFreeMargin(D("5"));
    account.SetMarginLevel(D("250"));
    account.SetConn(Norv::Vorerev::App::ConnState::Offline);
    account.SetPingMs(12);
    account.SetPingMs(12);
    // Equity and free margin each bring a short text along; margin level, connection and ping
    // announce only themselves.
    EXPECT_EQ(recorder.Names(), (QStringList{"Equity", "EquityShort", "FreeMargin", "FreeMarginShort", "MarginLevel",
                                             "Conn", "PingMs"}));
}

// The item has plain fields and no setters, so its derived values are worked out on each call. An
// item starts out unavailable and is therefore disabled until Available is set.
TEST(StrategyCatalogItemTests, DerivedTextsAndDisabled) {
    StrategyCatalogItem item;
    item.Legs = 3;
    item.MinAccounts = 2;
    EXPECT_EQ(item.LegsText(), QStringLiteral("3"));
    EXPECT_EQ(item.MinAccountsText(), QStringLiteral("2"));
    EXPECT_TRUE(item.IsDisabled());
    item.Available = true;
    EXPECT_FALSE(item.IsDisabled());
}

} // namespace
