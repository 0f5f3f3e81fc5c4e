/*
 * Tests the path of a Qt message into the application's log. Attach installs a process-wide Qt
 * message handler and returns a handle; while it is held, each message gets an area and a level,
 * loses the query part of web addresses and goes through the logger factory to its sinks.
 * Disposing the handle puts the previous handler back, so tests that attach do so before raising
 * messages and dispose before reading the captured entries. Fatal messages take a second, direct
 * way to standard error and the log file, and a message raised by a sink during logging is kept
 * out.
 */
#include "LoggingTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/LoggerFactory.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Vorerev/App/Services/Logging/CrashLogSink.h"
#include "Norv/Vorerev/App/Services/Logging/UiLogBridge.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Norv::Vorerev::App::Services::Logging;
using namespace Norv::Vorerev::App::Services::Logging::Testing;
using Norv::Base::LogLevel;
using Norv::Testing::CapturingLogger;

// Declared without a minimum level, so Qt leaves debug messages on for this category unless its
// logging rules say otherwise.
Q_LOGGING_CATEGORY(BridgeTestArea, "norv.bridge.test")

struct Captured {
    // Sink and factory both start at Trace, so the Debug entries that the tests look for aren't
    // filtered away.
    std::shared_ptr<CapturingLogger> Sink = std::make_shared<CapturingLogger>("unused", LogLevel::Trace);
    std::shared_ptr<Norv::Base::LoggerFactory> Factory =
        std::make_shared<Norv::Base::LoggerFactory>(Norv::Base::LogLevelFilter(LogLevel::Trace));
    Captured() { Factory->AddSink(Sink); }
};

// Counts what reaches a plain handler, to see which handler Qt calls.
int g_plainHandlerCalls = 0;
// Qt takes a bare function pointer as its handler, which can't carry state, so the count lives in
// a global.
void PlainHandler(QtMsgType, const QMessageLogContext&, const QString&) { ++g_plainHandlerCalls; }

TEST(UiLogBridgeTests, MapsQtLevelsAndDemotesOnlyBindingWarnings) {
    struct Case {
        QtMsgType Type;
        const char* Area;
        LogLevel Expected;
    };
    const Case cases[] = {
        {QtDebugMsg, "Layout", LogLevel::Debug},       {QtInfoMsg, "Layout", LogLevel::Information},
        {QtWarningMsg, "Layout", LogLevel::Warning},   {QtCriticalMsg, "Layout", LogLevel::Error},
        {QtFatalMsg, "Layout", LogLevel::Critical},    {QtWarningMsg, "Binding", LogLevel::Debug},
        {QtCriticalMsg, "Binding", LogLevel::Error},   {QtWarningMsg, "binding", LogLevel::Warning},
        {QtInfoMsg, "Binding", LogLevel::Information},
    };
    for (const auto& c : cases) {
        // The type is printed as a number that doesn't rank severity: in Qt's enum QtInfoMsg is 4,
        // after QtFatalMsg at 3. The "binding" row shows that the area is matched with its case.
        EXPECT_EQ(UiLogBridge::MapLevel(c.Type, c.Area), c.Expected) << int(c.Type) << ' ' << c.Area;
    }
}

TEST(UiLogBridgeTests, AnAddressReachesTheLogWithoutItsQueryOrFragment) {
    const std::pair<const char*, const char*> cases[] = {
        {"Unable to detect a web browser to launch 'http://127.0.0.1:3000/device?code=K7Q-2MX'",
         "Unable to detect a web browser to launch 'http://127.0.0.1:3000/device'"},
        {"open https://x.example/a/b?c=1&d=2#frag now", "open https://x.example/a/b now"},
        {"\"https://x.example/#access_token=abc\" and (http://y.example?k=v)",
         "\"https://x.example/\" and (http://y.example)"},
        {"two: https://a.example?x=1 https://b.example/p", "two: https://a.example https://b.example/p"},
        {"no address? none# here", "no address? none# here"},
        {"file:///home/u/a.qml:12: error", "file:///home/u/a.qml:12: error"},
        {"ends with https://", "ends with https://"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(UiLogBridge::WithoutAddressQueries(text), expected) << text;
    }

    // The same rule through the installed handler: the text is formatted by qWarning first and cut
    // before the sink sees it.
    Captured captured;
    auto restore = UiLogBridge::Attach(captured.Factory);
    qWarning("Unable to detect a web browser to launch '%s'", "https://wallet.example/approve?code=SECRET-1");
    restore.Dispose();
    const auto entries = captured.Sink->Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Message, "Unable to detect a web browser to launch 'https://wallet.example/approve'");
}

TEST(UiLogBridgeTests, LogsEachMessageUnderItsCategoryAtTheMappedLevel) {
    Captured captured;
    auto restore = UiLogBridge::Attach(captured.Factory);
    qCDebug(BridgeTestArea) << "debug text";
    qCInfo(BridgeTestArea, "info %d", 2);
    qCWarning(BridgeTestArea, "warning text");
    qCCritical(BridgeTestArea, "critical text");
    qWarning("plain warning");
    restore.Dispose();
    // Sent after the handle was disposed, so it must not turn up as a sixth entry.
    qWarning("after restore");

    const auto entries = captured.Sink->Entries();
    ASSERT_EQ(entries.size(), 5u);
    const std::pair<LogLevel, std::string> expected[] = {
        {LogLevel::Debug, "debug text"}, {LogLevel::Information, "info 2"}, {LogLevel::Warning, "warning text"},
        {LogLevel::Error, "critical text"}, {LogLevel::Warning, "plain warning"}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(entries[i].Level, expected[i].first) << i;
        EXPECT_EQ(entries[i].Message, expected[i].second) << i;
        // Qt messages carry neither an event number nor an exception, so both stay at their empty
        // values.
        EXPECT_EQ(entries[i].EventId.Id, 0);
        EXPECT_FALSE(entries[i].Exception);
    }
    // The category is "Qt." followed by Qt's own category name; a plain qWarning belongs to the
    // one Qt calls "default".
    EXPECT_EQ(entries[0].Category, "Qt.norv.bridge.test");
    EXPECT_EQ(entries[4].Category, "Qt.default");
    // The text is an argument, not the template, so the file sink treats it as an outside value.
    EXPECT_EQ(entries[0].Template, "{Message}");
}

TEST(UiLogBridgeTests, QmlBindingWarningsFormTheBindingAreaAtDebug) {
    Captured captured;
    auto restore = UiLogBridge::Attach(captured.Factory);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The undefined property is bound to a string, which the engine reports when the object is
    // created. The URL given here becomes the message's source file, which is what marks it as
    // coming from a QML document.
    component.setData("import QtQml\nQtObject { property var missing; property string text: missing }",
                      QUrl("file:///bridge-test.qml"));
    // Declared after the engine, so the object is destroyed before the engine it depends on.
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    restore.Dispose();

    const auto binding = captured.Sink->ByCategory("Qt.Binding");
    ASSERT_EQ(binding.size(), 1u) << captured.Sink->Count();
    EXPECT_EQ(binding[0].Level, LogLevel::Debug);
    EXPECT_NE(binding[0].Message.find("Unable to assign [undefined] to QString"), std::string::npos) << binding[0].Message;
    // The message is filed under Qt.Binding instead of Qt.default, not in both.
    EXPECT_TRUE(captured.Sink->ByCategory("Qt.default").empty());
}

TEST(UiLogBridgeTests, AClickHandlersTypeErrorIsLoggedAtWarningInTheUiArea) {
    Captured captured;
    auto restore = UiLogBridge::Attach(captured.Factory);
    QQuickView view;
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\n"
                      "Item {\n"
                      "  width: 100; height: 100\n"
                      "  property var missing\n"
                      "  property string caption: missing\n"
                      "  MouseArea { anchors.fill: parent; onClicked: { var target; target.open() } }\n"
                      "}\n",
                      QUrl("file:///click-test.qml"));
    auto* root = qobject_cast<QQuickItem*>(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    // Places the item in the window's scene so that clicks can reach it. This sets the visual
    // parent only, not the owner, which is why the test deletes root itself at the end.
    root->setParentItem(view.contentItem());
    view.resize(100, 100);
    view.show();
    // The click is sent only once the window is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The middle of the 100 by 100 item, which the MouseArea fills.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(50, 50));
    restore.Dispose();

    const auto ui = captured.Sink->ByCategory("Qt.Ui");
    ASSERT_EQ(ui.size(), 1u) << captured.Sink->Count();
    EXPECT_EQ(ui[0].Level, LogLevel::Warning);
    EXPECT_NE(ui[0].Message.find("file:///click-test.qml:6: TypeError: Cannot call method 'open' of undefined"),
              std::string::npos)
        << ui[0].Message;
    // The binding's own warning stays below the default level.
    const auto binding = captured.Sink->ByCategory("Qt.Binding");
    ASSERT_EQ(binding.size(), 1u);
    EXPECT_EQ(binding[0].Level, LogLevel::Debug);
    delete root;
}

TEST(UiLogBridgeTests, TheAreaIsBindingOnlyForTheEnginesDocumentMessages) {
    // The first two contexts have a document URL, no function and the category "default". The
    // source context has a plain path and a function, and the console context has its own
    // category, "qml", which is kept as the area.
    const QMessageLogContext qml("file:///a.qml", 2, nullptr, "default");
    const QMessageLogContext resource("qrc:/ui/Main.qml", 2, nullptr, "default");
    const QMessageLogContext source("/work/src/Model.cpp", 10, "void f()", "default");
    const QMessageLogContext console("file:///a.qml", 3, "onClicked", "qml");
    // Has no file and a null category, and still has to give the area "default".
    const QMessageLogContext bare;
    EXPECT_EQ(UiLogBridge::AreaOf(qml), "Binding");
    EXPECT_EQ(UiLogBridge::AreaOf(resource), "Binding");
    EXPECT_EQ(UiLogBridge::AreaOf(source), "default");
    EXPECT_EQ(UiLogBridge::AreaOf(console), "qml");
    EXPECT_EQ(UiLogBridge::AreaOf(bare), "default");

    // Among the engine's messages, an error script threw is the "Ui" area's.
    const std::pair<const char*, const char*> texts[] = {
        {"file:///a.qml:2: TypeError: Cannot read property 'x' of null", "Ui"},
        {"file:///a.qml:2:7: ReferenceError: y is not defined", "Ui"},
        {"file:///a.qml:2: Error: custom", "Ui"},
        {"file:///a.qml:2:5: Unable to assign [undefined] to QString", "Binding"},
        {"file:///a.qml:2: 42", "Binding"},
        {"file:///a.qml:2: Error in words, not a name: x", "Binding"},
        {"elsewhere: TypeError: x", "Binding"},
    };
    for (const auto& [text, area] : texts) {
        // The text decides between the two areas: after the document's address and position, a
        // name such as TypeError or Error directly followed by a colon means "Ui". "Error in
        // words, not a name: x" has no colon after Error, and "elsewhere: TypeError: x" lacks the
        // position in front, so both stay "Binding".
        EXPECT_EQ(UiLogBridge::AreaOf(qml, QString::fromUtf8(text)), area) << text;
    }
    EXPECT_EQ(UiLogBridge::AreaOf(resource, "qrc:/ui/Main.qml:9: TypeError: x"), "Ui");
    // The text is weighed only for a document's message; a C++ source keeps its category even when
    // its text looks like a script error.
    EXPECT_EQ(UiLogBridge::AreaOf(source, "/work/src/Model.cpp:10: TypeError: x"), "default");
}

TEST(UiLogBridgeTests, RestoringTwiceRestoresOnceAndNestedBridgesUnwindInOrder) {
    // The handler is global to the process, so the one found here is kept and put back on the last
    // line for the tests that follow.
    const QtMessageHandler original = qInstallMessageHandler(&PlainHandler);
    g_plainHandlerCalls = 0;
    Captured outer;
    Captured inner;
    {
        auto outerRestore = UiLogBridge::Attach(outer.Factory);
        // Attached second, so this bridge receives the messages and its handle leads back to the
        // outer bridge.
        auto innerRestore = UiLogBridge::Attach(inner.Factory);
        qWarning("to inner");
        innerRestore.Dispose();
        innerRestore.Dispose();  // must not put the plain handler back over the outer bridge
        qWarning("to outer");
        EXPECT_TRUE(innerRestore.IsDisposed());
        // The move passes the duty to restore on to the new handle and leaves the old one
        // disposed. At the end of the block only "moved" still has something to undo, and it
        // brings the plain handler back.
        auto moved = std::move(outerRestore);
        EXPECT_TRUE(outerRestore.IsDisposed());
        qWarning("still outer");
    }
    qWarning("to plain");
    EXPECT_EQ(inner.Sink->Messages(), (std::vector<std::string>{"to inner"}));
    EXPECT_EQ(outer.Sink->Messages(), (std::vector<std::string>{"to outer", "still outer"}));
    // Only "to plain" was sent with neither bridge attached, so the count is 1.
    EXPECT_EQ(g_plainHandlerCalls, 1);
    qInstallMessageHandler(original);
}

TEST(UiLogBridgeTests, AttachNeedsAFactory) {
    try {
        auto restore = UiLogBridge::Attach(nullptr);
        FAIL() << "no factory accepted";
    } catch (const Norv::Base::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "factory");
    }
}

TEST(UiLogBridgeTests, AFatalMessageAlsoGoesStraightToStandardErrorAndTheFile) {
    // The category itself starts with "qt.", hence the doubled "Qt.qt.scenegraph" in the expected
    // lines.
    const QMessageLogContext context(nullptr, 0, nullptr, "qt.scenegraph");
    const Norv::Base::Instant at = Norv::Base::Instant::FromUtc(2025, 3, 14, 8, 9, 10);
    {
        // Before the writer exists: the default log directory.
        LoggingSandbox sandbox;
        // The fixed clock decides both the time stamp in the line and the date in the file's name,
        // app-20250314.log.
        CrashLogger::SetTimeProvider(std::make_shared<Norv::Base::ManualTimeProvider>(at));
        Captured captured;
        UiLogBridge bridge(captured.Factory);
        testing::internal::CaptureStderr();
        // Log is called directly because Qt ends the program after a real qFatal.
        bridge.Log(QtFatalMsg, context, "no GL\ncontext");
        // The line break in the message is written as a backslash and an n, so one entry stays one
        // line. Standard error ends the line with \n, the file with \r\n.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "2025-03-14 08:09:10Z CRIT  Qt.qt.scenegraph no GL\\ncontext\n");
        EXPECT_EQ(ReadText(sandbox.DefaultLogs() / "app-20250314.log"),
                  "2025-03-14 08:09:10Z CRIT  Qt.qt.scenegraph no GL\\ncontext\r\n");
        // The direct output doesn't replace the normal route: the entry reaches the factory's sink
        // too, once.
        ASSERT_EQ(captured.Sink->Count(), 1u);
        EXPECT_EQ(captured.Sink->Entries()[0].Level, LogLevel::Critical);
    }
    {
        // With the writer as crash sink: its own file, written before Qt aborts.
        LoggingSandbox sandbox;
        CrashLogger::SetTimeProvider(std::make_shared<Norv::Base::ManualTimeProvider>(at));
        RollingFileLoggerOptions options;
        options.Directory = sandbox.Folder("moved").string();
        auto writer = std::make_shared<RollingFileWriter>(options);
        auto hold = writer->HoldForTesting();  // the queue is not what gets it there
        CrashLogSink sink(writer);
        Captured captured;
        UiLogBridge bridge(captured.Factory);
        testing::internal::CaptureStderr();
        bridge.Log(QtFatalMsg, context, "no GL");
        (void)testing::internal::GetCapturedStderr();
        // Read while the hold is still in place, and compared whole, so the line must be there
        // already and only once.
        EXPECT_EQ(ReadText(sandbox.Folder("moved") / "app-20250314.log"),
                  "2025-03-14 08:09:10Z CRIT  Qt.qt.scenegraph no GL\r\n");
    }
}

} // namespace

namespace {

// A sink that emits a Qt message of its own while writing.
class ChattySink : public Norv::Base::ILogSink {
public:
    // The warning is raised while the bridge is still delivering the entry. If the bridge took it
    // in, it would call Write again, which would warn again, without end.
    void Write(const Norv::Base::LogEntry& entry) override {
        Messages.push_back(entry.Message);
        qWarning("sink speaks");
    }
    std::vector<std::string> Messages;
};

TEST(UiLogBridgeTests, AMessageRaisedWhileLoggingDoesNotComeBackIntoTheBridge) {
    auto sink = std::make_shared<ChattySink>();
    auto factory = std::make_shared<Norv::Base::LoggerFactory>(Norv::Base::LogLevelFilter(LogLevel::Trace));
    factory->AddSink(sink);
    auto restore = UiLogBridge::Attach(factory);
    qWarning("first");
    qWarning("second");
    restore.Dispose();
    // "sink speaks" is absent after both messages, yet "second" arrives, so the bridge shuts
    // messages out only for as long as a delivery lasts.
    EXPECT_EQ(sink->Messages, (std::vector<std::string>{"first", "second"}));
}

} // namespace
