/*
 * Checks how the input of a review card is turned into the texts it shows. A test fills a
 * ReviewInput, passes it through the fixture's Build to BuildReviewValues and compares the
 * returned strings, flags and lists; the account subtitle is also tested directly through
 * FormatAccountSubtitle. Words come from a lookup into the fixture's AppSettingsViewModel, so the
 * language set there before Build decides the wording. Fields that a test leaves alone keep their
 * defaults, and several expectations rest on those defaults.
 */
#include "Norv/Vorerev/App/Controls/ReviewValues.h"

#include "Norv/Vorerev/App/AppSettingsViewModel.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::App::Controls {
namespace {

using Norv::Base::Decimal;

// The card's texts through the real language table.
class ReviewValuesTest : public ::testing::Test {
protected:
    // Most expected texts are English, so the language is fixed here. googletest constructs the
    // fixture anew for each test, so a switch to Chinese stays on that test's own settings object.
    ReviewValuesTest() { m_settings.SetLanguage(AppLanguage::English); }

    // The lambda looks a key up when BuildReviewValues asks for it, so a language switch counts
    // only for builds made after it.
    ReviewValues Build(const ReviewInput& input) {
        return BuildReviewValues(input, [this](const QString& key) { return m_settings.Translate(key); });
    }
    QString Translate(const QString& key) const { return m_settings.Translate(key); }

    // The baseline has a broker name that differs from the primary display, so its subtitle has
    // the full three parts. The subtitle cases copy it and change one field each, which ties a
    // changed text to that field.
    static ReviewAccount Account() {
        ReviewAccount a;
        a.AccountId = "acc-1";
        a.Login = "52001";
        a.BrokerName = "Northwind Markets";
        a.PlatformLabel = "MT4";
        a.AccountPrimaryDisplay = "Northwind-Live3";
        a.Initial = "N";
        a.ColorBrush = "#FF2563EB";
        return a;
    }

    AppSettingsViewModel m_settings;
};

// The subtitle joins number, broker and platform with " · ". A part that is left out takes its
// separator along: without a broker the baseline gives "#52001 · MT4", with no doubled dot.
TEST_F(ReviewValuesTest, AccountSubtitleShowsTheBrokerOnlyWhenItIsNotThePrimaryDisplay) {
    ReviewAccount shown = Account();
    ReviewAccount sameAsPrimary = Account();
    sameAsPrimary.AccountPrimaryDisplay = sameAsPrimary.BrokerName;
    ReviewAccount noBroker = Account();
    noBroker.BrokerName = "";
    ReviewAccount noLogin = Account();
    // Login is optional, and a missing one is not the same as an empty one: only the missing login
    // falls back to AccountId and gives "#acc-1".
    noLogin.Login.reset();
    ReviewAccount emptyLogin = Account();
    emptyLogin.Login = "";
    ReviewAccount lowerPlatform = Account();
    lowerPlatform.PlatformLabel = "mt4";
    const struct {
        const char* Name;
        std::optional<ReviewAccount> Account;
        QString Subtitle;
    } cases[] = {
        {"broker differs from the primary display", shown, "#52001 · Northwind Markets · MT4"},
        {"broker is the primary display", sameAsPrimary, "#52001 · MT4"},
        {"no broker name", noBroker, "#52001 · MT4"},
        {"no login: the id", noLogin, "#acc-1 · Northwind Markets · MT4"},
        // A login that is set, even empty, is the number.
        {"an empty login is still the login", emptyLogin, "# · Northwind Markets · MT4"},
        {"platform in upper case", lowerPlatform, "#52001 · Northwind Markets · MT4"},
        {"no account", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FormatAccountSubtitle(c.Account), c.Subtitle);
    }
}

TEST_F(ReviewValuesTest, EachLegShowsItsOwnAccountAndALegWithoutOneIsEmpty) {
    ReviewInput in;
    in.LegA.Account = Account();
    ReviewAccount c = Account();
    c.AccountId = "acc-3";
    c.Login.reset();
    c.AccountPrimaryDisplay = "Harbor-Demo";
    c.Initial = "H";
    c.ColorBrush = "#FFD28E2D";
    in.LegC.Account = c;

    const ReviewValues v = Build(in);
    EXPECT_EQ(v.LegASubtitle, "#52001 · Northwind Markets · MT4");
    EXPECT_EQ(v.LegABroker, "Northwind-Live3");
    EXPECT_EQ(v.LegAInitial, "N");
    EXPECT_EQ(v.LegATint, "#FF2563EB");
    // A leg without an account gives empty texts, not the dash used for a missing figure
    // elsewhere.
    EXPECT_EQ(v.LegBSubtitle, "");
    EXPECT_EQ(v.LegBBroker, "");
    EXPECT_EQ(v.LegBInitial, "");
    EXPECT_EQ(v.LegBTint, "");
    EXPECT_EQ(v.LegCSubtitle, "#acc-3 · Northwind Markets · MT4");
    EXPECT_EQ(v.LegCBroker, "Harbor-Demo");
    EXPECT_EQ(v.LegCInitial, "H");
    EXPECT_EQ(v.LegCTint, "#FFD28E2D");
}

// Each leg line joins the symbol with its lot text, which is passed on as given: "0.10" keeps its
// trailing zero.
TEST_F(ReviewValuesTest, TitleAndSymbolLotsWithTheirFallbacks) {
    ReviewInput in;
    in.CatalogName = "Cross-account hedge";
    in.Product = "XAUUSD";
    in.LegA.Symbol = "XAUUSD.m";
    in.LegALotText = "0.10";
    in.LegBLotText = "0.25";
    in.LegCLotText = "0.40";
    const ReviewValues v = Build(in);
    EXPECT_EQ(v.RcTitle, "Cross-account hedge · XAUUSD");
    EXPECT_EQ(v.LegASymLot, "XAUUSD.m · 0.10 lot");
    // Legs A and B fall back to nothing, leg C to the dash.
    EXPECT_EQ(v.LegBSymLot, " · 0.25 lot");
    // Product is XAUUSD here, yet neither leg B nor leg C borrows it as its symbol; the fallback
    // is fixed per leg.
    EXPECT_EQ(v.LegCSymLot, "— · 0.40 lot");
    in.LegC.Symbol = "XAUUSD";
    EXPECT_EQ(Build(in).LegCSymLot, "XAUUSD · 0.40 lot");
}

// The hours are the configuration's, already UTC: the card converts nothing.
TEST_F(ReviewValuesTest, AllowedHoursAreTheConfigurationsUtcHours) {
    // Hours are padded to two digits, and a window that crosses midnight keeps its order: start 18
    // and end 14 read "18:00–14:00", not swapped.
    const struct {
        int Start;
        int End;
        QString Text;
    } cases[] = {
        {0, 12, "00:00–12:00 UTC"},
        {8, 20, "08:00–20:00 UTC"},
        {18, 14, "18:00–14:00 UTC"},
    };
    for (const auto& c : cases) {
        ReviewInput in;
        in.AllowedHoursStart = c.Start;
        in.AllowedHoursEnd = c.End;
        EXPECT_EQ(Build(in).AllowedHoursText, c.Text);
    }
}

// HasConfig overrides the figures themselves: a latency budget of 1000 would read "1000 ms" with a
// configuration but becomes the dash here. The take profit likewise shows the dash and not "off".
TEST_F(ReviewValuesTest, WithoutAConfigurationNoRuleFigureIsShown) {
    ReviewInput in;
    in.HasConfig = false;
    in.LatencyBudget = 1000;
    const ReviewValues v = Build(in);
    for (const QString& text : {v.MaxQuoteAgeText, v.AllowedHoursText, v.MaxSpreadText, v.EntryBandText,
                                v.OpenFailureProtectionText, v.LegASymLot, v.BackupTpText}) {
        EXPECT_EQ(text, QString::fromUtf8("\u2014"));
    }
}

// Never rounded: the review shows the figure the configuration gets.
TEST_F(ReviewValuesTest, PointsTakeOneDecimalAtLeastAndEveryFurtherOne) {
    // Trailing zeros are cut down to one decimal, so "2.50" gives "2.5p" and "100" gives "100.0p",
    // while "0.125" keeps its three places. Parsing from text keeps the values from passing
    // through a binary double first.
    const struct {
        const char* Spread;
        QString Text;
    } cases[] = {
        {"2.25", "2.25p"}, {"100", "100.0p"}, {"2.35", "2.35p"}, {"0.05", "0.05p"}, {"-2.25", "-2.25p"}, {"0", "0.0p"},
        {"2.50", "2.5p"}, {"0.125", "0.125p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Spread);
        ReviewInput in;
        in.MarketMaxSpreadPoints = Decimal::Parse(c.Spread);
        // Both switches have to be on, since a take profit or stop loss that is switched off reads
        // "off" whatever its points are. One figure goes into three fields to check that they
        // share a format.
        in.BackupTpEnabled = true;
        in.BackupTakeProfitPoints = Decimal::Parse(c.Spread);
        in.BackupSlEnabled = true;
        in.BackupStopLossPoints = Decimal::Parse(c.Spread);
        const ReviewValues v = Build(in);
        EXPECT_EQ(v.MaxSpreadText, c.Text);
        EXPECT_EQ(v.BackupTpText, c.Text);
        EXPECT_EQ(v.BackupSlText, c.Text);
    }
}

TEST_F(ReviewValuesTest, QuoteAgeAndTakeProfitAndStopLossOff) {
    ReviewInput in;
    in.LatencyBudget = 1000;
    in.BackupTakeProfitPoints = Decimal(30);
    in.BackupStopLossPoints = Decimal(30);
    ReviewValues v = Build(in);
    EXPECT_EQ(v.MaxQuoteAgeText, "1000 ms");
    EXPECT_EQ(v.BackupTpText, "off");
    EXPECT_EQ(v.BackupSlText, "off");
    // Only the stop loss is switched on: its 30 points now read "30.0p", while the take profit
    // stays "off" although it has points too.
    in.BackupSlEnabled = true;
    v = Build(in);
    EXPECT_EQ(v.BackupTpText, "off");
    EXPECT_EQ(v.BackupSlText, "30.0p");
}

// A key that matches no earlier row ends at the last one: Manual, Stop, Follow profitable and, for
// the side, Buy. The side counts only in the mode "fixed"; the first case has "sell" but reads
// "Follow losing".
TEST_F(ReviewValuesTest, KeysOutsideATableFallThroughToItsLastRow) {
    const struct {
        const char* Name;
        QString Survivor;
        QString Action;
        QString DirectionMode;
        QString FixedSide;
        QString SurvivorText;
        QString ProtectionText;
        QString DirectionText;
    } cases[] = {
        {"first rows", "immediate", "ignore", "follow-losing", "sell", "Immediate close", "3× → Ignore",
         "Follow losing"},
        {"second rows", "modify-tpsl", "pause", "fixed", "sell", "Modify TP / SL", "3× → Pause",
         "Fixed · Sell"},
        {"named last rows", "manual", "stop", "follow-profitable", "buy", "Manual", "3× → Stop",
         "Follow profitable"},
        {"fixed, buy", "manual", "stop", "fixed", "buy", "Manual", "3× → Stop", "Fixed · Buy"},
        {"unknown keys", "later", "retry", "mirror", "short", "Manual", "3× → Stop", "Follow profitable"},
        {"fixed, unknown side", "later", "retry", "fixed", "short", "Manual", "3× → Stop", "Fixed · Buy"},
        // Keys compare exactly.
        {"other letter case", "Immediate", "Pause", "Fixed", "Sell", "Manual", "3× → Stop", "Follow profitable"},
        {"fixed, side in other case", "x", "PAUSE", "fixed", "Sell", "Manual", "3× → Stop", "Fixed · Buy"},
        {"empty keys", "", "", "", "", "Manual", "3× → Stop", "Follow profitable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ReviewInput in;
        in.SurvivorModeKey = c.Survivor;
        in.OpenFailureProtection = {c.Action, 3};
        // The guard must be on, or EntryQualityProtectionText would read "disabled" and not the
        // rule compared below.
        in.EntryQualityGuardEnabled = true;
        in.EntryQualityFailureProtection = {c.Action, 3};
        in.BackupDirectionModeKey = c.DirectionMode;
        in.BackupFixedDirectionKey = c.FixedSide;
        const ReviewValues v = Build(in);
        EXPECT_EQ(v.SurvivorText, c.SurvivorText);
        EXPECT_EQ(v.OpenFailureProtectionText, c.ProtectionText);
        EXPECT_EQ(v.EntryQualityProtectionText, c.ProtectionText);
        EXPECT_EQ(v.BackupDirectionText, c.DirectionText);
    }
}

TEST_F(ReviewValuesTest, TheGuardSwitchedOffDisablesBothGuardTextsButNotOpenProtection) {
    ReviewInput in;
    in.EntryQualityGuardSummaryText = "15 pips";
    in.OpenFailureProtection = {"pause", 5};
    in.EntryQualityFailureProtection = {"ignore", 2};
    in.EntryQualityGuardEnabled = true;
    ReviewValues v = Build(in);
    EXPECT_EQ(v.EntryQualityFloorText, "15 pips");
    EXPECT_EQ(v.EntryQualityProtectionText, "2× → Ignore");
    EXPECT_EQ(v.OpenFailureProtectionText, "5× → Pause");

    // Only the switch changes. The summary text and the rule are still in the input, so "disabled"
    // has to come from the flag.
    in.EntryQualityGuardEnabled = false;
    v = Build(in);
    EXPECT_EQ(v.EntryQualityFloorText, "disabled");
    EXPECT_EQ(v.EntryQualityProtectionText, "disabled");
    EXPECT_EQ(v.OpenFailureProtectionText, "5× → Pause");
}

// How a set closes: the orders an automatic close takes, none for a manual close, and what
// repeated close failures do, in both languages.
TEST_F(ReviewValuesTest, CloseOrdersFollowTheCloseModeAndCloseFailuresTheirForm) {
    // A manual close reads "off" even with the key "profitable", but its failure rule is still
    // shown. In Chinese the count, the sign and the arrow stay, and only the action word changes.
    const struct {
        bool Automatic;
        const char* Key;
        ReviewFailureForm Failure;
        AppLanguage Language;
        const char* Orders;
        const char* Failures;
    } cases[] = {
        {true, "all", {"stop", 3}, AppLanguage::English, "All", "3× → Stop"},
        {true, "profitable", {"pause", 2}, AppLanguage::English, "Profitable", "2× → Pause"},
        {true, "losing", {"ignore", 5}, AppLanguage::English, "Losing", "5× → Ignore"},
        {false, "profitable", {"stop", 3}, AppLanguage::English, "off", "3× → Stop"},
        {true, "profitable", {"pause", 2}, AppLanguage::SimplifiedChinese, "盈利腿", "2× → 暂停"},
        {false, "all", {"stop", 1}, AppLanguage::SimplifiedChinese, "关闭", "1× → 停止"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + (c.Automatic ? " automatic" : " manual"));
        ReviewInput in;
        in.CloseAutomatic = c.Automatic;
        in.CloseOrdersKey = c.Key;
        in.CloseFailureProtection = c.Failure;
        // The rows share one settings object, so each sets its language, and does so ahead of
        // Build because the words are looked up while Build runs.
        m_settings.SetLanguage(c.Language);
        const ReviewValues v = Build(in);
        EXPECT_EQ(v.CloseOrdersText, QString::fromUtf8(c.Orders));
        EXPECT_EQ(v.CloseFailureProtectionText, QString::fromUtf8(c.Failures));
    }
}

// An empty list gives the word "none". Otherwise each key is translated where the table knows it
// and joined in list order, so "margin-call" stays visible as stored beside a translated
// neighbour.
TEST_F(ReviewValuesTest, TriggersAreNoneJoinedInOrderOrShownAsStored) {
    const struct {
        const char* Name;
        QStringList Keys;
        QString Text;
    } cases[] = {
        {"none", {}, "none"},
        {"one", {"account-stop-out"}, "Account stop-out"},
        {"both, in the list's order", {"account-stop-out", "execution-set-closed"},
         "Account stop-out · Execution set closed"},
        {"an unknown key untranslated", {"execution-set-closed", "margin-call"}, "Execution set closed · margin-call"},
        {"a key in other case is unknown", {"Account-Stop-Out"}, "Account-Stop-Out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ReviewInput in;
        in.BackupTriggerEvents = c.Keys;
        EXPECT_EQ(Build(in).BackupTriggersText, c.Text);
    }
}

// An empty audit line is dropped, not kept as a blank entry, so the list has one line at first and
// none once both are empty.
TEST_F(ReviewValuesTest, AnAuditTheWizardCouldNotMakeIsLeftOut) {
    ReviewInput in;
    in.AuditProductLine = "Both legs trade XAUUSD — product reconciled";
    in.AuditMarginLine = "";
    EXPECT_EQ(Build(in).AuditLines, (QStringList{in.AuditProductLine}));
    in.AuditProductLine = "";
    EXPECT_TRUE(Build(in).AuditLines.isEmpty());
}

TEST_F(ReviewValuesTest, LegCAddsTheThirdAuditLineAndTheFlag) {
    ReviewInput in;
    in.AuditProductLine = "Both legs trade XAUUSD — product reconciled";
    in.AuditMarginLine = "Free margin sufficient for 0.10 / 0.10 lot";
    ReviewValues v = Build(in);
    EXPECT_FALSE(v.HasLegC);
    EXPECT_EQ(v.AuditLines, (QStringList{in.AuditProductLine, in.AuditMarginLine}));
    // UseLegC sets the flag and appends one line after the two from the input. Its wording comes
    // from the language table.
    in.UseLegC = true;
    v = Build(in);
    EXPECT_TRUE(v.HasLegC);
    EXPECT_EQ(v.AuditLines, (QStringList{in.AuditProductLine, in.AuditMarginLine, "Event-driven account armed"}));
}

TEST_F(ReviewValuesTest, BlockingLinesAreTheWizardsInItsOrder) {
    ReviewInput in;
    ReviewValues v = Build(in);
    EXPECT_FALSE(v.HasReviewBlockingIssues);
    EXPECT_TRUE(v.ReviewBlockingLines.isEmpty());
    // The lines are out of leg order, B before A, so sorting them would fail the comparison. The
    // flag turns true once the list has entries.
    in.ReviewBlockingLines = {"Leg B is required.", "Leg A is required.", "Products differ."};
    v = Build(in);
    EXPECT_TRUE(v.HasReviewBlockingIssues);
    EXPECT_EQ(v.ReviewBlockingLines, in.ReviewBlockingLines);
}

TEST_F(ReviewValuesTest, ChineseTranslatesTheWordsButNotNumbersSeparatorsOrUnits) {
    ReviewInput in;
    in.LegALotText = "0.10";
    in.LatencyBudget = 800;
    in.MarketMaxSpreadPoints = Decimal::Parse("2.25");
    in.OpenFailureProtection = {"pause", 3};
    in.BackupTriggerEvents = {"execution-set-closed", "account-stop-out"};
    in.BackupDirectionModeKey = "fixed";
    in.BackupFixedDirectionKey = "sell";
    in.UseLegC = true;
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    const ReviewValues v = Build(in);
    EXPECT_EQ(v.LegASymLot, " · 0.10 lot");
    EXPECT_EQ(v.MaxQuoteAgeText, "800 ms");
    EXPECT_EQ(v.MaxSpreadText, "2.25p");
    EXPECT_EQ(v.OpenFailureProtectionText, "3× → 暂停");
    // The guard, the take profit and the survivor key are left at their defaults, so the lines
    // from here on also cover the translated words for disabled, off and the Manual fallback.
    EXPECT_EQ(v.EntryQualityFloorText, "已禁用");
    EXPECT_EQ(v.BackupTriggersText, "对冲组已关闭 · 账户爆仓");
    EXPECT_EQ(v.BackupDirectionText, "固定 · 卖出");
    EXPECT_EQ(v.BackupTpText, "关闭");
    EXPECT_EQ(v.SurvivorText, "手动");
    // Both audit texts are empty, so the leg C line is the only entry. last() needs a list that is
    // not empty, which UseLegC provides.
    EXPECT_EQ(v.AuditLines.last(), "事件驱动账户已就位");
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
