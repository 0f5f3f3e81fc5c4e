/*
 * Keeps the descriptive values of one strategy as plain text and text lists, and exposes them to
 * Qt's property system so that QML can read and write them by name. A property read or write goes
 * through the same getter and setter that C++ callers use, straight to one member. Nothing is
 * validated, and no value depends on another. As a QObject it cannot be copied, so holders share
 * it by pointer and a write through one of them shows for all.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace Norv::Vorerev::App::ViewModels::Home {

// The strategy an execution set belongs to. A plain store: filled member by member when the
// row is built; the change signals exist for bindings and are never raised. The Home tab reads
// only Id and Kind; the descriptive texts and lists are filled by the sample data.
class StrategyDescriptor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Id READ Id WRITE SetId NOTIFY IdChanged)
    Q_PROPERTY(QString Name READ Name WRITE SetName NOTIFY NameChanged)
    Q_PROPERTY(QString Kind READ Kind WRITE SetKind NOTIFY KindChanged)
    Q_PROPERTY(QString Description READ Description WRITE SetDescription NOTIFY DescriptionChanged)
    Q_PROPERTY(QString Horizon READ Horizon WRITE SetHorizon NOTIFY HorizonChanged)
    Q_PROPERTY(QString RiskTier READ RiskTier WRITE SetRiskTier NOTIFY RiskTierChanged)
    Q_PROPERTY(QString Owner READ Owner WRITE SetOwner NOTIFY OwnerChanged)
    Q_PROPERTY(QString Version READ Version WRITE SetVersion NOTIFY VersionChanged)
    Q_PROPERTY(QString Created READ Created WRITE SetCreated NOTIFY CreatedChanged)
    Q_PROPERTY(QString Status READ Status WRITE SetStatus NOTIFY StatusChanged)
    Q_PROPERTY(QStringList Symbols READ Symbols WRITE SetSymbols NOTIFY SymbolsChanged)
    Q_PROPERTY(QStringList AccountLogins READ AccountLogins WRITE SetAccountLogins NOTIFY AccountLoginsChanged)
public:
    using QObject::QObject;

    QString Id() const { return m_id; }
    // Assigns without comparing or emitting, as the other setters do. A binding that has already
    // read the value keeps the old text, so fill the object before a view binds to it.
    void SetId(const QString& value) { m_id = value; }
    QString Name() const { return m_name; }
    void SetName(const QString& value) { m_name = value; }
    QString Kind() const { return m_kind; }
    void SetKind(const QString& value) { m_kind = value; }
    QString Description() const { return m_description; }
    void SetDescription(const QString& value) { m_description = value; }
    QString Horizon() const { return m_horizon; }
    void SetHorizon(const QString& value) { m_horizon = value; }
    QString RiskTier() const { return m_riskTier; }
    void SetRiskTier(const QString& value) { m_riskTier = value; }
    QString Owner() const { return m_owner; }
    void SetOwner(const QString& value) { m_owner = value; }
    QString Version() const { return m_version; }
    void SetVersion(const QString& value) { m_version = value; }
    // Held as text, not as a date, so comparing two values goes character by character: "10" sorts
    // before "9".
    QString Created() const { return m_created; }
    void SetCreated(const QString& value) { m_created = value; }
    QString Status() const { return m_status; }
    void SetStatus(const QString& value) { m_status = value; }
    QStringList Symbols() const { return m_symbols; }
    // Replaces the whole list. Appending to the result of Symbols() changes only a temporary copy;
    // to add one entry, copy the list, append to it and set it back.
    void SetSymbols(const QStringList& value) { m_symbols = value; }
    QStringList AccountLogins() const { return m_accountLogins; }
    void SetAccountLogins(const QStringList& value) { m_accountLogins = value; }

signals:
    // The NOTIFY clauses name these signals, so moc needs each one declared in step with its
    // property.
    void IdChanged();
    void NameChanged();
    void KindChanged();
    void DescriptionChanged();
    void HorizonChanged();
    void RiskTierChanged();
    void OwnerChanged();
    void VersionChanged();
    void CreatedChanged();
    void StatusChanged();
    void SymbolsChanged();
    void AccountLoginsChanged();

private:
    // Starts as a null QString, for which isEmpty() is true, so an unset text reads as empty.
    QString m_id;
    QString m_name;
    QString m_kind;
    QString m_description;
    QString m_horizon;
    QString m_riskTier;
    QString m_owner;
    QString m_version;
    QString m_created;
    QString m_status;
    QStringList m_symbols;
    QStringList m_accountLogins;
};

} // namespace Norv::Vorerev::App::ViewModels::Home
