#pragma once

#include "Norv/Vorerev/App/UiPost.h"

// moc reads only the class; the service's types stay out of its way.
#ifndef Q_MOC_RUN
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ITimer.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/Services/Ledger/UnrecordedOrderSweep.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#endif

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::ViewModels {

// The orders open at a bound account's broker that the ledger does not hold, as the sweeps found
// them: one line each (ticket, symbol, side, lots, account), under "open at the broker, not
// recorded by this program". Nothing here closes them. UI thread only; the list is read on the
// sweep's and the timer's threads and posted here.
class UnrecordedOrdersViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title NOTIFY TextsChanged)
    // The title over the orders of one instance's accounts only.
    Q_PROPERTY(QString InstanceTitle READ InstanceTitle NOTIFY TextsChanged)
    Q_PROPERTY(QString Note READ Note NOTIFY TextsChanged)
    // Moves on at every change of the list, so a binding over RowsFor reads it again.
    Q_PROPERTY(int Revision READ Revision NOTIFY RowsChanged)

public:
    struct Dependencies {
        std::shared_ptr<Services::UnrecordedOrderSweep> Sweep;  // may be absent: the timer alone reads
        std::shared_ptr<Services::IGlobalSession> Session;      // account names; may be absent
        std::shared_ptr<Norv::Base::ITimeProvider> Clock;
        std::shared_ptr<const ITranslator> Translator;
        std::shared_ptr<IUiPost> Ui;
    };
    // One listed order, as read.
    struct Row {
        std::string Account;
        std::string AccountName;
        std::string Ticket;
        std::string Symbol;
        Platforms::Abstractions::OrderSide Side = Platforms::Abstractions::OrderSide::Buy;
        std::string Lots;

        bool operator==(const Row&) const = default;
    };

    // The engine's own sweeps (a running instance's) fill the list too: read again this often.
    static inline const Norv::Base::TimeSpan Period = Norv::Base::TimeSpan::FromSeconds(2);

    // ArgumentNullException naming the first missing one of "clock", "translator", "ui".
    explicit UnrecordedOrdersViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~UnrecordedOrdersViewModel() override;

    QString Title() const;
    QString InstanceTitle() const;
    QString Note() const;
    int Revision() const { return m_revision; }

    // The lines of these accounts' orders ({ "text", "ticket", "account" } each), in the list's
    // order; every account's for an empty list.
    Q_INVOKABLE QVariantList RowsFor(const QStringList& accountIds) const;

    // The line of one order.
    static QString TextOf(const Row& row, const ITranslator& translator);

signals:
    void TextsChanged();
    void RowsChanged();

private:
    static std::vector<Row> Read(const std::shared_ptr<Services::IGlobalSession>& session);
    void Show(std::vector<Row> rows);

    std::shared_ptr<Services::UnrecordedOrderSweep> m_sweep;
    std::shared_ptr<Services::IGlobalSession> m_session;
    std::shared_ptr<const ITranslator> m_translator;
    std::shared_ptr<IUiPost> m_ui;
    std::vector<Row> m_rows;
    int m_revision = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<Norv::Base::ITimer> m_timer;
};

} // namespace Norv::Vorerev::App::ViewModels
