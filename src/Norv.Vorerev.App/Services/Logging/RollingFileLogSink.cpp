#include "Norv/Vorerev/App/Services/Logging/RollingFileLogSink.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/MessageTemplate.h"

#include <algorithm>
#include <vector>

namespace Norv::Vorerev::App::Services::Logging {

namespace {

using Norv::Base::FormatArg;

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

bool AnyTextWithLineBreak(const std::vector<FormatArg>& args) {
    return std::any_of(args.begin(), args.end(), [](const FormatArg& arg) {
        const auto* text = std::get_if<std::string>(&arg.Get());
        return text != nullptr && HasLineBreak(*text);
    });
}

// The template rendered again with its text values escaped; the already rendered text when no
// value needs it (the common case costs nothing extra).
std::string RenderEscaped(const std::string& messageTemplate, const std::vector<FormatArg>& args,
                          const std::string& rendered) {
    if (!AnyTextWithLineBreak(args)) {
        return rendered;
    }
    std::vector<FormatArg> escaped;
    escaped.reserve(args.size());
    for (const FormatArg& arg : args) {
        if (const auto* text = std::get_if<std::string>(&arg.Get())) {
            escaped.emplace_back(RollingFileLogSink::EscapeLineBreaks(*text));
        } else {
            escaped.push_back(arg);
        }
    }
    return Norv::Base::RenderMessageTemplate(messageTemplate, escaped);
}

} // namespace

RollingFileLogSink::RollingFileLogSink(std::shared_ptr<RollingFileWriter> writer,
                                       std::shared_ptr<const Norv::Base::ITimeProvider> clock)
    : m_writer(Norv::Base::Required(std::move(writer), "writer")),
      m_clock(Norv::Base::Required(std::move(clock), "clock")),
      m_minimumLevel(m_writer->Options().MinimumLevel) {}

bool RollingFileLogSink::IsEnabled(Norv::Base::LogLevel level, std::string_view) const {
    return level != Norv::Base::LogLevel::None && level >= m_minimumLevel;
}

std::string RollingFileLogSink::EscapeLineBreaks(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::optional<RollingFileLogEntry> RollingFileLogSink::BuildEntry(const Norv::Base::LogEntry& entry) const {
    if (!IsEnabled(entry.Level, entry.Category)) {
        return std::nullopt;
    }
    std::string message = RenderEscaped(entry.Template, entry.Args, entry.Message);
    if (message.empty() && !entry.Exception) {
        return std::nullopt;
    }
    RollingFileLogEntry built;
    built.Timestamp = entry.Timestamp ? entry.Timestamp->ToUniversal() : m_clock->GetUtcNow().ToUniversal();
    built.Level = entry.Level;
    built.Category = entry.Category;
    built.EventId = entry.EventId;
    built.Message = std::move(message);
    built.Exception = entry.Exception;
    if (entry.Scope) {
        std::string scopes;
        for (const auto* frame = entry.Scope.get(); frame != nullptr; frame = frame->Parent.get()) {
            if (frame != entry.Scope.get()) {
                scopes += ", ";
            }
            scopes += RenderEscaped(frame->Template, frame->Args, frame->Text);
        }
        built.Scope = std::move(scopes);
    }
    return built;
}

void RollingFileLogSink::Write(const Norv::Base::LogEntry& entry) {
    if (auto built = BuildEntry(entry)) {
        m_writer->TryWrite(std::move(*built));
    }
}

} // namespace Norv::Vorerev::App::Services::Logging
