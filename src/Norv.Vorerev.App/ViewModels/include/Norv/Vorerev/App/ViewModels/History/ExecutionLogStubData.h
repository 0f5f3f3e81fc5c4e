#pragma once

#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/App/Services/History/ExecutionHistoryRecords.h"

#include <array>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::ViewModels {

// A complete, deterministic sample history: seven accounts, three strategies, 38 sets with
// their orders, drawn by a fixed-seed generator; only the times follow the clock's local now.
class ExecutionLogStubData {
public:
    static const std::vector<Services::ExecAccountRef>& SampleAccounts();
    static const std::vector<Services::ExecStrategyRef>& SampleStrategies();
    static const std::array<std::string, 6>& SampleSymbols();
    static const std::array<std::string, 4>& SampleRoutes();

    // Sets in generation order (newest first); orders newest first, stable.
    static Services::ExecutionLogSnapshot Build(const Norv::Base::ITimeProvider& timeProvider);
};

} // namespace Norv::Vorerev::App::ViewModels
