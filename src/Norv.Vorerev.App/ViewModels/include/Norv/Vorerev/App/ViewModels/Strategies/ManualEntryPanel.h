#pragma once

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/ManualEntryPlan.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Engine/Deciders/HedgingDirection.h"
#endif

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

namespace Norv::Vorerev::App::ViewModels::Strategies {

class QuoteRow;

// The two manual entry plans of a two-leg instance and the one gate their open commands
// share: while either open runs both refuse, and after an accepted open they stay shut until
// the owner reports that the instance's availability changed, so a press queued behind an
// accepted open cannot open a second set. A refused or failed open reopens the gate. A plan
// opens only once it has a basis. Belongs to the UI thread.
class ManualEntryPanel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::ViewModels::Strategies::ManualEntryPlan* ALongBShort READ ALongBShort WRITE
                   SetALongBShort NOTIFY StoredValuesChanged)
    Q_PROPERTY(Norv::Vorerev::App::ViewModels::Strategies::ManualEntryPlan* AShortBLong READ AShortBLong WRITE
                   SetAShortBLong NOTIFY StoredValuesChanged)
public:
    // Opens both legs in the direction and answers whether the open was accepted.
    using OpenFn = std::function<QCoro::Task<bool>(Engine::HedgingDirection direction)>;
    // The owner's availability: the engine hosts the instance and it waits for an entry.
    using CanOpenFn = std::function<bool()>;

    ManualEntryPanel(AppSettingsViewModel* settings, OpenFn open, CanOpenFn canOpen, QObject* parent = nullptr);

    // Plain stores: their NOTIFY is never raised.
    ManualEntryPlan* ALongBShort() const { return m_aLongBShort; }
    void SetALongBShort(ManualEntryPlan* value) { m_aLongBShort = value; }
    ManualEntryPlan* AShortBLong() const { return m_aShortBLong; }
    void SetAShortBLong(ManualEntryPlan* value) { m_aShortBLong = value; }

    // Both plans' bases from the last quotes of legs A and B; nothing without a tick on both
    // or without a positive point size.
    void UpdateBasis(const QuoteRow& legA, const QuoteRow& legB, const Norv::Base::Decimal& pointSize);
    // Either leg's quote is stale: both directions' basis is marked so.
    void SetStale(bool value);

    // Whether the instance can take a manual open changed: a gate held shut by an accepted
    // open reopens, and both commands ask again.
    void OnAvailabilityChanged();
    // A notice that left the availability as it was: both commands ask again, the gate stays.
    void RefreshCommands();

    bool IsOpenRunning() const { return m_gate == Gate::Running; }
    bool IsAwaitingStatus() const { return m_gate == Gate::AwaitingStatus; }

    void RefreshLocalizedText();

signals:
    void StoredValuesChanged();

private:
    enum class Gate { Open, Running, AwaitingStatus };

    AsyncRelayCommand* MakeOpenCommand(ManualEntryPlan* plan);
    QCoro::Task<void> OpenAsync(Engine::HedgingDirection direction);
    void SetGate(Gate gate);
    void NotifyCommands();

    OpenFn m_open;
    CanOpenFn m_canOpen;
    Gate m_gate = Gate::Open;
    QPointer<ManualEntryPlan> m_aLongBShort;
    QPointer<ManualEntryPlan> m_aShortBLong;
    QPointer<AsyncRelayCommand> m_openALongBShort;
    QPointer<AsyncRelayCommand> m_openAShortBLong;
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
