/*
 * Words exit rules and execution cadences through a translate callback that supplies templates
 * with numbered placeholders. Fill puts the formatted amounts, times and counts into them. The
 * short and the long form of an exit rule make the same choices but read different keys, and the
 * full cadence text puts an option name before the cadence phrase. Nothing is stored between
 * calls.
 */
#include "Norv/Vorerev/App/Controls/RunRuleText.h"
#include "Norv/Vorerev/App/CountTexts.h"

#include "Norv/Base/NumberFormat.h"

namespace Norv::Vorerev::App::Controls {

namespace {

QString Fill(QString text, std::initializer_list<QString> args) {
    // Positional {0}, {1}: the texts carry no format specifiers.
    int index = 0;
    for (const QString& arg : args) {
        // Arguments go in one after another, so a "{1}" inside the first argument would be filled
        // by the second. Every occurrence of a placeholder is replaced, and an argument the
        // template does not mention is dropped.
        text.replace(QStringLiteral("{%1}").arg(index), arg);
        ++index;
    }
    return text;
}

QString Tr(const RunRuleTranslate& translate, const char* key) { return translate(QString::fromLatin1(key)); }

} // namespace

// 12.5 with currency " USD " gives "12.50 USD"; a blank currency leaves the number alone, without
// a trailing space.
QString ProfitAmountText(const Norv::Base::Decimal& amount, const QString& currency) {
    const QString number = QString::fromStdString(Norv::Base::FormatNumber(amount, "F2"));
    const QString code = currency.trimmed();
    return code.isEmpty() ? number : number + QLatin1Char(' ') + code;
}

QString HoldingText(int seconds, const RunRuleTranslate& translate) {
    // Only whole minutes use the minute text, so nothing is rounded: 120 reads as 2 minutes, 90 as
    // 90 seconds, and 0 as 0 minutes.
    if (seconds % 60 == 0) return Fill(Tr(translate, "RunHoldMinutesFmt"), {QString::number(seconds / 60)});
    return Fill(Tr(translate, "RunHoldSecondsFmt"), {QString::number(seconds)});
}

QString ExitRuleSummary(const ExitRule& rule, const RunRuleTranslate& translate) {
    // Manual wins over both switches, so a holding time or profit still stored in the rule is not
    // shown.
    if (rule.Manual) return Tr(translate, "WzPreviewExitManual");
    const QString hold = HoldingText(rule.HoldingSeconds, translate);
    const QString profit = ProfitAmountText(rule.ProfitAmount, rule.Currency);
    // Both must be tested before either one alone, or the profit half would be lost.
    if (rule.HoldingEnabled && rule.ProfitEnabled) return Fill(Tr(translate, "RunExitBothFmt"), {hold, profit});
    if (rule.HoldingEnabled) return Fill(Tr(translate, "RunExitHoldFmt"), {hold});
    if (rule.ProfitEnabled) return Fill(Tr(translate, "RunExitProfitFmt"), {profit});
    return Tr(translate, "WzPreviewExitAutoNone");
}

// Keeps the same order of cases as ExitRuleSummary; a new kind of rule needs a branch in both, or
// the two texts would tell different stories.
QString ExitRuleSentence(const ExitRule& rule, const RunRuleTranslate& translate) {
    if (rule.Manual) return Tr(translate, "WzExitPolicyManual");
    const QString hold = HoldingText(rule.HoldingSeconds, translate);
    const QString profit = ProfitAmountText(rule.ProfitAmount, rule.Currency);
    if (rule.HoldingEnabled && rule.ProfitEnabled) return Fill(Tr(translate, "RunExitPolicyBothFmt"), {hold, profit});
    if (rule.HoldingEnabled) return Fill(Tr(translate, "RunExitPolicyHoldFmt"), {hold});
    if (rule.ProfitEnabled) return Fill(Tr(translate, "RunExitPolicyProfitFmt"), {profit});
    return Tr(translate, "WzExitPolicyAutoNone");
}

QString CadencePhrase(const Cadence& cadence, const RunRuleTranslate& translate) {
    const QString interval = QString::number(cadence.IntervalSeconds);
    if (cadence.ModeKey == u"infinite") return Fill(Tr(translate, "RunCadenceUnlimitedFmt"), {interval});
    if (cadence.ModeKey == u"fixed") {
        // The count picks the template as well as filling it. The count is {0} and the interval
        // {1} here, while the unlimited text has the interval as {0}.
        return Fill(translate(CountKey(u"RunCadenceFixedFmt", cadence.Executions)),
                    {QString::number(cadence.Executions), interval});
    }
    // Any other mode key reads as a single execution, and its interval is not mentioned.
    return Tr(translate, "RunCadenceOnce");
}

QString CadenceText(const Cadence& cadence, const RunRuleTranslate& translate) {
    // Tests the same mode keys as CadencePhrase, with the same fallback, so the option name and
    // the phrase agree. Change the two together.
    const char* option = cadence.ModeKey == u"infinite" ? "WzExecutionInfinite"
                         : cadence.ModeKey == u"fixed"  ? "WzExecutionFixed"
                                                        : "WzExecutionOnce";
    return Tr(translate, option) + QStringLiteral(" \u00B7 ") + CadencePhrase(cadence, translate);
}

} // namespace Norv::Vorerev::App::Controls
