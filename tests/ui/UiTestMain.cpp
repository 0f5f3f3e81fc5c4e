// The Qt Quick Test runner of the QML tests in this folder (tst_*.qml), on the offscreen
// platform with hand-driven animation time. A QML warning anywhere fails the run.
#include "UiTestHarness.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <cstdio>
#include <cstdlib>

Q_IMPORT_QML_PLUGIN(Norv_Vorerev_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_ViewsPlugin)

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Animations advance in the GUI thread, where the manual driver runs them.
    ::setenv("QSG_RENDER_LOOP", "basic", 0);
    Norv::Testing::UiTestHarness harness;
    const int failures = quick_test_main_with_setup(argc, argv, "norv_ui_tests", NORV_UI_TEST_DIR, &harness);
    const QStringList& warnings = harness.QmlWarnings();
    if (!warnings.isEmpty()) {
        std::fprintf(stderr, "FAIL! %lld QML warning(s) during the run:\n", static_cast<long long>(warnings.size()));
        for (const QString& warning : warnings) {
            std::fprintf(stderr, "  %s\n", qPrintable(warning));
        }
        return failures > 0 ? failures : 1;
    }
    return failures;
}
