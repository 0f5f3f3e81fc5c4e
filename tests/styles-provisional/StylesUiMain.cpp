/*
 * Builds a Qt Quick Test program whose QML tests see three C++ helpers: theme values, a
 * hand-driven animation clock and a command that records its runs. Setup creates them when an
 * engine becomes available and publishes them in its root context as Theme, AnimationClock and
 * Commands.
 */
#include "StyleQuery.h"

#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/Theme/ThemeResources.h"

#include <QAnimationDriver>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

// A statically linked QML plugin has to be imported by name, or its module cannot be loaded.
Q_IMPORT_QML_PLUGIN(Norv_Vorerev_FoundationPlugin)

using namespace Norv::Vorerev::App;

// The theme's colours and numbers by key, switching with IsDark.
class ThemeStandIn : public QQmlPropertyMap {
    Q_OBJECT
public:
    // Passing this picks the base constructor meant for subclasses, which makes setDark callable
    // from QML.
    ThemeStandIn() : QQmlPropertyMap(this, nullptr) { Apply(false); }
    Q_INVOKABLE void setDark(bool dark) { Apply(dark); }

private:
    void Apply(bool dark) {
        // Inserting under an existing key replaces the value, so bindings follow a theme switch.
        // Values of other kinds are left out.
        for (const auto& resource : ThemeResources::Standard().Resources()) {
            const auto& value = resource.Value(dark ? ThemeVariant::Dark : ThemeVariant::Light);
            if (value.Kind() == ThemeValueKind::SolidBrush) {
                insert(resource.Key, value.AsColor());
            } else if (value.Kind() == ThemeValueKind::Number) {
                insert(resource.Key, value.AsNumber());
            }
        }
        insert(QStringLiteral("IsDark"), dark);
    }
};

// Animation time moves only when a test advances it.
class ManualAnimationDriver : public QAnimationDriver {
    Q_OBJECT
public:
    qint64 elapsed() const override { return m_elapsed; }
    // The animation timer counts from zero each time it starts again.
    void start() override {
        m_elapsed = 0;
        QAnimationDriver::start();
    }
    // The window's render loop installs a driver of its own when it is shown; this takes over.
    Q_INVOKABLE void takeOver() {
        if (!isRunning()) {
            install();
        }
    }
    Q_INVOKABLE void advanceBy(int ms) {
        // The time must move before advance(), which makes the animations read elapsed(): steps of
        // 100 and 50 give 150.
        m_elapsed += ms;
        advance();
    }

private:
    qint64 m_elapsed = 0;
};

// A command whose runs a test counts and whose CanExecute it switches.
class CommandProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* command READ Command CONSTANT)
    Q_PROPERTY(int runs READ Runs NOTIFY runsChanged)
    Q_PROPERTY(QVariant lastParameter READ LastParameter NOTIFY runsChanged)
public:
    CommandProbe()
        : m_command(new RelayCommand(
              [this](const QVariant& parameter) {
                  ++m_runs;
                  m_last = parameter;
                  // Sent after both fields are set, because runs and lastParameter share this
                  // signal.
                  emit runsChanged();
              },
              [this](const QVariant&) { return m_canExecute; }, this)) {}
    QObject* Command() const { return m_command; }
    int Runs() const { return m_runs; }
    QVariant LastParameter() const { return m_last; }
    Q_INVOKABLE void reset(bool canExecute) {
        m_runs = 0;
        m_last = {};
        setCanExecute(canExecute);
        emit runsChanged();
    }
    Q_INVOKABLE void setCanExecute(bool value) {
        m_canExecute = value;
        // The command cannot see the flag change, so it is told to have its state asked for again.
        m_command->NotifyCanExecuteChanged();
    }

signals:
    void runsChanged();

private:
    RelayCommand* m_command;
    int m_runs = 0;
    QVariant m_last;
    bool m_canExecute = true;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    // Quick Test finds this slot by its name, so it must not be renamed. The engine becomes the
    // parent of the helpers and deletes them with itself.
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        auto* driver = new ManualAnimationDriver();
        driver->setParent(engine);
        auto* theme = new ThemeStandIn();
        theme->setParent(engine);
        auto* probe = new CommandProbe();
        probe->setParent(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("Theme"), theme);
        engine->rootContext()->setContextProperty(QStringLiteral("AnimationClock"), driver);
        engine->rootContext()->setContextProperty(QStringLiteral("Commands"), probe);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(norv_styles_ui, Setup)

#include "StylesUiMain.moc"
