#include "Norv/Vorerev/App/Shell/GuardedGuiApplication.h"

namespace Norv::Vorerev::App::Shell {

GuardedGuiApplication::GuardedGuiApplication(int& argc, char** argv, CrashWriter crashWriter)
    : QGuiApplication(argc, argv), m_crashWriter(std::move(crashWriter)) {}

bool GuardedGuiApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QGuiApplication::notify(receiver, event);
    } catch (...) {
        if (m_crashWriter) {
            m_crashWriter("QGuiApplication.notify", std::current_exception());
        }
        return false;
    }
}

} // namespace Norv::Vorerev::App::Shell
