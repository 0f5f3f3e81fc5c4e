#pragma once

#include <QMetaType>
#include <QString>

namespace Norv::Vorerev::App::Services {

// One entry of the strategy catalogue, filled by the Strategies screen. A value type that QML
// reads by its member names (the catalogue cards and the wizard's header).
struct StrategyCatalogItem {
    Q_GADGET
    Q_PROPERTY(QString Id MEMBER Id)
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(QString Tagline MEMBER Tagline)
    Q_PROPERTY(QString Description MEMBER Description)
    Q_PROPERTY(QString IconKey MEMBER IconKey)
    Q_PROPERTY(QString Horizon MEMBER Horizon)
    Q_PROPERTY(QString RiskTier MEMBER RiskTier)
    Q_PROPERTY(int Legs MEMBER Legs)
    Q_PROPERTY(int MinAccounts MEMBER MinAccounts)
    Q_PROPERTY(bool Available MEMBER Available)
    Q_PROPERTY(bool IsDisabled READ IsDisabled)
    Q_PROPERTY(QString LegsText READ LegsText)
    Q_PROPERTY(QString MinAccountsText READ MinAccountsText)
public:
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

Q_DECLARE_METATYPE(Norv::Vorerev::App::Services::StrategyCatalogItem)
