#pragma once

#ifndef Q_MOC_RUN
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceStatus.h"
#endif

#include <QString>

namespace Norv::Vorerev::App::DevTools {

// What the strategies preview's developer panel asks of a running session: force an
// instance's status, stop an instance, add a fake instance. Called on the UI thread; each call
// returns at once and does its work elsewhere. Developer builds only.
class IStrategyDevTools {
public:
    virtual ~IStrategyDevTools() = default;

    virtual void ApplyStatus(const QString& instanceId, Engine::StrategyInstanceStatus status) = 0;
    virtual void StopInstance(const QString& instanceId) = 0;
    virtual void CreateFakeInstance(const QString& instanceId, const QString& typeCode) = 0;
};

} // namespace Norv::Vorerev::App::DevTools
