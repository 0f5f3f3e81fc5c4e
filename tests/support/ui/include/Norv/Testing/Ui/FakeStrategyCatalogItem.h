/*
 * Wraps one catalogue record so that QML can read it by property name. The record goes in through
 * the constructor and is not changed afterwards, which is what lets the properties be CONSTANT.
 * Plain fields are passed on as they are, while the texts and the disabled flag are asked of the
 * record itself, so the card sees the record's own rules.
 */
#pragma once

#include "Norv/Vorerev/App/Services/Instances/StrategyCatalogItem.h"

#include <QObject>
#include <QString>

namespace Norv::Testing::Ui {

// One catalogue entry as the catalogue card reads it: the record's fields and computed
// members by name, fixed once made, with no change notification (entries are fixed records).
class FakeStrategyCatalogItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Id READ Id CONSTANT)
    Q_PROPERTY(QString Name READ Name CONSTANT)
    Q_PROPERTY(QString Tagline READ Tagline CONSTANT)
    Q_PROPERTY(QString Description READ Description CONSTANT)
    Q_PROPERTY(QString IconKey READ IconKey CONSTANT)
    Q_PROPERTY(QString Horizon READ Horizon CONSTANT)
    Q_PROPERTY(QString RiskTier READ RiskTier CONSTANT)
    Q_PROPERTY(int Legs READ Legs CONSTANT)
    Q_PROPERTY(int MinAccounts READ MinAccounts CONSTANT)
    Q_PROPERTY(bool Available READ Available CONSTANT)
    Q_PROPERTY(QString LegsText READ LegsText CONSTANT)
    Q_PROPERTY(QString MinAccountsText READ MinAccountsText CONSTANT)
    Q_PROPERTY(bool IsDisabled READ IsDisabled CONSTANT)
public:
    // Takes the record by value and moves it in: a caller passing a temporary avoids a copy, and
    // one passing a named record keeps its own unchanged.
    explicit FakeStrategyCatalogItem(Norv::Vorerev::App::Services::StrategyCatalogItem item, QObject* parent = nullptr)
        : QObject(parent), m_item(std::move(item)) {}

    // A reference into this object, valid only while it lives; copy the record to keep it longer.
    const Norv::Vorerev::App::Services::StrategyCatalogItem& Item() const { return m_item; }
    QString Id() const { return m_item.Id; }
    QString Name() const { return m_item.Name; }
    QString Tagline() const { return m_item.Tagline; }
    QString Description() const { return m_item.Description; }
    QString IconKey() const { return m_item.IconKey; }
    QString Horizon() const { return m_item.Horizon; }
    QString RiskTier() const { return m_item.RiskTier; }
    int Legs() const { return m_item.Legs; }
    int MinAccounts() const { return m_item.MinAccounts; }
    bool Available() const { return m_item.Available; }
    QString LegsText() const { return m_item.LegsText(); }
    QString MinAccountsText() const { return m_item.MinAccountsText(); }
    bool IsDisabled() const { return m_item.IsDisabled(); }

private:
    Norv::Vorerev::App::Services::StrategyCatalogItem m_item;
};

} // namespace Norv::Testing::Ui
