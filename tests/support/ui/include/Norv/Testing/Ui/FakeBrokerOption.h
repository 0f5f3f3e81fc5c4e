/*
 * Supplies one server entry for a searchable select, showing the server as the title and the name
 * beneath it, with all its texts fixed at construction.
 */
#pragma once

#include "Norv/Vorerev/App/Controls/ISearchSelectItem.h"

#include <QObject>
#include <QString>

namespace Norv::Testing::Ui {

// One server of the broker directory as the bind modal's server select lists it.
class FakeBrokerOption : public QObject, public Norv::Vorerev::App::Controls::ISearchSelectItem {
    Q_OBJECT
    Q_INTERFACES(Norv::Vorerev::App::Controls::ISearchSelectItem)
    Q_PROPERTY(QString Name MEMBER m_name CONSTANT)
    Q_PROPERTY(QString Server MEMBER m_server CONSTANT)
    Q_PROPERTY(QString Platform MEMBER m_platform CONSTANT)
public:
    FakeBrokerOption(QString name, QString server, QString platform, QObject* parent = nullptr)
        : QObject(parent), m_name(std::move(name)), m_server(std::move(server)), m_platform(std::move(platform)) {}

    QString SearchSelectTitle() const override { return m_server; }
    QString SearchSelectSubtitle() const override { return m_name; }
    // Joins all three texts so that a query can hit any of them; "srv-1", "Acme" and "Pro" give
    // "srv-1 Acme Pro". The spaces keep neighbouring words from running together.
    QString SearchSelectSearchText() const override { return m_server + u' ' + m_name + u' ' + m_platform; }

private:
    QString m_name;
    QString m_server;
    QString m_platform;
};

} // namespace Norv::Testing::Ui
