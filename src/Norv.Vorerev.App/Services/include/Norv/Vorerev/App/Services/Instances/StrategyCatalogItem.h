#pragma once

#include <QString>

namespace Norv::Vorerev::App::Services {

// One entry of the strategy catalogue, filled by the Strategies screen.
struct StrategyCatalogItem {
    QString Id;
    QString Name;
    QString Tagline;
    QString Description;
    QString IconKey;
    QString Horizon;
    QString RiskTier;
    int Legs = 0;
    int MinAccounts = 0;
    bool Available = false;

    QString LegsText() const { return QString::number(Legs); }
    QString MinAccountsText() const { return QString::number(MinAccounts); }
    bool IsDisabled() const { return !Available; }

    bool operator==(const StrategyCatalogItem&) const = default;
};

} // namespace Norv::Vorerev::App::Services
