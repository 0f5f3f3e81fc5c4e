#pragma once

#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/App/Services/History/IExecutionLogReader.h"

#include <memory>

namespace Norv::Vorerev::App::ViewModels {

// The sample history for previews: every load ignores the query and the token and returns
// ExecutionLogStubData::Build over the given clock. Keeps no state and does no I/O.
class StubExecutionLogReader final : public Services::IExecutionLogReader {
public:
    // ArgumentNullException("timeProvider") when absent.
    explicit StubExecutionLogReader(std::shared_ptr<const Norv::Base::ITimeProvider> timeProvider);

    Services::ExecutionLogSnapshot Load(const Services::ExecutionLogQuery& query, std::stop_token token = {}) override;

private:
    std::shared_ptr<const Norv::Base::ITimeProvider> m_timeProvider;
};

} // namespace Norv::Vorerev::App::ViewModels
