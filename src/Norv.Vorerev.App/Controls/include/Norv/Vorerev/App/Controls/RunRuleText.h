#pragma once

#include "Norv/Base/Decimal.h"

#include <QString>

#include <functional>

namespace Norv::Vorerev::App::Controls {

using RunRuleTranslate = std::function<QString(const QString& key)>;

// The close rule as the engine applies it: a condition that is off names no figure, and the
// profit amount is money in the account's currency.
struct ExitRule {
    bool Manual = false;
    bool HoldingEnabled = false;
    int HoldingSeconds = 0;
    bool ProfitEnabled = false;
    Norv::Base::Decimal ProfitAmount;
    // The account's currency code; empty while it is not known, and then no code is shown.
    QString Currency;

    bool operator==(const ExitRule&) const = default;
};

// "manual", "automatic, no conditions", "≥5 min hold · set profit ≥ 10.00 USD".
QString ExitRuleSummary(const ExitRule& rule, const RunRuleTranslate& translate);
// The sentence form: "Automatic after ≥5 min hold and set profit ≥ 10.00 USD".
QString ExitRuleSentence(const ExitRule& rule, const RunRuleTranslate& translate);
// "10.00 USD", or "10.00" without a known currency.
QString ProfitAmountText(const Norv::Base::Decimal& amount, const QString& currency);
// "5 min" for whole minutes, else "90 s".
QString HoldingText(int seconds, const RunRuleTranslate& translate);

// How many sets run: the keys of the wizard's cadence ("single", "fixed", "infinite"), the
// number of sets (used by "fixed" only) and the seconds between sets (not for "single").
struct Cadence {
    QString ModeKey;
    int Executions = 1;
    int IntervalSeconds = 0;

    bool operator==(const Cadence&) const = default;
};

// "one set, then stop", "5 sets, 10 s apart", "sets without limit, 10 s apart, until stopped".
QString CadencePhrase(const Cadence& cadence, const RunRuleTranslate& translate);
// The option's own name and the phrase: "N times · 5 sets, 10 s apart".
QString CadenceText(const Cadence& cadence, const RunRuleTranslate& translate);

} // namespace Norv::Vorerev::App::Controls
