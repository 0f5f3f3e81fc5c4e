#pragma once

#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/TimeSpan.h"

#include <QCoro/QCoroTask>

#include <stop_token>

namespace Norv::Vorerev::Auth::Http {

// Waits on the given clock without blocking the event loop: resumes on the calling thread once
// the clock reaches the delay (a manual clock's Advance, or the system clock's timer thread).
// A delay of zero or less completes at once. OperationCanceledException when the token stops
// first. The clock must outlive the wait.
QCoro::Task<void> DelayAsync(Norv::Base::ITimeProvider& clock, Norv::Base::TimeSpan delay, std::stop_token token);

} // namespace Norv::Vorerev::Auth::Http
