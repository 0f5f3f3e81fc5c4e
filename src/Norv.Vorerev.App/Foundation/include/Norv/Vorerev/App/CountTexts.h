#pragma once

#include <QString>
#include <QStringView>

#include <array>

namespace Norv::Vorerev::App {

// A text that counts something has a singular form for a count of one. English needs it;
// Chinese has one form, so its singular entry repeats the plural one.
struct CountTextKeys {
    QStringView Many;
    QStringView One;
};

// Every count text of the language table with its singular key. A count text is read only
// through CountKey, so a new one without a singular is caught by the table's test.
inline constexpr std::array<CountTextKeys, 10> CountTexts{{
    {u"IxRunningCardLegsCountFmt", u"IxRunningCardLegsCountFmtOne"},
    {u"InOpenLegsCountFmt", u"InOpenLegsCountFmtOne"},
    {u"RunCadenceFixedFmt", u"RunCadenceFixedOne"},
    {u"ExecLogKpiSetsDeltaFmt", u"ExecLogKpiSetsDeltaFmtOne"},
    {u"ExecLogKpiPnlDeltaFmt", u"ExecLogKpiPnlDeltaFmtOne"},
    {u"ExecLogKpiWinRateDeltaFmt", u"ExecLogKpiWinRateDeltaFmtOne"},
    {u"ExecLogAccountLegsFmt", u"ExecLogAccountLegsFmtOne"},
    {u"ExecLogLegsHeaderFmt", u"ExecLogLegsHeaderFmtOne"},
    {u"TerminalSetsPillFmt", u"TerminalSetsPillFmtOne"},
    {u"TerminalOrdersPillFmt", u"TerminalOrdersPillFmtOne"},
}};

// The key to read for a count: the singular one for exactly one, else the key itself.
inline QString CountKey(QStringView key, long long count) {
    if (count == 1) {
        for (const CountTextKeys& keys : CountTexts) {
            if (keys.Many == key) return keys.One.toString();
        }
    }
    return key.toString();
}

} // namespace Norv::Vorerev::App
