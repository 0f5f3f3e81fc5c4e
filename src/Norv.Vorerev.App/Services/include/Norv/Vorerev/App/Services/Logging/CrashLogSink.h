#pragma once

#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileWriter.h"

#include <memory>

namespace Norv::Vorerev::App::Services::Logging {

// While it lives, crash records go through the application log's writer: building it installs
// the writer as the crash sink (and the given clock as the crash records' clock), disposing it
// takes them out again.
class CrashLogSink : public Norv::Base::IDisposable {
public:
    // ArgumentNullException naming "writer" when it is missing.
    explicit CrashLogSink(std::shared_ptr<RollingFileWriter> writer,
                          std::shared_ptr<const Norv::Base::ITimeProvider> clock = nullptr);
    ~CrashLogSink() override;
    CrashLogSink(const CrashLogSink&) = delete;
    CrashLogSink& operator=(const CrashLogSink&) = delete;

    void Dispose() override;

private:
    std::shared_ptr<RollingFileWriter> m_writer;
    bool m_setClock;
};

} // namespace Norv::Vorerev::App::Services::Logging
