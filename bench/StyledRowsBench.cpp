/*
 * Times how long Qt Quick takes to create a list of a thousand delegates, for styled texts, framed
 * styled texts, styled buttons and plain texts. The benchmarks differ only in the QML they hand to
 * one shared routine, which sets up the application, theme, settings and engine, compiles the QML
 * once and then creates the list anew in each iteration. Deleting a list is kept out of the time.
 * The plain list is the baseline: what the styled text list takes beyond it is the price of
 * styling.
 */
#include "FoundationQmlHost.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ThemeManager.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Keeps the static Foundation plugin in the program; three of the four lists import that module.
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_FoundationPlugin)

namespace {

using namespace Norv::Vorerev::App;

// Creates the application on the first call and returns the same one afterwards. It must run
// before any QML object is made.
QGuiApplication& App() {
    // QGuiApplication keeps references to argc and argv for its whole life, so they are static
    // rather than locals of the first call.
    static int argc = 1;
    static char name[] = "StyledRowsBench";
    static char* argv[] = {name, nullptr};
    // The platform is chosen when the application is constructed, so this has to come first. It
    // replaces a value already set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit it would go after the input devices that hover handlers made.
    static auto* app = new QGuiApplication(argc, argv);
    return *app;
}

// A thousand rows, each one styled text, all created (the list is as tall as its rows).
constexpr auto RowsQml = R"(
import QtQuick
import Norv.Vorerev.Foundation
ListView {
    width: 600
    height: 1000 * 20
    model: 1000
    delegate: NorvText {
        height: 20
        styleClasses: ["hedgeTableNumber", index % 2 ? "profitUp" : "profitDown"]
        text: (index * 1.25).toFixed(2)
    }
}
)";

// A thousand table rows: a styled frame holding a styled text, as the history table draws them.
constexpr auto FramedRowsQml = R"(
import QtQuick
import Norv.Vorerev.Foundation
ListView {
    width: 600
    height: 1000 * 24
    model: 1000
    delegate: NorvBorder {
        width: 600
        height: 24
        styleClasses: ["historyTableRow"]
        NorvText {
            styleClasses: ["hedgeTableNumber", index % 2 ? "profitUp" : "profitDown"]
            text: (index * 1.25).toFixed(2)
        }
    }
}
)";

// A thousand small buttons, each with its text.
constexpr auto ButtonRowsQml = R"(
import QtQuick
import Norv.Vorerev.Foundation
ListView {
    width: 600
    height: 1000 * 32
    model: 1000
    delegate: NorvButton {
        styleClasses: ["btnSm"]
        text: "Row " + index
    }
}
)";

// The same list of plain texts: what Qt Quick itself costs.
constexpr auto PlainRowsQml = R"(
import QtQuick
ListView {
    width: 600
    height: 1000 * 20
    model: 1000
    delegate: Text {
        height: 20
        text: (index * 1.25).toFixed(2)
    }
}
)";

// Compiling happens before the loop, so an iteration pays for creating objects and evaluating
// their bindings, not for parsing. No window is involved, hence nothing is drawn.
void CreateList(benchmark::State& state, const char* qml) {
    App();
    ThemeManager themeManager;
    AppSettingsViewModel settings(&themeManager);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    FoundationQmlHost::Install(engine, &settings, &themeManager);
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Rows.qml")));
    if (!component.isReady()) {
        state.SkipWithError(component.errorString().toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<QObject> list(component.create());
        auto* view = qobject_cast<QQuickItem*>(list.get());
        // count is the model's size, not the number of delegates created; the counter below shows
        // the latter. The 1000 has to match the model in each QML text.
        const auto rows = view->property("count").toInt();
        if (rows != 1000) {
            state.SkipWithError("the list did not take its model");
            return;
        }
        state.counters["delegates"] = static_cast<double>(view->property("contentItem").value<QQuickItem*>()->childItems().size());
        // Deleting a thousand delegates would otherwise be counted as part of creating them.
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}
void BM_ListOfThousandStyledRows(benchmark::State& state) { CreateList(state, RowsQml); }
// With the count fixed at 10 the library does not search for one. An iteration is one list of 1000
// rows, so 5 ms per iteration means 5 µs per row.
BENCHMARK(BM_ListOfThousandStyledRows)->Unit(benchmark::kMillisecond)->Iterations(10);

// Compared with the styled texts, this adds one frame per row, so the difference is roughly the
// cost of a thousand frames.
void BM_ListOfThousandFramedRows(benchmark::State& state) { CreateList(state, FramedRowsQml); }
BENCHMARK(BM_ListOfThousandFramedRows)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ListOfThousandStyledButtons(benchmark::State& state) { CreateList(state, ButtonRowsQml); }
BENCHMARK(BM_ListOfThousandStyledButtons)->Unit(benchmark::kMillisecond)->Iterations(10);

// Same row height, list height and text expression as the styled text list, so the two differ in
// the text element and its classes.
void BM_ListOfThousandPlainRows(benchmark::State& state) { CreateList(state, PlainRowsQml); }
BENCHMARK(BM_ListOfThousandPlainRows)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
