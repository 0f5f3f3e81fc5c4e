/*
 * Serves execution log snapshots from stub data: Load ignores the query and the stop token and
 * builds its result anew from the clock.
 */
#include "Norv/Vorerev/App/ViewModels/History/StubExecutionLogReader.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/ViewModels/History/ExecutionLogStubData.h"

namespace Norv::Vorerev::App::ViewModels {

using Services::ExecutionLogQuery;
using Services::ExecutionLogSnapshot;

StubExecutionLogReader::StubExecutionLogReader(std::shared_ptr<const Norv::Base::ITimeProvider> timeProvider)
    : m_timeProvider(std::move(timeProvider)) {
    // Load dereferences the clock unchecked, so null is refused here.
    if (!m_timeProvider) throw Norv::Base::ArgumentNullException("timeProvider");
}

ExecutionLogSnapshot StubExecutionLogReader::Load(const ExecutionLogQuery&, std::stop_token) {
    return ExecutionLogStubData::Build(*m_timeProvider);
}

} // namespace Norv::Vorerev::App::ViewModels
