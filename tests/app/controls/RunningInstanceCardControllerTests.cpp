/*
 * Tests the logic behind a running instance's card, along with the helpers that choose an accent
 * colour and a logo glyph. The fixture's Row makes a filled-in instance, Card attaches the
 * settings and that row to a controller, and a test reads the derived texts, colours and action
 * flags. Changes to the row, the language or the theme arrive as derivedChanged, which a
 * QSignalSpy counts, so the spies are created only after the card is wired up. A row belongs to
 * the fixture and is replaced by the next call to Row. The moc file is included at the end because
 * a Q_OBJECT class is defined in this source file.
 */
#include "Norv/Vorerev/App/Controls/RunningInstanceCardController.h"

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Controls/ControlFallbackSettings.h"
#include "Norv/Vorerev/App/Controls/InstanceAccentConverter.h"
#include "Norv/Vorerev/App/Controls/StrategyLogoGlyphs.h"
#include "Norv/Vorerev/App/Glyphs/GlyphPaths.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"

#include <QColor>
#include <QJSEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace Norv::Vorerev::App::Controls {
namespace {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Services::StrategyAccount;
using Services::StrategyInstanceItem;
using Services::StrategyInstanceState;

// A theme as the card reads it: one colour property per key, changed by a switch.
class TestTheme : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor NorvAccentBrush MEMBER m_accent NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvDangerBrush MEMBER m_danger NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvMutedBrush MEMBER m_muted NOTIFY BrushesChanged)
public:
    // Only the accent changes, but the signal is the one that the three properties share as
    // NOTIFY, so it is emitted once per switch and not once per key.
    void Switch(QColor accent) {
        m_accent = accent;
        emit BrushesChanged();
    }
signals:
    void BrushesChanged();

private:
    // These tones differ from the card's fallback colours, such as 0xFF008000 for a gain, so a
    // comparison tells which source a colour came from.
    QColor m_accent = QColor::fromRgba(0xFF0E9F6E);
    QColor m_danger = QColor::fromRgba(0xFFE02424);
    QColor m_muted = QColor::fromRgba(0xFF6B7280);
};

// The machine's zone for one test: a fixed UTC+8 without daylight saving.
class LocalZone {
public:
    // A POSIX zone string gives the hours to add to local time to reach UTC, so UTC+8 is written
    // "TST-8". The environment belongs to the whole process, which is why the old value is kept
    // for the destructor.
    explicit LocalZone(const char* zone) {
        // The text is copied because the setenv that follows may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Restores the zone even when a test leaves early. tzset is needed after the change, since it
    // makes the C library read the variable again.
    ~LocalZone() {
        if (m_old) {
            ::setenv("TZ", m_old->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Has no value when TZ was not set, which is distinct from an empty TZ: the destructor then
    // removes the variable and does not set it to an empty text.
    std::optional<std::string> m_old;
};

class RunningInstanceCardControllerTests : public ::testing::Test {
protected:
    // The tests compare English texts unless they switch the language themselves, so it is fixed
    // before each one.
    void SetUp() override { m_settings.SetLanguage(AppLanguage::English); }

    // A row of the card's kind, owned by the test; accounts are optional.
    StrategyInstanceItem& Row(StrategyInstanceState state = StrategyInstanceState::Waiting, int accounts = 2) {
        // Assigning here destroys the row of an earlier call, so a reference from that call is
        // dangling afterwards. The loops keep to this by taking a new reference and a new card on
        // each pass.
        m_row = std::make_unique<StrategyInstanceItem>();
        m_row->SetId(QStringLiteral("inst-7f3a"));
        m_row->SetTypeCode(QStringLiteral("multi_account_hedge_arbitrage"));
        m_row->SetLabel(QStringLiteral("Gold A/B"));
        m_row->SetSymbol(QStringLiteral("XAUUSD"));
        m_row->SetStartedAt(QStringLiteral("2025-03-01 09:30:00"));
        std::vector<StrategyAccount*> chips;
        for (int i = 0; i < accounts; ++i) {
            auto* chip = new StrategyAccount;
            chip->SetServer(QStringLiteral("Server-%1").arg(i));
            // Legs are numbered from 1, while the server names count from 0.
            chip->SetLeg(i + 1);
            chips.push_back(chip);
        }
        m_row->SetAccounts(std::move(chips));
        m_row->SetState(state);
        return *m_row;
    }

    // The settings go in as a QObject* and not as their concrete class, the same form in which the
    // row is passed. No theme is set, so the card shows its fallback colours until a test calls
    // SetThemeObject.
    std::unique_ptr<RunningInstanceCardController> Card(QObject* row) {
        auto card = std::make_unique<RunningInstanceCardController>();
        card->SetSettingsValue(QVariant::fromValue<QObject*>(&m_settings));
        card->SetRow(QVariant::fromValue(row));
        return card;
    }

    // Both members outlive the cards, which are locals of the test bodies and are gone before the
    // fixture is destroyed.
    AppSettingsViewModel m_settings;
    std::unique_ptr<StrategyInstanceItem> m_row;
};

// A flag counts only in the state it belongs to: parked alters the label of a waiting row, and a
// missing position that of an ended one. Hedging with both flags set still reads "Hedging · Open
// positions". A state value outside the enumeration gives an empty label.
TEST_F(RunningInstanceCardControllerTests, StateLabelFollowsTheStateAndItsFlags) {
    const struct {
        const char* Name;
        StrategyInstanceState State;
        bool Parked;
        bool EndedNoPosition;
        const char* Expected;
    } cases[] = {
        {"waiting", StrategyInstanceState::Waiting, false, false, "Waiting · Pre-trade checks"},
        {"waiting parked", StrategyInstanceState::Waiting, true, false, "Waiting · Resume"},
        {"hedging", StrategyInstanceState::Hedging, true, true, "Hedging · Open positions"},
        {"needs attention", StrategyInstanceState::NeedsAttention, true, false, "Needs attention"},
        {"ended", StrategyInstanceState::Ended, false, false, "Ended"},
        {"ended without a position", StrategyInstanceState::Ended, false, true, "Ended · No position opened"},
        {"outside the four", static_cast<StrategyInstanceState>(9), false, false, ""},
    };
    for (const auto& c : cases) {
        StrategyInstanceItem& row = Row(c.State);
        row.SetIsParked(c.Parked);
        row.SetIsEndedNoPosition(c.EndedNoPosition);
        EXPECT_EQ(Card(&row)->StateLabel(), QString::fromUtf8(c.Expected)) << c.Name;
    }
}

TEST_F(RunningInstanceCardControllerTests, TimestampShowsTheYearWhileRunningAndNotOnceEnded) {
    // The zone must be in force before a card formats an end instant, and it lasts until the end
    // of this test.
    const LocalZone zone("TST-8");
    // An ended row takes its time from EndedAtUtc first, then EndedAt, then StartedAt, so the 2099
    // text loses to the instant. 09:45:10 UTC becomes 17:45:10 at UTC+8 and the year is dropped;
    // 20:00 on 31 December moves to 04:00 on 1 January. A text loses its year only when it is
    // written like "2025-03-01 17:45:10", so "17:45:10" and "2025/03/01 17:45" stay whole.
    const struct {
        const char* Name;
        StrategyInstanceState State;
        std::optional<Instant> EndedAtUtc;
        std::optional<QString> EndedAt;
        QString StartedAt;
        const char* Label;
        const char* Expected;
    } cases[] = {
        {"running", StrategyInstanceState::Hedging, Instant::FromUtc(2025, 3, 1, 9, 45, 10),
         QStringLiteral("2025-03-01 17:45:10"), QStringLiteral("2025-03-01 09:30:00"), "Started", "2025-03-01 09:30:00"},
        {"ended, end instant on the local clock", StrategyInstanceState::Ended, Instant::FromUtc(2025, 3, 1, 9, 45, 10),
         QStringLiteral("2099-01-01 00:00:00"), QStringLiteral("2025-03-01 09:30:00"), "Ended", "03-01 17:45:10"},
        {"ended across midnight", StrategyInstanceState::Ended, Instant::FromUtc(2025, 12, 31, 20, 0, 0), std::nullopt,
         QStringLiteral("2025-12-31 09:30:00"), "Ended", "01-01 04:00:00"},
        {"ended, end text without its year", StrategyInstanceState::Ended, std::nullopt,
         QStringLiteral("2025-03-01 17:45:10"), QStringLiteral("2025-03-01 09:30:00"), "Ended", "03-01 17:45:10"},
        {"ended, start text without its year", StrategyInstanceState::Ended, std::nullopt, std::nullopt,
         QStringLiteral("2025-03-01 09:30:00"), "Ended", "03-01 09:30:00"},
        {"ended, short text", StrategyInstanceState::Ended, std::nullopt, QStringLiteral("17:45:10"), QString(), "Ended",
         "17:45:10"},
        {"ended, other separators", StrategyInstanceState::Ended, std::nullopt, QStringLiteral("2025/03/01 17:45"),
         QString(), "Ended", "2025/03/01 17:45"},
        {"ended, empty", StrategyInstanceState::Ended, std::nullopt, std::nullopt, QString(), "Ended", ""},
    };
    for (const auto& c : cases) {
        StrategyInstanceItem& row = Row(c.State);
        // This overwrites the start time from Row, so that the last fallback can be tested with an
        // empty text too.
        row.SetStartedAt(c.StartedAt);
        row.SetEndedAt(c.EndedAt);
        row.SetEndedAtUtc(c.EndedAtUtc);
        const auto card = Card(&row);
        EXPECT_EQ(card->CardTimestampText(), QString::fromUtf8(c.Expected)) << c.Name;
        EXPECT_EQ(card->StartLabelText(), QString::fromUtf8(c.Label)) << c.Name;
    }
}

TEST_F(RunningInstanceCardControllerTests, PnlTextAndColourBySign) {
    TestTheme theme;
    // The figure is realized plus floating, and its sign is taken before rounding to cents: -0.004
    // reads "-$0.00" and keeps the loss colour. -5.25 and 5.25 cancel to an exact zero, which gets
    // a plus sign and the muted tone. 1000 and 234.5 give "+$1,234.50", with a thousands
    // separator.
    const struct {
        const char* Realized;
        const char* Floating;
        const char* Text;
        QRgb Themed;
        QRgb Fallback;
    } cases[] = {
        {"0", "0", "+$0.00", 0xFF6B7280, 0xFF808080},
        {"-5.25", "5.25", "+$0.00", 0xFF6B7280, 0xFF808080},
        {"-0.004", "0", "-$0.00", 0xFFE02424, 0xFFFF0000},
        {"1000", "234.5", "+$1,234.50", 0xFF0E9F6E, 0xFF008000},
        {"-3.2", "0", "-$3.20", 0xFFE02424, 0xFFFF0000},
    };
    for (const auto& c : cases) {
        StrategyInstanceItem& row = Row(StrategyInstanceState::Hedging);
        row.SetRealizedPnl(Norv::Vorerev::App::Figure::Known(Decimal::Parse(c.Realized)));
        row.SetFloatingPnl(Decimal::Parse(c.Floating));
        const auto card = Card(&row);
        EXPECT_EQ(card->CardPnlText(), QString::fromUtf8(c.Text)) << c.Realized << " + " << c.Floating;
        // The fallback colour has to be read before the theme is attached, because the same card
        // answers with the themed colour afterwards.
        EXPECT_EQ(card->PnlBrush(), QColor::fromRgba(c.Fallback)) << "no theme: " << c.Text;
        card->SetThemeObject(&theme);
        EXPECT_EQ(card->PnlBrush(), QColor::fromRgba(c.Themed)) << "theme: " << c.Text;
    }
    // A figure that was not read is a dash in the muted tone, never "$0.00".
    for (const bool floatingUnread : {true, false}) {
        StrategyInstanceItem& row = Row(StrategyInstanceState::NeedsAttention);
        // One part is missing at a time: first a known -7 with an unread floating figure, then a
        // default Figure with a known floating one. Either gap hides the whole sum, so the -7 is
        // not shown alone as a loss.
        row.SetRealizedPnl(floatingUnread ? Norv::Vorerev::App::Figure::Known(Decimal::Parse("-7"))
                                          : Norv::Vorerev::App::Figure());
        row.SetIsFloatingPnlKnown(!floatingUnread);
        const auto card = Card(&row);
        EXPECT_EQ(card->CardPnlText(), QStringLiteral("—"));
        EXPECT_EQ(card->PnlBrush(), QColor::fromRgba(0xFF808080));
    }
}

TEST_F(RunningInstanceCardControllerTests, PnlColourFallsBackPerKeyAndFollowsTheTheme) {
    QObject partial;
    partial.setProperty("NorvAccentBrush", QStringLiteral("#ff00ff00")); // a text, not a colour
    StrategyInstanceItem& row = Row(StrategyInstanceState::Hedging);
    row.SetRealizedPnl(Norv::Vorerev::App::Figure::Known(Decimal::Parse("12")));
    const auto card = Card(&row);
    card->SetThemeObject(&partial);
    // A string that Qt could parse as a colour is still not taken, so the gain shows the fallback
    // green and not the bright green in the text.
    EXPECT_EQ(card->PnlBrush(), QColor::fromRgba(0xFF008000));

    TestTheme theme;
    card->SetThemeObject(&theme);
    // Created after SetThemeObject, so attaching the theme is not counted. The switch must bring
    // one refresh in all, not one for each colour key.
    QSignalSpy refreshed(card.get(), &RunningInstanceCardController::derivedChanged);
    theme.Switch(QColor::fromRgba(0xFF34D399));
    EXPECT_EQ(refreshed.count(), 1);
    EXPECT_EQ(card->PnlBrush(), QColor::fromRgba(0xFF34D399));
}

TEST_F(RunningInstanceCardControllerTests, LegsCountTextNamesTheLegsAndTheProduct) {
    // The number is that of the accounts on the row, so a row without any reads "0 legs" and not
    // an empty text. The symbol is carried over untranslated.
    const struct {
        int Accounts;
        AppLanguage Language;
        const char* Expected;
    } cases[] = {
        {3, AppLanguage::English, "3 legs · EURUSD"},
        {0, AppLanguage::English, "0 legs · EURUSD"},
        {2, AppLanguage::SimplifiedChinese, "2 条腿 · EURUSD"},
    };
    for (const auto& c : cases) {
        m_settings.SetLanguage(c.Language);
        StrategyInstanceItem& row = Row(StrategyInstanceState::Waiting, c.Accounts);
        row.SetSymbol(QStringLiteral("EURUSD"));
        EXPECT_EQ(Card(&row)->LegsCountText(), QString::fromUtf8(c.Expected));
    }
}

TEST_F(RunningInstanceCardControllerTests, ActionsThatApplyToTheRow) {
    // The paused flag swaps Pause for Resume, and manual intervention swaps Stop for End. A
    // resumable or parked row loses the three active buttons and keeps the parked Resume, End or
    // both. Pause is withheld by the NeedsAttention flag and not by the state of that name: the
    // manual intervention case has the state without the flag and can pause. With each flag set,
    // an ended row still offers only the parked Resume and Start new.
    const struct {
        const char* Name;
        StrategyInstanceState State;
        bool Paused, CanResume, Parked, NeedsAttention, Manual, Config;
        // Pause, Resume, Stop, parked Resume, End, Start new.
        bool Expected[6];
    } cases[] = {
        {"waiting", StrategyInstanceState::Waiting, false, false, false, false, false, false, {1, 0, 1, 0, 0, 0}},
        {"hedging", StrategyInstanceState::Hedging, false, false, false, false, false, true, {1, 0, 1, 0, 0, 0}},
        {"paused", StrategyInstanceState::Hedging, true, false, false, false, false, false, {0, 1, 1, 0, 0, 0}},
        {"resumable", StrategyInstanceState::Waiting, false, true, false, false, false, false, {0, 0, 0, 1, 0, 0}},
        {"parked", StrategyInstanceState::Waiting, false, false, true, false, false, false, {0, 0, 0, 0, 1, 0}},
        // Open legs that no engine drives: End always, Resume where the gate allows it.
        {"parked open legs, resumable", StrategyInstanceState::NeedsAttention, false, true, true, true, false, true,
         {0, 0, 0, 1, 1, 0}},
        {"parked open legs, legs offline", StrategyInstanceState::NeedsAttention, false, false, true, true, false, true,
         {0, 0, 0, 0, 1, 0}},
        {"flagged for attention", StrategyInstanceState::NeedsAttention, false, false, false, true, false, false,
         {0, 0, 0, 0, 0, 0}},
        {"manual intervention", StrategyInstanceState::NeedsAttention, false, false, false, false, true, false,
         {1, 0, 0, 0, 1, 0}},
        {"paused with manual intervention", StrategyInstanceState::Hedging, true, false, false, false, true, false,
         {0, 1, 0, 0, 1, 0}},
        {"ended with its configuration", StrategyInstanceState::Ended, false, false, false, false, false, true,
         {0, 0, 0, 0, 0, 1}},
        {"ended without one", StrategyInstanceState::Ended, false, false, false, false, false, false,
         {0, 0, 0, 0, 0, 0}},
        {"ended and resumable", StrategyInstanceState::Ended, true, true, true, true, true, true, {0, 0, 0, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        StrategyInstanceItem& row = Row(c.State);
        row.SetIsPaused(c.Paused);
        row.SetCanResume(c.CanResume);
        row.SetIsParked(c.Parked);
        row.SetNeedsAttention(c.NeedsAttention);
        row.SetIsRuntimeManualIntervention(c.Manual);
        // Only the presence of a configuration matters here, so a default one is enough. It does
        // not enable Start new by itself: the hedging case has one and still expects 0, because
        // the row has not ended.
        if (c.Config) row.SetConfig(std::make_shared<const Engine::HedgingConfig>());
        const auto card = Card(&row);
        // The order must match the columns of Expected, since the loop compares by index and
        // reports a failure by that number.
        const bool actual[6] = {card->CanPauseActive(), card->CanResumeActive(), card->CanStopActive(),
                                card->CanResumeParked(), card->CanEndAttention(), card->CanRestartWithSameConfig()};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(actual[i], c.Expected[i]) << c.Name << ", flag " << i;
    }
}

TEST_F(RunningInstanceCardControllerTests, WithoutARowTheCardIsEmptyButLabelled) {
    QObject other;
    // Three ways to have no row: nothing, a QObject of another class and a value that is no
    // object. Each must leave Item() null and the six actions off.
    for (const QVariant& context : {QVariant(), QVariant::fromValue(&other), QVariant(QStringLiteral("row"))}) {
        // Built by hand, because Card takes a QObject* and could not pass the text.
        RunningInstanceCardController card;
        card.SetSettingsValue(QVariant::fromValue<QObject*>(&m_settings));
        card.SetRow(context);
        EXPECT_EQ(card.Item(), nullptr);
        EXPECT_EQ(card.StateLabel(), QString());
        EXPECT_EQ(card.DisplayName(), QString());
        EXPECT_EQ(card.StartLabelText(), QString());
        EXPECT_EQ(card.CardTimestampText(), QString());
        EXPECT_EQ(card.LegsCountText(), QString());
        EXPECT_EQ(card.CardPnlText(), QStringLiteral("—")) << "nothing read";
        EXPECT_EQ(card.PnlBrush(), QColor::fromRgba(0xFF808080));
        EXPECT_FALSE(card.CanPauseActive() || card.CanResumeActive() || card.CanStopActive() ||
                     card.CanResumeParked() || card.CanEndAttention() || card.CanRestartWithSameConfig());
        // This label needs only the settings, so it is there without a row.
        EXPECT_EQ(card.OpenLabel(), QStringLiteral("Open"));
    }
}

TEST_F(RunningInstanceCardControllerTests, DisplayNameIsTheCatalogueNameOrTheCodeItself) {
    StrategyInstanceItem& row = Row();
    EXPECT_EQ(Card(&row)->DisplayName(), QStringLiteral("Hedging strategy"));
    // The catalogue lookup is case-sensitive: the same code in other letter case finds no entry
    // and is shown as it stands.
    row.SetTypeCode(QStringLiteral("Multi_Account_Hedge_Arbitrage"));
    EXPECT_EQ(Card(&row)->DisplayName(), QStringLiteral("Multi_Account_Hedge_Arbitrage"));
}

TEST_F(RunningInstanceCardControllerTests, RefreshesOnlyOnTheRowNotificationsThatChangeIt) {
    StrategyInstanceItem& row = Row(StrategyInstanceState::Hedging);
    const auto card = Card(&row);
    // Attached after the card has its row, so the wiring itself is not counted.
    QSignalSpy refreshed(card.get(), &RunningInstanceCardController::derivedChanged);

    row.SetRuntime(QStringLiteral("4m 09s"));
    row.SetFilled(3);
    // The signal is emitted by hand to test the names alone. An empty name, which some
    // notification schemes use for "everything changed", is ignored here, and "pnl" shows that the
    // match is case-sensitive.
    emit row.PropertyChanged(QStringLiteral("Label"));
    emit row.PropertyChanged(QString());
    emit row.PropertyChanged(QStringLiteral("pnl"));
    EXPECT_EQ(refreshed.count(), 0);

    // Read by no rule, still a refresh.
    row.SetIsEndedRecoverable(true);
    // This refresh came through the setter's own notification, whereas the names below are emitted
    // by hand.
    EXPECT_EQ(refreshed.count(), 1);

    const char* names[] = {"Pnl", "State", "EndedAt", "IsEnded", "IsParked", "Accounts", "IsPaused",
                           "CanResume", "EndedAtUtc", "NeedsAttention", "IsEndedNoPosition",
                           "IsEndedRecoverable", "IsRuntimeManualIntervention"};
    for (const char* name : names) {
        // Clearing the spy gives each name its own count, so one that refreshed twice could not
        // hide another that did nothing.
        refreshed.clear();
        emit row.PropertyChanged(QString::fromLatin1(name));
        EXPECT_EQ(refreshed.count(), 1) << name;
    }
}

TEST_F(RunningInstanceCardControllerTests, ALanguageSwitchRefreshesOnceInTheNewLanguage) {
    StrategyInstanceItem& row = Row(StrategyInstanceState::Waiting);
    const auto card = Card(&row);
    QSignalSpy refreshed(card.get(), &RunningInstanceCardController::derivedChanged);

    // One switch must give one refresh, although several labels change with it. The new texts are
    // read from the same card without setting the row again.
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(refreshed.count(), 1);
    EXPECT_EQ(card->StateLabel(), QStringLiteral("等待中 · 下单前检查"));
    EXPECT_EQ(card->OpenLabel(), QStringLiteral("查看"));

    // The theme mode lives on the same settings object, but changing it must not refresh the card,
    // so the count stays at 1.
    m_settings.SetThemeMode(AppThemeMode::Dark);
    EXPECT_EQ(refreshed.count(), 1);
}

TEST_F(RunningInstanceCardControllerTests, WithoutItsOwnSettingsTheCardKeepsTheFallbackTexts) {
    StrategyInstanceItem& row = Row(StrategyInstanceState::Hedging);
    // Built without Card, which would attach m_settings.
    RunningInstanceCardController card;
    card.SetRow(QVariant::fromValue<QObject*>(&row));
    EXPECT_EQ(card.Settings(), ControlFallbackSettings::Instance());
    const QString before = card.StateLabel();
    // The expected text is put together from the fallback object's own translations, so the test
    // does not rely on the language that object uses.
    EXPECT_EQ(before, ControlFallbackSettings::Instance()->Translate(QStringLiteral("IxFilterHedging")) +
                          QStringLiteral(" · ") +
                          ControlFallbackSettings::Instance()->Translate(QStringLiteral("InOpenPositions")));

    QSignalSpy refreshed(&card, &RunningInstanceCardController::derivedChanged);
    // m_settings is not attached to this card, so switching it back and forth must reach the card
    // neither as a refresh nor as a changed label.
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    m_settings.SetLanguage(AppLanguage::English);
    EXPECT_EQ(refreshed.count(), 0);
    EXPECT_EQ(card.StateLabel(), before);

    // Another kind of object is no settings object either.
    QObject other;
    card.SetSettingsValue(QVariant::fromValue(&other));
    EXPECT_EQ(card.Settings(), ControlFallbackSettings::Instance());
}

TEST_F(RunningInstanceCardControllerTests, AGoneSettingsObjectOrRowLeavesTheCardOnTheFallbackOrEmpty) {
    StrategyInstanceItem& row = Row(StrategyInstanceState::Hedging);
    // A settings object apart from m_settings, so that it can be destroyed while the card still
    // has it attached.
    auto settings = std::make_unique<AppSettingsViewModel>();
    settings->SetLanguage(AppLanguage::English);
    RunningInstanceCardController card;
    card.SetSettingsValue(QVariant::fromValue<QObject*>(settings.get()));
    card.SetRow(QVariant::fromValue<QObject*>(&row));
    EXPECT_EQ(card.OpenLabel(), QStringLiteral("Open"));

    // The card has to notice the destruction: it may not hand out the dead pointer and answers
    // with the shared fallback from here on.
    settings.reset();
    EXPECT_EQ(card.Settings(), ControlFallbackSettings::Instance());

    // The spy comes after SetRow, so the single rowChanged is the one caused by destroying the
    // row. After the reset the local reference row is dangling and must not be used.
    QSignalSpy rowGone(&card, &RunningInstanceCardController::rowChanged);
    m_row.reset();
    EXPECT_EQ(rowGone.count(), 1);
    EXPECT_EQ(card.Item(), nullptr);
    EXPECT_EQ(card.StateLabel(), QString());
}

TEST(InstanceAccentConverterTests, BlueWhileHedgingAmberWhileWaitingElseMuted) {
    const QColor blue = QColor::fromRgba(0xFF3B82F6);
    const QColor amber = QColor::fromRgba(0xFFD97706);
    const QColor muted2 = QColor::fromRgba(0xFF9CA3AF);
    const InstanceAccentConverter::Tones tones{QVariant::fromValue(blue), QVariant::fromValue(amber),
                                               QVariant::fromValue(muted2)};
    QJSEngine engine;
    // Position decides: a true in first place picks blue, else a true in second place picks amber,
    // and the rest is muted, so the third value makes no difference. An empty variant does not
    // count as true, nor do the text "true", 1 and 1.0, but a boolean wrapped in a QJSValue does.
    const struct {
        const char* Name;
        QVariantList Values;
        QColor Expected;
    } cases[] = {
        {"all true", {true, true, true}, blue},
        {"waiting", {false, true, false}, amber},
        {"ended", {false, false, true}, muted2},
        {"one false", {false}, muted2},
        {"none", {}, muted2},
        {"not booleans", {QStringLiteral("true"), 1, 1.0}, muted2},
        {"missing first", {QVariant(), true}, amber},
        {"a script's true", {QVariant::fromValue(QJSValue(true))}, blue},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InstanceAccentConverter::Convert(c.Values, tones), c.Expected) << c.Name;
    }
    // A tone the theme lacks, or one that is no colour.
    EXPECT_EQ(InstanceAccentConverter::Convert({true}, {QVariant(), amber, muted2}), QColor(Qt::transparent));
    // The muted tone is given as text here. It is not parsed, so the result is transparent and not
    // grey.
    EXPECT_EQ(InstanceAccentConverter::Convert({}, {blue, amber, QStringLiteral("#ff9ca3af")}),
              QColor(Qt::transparent));
}

TEST(StrategyLogoGlyphsTests, KeysMatchExactlyElseLayers) {
    // A key has to match one of four names in letter case and spacing: "pulse" and " Filter" fall
    // back to the layers glyph, as do empty, null and non-string keys. The glyph's name can differ
    // from the key, as "Lightning" gives "LightningBolt".
    const struct {
        QVariant Key;
        const char* Glyph;
    } cases[] = {
        {QStringLiteral("Layers"), "LayersOutline"}, {QStringLiteral("Pulse"), "Pulse"},
        {QStringLiteral("Lightning"), "LightningBolt"}, {QStringLiteral("Filter"), "FilterOutline"},
        {QStringLiteral("pulse"), "LayersOutline"}, {QStringLiteral("LIGHTNING"), "LayersOutline"},
        {QStringLiteral(" Filter"), "LayersOutline"}, {QString(), "LayersOutline"},
        {QVariant(), "LayersOutline"}, {QVariant::fromValue(nullptr), "LayersOutline"},
        {QVariant(3), "LayersOutline"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrategyLogoGlyphs::GlyphFor(c.Key), QString::fromLatin1(c.Glyph)) << c.Key.toString().toStdString();
    }
}

TEST(StrategyLogoGlyphsTests, EveryGlyphTheStrategyControlsDrawHasPathData) {
    // The first four names are the ones the test above expects from GlyphFor, so a glyph added
    // there needs path data and an entry here too.
    for (const char* name : {"LayersOutline", "Pulse", "LightningBolt", "FilterOutline", "ArrowLeft", "Pause", "Play",
                             "Stop", "StopCircleOutline", "Refresh", "ChevronRight"}) {
        // SVG path data begins with a move command, "M", so this check fails for an empty result
        // as well as for a text that is no path.
        EXPECT_TRUE(GlyphPaths::PathOf(QString::fromLatin1(name)).startsWith(QLatin1Char('M'))) << name;
    }
}

} // namespace
} // namespace Norv::Vorerev::App::Controls

#include "RunningInstanceCardControllerTests.moc"
