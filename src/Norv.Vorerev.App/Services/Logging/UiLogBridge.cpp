#include "Norv/Vorerev/App/Services/Logging/UiLogBridge.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/Diagnostics/CrashReportHub.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogger.h"
#include "Norv/Vorerev/App/Services/Logging/FatalSignals.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileLogSink.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileWriter.h"

#include <atomic>
#include <cstring>

namespace Norv::Vorerev::App::Services::Logging {

using Norv::Base::LogLevel;

namespace {

std::atomic<std::shared_ptr<UiLogBridge>>& CurrentBridge() {
    static std::atomic<std::shared_ptr<UiLogBridge>> bridge;
    return bridge;
}

// The QML engine names the document a warning is about as the message's file ("file:///…",
// "qrc:/…"); C++ call sites give a plain path or nothing.
bool IsDocumentUrl(const char* file) {
    if (file == nullptr) {
        return false;
    }
    return std::strncmp(file, "qrc:", 4) == 0 || std::strstr(file, "://") != nullptr;
}

// "<document>:<line>[:<column>]: <Name>Error: ...", as the engine reports an exception that
// script threw (in a handler, a function or a binding's expression). Binding warnings proper
// ("Unable to assign ...", binding loops) read differently.
bool IsScriptError(const char* file, const QString& message) {
    const QString document = QString::fromUtf8(file);
    qsizetype i = message.startsWith(document) ? document.size() : -1;
    if (i < 0) {
        return false;
    }
    for (int part = 0; part < 2 && i < message.size() && message[i] == QLatin1Char(':'); ++part) {
        qsizetype digits = i + 1;
        while (digits < message.size() && message[digits].isDigit()) {
            ++digits;
        }
        if (digits == i + 1) {
            break;
        }
        i = digits;
    }
    if (!message.mid(i, 2).startsWith(QLatin1String(": "))) {
        return false;
    }
    i += 2;
    qsizetype name = i;
    while (name < message.size() && (message[name].isLetterOrNumber() || message[name] == QLatin1Char('_'))) {
        ++name;
    }
    return name > i && message.mid(i, name - i).endsWith(QLatin1String("Error")) && name < message.size() &&
           message[name] == QLatin1Char(':');
}

bool EndsAddress(char c) noexcept {
    return static_cast<unsigned char>(c) <= 0x20 || c == '\'' || c == '"' || c == '`' || c == '<' || c == '>' ||
           c == ')' || c == ']' || c == '}' || c == '|' || c == '^' || c == '\\';
}

} // namespace

std::string UiLogBridge::WithoutAddressQueries(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t mark = text.find("://", i);
        if (mark == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        std::size_t end = mark + 3;
        while (end < text.size() && !EndsAddress(text[end])) {
            ++end;
        }
        const std::string_view address = text.substr(mark, end - mark);
        const std::size_t cut = address.find_first_of("?#");
        out.append(text.substr(i, mark - i));
        out.append(address.substr(0, cut));
        i = end;
    }
    return out;
}

UiLogBridge::RestoreSink::RestoreSink(RestoreSink&& other) noexcept
    : m_previousHandler(other.m_previousHandler),
      m_previousBridge(std::move(other.m_previousBridge)),
      m_disposed(other.m_disposed) {
    other.m_disposed = true;
}

UiLogBridge::RestoreSink& UiLogBridge::RestoreSink::operator=(RestoreSink&& other) noexcept {
    if (this != &other) {
        Dispose();
        m_previousHandler = other.m_previousHandler;
        m_previousBridge = std::move(other.m_previousBridge);
        m_disposed = other.m_disposed;
        other.m_disposed = true;
    }
    return *this;
}

UiLogBridge::RestoreSink::~RestoreSink() { Dispose(); }

void UiLogBridge::RestoreSink::Dispose() noexcept {
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    qInstallMessageHandler(m_previousHandler);
    CurrentBridge().store(std::move(m_previousBridge));
}

UiLogBridge::RestoreSink UiLogBridge::Attach(std::shared_ptr<Norv::Base::ILoggerFactory> factory) {
    auto bridge = std::make_shared<UiLogBridge>(Norv::Base::Required(std::move(factory), "factory"));
    RestoreSink restore;
    restore.m_previousBridge = CurrentBridge().exchange(std::move(bridge));
    restore.m_previousHandler = qInstallMessageHandler(&UiLogBridge::Handle);
    restore.m_disposed = false;
    return restore;
}

UiLogBridge::UiLogBridge(std::shared_ptr<Norv::Base::ILoggerFactory> factory)
    : m_factory(Norv::Base::Required(std::move(factory), "factory")) {}

LogLevel UiLogBridge::MapLevel(QtMsgType type, std::string_view area) noexcept {
    switch (type) {
    case QtDebugMsg: return LogLevel::Debug;
    case QtInfoMsg: return LogLevel::Information;
    case QtWarningMsg: return area == BindingArea ? LogLevel::Debug : LogLevel::Warning;
    case QtCriticalMsg: return LogLevel::Error;
    case QtFatalMsg: return LogLevel::Critical;
    }
    return LogLevel::Information;
}

std::string UiLogBridge::AreaOf(const QMessageLogContext& context, const QString& message) {
    const char* category = context.category != nullptr ? context.category : "default";
    if (std::strcmp(category, "default") == 0 && IsDocumentUrl(context.file)) {
        return IsScriptError(context.file, message) ? ScriptErrorArea : BindingArea;
    }
    return category;
}

std::shared_ptr<Norv::Base::ILogger> UiLogBridge::GetLogger(const std::string& area) {
    std::lock_guard lock(m_mutex);
    auto it = m_loggers.find(area);
    if (it == m_loggers.end()) {
        it = m_loggers.emplace(area, m_factory->CreateLogger(CategoryPrefix + area)).first;
    }
    return it->second;
}

void UiLogBridge::Log(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const std::string area = AreaOf(context, message);
    const LogLevel level = MapLevel(type, area);
    // Qt names the addresses it fails to open, and a sign-in address carries its code in the
    // query: no query or fragment of an address reaches the log.
    const std::string text = WithoutAddressQueries(message.toStdString());
    if (const auto logger = GetLogger(area)) {
        logger->LogWith(level, Norv::Base::EventId{}, nullptr, "{Message}", text);
    }
    if (type == QtFatalMsg) {
        WriteFatalDirectly(area, text);
        // Qt aborts once this returns: the report the logger just queued goes out first.
        if (Diagnostics::CrashReportHub::FlushBeforeExit(Diagnostics::CrashReportHub::UnhandledFlushTimeout)) {
            FatalSignals::MarkReported();
        }
    }
}

void UiLogBridge::Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // A sink that itself emits a Qt message would otherwise call back into the bridge without end.
    thread_local bool inside = false;
    if (inside) {
        return;
    }
    inside = true;
    try {
        if (const auto bridge = CurrentBridge().load()) {
            bridge->Log(type, context, message);
        }
    } catch (...) {
        // Qt's message path must not see an exception.
    }
    inside = false;
}

void UiLogBridge::WriteFatalDirectly(const std::string& area, const std::string& message) noexcept {
    try {
        RollingFileLogEntry entry;
        entry.Timestamp = CrashLogger::Now();
        entry.Level = LogLevel::Critical;
        entry.Category = CategoryPrefix + area;
        entry.Message = RollingFileLogSink::EscapeLineBreaks(message);
        const std::string line = RollingFileWriter::Format(entry);
        CrashLogger::WriteToStandardError(std::string_view(line).substr(0, line.size() - 2));
        if (const auto writer = CrashLogger::Sink()) {
            writer->WriteDirect(entry);
        } else {
            CrashLogger::TryWriteToFile(line);
        }
    } catch (...) {
    }
}

} // namespace Norv::Vorerev::App::Services::Logging
