#pragma once

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceLegCloser.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace Norv::Vorerev::App::ViewModels {

// A screen's Close of one leg: the service closes it at its broker and books what the broker did,
// off the UI thread. None when the screen went first; no closer closes nothing.
inline QCoro::Task<std::optional<Services::LegCloseOutcome>> CloseLegOffUiThread(
    std::shared_ptr<Services::IInstanceLegCloser> closer, std::string orderId, std::stop_token lifetime) {
    if (!closer) co_return Services::LegCloseOutcome{};
    try {
        auto work = RunOffUiThread([closer, orderId](std::stop_token token) { return closer->CloseOnce(orderId, token); },
                                   lifetime);
        co_return co_await std::move(work);
    } catch (const Norv::Base::OperationCanceledException&) {
        co_return std::nullopt;
    }
}

} // namespace Norv::Vorerev::App::ViewModels
