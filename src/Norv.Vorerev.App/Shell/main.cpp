#include "Norv/Vorerev/App/Shell/ProgramEntry.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
    Norv::Vorerev::App::Shell::EntryHooks hooks;
    hooks.RunUi = [](int& uiArgc, char** uiArgv) {
        QGuiApplication app(uiArgc, uiArgv);
        QGuiApplication::setApplicationName(QStringLiteral("Vorerev"));
        return QGuiApplication::exec();
    };
    return Norv::Vorerev::App::Shell::ProgramEntry::Run(argc, argv, hooks);
}
