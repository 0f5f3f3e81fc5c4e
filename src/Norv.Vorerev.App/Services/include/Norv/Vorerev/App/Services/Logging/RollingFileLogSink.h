#pragma once

#include "Norv/Base/ILogSink.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/LogEntry.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileWriter.h"

#include <memory>
#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Logging {

// The application log as a sink of the logger factory: applies MinimumLevel (None is never
// written), turns each accepted call into an entry and offers it to the writer.
//
// Text values placed into a message or a scope have their carriage returns and line feeds
// written as "\r" and "\n", so an outside value cannot start a line of its own; line breaks of
// the template itself and exception texts stay as they are.
class RollingFileLogSink : public Norv::Base::ILogSink {
public:
    // Clock: the time of entries that carry none. ArgumentNullException for a missing writer or
    // clock.
    RollingFileLogSink(std::shared_ptr<RollingFileWriter> writer, std::shared_ptr<const Norv::Base::ITimeProvider> clock);

    bool IsEnabled(Norv::Base::LogLevel level, std::string_view category) const override;
    // An empty message without an exception writes nothing.
    void Write(const Norv::Base::LogEntry& entry) override;

    // The entry the file receives, or none when nothing is to be written.
    std::optional<RollingFileLogEntry> BuildEntry(const Norv::Base::LogEntry& entry) const;

    // "\r" and "\n" for carriage return and line feed; everything else as it stands.
    static std::string EscapeLineBreaks(std::string_view text);

private:
    std::shared_ptr<RollingFileWriter> m_writer;
    std::shared_ptr<const Norv::Base::ITimeProvider> m_clock;
    Norv::Base::LogLevel m_minimumLevel;
};

} // namespace Norv::Vorerev::App::Services::Logging
