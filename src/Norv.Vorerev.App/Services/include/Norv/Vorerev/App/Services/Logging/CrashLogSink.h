#pragma once

#include "Norv/Base/IDisposable.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileWriter.h"

#include <memory>

namespace Norv::Vorerev::App::Services::Logging {

// While it lives, crash records go through the application log's writer: building it installs
// the writer as the crash sink, disposing it takes the writer out again.
class CrashLogSink : public Norv::Base::IDisposable {
public:
    // ArgumentNullException naming "writer" when it is missing.
    explicit CrashLogSink(std::shared_ptr<RollingFileWriter> writer);
    ~CrashLogSink() override;
    CrashLogSink(const CrashLogSink&) = delete;
    CrashLogSink& operator=(const CrashLogSink&) = delete;

    void Dispose() override;

private:
    std::shared_ptr<RollingFileWriter> m_writer;
};

} // namespace Norv::Vorerev::App::Services::Logging
