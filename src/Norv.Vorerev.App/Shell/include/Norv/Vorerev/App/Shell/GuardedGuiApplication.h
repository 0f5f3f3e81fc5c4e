#pragma once

#include <QGuiApplication>

#include <exception>
#include <functional>
#include <string_view>

namespace Norv::Vorerev::App::Shell {

// The application object: a failure that escapes an event handler on the UI thread is written
// as a crash line and the event counts as not handled, instead of ending the process.
class GuardedGuiApplication final : public QGuiApplication {
    Q_OBJECT
public:
    using CrashWriter = std::function<void(std::string_view source, std::exception_ptr failure)>;

    GuardedGuiApplication(int& argc, char** argv, CrashWriter crashWriter);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    CrashWriter m_crashWriter;
};

} // namespace Norv::Vorerev::App::Shell
