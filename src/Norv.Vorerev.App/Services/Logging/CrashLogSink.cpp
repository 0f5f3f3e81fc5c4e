/*
 * Connects CrashLogger to the rolling file writer for as long as this object lives or until
 * Dispose.
 */
#include "Norv/Vorerev/App/Services/Logging/CrashLogSink.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"

namespace Norv::Vorerev::App::Services::Logging {

CrashLogSink::CrashLogSink(std::shared_ptr<RollingFileWriter> writer,
                           std::shared_ptr<const Norv::Base::ITimeProvider> clock)
    : m_writer(Norv::Base::Required(std::move(writer), "writer")), m_setClock(clock != nullptr) {
    if (m_setClock) {
        CrashLogger::SetTimeProvider(std::move(clock));
    }
    CrashLogger::SetSink(m_writer);
}

CrashLogSink::~CrashLogSink() { Dispose(); }

void CrashLogSink::Dispose() {
    // Matched by pointer, so a sink that has since replaced this one stays in place.
    CrashLogger::ClearSink(m_writer.get());
    if (m_setClock) {
        // Cleared first, so a second Dispose cannot remove a clock set later.
        m_setClock = false;
        CrashLogger::SetTimeProvider(nullptr);
    }
}

} // namespace Norv::Vorerev::App::Services::Logging
