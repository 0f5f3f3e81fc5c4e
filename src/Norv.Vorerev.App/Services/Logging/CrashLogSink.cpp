#include "Norv/Vorerev/App/Services/Logging/CrashLogSink.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"

namespace Norv::Vorerev::App::Services::Logging {

CrashLogSink::CrashLogSink(std::shared_ptr<RollingFileWriter> writer)
    : m_writer(Norv::Base::Required(std::move(writer), "writer")) {
    CrashLogger::SetSink(m_writer);
}

CrashLogSink::~CrashLogSink() { Dispose(); }

void CrashLogSink::Dispose() { CrashLogger::ClearSink(m_writer.get()); }

} // namespace Norv::Vorerev::App::Services::Logging
