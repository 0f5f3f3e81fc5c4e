#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/App/Theme/FreedesktopColorScheme.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace Norv::Vorerev::App {
namespace {

// An upper limit only; the waits return as soon as their condition holds.
constexpr int WaitMs = 60000;

// The settings half of a desktop portal: answers Read for the colour scheme (wrapped in one
// more variant, as the portal does) and sends SettingChanged.
class PortalStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit PortalStandIn(QDBusConnection connection) : m_connection(std::move(connection)) {}

    // When empty, Read answers with an error, as if the setting did not exist. In these tests 1 is
    // dark, 2 is light and 0 is no preference.
    std::optional<uint> Scheme;

    void Change(const QString& settingNamespace, const QString& key, uint value) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(FreedesktopColorScheme::PortalPath),
                                                         QString::fromLatin1(FreedesktopColorScheme::SettingsInterface),
                                                         QStringLiteral("SettingChanged"));
        // The signal wraps the value in one variant, whereas the answer of Read has two, so the
        // client must unwrap both forms.
        signal << settingNamespace << key << QVariant::fromValue(QDBusVariant(value));
        m_connection.send(signal);
    }
    void ChangeScheme(uint value) {
        Change(QString::fromLatin1(FreedesktopColorScheme::AppearanceNamespace),
               QString::fromLatin1(FreedesktopColorScheme::ColorSchemeKey), value);
    }

public slots:
    // Reached over the bus, because StartPortal exports the slots of this object.
    QDBusVariant Read(const QString& settingNamespace, const QString& key) {
        if (!Scheme || settingNamespace != QLatin1String(FreedesktopColorScheme::AppearanceNamespace) ||
            key != QLatin1String(FreedesktopColorScheme::ColorSchemeKey)) {
            // Once an error reply is sent, the value returned below is not delivered to the
            // caller.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*Scheme)));
    }

private:
    QDBusConnection m_connection;
};

// A private bus daemon for one test, so nothing depends on the machine's session bus.
class FreedesktopColorSchemeTests : public ::testing::Test {
protected:
    void SetUp() override {
        const QString socket = QString::fromStdString((m_dir / "bus").string());
        // With --nofork the daemon stays the process that QProcess started, so terminate in
        // TearDown really ends it.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                        QStringLiteral("--address=unix:path=") + socket});
        ASSERT_TRUE(m_daemon.waitForStarted(WaitMs)) << "dbus-daemon did not start";
        // The address line is the sign that the daemon is ready. Connecting before it has been
        // read would use an empty address.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_daemon.canReadLine(); }, WaitMs));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }

    void TearDown() override {
        // Qt keeps connections in a table by name for the whole process. If these names stayed,
        // the next test would get the old connection to a daemon that has ended.
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        m_daemon.terminate();
        m_daemon.waitForFinished(WaitMs);
    }

    // Asking again for a name that is still connected returns the same connection and ignores the
    // address.
    QDBusConnection Bus(const QString& name) { return QDBusConnection::connectToBus(m_address, name); }

    // Puts a portal on the bus under its well-known name.
    PortalStandIn& StartPortal(std::optional<uint> scheme) {
        QDBusConnection connection = Bus(QStringLiteral("portal"));
        m_portal = std::make_unique<PortalStandIn>(connection);
        // Set before the object goes on the bus, so the very first Read already finds it.
        m_portal->Scheme = scheme;
        EXPECT_TRUE(connection.registerObject(QString::fromLatin1(FreedesktopColorScheme::PortalPath), m_portal.get(),
                                              QDBusConnection::ExportAllSlots));
        // The name is claimed last, so a client that sees the portal's name also finds its object.
        EXPECT_TRUE(connection.registerService(QString::fromLatin1(FreedesktopColorScheme::PortalService)));
        return *m_portal;
    }

    Norv::Testing::TempDir m_dir{"norv-dbus"};
    QProcess m_daemon;
    QString m_address;
    std::unique_ptr<PortalStandIn> m_portal;
};

TEST_F(FreedesktopColorSchemeTests, ReadsThePortalAtStartAndFollowsItsChanges) {
    // The portal must be on the bus before the client is built, or the client's first read would
    // find nobody to answer.
    PortalStandIn& portal = StartPortal(1);
    FreedesktopColorScheme scheme(Bus(QStringLiteral("client")));
    int changes = 0;
    // Setting the handler after construction is early enough, because the answer is handled only
    // once the event loop runs below.
    scheme.SetChangedHandler([&changes] { ++changes; });
    EXPECT_FALSE(scheme.IsDark()); // light until the answer arrives; construction does not wait
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.IsDark(); }, WaitMs));
    EXPECT_EQ(changes, 1);

    // Sent first on the same connection, so it is delivered before the scheme change that follows.
    portal.Change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 2); // other key
    portal.ChangeScheme(2); // prefers light
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scheme.IsDark(); }, WaitMs));
    EXPECT_EQ(changes, 2);

    portal.ChangeScheme(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.IsDark(); }, WaitMs));
    portal.ChangeScheme(0); // no preference counts as light
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scheme.IsDark(); }, WaitMs));
    // The four changes are dark from the first read, then light, dark and light again.
    EXPECT_EQ(changes, 4);
}

TEST_F(FreedesktopColorSchemeTests, NoPortalNoSettingOrNoBusIsLight) {
    {
        FreedesktopColorScheme scheme(Bus(QStringLiteral("client"))); // nobody owns the portal's name
        // Nothing is expected to happen, so there is no condition to wait for; a short fixed pause
        // gives an answer or an error time to arrive.
        QTest::qWait(50);
        EXPECT_FALSE(scheme.IsDark());
        // Frees the name, so that the next block opens a fresh connection.
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }
    {
        StartPortal(std::nullopt); // the portal has no colour-scheme setting
        FreedesktopColorScheme scheme(Bus(QStringLiteral("client")));
        QTest::qWait(50);
        EXPECT_FALSE(scheme.IsDark());
    }
    // No connection was ever made under this name, so the object is a disconnected one.
    // Construction must cope with that and stay light.
    FreedesktopColorScheme noBus(QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_FALSE(noBus.IsDark());
}

} // namespace
} // namespace Norv::Vorerev::App

#include "FreedesktopColorSchemeTests.moc"
