#pragma once

#include "Norv/Base/ILoggerFactory.h"
#include "Norv/Base/LogLevel.h"

#include <QtGlobal>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Norv::Vorerev::App::Services::Logging {

// Routes Qt's own messages (qDebug .. qFatal, QML warnings) into structured logging: one
// logger per area, named "Qt." + area, where the area is the message's logging category. QML
// binding and evaluation warnings come from the engine in Qt's "default" category with the QML
// document as their source; they form the area "Binding", whose warnings are logged at Debug.
// Among them, an error thrown by script (a TypeError in a click handler) forms the area "Ui",
// logged at Warning: an action that silently failed must leave a trace.
// A fatal message also goes to standard error and straight into the application log, since
// Qt aborts the process right after.
class UiLogBridge {
public:
    static constexpr const char* BindingArea = "Binding";
    static constexpr const char* ScriptErrorArea = "Ui";
    static constexpr const char* CategoryPrefix = "Qt.";

    // Handle of an attached bridge: its first disposal puts the previous Qt message handler
    // (and the previous bridge) back; later ones do nothing. Move-only.
    class RestoreSink {
    public:
        RestoreSink() noexcept = default;
        RestoreSink(RestoreSink&& other) noexcept;
        RestoreSink& operator=(RestoreSink&& other) noexcept;
        RestoreSink(const RestoreSink&) = delete;
        RestoreSink& operator=(const RestoreSink&) = delete;
        ~RestoreSink();

        void Dispose() noexcept;
        bool IsDisposed() const noexcept { return m_disposed; }

    private:
        friend class UiLogBridge;
        QtMessageHandler m_previousHandler = nullptr;
        std::shared_ptr<UiLogBridge> m_previousBridge;
        bool m_disposed = true;
    };

    // ArgumentNullException naming "factory" when it is missing.
    [[nodiscard]] static RestoreSink Attach(std::shared_ptr<Norv::Base::ILoggerFactory> factory);

    explicit UiLogBridge(std::shared_ptr<Norv::Base::ILoggerFactory> factory);

    // Qt's debug, info, warning, critical and fatal give Debug, Information, Warning, Error and
    // Critical; a warning of the "Binding" area gives Debug.
    static Norv::Base::LogLevel MapLevel(QtMsgType type, std::string_view area) noexcept;
    // The message's category; for the QML engine's own warnings "Ui" when the message is a
    // script error ("<document>:<line>: TypeError: ...", any name ending in "Error"), else
    // "Binding".
    static std::string AreaOf(const QMessageLogContext& context, const QString& message = {});

    // The text with every address ("scheme://...") cut before its query or fragment.
    static std::string WithoutAddressQueries(std::string_view text);

    // The cached logger of an area (created on first use).
    std::shared_ptr<Norv::Base::ILogger> GetLogger(const std::string& area);

    void Log(QtMsgType type, const QMessageLogContext& context, const QString& message);

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static void WriteFatalDirectly(const std::string& area, const std::string& message) noexcept;

    std::shared_ptr<Norv::Base::ILoggerFactory> m_factory;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Norv::Base::ILogger>, std::less<>> m_loggers;
};

} // namespace Norv::Vorerev::App::Services::Logging
