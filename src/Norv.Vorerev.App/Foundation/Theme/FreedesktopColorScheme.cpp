/*
 * Follows the desktop's light or dark preference over D-Bus and reports each change through
 * m_changed. Start subscribes to the portal's SettingChanged signal and then sends one
 * asynchronous Read for the present value. Both answers pass through IsDarkValue to Apply, which
 * keeps the state in m_dark. m_changeSeen settles the race between them: once a signal for this
 * setting has come, a late Read reply is dropped.
 */
#include "Norv/Vorerev/App/Theme/FreedesktopColorScheme.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace Norv::Vorerev::App {

namespace {
Q_LOGGING_CATEGORY(colorSchemeLog, "Norv.Theme.ColorScheme")
} // namespace

FreedesktopColorScheme::FreedesktopColorScheme(QObject* parent)
    : FreedesktopColorScheme(QDBusConnection::sessionBus(), parent) {}

FreedesktopColorScheme::FreedesktopColorScheme(QDBusConnection connection, QObject* parent)
    : QObject(parent), m_connection(std::move(connection)) {
    Start();
}

// The subscription is made before the Read is sent, so a change between the two is not missed. A
// failed subscription is only logged, and the present value is still read.
void FreedesktopColorScheme::Start() {
    if (!m_connection.isConnected()) {
        qCDebug(colorSchemeLog) << "No session bus; the system theme counts as light.";
        return;
    }
    // Naming the service makes the bus deliver only signals sent by its current owner.
    const bool subscribed = m_connection.connect(
        QString::fromLatin1(PortalService), QString::fromLatin1(PortalPath), QString::fromLatin1(SettingsInterface),
        QStringLiteral("SettingChanged"), this, SLOT(OnSettingChanged(QDBusMessage)));
    if (!subscribed) {
        qCWarning(colorSchemeLog) << "Could not follow the desktop portal's settings:" << m_connection.lastError().message();
    }

    QDBusMessage read = QDBusMessage::createMethodCall(QString::fromLatin1(PortalService), QString::fromLatin1(PortalPath),
                                                       QString::fromLatin1(SettingsInterface), QStringLiteral("Read"));
    read << QString::fromLatin1(AppearanceNamespace) << QString::fromLatin1(ColorSchemeKey);
    // The watcher is a child of this object, so if the object goes first the reply is never
    // handled.
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            qCDebug(colorSchemeLog) << "No colour-scheme setting from the desktop portal:" << reply.error().message();
            return;
        }
        if (!m_changeSeen) {
            Apply(IsDarkValue(reply.value().variant()));
        }
    });
}

void FreedesktopColorScheme::OnSettingChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // The count is tested first because the other terms index the list. Changes to other portal
    // settings arrive here too and are dropped.
    if (arguments.size() != 3 || arguments[0].toString() != QLatin1String(AppearanceNamespace) ||
        arguments[1].toString() != QLatin1String(ColorSchemeKey)) {
        return;
    }
    m_changeSeen = true;
    Apply(IsDarkValue(arguments[2]));
}

void FreedesktopColorScheme::Apply(bool dark) {
    if (dark == m_dark) {
        return;
    }
    // Stored before the handler runs, so a handler that reads the state back sees the new one.
    m_dark = dark;
    if (m_changed) {
        m_changed();
    }
}

bool FreedesktopColorScheme::IsDarkValue(const QVariant& value) {
    // The portal's Read wraps the value in one more variant than SettingChanged does.
    QVariant inner = value;
    // A 1 inside two variants takes two passes and then reads as dark.
    while (inner.metaType() == QMetaType::fromType<QDBusVariant>()) {
        inner = inner.value<QDBusVariant>().variant();
    }
    if (inner.metaType() == QMetaType::fromType<QDBusArgument>()) {
        return false;
    }
    bool ok = false;
    const uint scheme = inner.toUInt(&ok);
    // Only 1 means dark: 0, 2 and anything that does not convert to a number give false.
    return ok && scheme == 1;
}

} // namespace Norv::Vorerev::App
