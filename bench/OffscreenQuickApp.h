#pragma once

// The application of the benchmarks that draw Qt Quick frames: offscreen platform, software
// renderer, and a requested frame drawn at once rather than at the next tick of a 60 Hz timer.

#include <QGuiApplication>

namespace Norv::Bench {

inline QGuiApplication& OffscreenQuickApp() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    static QGuiApplication app(argc, argv);
    return app;
}

} // namespace Norv::Bench
