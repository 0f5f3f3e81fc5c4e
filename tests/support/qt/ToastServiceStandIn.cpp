/*
 * Turns plain values into toast messages and shows them, on the calling thread or from a worker
 * thread.
 */
#include "Norv/Testing/ToastServiceStandIn.h"

#include <thread>

namespace Norv::Testing {

using Norv::Base::TimeSpan;
using Norv::Vorerev::App::StatusKind;
using Norv::Vorerev::App::Services::ToastMessage;

ToastMessage ToastServiceStandIn::Message(int severity, const QVariant& title, const QString& body,
                                          int durationMs) {
    ToastMessage message;
    message.Severity = static_cast<StatusKind>(severity);
    // A null or invalid title leaves the message's Title at its default instead of setting an
    // empty string.
    if (!title.isNull() && title.isValid()) {
        message.Title = title.toString();
    }
    message.Body = body;
    // Widened before multiplying, so the tick count is computed in 64 bits.
    message.Duration = TimeSpan(static_cast<std::int64_t>(durationMs) * TimeSpan::TicksPerMillisecond);
    return message;
}

void ToastServiceStandIn::publish(int severity, const QVariant& title, const QString& body, int durationMs) {
    Show(Message(severity, title, body, durationMs));
}

void ToastServiceStandIn::publishFromWorker(int count, const QString& prefix, int durationMs) {
    std::thread worker([this, count, prefix, durationMs] {
        for (int i = 1; i <= count; ++i) {
            Show(Message(1, QVariant(), QStringLiteral("%1 %2").arg(prefix).arg(i), durationMs));
        }
    });
    // Blocks the caller until the worker has made all its Show calls; destroying a thread that is
    // still joinable would terminate the process.
    worker.join();
}

} // namespace Norv::Testing
