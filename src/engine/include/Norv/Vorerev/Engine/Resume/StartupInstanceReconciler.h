/*
 * Keeps shared ownership of three repositories, a clock and a logger for as long as the object
 * lives, and offers nothing beyond construction and destruction.
 */
#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/Engine/Resume/IStartupInstanceReconciler.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"

#include <memory>

namespace Norv::Vorerev::Engine {

// Holds what interrupting stored instances at start-up needs; nothing calls it yet.
class StartupInstanceReconciler final : public IStartupInstanceReconciler {
public:
    // ArgumentNullException naming the first missing dependency, in parameter order.
    StartupInstanceReconciler(std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
                              std::shared_ptr<State::Repositories::IStrategyEventsRepository> events,
                              std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                              std::shared_ptr<const Norv::Base::ITimeProvider> time,
                              std::shared_ptr<Norv::Base::ILogger> logger);

private:
    // Shared ownership keeps each dependency alive at least as long as this object, even if
    // whoever built it lets go first.
    std::shared_ptr<State::Repositories::IStrategyInstancesRepository> m_instances;
    std::shared_ptr<State::Repositories::IStrategyEventsRepository> m_events;
    std::shared_ptr<State::Repositories::IOrdersRepository> m_orders;
    // The pointee is const, so only the clock's const operations can be called through this
    // member; a shared_ptr to a non-const clock still converts to it implicitly when passed in.
    std::shared_ptr<const Norv::Base::ITimeProvider> m_time;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
};

} // namespace Norv::Vorerev::Engine
