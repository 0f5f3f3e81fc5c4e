#pragma once

#include "Norv/Vorerev/App/RowListModel.h"

#include <QObject>
#include <QString>

#include <stop_token>
#include <string_view>

namespace Norv::Vorerev::App::Services {

// The observable list of strategy-instance rows that the Strategies and Home screens show,
// kept current from the engine's lifecycle events, the accounts' connection states and the
// ledger. Instances and every row change only on the UI thread. The operations that take a
// stop token block on the ledger: call them off the UI thread.
class IStrategyInstancesService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~IStrategyInstancesService() override = default;

    // The first call loads the rows and subscribes; later calls return at once, also while the
    // first still runs. A failed first load may be tried again.
    virtual void EnsureInitialized(std::stop_token token = {}) = 0;
    // Rows of StrategyInstanceItem; bind only.
    virtual RowListModel* Instances() = 0;
    // An order of the instance is Pending, Submitted, Opened or Closing. A failed read is
    // logged and answers false.
    virtual bool HasOpenLedgerExposure(std::string_view instanceId, std::stop_token token = {}) = 0;
    // A set of the instance in "ManualIntervention" still has such an order. A failed read is
    // logged and answers false.
    virtual bool HasUnclosedManualInterventionLeg(std::string_view instanceId, std::stop_token token = {}) = 0;
    // Re-reads the instance's record and re-projects its row. A failed read is logged and the
    // row stays as it was; a stop propagates.
    virtual void RefreshFromLedger(std::string_view instanceId, std::stop_token token = {}) = 0;
    // Drops every subscription, aggregator and row; a later EnsureInitialized loads again. Waits
    // for the ledger refreshes in flight, so call it off the UI thread; the rows are cleared by
    // posted work.
    virtual void Reset() = 0;

signals:
    // On the UI thread, after a lifecycle event or a ledger refresh changed a row's State.
    void ItemStateChanged(const QString& instanceId);
};

} // namespace Norv::Vorerev::App::Services
