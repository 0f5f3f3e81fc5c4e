/*
 * Checks what a screen sees of AppSettingsViewModel through Qt's property system: the type, access
 * and notification of the bound properties, and how their values follow the language and theme
 * commands. One array of property names drives both the surface check and the checks of each
 * language, where a property read by name must equal the table's text for its key. The
 * notification tests attach a recorder to a finished view model, run a command and count what was
 * announced, so the place where the recorder is created or cleared decides which changes it
 * counts.
 */
#include "Norv/Testing/ExpectPropertySurface.h"
#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/LanguageTable.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace Norv::Vorerev::App {
namespace {

using Norv::Testing::ExpectPropertySurface;
using Norv::Testing::NotifyRecorder;
using Norv::Testing::PropertyAccess;
using Norv::Testing::PropertyExpectation;
using Norv::Testing::PropertyNotify;

// The text properties the screens, controls and dialogs bind by name.
constexpr const char* BoundTextProperties[] = {
    "InExecution", "InExit", "InManualConfirmHint", "NavAccounts", "NavStrategies", "NavExecutionLog",
    "NavSettings", "SupportFeedbackHelpButtonTooltip", "LanguageLabel", "Theme", "ThemeSystem", "ThemeLight",
    "ThemeDark", "Logout", "Platform", "Server", "SearchBroker", "NoBrokerResults", "BrokerSearchSearching",
    "Login", "Password", "ShowPassword", "ConnectionSucceeded", "Company", "AccountName", "Balance", "NetValue",
    "AvailableMargin", "MarginLevel", "Leverage", "Latency", "SaveAccountFailed", "Cancel", "Back",
    "TestConnection", "ConfirmAdd", "BoundAccountsTitle", "SearchAccountPlaceholder", "FilterAll",
    "BindAccount", "InRunSummary", "InStarted", "InEnded", "InRuntime", "InSetsFilled", "InRealizedPnl",
    "InLegs", "ExecLogTabSets", "TerminalFilterAll", "TerminalFilterActive", "TerminalFilterFailed",
    "ExecLogColSetId", "ExecLogColStrategy", "ExecLogColCreated", "ExecLogColSymbol", "ExecLogColAccounts",
    "ExecLogColOrders", "ExecLogColLatency", "ExecLogColRealizedPnl", "ExecLogColStatus", "PsrEmptyTitle",
    "PsrEmptyHint", "InAllInstances", "InRuntimePrefix", "InPause", "InResume", "InStop", "InRestartSameConfig",
    "InSymbol", "InEntryThreshold", "InExitTarget", "InLotPerLeg", "InLegALabel", "InLegBLabel", "InMode",
    "LegBackupCardTitle", "LegBackupOptionalChip", "LegBackupCardDescription", "WzClear", "LegAccountLabel",
    "LegPickAnAccount", "LegProductLabel", "SearchSymbol", "NoSymbolResults", "LegLotPerOrderLabel",
    "LegLotPlaceholder", "PsrTitle", "PsrFilterTooltip", "PtHeaderTitle", "PtNetFloatingLabel",
    "RvPendingInstanceId", "RvWillArmAsWaiting", "RvHedgePairLabel", "RvBackupChip", "RvStrategyHeader",
    "RvProductLabel", "RvDirectionLabel", "RvExecutionsLabel", "RvEntryBandLabel", "RvEntryQualityFloorLabel",
    "RvExitPolicyLabel", "RvSurvivorLabel", "RvAllowedHoursLabel", "RvOpenFailureProtectionLabel",
    "RvCloseOrdersLabel", "RvCloseFailureProtectionLabel",
    "RvAdvancedHeader", "RvMaxQuoteAgeLabel", "RvMaxSpreadLabel", "RvEntryQualityProtectionLabel",
    "RvBackupCHeader", "RvBackupTriggersLabel", "RvBackupDirectionLabel", "RvBackupTpLabel", "RvBackupSlLabel",
    "RvValidationHeader", "RvAuditHeader", "TerminalSetDetailTitle", "TerminalSetDetailEmpty",
    "SupportFeedbackTitle", "SupportFeedbackProblemHint", "SupportFeedbackEmailHint",
    "SupportFeedbackContentsDescription", "SupportFeedbackSentTitle", "SupportFeedbackReferenceLabel",
    "SupportFeedbackCopy", "SupportFeedbackSentHint", "SupportFeedbackSavedTitle", "SupportFeedbackOpenFolder",
    "SupportFeedbackCopyPath", "SupportFeedbackSavedHint", "SupportFeedbackFailedTitle", "SupportFeedbackRetry",
    "SupportFeedbackFailedHint", "SupportFeedbackSaveButton", "SupportFeedbackCancel", "SupportFeedbackClose",
    "ExecLogKpiSetsLabel", "ExecLogKpiPnlLabel", "ExecLogKpiWinRateLabel", "ExecLogKpiLatencyLabel",
    "ExecLogKpiFailedLabel", "ExecLogTabOrders", "ExecLogSearchPlaceholder", "ExecLogRangeAll",
    "ExecLogRefresh", "ExecLogNoSetsMatch", "ExecLogColEntrySpread", "ExecLogColPostSlipSpread",
    "ExecLogColCloseSpread", "ExecLogDetailLifecycle", "ExecLogStepOpenSubmittedUpper",
    "ExecLogStepOpenConfirmedUpper", "ExecLogStepCloseSubmittedUpper", "ExecLogDetailRouting",
    "ExecLogKvStrategy", "ExecLogKvTrigger", "ExecLogTriggerPlaceholder", "ExecLogKvBridge", "ExecLogKvTif",
    "ExecLogKvOrderTypes", "ExecLogDetailEconomics", "ExecLogKvEntrySpread", "ExecLogKvPostSlipSpread",
    "ExecLogKvCloseSpread", "ExecLogKvRealizedPnl", "ExecLogKvCommission", "ExecLogKvSwap", "ExecLogKvNet",
    "ExecLogNoOrdersMatch", "ExecLogColTicket", "ExecLogColTime", "ExecLogColAccount", "ExecLogColSide",
    "ExecLogColLot", "ExecLogColPrice", "ExecLogColSlip", "ExecLogColFill", "ExecLogColPnl", "ExecLogColSet",
    "ExecLogDetailOrderLifecycle", "ExecLogDetailOrder", "ExecLogKvTicket", "ExecLogKvType", "ExecLogKvSide",
    "ExecLogKvSymbol", "ExecLogKvVolume", "ExecLogKvRequestedPrice", "ExecLogKvFillPrice",
    "ExecLogKvClosePrice", "ExecLogKvSlippage", "ExecLogDetailAccountRouting", "ExecLogKvAccount",
    "ExecLogKvPlatform", "ExecLogKvSet", "ExecLogKvComment", "LoginUpdNoteTagImprove", "LoginUpdNoteQuote",
    "LoginUpdNoteAccount", "LoginUpdNoteTagFix", "LoginUpdNoteOrders", "LoginUpdNoteTagRisk",
    "LoginUpdNoteRequired", "LoginUpdBundleSize", "WindowTitle", "DiagnosticsGroupTitle",
    "DiagnosticsOpenFeedback", "LoginLegalTerms", "LoginLegalPrivacy", "OrphanLegsBannerTitle",
    "OrphanLegsBannerHint", "IxRunningCardBasisALong", "IxRunningCardBasisAShort", "InBasisChartWaiting",
    "InPointUnit", "InBasisChartEntry", "InPreTradeChecks", "InOpenPositions", "IxRunningTitle", "IxFilterAll",
    "IxFilterHedging", "IxFilterWaiting", "IxFilterEnded", "IxRefresh", "IxConfigureFromCatalogHint",
    "IxAvailableTitle", "WzBackToStrategies", "WzNewInstance", "WzCancel", "WzStep1Title", "WzStep1Description",
    "WzHedgePairLabel", "WzHedgeBadge", "WzWarnSameBrokerLead", "WzWarnSameBrokerBody",
    "WzWarnProductMismatchLead", "WzWarnProductMismatchBody", "WzEntryTitle", "WzEntrySubtitle",
    "WzDirectionLabel", "WzDirectionAuto", "WzDirectionAutoDesc", "WzDirectionALongBShort",
    "WzDirectionALongBShortDesc", "WzDirectionAShortBLong", "WzDirectionAShortBLongDesc",
    "WzEntrySpreadBandLabel", "WzLowerBoundLabel", "WzSuffixPips", "WzLowerBoundHint", "WzUpperBoundLabel",
    "WzUpperBoundHint", "WzEntryQualityGuardToggle", "WzEntryQualityGuardToggleDesc", "WzMinEffectiveEdgeLabel",
    "WzMinEffectiveEdgeHint", "WzEntryModeLabel", "WzEntryModeAuto", "WzEntryModeAutoDesc", "WzEntryModeManual",
    "WzEntryModeManualDesc", "WzExecutionCadenceLabel", "WzExecutionOnce", "WzExecutionOnceDesc",
    "WzExecutionFixed", "WzExecutionFixedDesc", "WzExecutionInfinite", "WzExecutionInfiniteDesc",
    "WzNumberOfSetsLabel", "WzNumberOfSetsHint", "WzIntervalLabel", "WzSuffixSec", "WzIntervalHint",
    "WzAdvancedLabel", "WzAdvancedBadge", "WzAllowedHoursLabel", "WzAllowedHoursHint",
    "WzOpenFailureProtectionLabel", "WzFailureTriggerCountLabel", "WzOpenFailureProtectionHint",
    "WzFailureActionLabel", "WzFailureActionIgnore", "WzFailureActionIgnoreDesc", "WzFailureActionPause",
    "WzFailureActionPauseDesc", "WzFailureActionStop", "WzFailureActionStopDesc", "WzFailurePauseSecondsLabel",
    "WzEntryQualityFailureProtectionLabel", "WzEntryQualityFailureProtectionHint", "WzExitSurvivorTitle",
    "WzExitSurvivorSubtitle", "WzExitPolicyLabel", "WzCloseModeManual", "WzCloseModeManualDesc",
    "WzCloseModeAutomatic", "WzCloseModeAutomaticDesc", "WzCloseConditionsLabel", "WzCloseConditionsHint",
    "WzMinHoldingToggle", "WzMinHoldingToggleDesc", "WzMinHoldingLabel", "WzSuffixMin", "WzMinHoldingHint",
    "WzMinProfitToggle", "WzMinProfitToggleDesc", "WzMinProfitLabel", "WzSuffixAmount", "WzMinProfitHint",
    "WzWhichOrdersLabel", "WzCloseOrdersAll", "WzCloseOrdersAllDesc", "WzCloseOrdersProfitable",
    "WzCloseOrdersProfitableDesc", "WzCloseOrdersLosing", "WzCloseOrdersLosingDesc", "WzCloseFailureExpander",
    "WzCloseFailureProtectionLabel", "WzCloseFailureProtectionHint", "WzSurvivorLegLabel",
    "WzSurvivorLegSubtitle", "WzSurvivorManual", "WzSurvivorManualDesc", "WzSurvivorImmediate",
    "WzSurvivorImmediateDesc", "WzSurvivorModifyTpSl", "WzSurvivorModifyTpSlDesc", "WzSurvivorTpToggle",
    "WzSurvivorTpToggleDesc", "WzSurvivorTpDistanceLabel", "WzSurvivorSlToggle", "WzSurvivorSlToggleDesc",
    "WzSurvivorSlDistanceLabel", "WzRiskGuardsTitle", "WzRiskGuardsSubtitle", "WzMarketProtExpander",
    "WzMaxQuoteTimeDiffLabel", "WzSuffixMs", "WzMaxQuoteTimeDiffHint", "WzMaxQuoteAgeLabel",
    "WzMaxQuoteAgeHint", "WzMaxSpreadLabel", "WzMaxSpreadHint", "WzBasisJumpGuardToggle",
    "WzBasisJumpGuardToggleDesc", "WzMaxBasisJumpLabel", "WzMaxBasisJumpHint", "WzBackupCTitle",
    "WzBackupCSubtitle", "WzTriggerEventsLabel", "WzSelectAll", "WzTriggerDelayLabel", "WzTriggerDelayHint",
    "WzBackupDirectionLabel", "WzBackupDirFollowProfitable", "WzBackupDirFollowProfitableDesc",
    "WzBackupDirFollowLosing", "WzBackupDirFollowLosingDesc", "WzBackupDirFixed", "WzBackupDirFixedDesc",
    "WzBackupDirBuy", "WzBackupDirBuyDesc", "WzBackupDirSell", "WzBackupDirSellDesc", "WzBackupTpToggle",
    "WzBackupTpToggleDesc", "WzBackupTpLabel", "WzBackupTpHint", "WzBackupSlToggle", "WzBackupSlToggleDesc",
    "WzBackupSlLabel", "WzBackupSlHint", "WzReviewTitle", "WzReviewSubtitle", "WzStartFailedTitle", "WzBack",
};

// Kept apart from the texts because these properties hold objects and are declared constant. A
// binding has no signal to wait for, so it stays with the object it read first, and that object
// must never be replaced during the life of the view model.
constexpr std::array<const char*, 5> CommandProperties{"UseEnglishCommand", "UseChineseCommand",
                                                       "UseSystemThemeCommand", "UseLightThemeCommand",
                                                       "UseDarkThemeCommand"};

// Turns a property name into its table key. The two are the same except for the key "Language",
// which is exposed as LanguageLabel. Another property named differently from its key would need
// its own case here, or TableText would find no row for it and return an empty string.
QString KeyOf(const char* property) {
    const QString name = QString::fromLatin1(property);
    return name == u"LanguageLabel" ? QStringLiteral("Language") : name;
}

// Reads by name at run time, as a binding does, instead of calling a C++ getter. QObject::property
// gives an invalid QVariant for a name it does not know, and that turns into an empty string, so a
// misspelt name shows up as an empty text and not as a compile error.
QString Read(const AppSettingsViewModel& settings, const char* property) {
    return settings.property(property).toString();
}

// The table's text for the current language with the product title in place of its token.
QString TableText(const QString& key, bool chinese) {
    const LanguageTable& table = LanguageTable::Instance();
    const int row = table.IndexOf(key);
    // A missing row gives an empty string, just as a row with an empty text would. The tests that
    // loop over the bound names therefore also check that the property's own text is not empty.
    if (row < 0) {
        return {};
    }
    // A local copy, since replace edits the string in place and the row must keep its token. A
    // text without the token passes through unchanged.
    QString text = table.Text(row, chinese);
    return text.replace(QStringLiteral("{appName}"), QStringLiteral("NORV Vorerev"));
}

TEST(LanguageTextsSurface, BoundPropertiesAreReadOnlyAndAnnounced) {
    AppSettingsViewModel settings;
    // Collects one expectation for each property before the single call at the end: 376 texts,
    // LanguageCode, three theme flags and five commands, which makes 385.
    std::vector<PropertyExpectation> expected;
    for (const char* name : BoundTextProperties) {
        expected.push_back({QString::fromLatin1(name), QStringLiteral("QString"), PropertyAccess::ReadOnly,
                            PropertyNotify::Notify});
    }
    // LanguageCode is a value such as "zh" or "en" and not a text of the table. It is added by
    // itself because every name in BoundTextProperties is compared with a table row in the tests
    // below.
    expected.push_back({QStringLiteral("LanguageCode"), QStringLiteral("QString"), PropertyAccess::ReadOnly,
                        PropertyNotify::Notify});
    // The flags cannot be written; the selection moves only when a theme command runs. They need a
    // notify signal so that a bound control learns of the move.
    for (const char* name : {"IsSystemThemeSelected", "IsLightThemeSelected", "IsDarkThemeSelected"}) {
        expected.push_back(
            {QString::fromLatin1(name), QStringLiteral("bool"), PropertyAccess::ReadOnly, PropertyNotify::Notify});
    }
    for (const char* name : CommandProperties) {
        // The type is a plain string with the full namespace, which the compiler does not check.
        // If CommandBase is renamed or moved, this string has to follow by hand.
        expected.push_back({QString::fromLatin1(name), QStringLiteral("Norv::Vorerev::App::CommandBase*"),
                            PropertyAccess::ReadOnly, PropertyNotify::Constant});
    }
    // Fixes the length of the array. Without this, a name lost from it would go unnoticed, as the
    // loops would just check one property fewer. The number is unsigned because std::size returns
    // an unsigned value.
    EXPECT_EQ(std::size(BoundTextProperties), 376u);
    ExpectPropertySurface(settings, expected);
}

TEST(LanguageTextsSurface, StartsInChineseWithTheLightTheme) {
    // Nothing is set before the reads below, so they show what a default-constructed view model
    // starts with: Chinese texts and the light theme, not the one that follows the system.
    AppSettingsViewModel settings;
    EXPECT_EQ(Read(settings, "LanguageLabel"), QStringLiteral("语言"));
    EXPECT_EQ(Read(settings, "LanguageCode"), QStringLiteral("zh"));
    EXPECT_FALSE(settings.property("IsSystemThemeSelected").toBool());
    EXPECT_TRUE(settings.property("IsLightThemeSelected").toBool());
    EXPECT_FALSE(settings.property("IsDarkThemeSelected").toBool());
    // The title is the same in both languages, so it is written out here. It also shows that the
    // token in the row has been replaced, independently of TableText, which does its own
    // replacing.
    EXPECT_EQ(Read(settings, "WindowTitle"), QStringLiteral("NORV Vorerev"));
    for (const char* name : BoundTextProperties) {
        const QString text = Read(settings, name);
        // Catches a property wired to the wrong row. The two checks after it cover what equality
        // cannot see: a row that is itself empty, or one whose Chinese text merely repeats the
        // key, would agree with the property and still be useless on a screen.
        EXPECT_EQ(text, TableText(KeyOf(name), true)) << name;
        EXPECT_FALSE(text.isEmpty()) << name;
        EXPECT_NE(text, KeyOf(name)) << name << " shows its key";
    }
}

TEST(LanguageTextsSurface, EnglishShowsOnEveryBoundPropertyAtOnce) {
    AppSettingsViewModel settings;
    // Attached before the command and after construction, so the counts below belong to exactly
    // one switch, from the initial Chinese to English.
    NotifyRecorder recorder(&settings);
    settings.UseEnglishCommand()->Execute();

    EXPECT_EQ(Read(settings, "LanguageLabel"), QStringLiteral("Language"));
    EXPECT_EQ(Read(settings, "LanguageCode"), QStringLiteral("en"));
    EXPECT_EQ(Read(settings, "WindowTitle"), QStringLiteral("NORV Vorerev"));
    // Apart from the product token, a property hands out the text as it is stored. The blank at
    // the end of this prefix is kept, and the "{0}" in the next text stays there for the code that
    // fills it in.
    EXPECT_EQ(Read(settings, "InRuntimePrefix"), QStringLiteral("runtime "));
    EXPECT_EQ(Read(settings, "InBasisChartEntry"), QStringLiteral("entry · {0}"));
    EXPECT_EQ(Read(settings, "IxRunningCardBasisALong"), QStringLiteral("A↑B↓"));
    for (const char* name : BoundTextProperties) {
        const QString text = Read(settings, name);
        // Many English texts spell their key ("Cancel"), so the row itself must exist.
        EXPECT_GE(LanguageTable::Instance().IndexOf(KeyOf(name)), 0) << name << " falls back to its key";
        EXPECT_EQ(text, TableText(KeyOf(name), false)) << name;
        EXPECT_FALSE(text.isEmpty()) << name;
        // Exactly one announcement: with none, a bound screen would keep showing the Chinese text,
        // and a second would make it read the same text again for nothing. The rule does not
        // depend on the wording, as WindowTitle reads the same in both languages and is still
        // announced.
        EXPECT_EQ(recorder.Count(QString::fromLatin1(name)), 1) << name << " is not announced once";
    }
    // LanguageCode is not in the array, so the loop above has not counted it.
    EXPECT_EQ(recorder.Count(QStringLiteral("LanguageCode")), 1);
}

TEST(LanguageTextsSurface, ChoosingEnglishAgainAnnouncesNothing) {
    AppSettingsViewModel settings;
    settings.UseEnglishCommand()->Execute();
    const QString before = Read(settings, "PsrTitle");

    // Created only after the first switch, so that its announcements are not recorded. What
    // follows is a second run of the same command, which changes nothing and must stay silent.
    NotifyRecorder recorder(&settings);
    settings.UseEnglishCommand()->Execute();
    // On failure the joined names tell which properties were announced.
    EXPECT_TRUE(recorder.Names().isEmpty()) << recorder.Names().join(u',').toStdString();
    EXPECT_EQ(Read(settings, "PsrTitle"), before);
    EXPECT_EQ(Read(settings, "LanguageCode"), QStringLiteral("en"));
}

TEST(LanguageTextsSurface, ThemeCommandsLeaveExactlyOneChoiceSelected) {
    // Declared before the view model, which is given a pointer to it. Locals are destroyed in
    // reverse order, so the manager outlives its user; swapping the two lines would end that.
    ThemeManager theme;
    AppSettingsViewModel settings(&theme);
    NotifyRecorder recorder(&settings);

    settings.UseDarkThemeCommand()->Execute();
    EXPECT_FALSE(settings.property("IsSystemThemeSelected").toBool());
    EXPECT_FALSE(settings.property("IsLightThemeSelected").toBool());
    EXPECT_TRUE(settings.property("IsDarkThemeSelected").toBool());
    // One command announces all three flags, once each. The control that loses the selection has
    // to read its flag again just as much as the one that gains it.
    for (const char* name : {"IsSystemThemeSelected", "IsLightThemeSelected", "IsDarkThemeSelected"}) {
        EXPECT_EQ(recorder.Count(QString::fromLatin1(name)), 1) << name;
    }

    // Sets the counts back to zero. Without it the count for IsSystemThemeSelected below would be
    // 2, one from each command.
    recorder.Clear();
    settings.UseSystemThemeCommand()->Execute();
    EXPECT_TRUE(settings.property("IsSystemThemeSelected").toBool());
    EXPECT_FALSE(settings.property("IsLightThemeSelected").toBool());
    EXPECT_FALSE(settings.property("IsDarkThemeSelected").toBool());
    EXPECT_EQ(recorder.Count(QStringLiteral("IsSystemThemeSelected")), 1);

    // The system theme is already selected at this point, so choosing it again must announce
    // nothing at all. The list has to be empty first, or the names from the previous command would
    // fail the check.
    recorder.Clear();
    settings.UseSystemThemeCommand()->Execute();
    EXPECT_TRUE(recorder.Names().isEmpty()) << recorder.Names().join(u',').toStdString();
}

TEST(LanguageTextsSurface, CommandPropertiesYieldTheSameObjectOnEveryRead) {
    AppSettingsViewModel settings;
    for (const char* name : CommandProperties) {
        // value gives a null pointer when the property is missing or its content does not convert
        // to a command. The null check is an ASSERT because CanExecute is called through this
        // pointer further down.
        auto* first = settings.property(name).value<CommandBase*>();
        auto* second = settings.property(name).value<CommandBase*>();
        ASSERT_NE(first, nullptr) << name;
        // A getter that built a new command on every read would pass the null check and fail here.
        // Comparing the two pointers shows that both reads reached the same object.
        EXPECT_EQ(first, second) << name;
        EXPECT_TRUE(first->CanExecute()) << name;
    }
    // The property and the C++ getter must lead to one object, so that a screen that binds by name
    // and code that calls the getter act on the same command.
    EXPECT_EQ(settings.property("UseLightThemeCommand").value<CommandBase*>(), settings.UseLightThemeCommand());
}

} // namespace
} // namespace Norv::Vorerev::App
