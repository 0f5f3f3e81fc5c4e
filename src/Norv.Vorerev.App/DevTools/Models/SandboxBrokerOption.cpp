/*
 * Joins name, server and platform with single spaces into one search text, so a query can match
 * any of them or run across two, as "SC ICMarkets" does; also prints the option for display.
 */
#include "Norv/Vorerev/App/DevTools/SandboxBrokerOption.h"

namespace Norv::Vorerev::App::DevTools {

QString SandboxBrokerOption::SearchSelectSearchText() const {
    return Name + QLatin1Char(' ') + Server + QLatin1Char(' ') + Platform;
}

QString SandboxBrokerOption::ToString() const {
    return QStringLiteral("SandboxBrokerOption { Name = %1, Server = %2, Platform = %3, SearchSelectTitle = %4, "
                          "SearchSelectSubtitle = %5, SearchSelectSearchText = %6 }")
        .arg(Name, Server, Platform, SearchSelectTitle(), SearchSelectSubtitle(), SearchSelectSearchText());
}

} // namespace Norv::Vorerev::App::DevTools
