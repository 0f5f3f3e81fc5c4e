#pragma once

#include "Norv/Vorerev/App/ISystemColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <functional>

namespace Norv::Vorerev::App {

// The desktop's light or dark preference from the freedesktop settings portal
// ("org.freedesktop.appearance" / "color-scheme": 1 prefers dark, anything else light),
// following its SettingChanged signal. Without a bus or a portal it reports light. The
// first value is read asynchronously, so construction never waits on the bus; until the
// answer arrives the preference counts as light. Lives on the UI thread.
class FreedesktopColorScheme final : public QObject, public ISystemColorScheme {
    Q_OBJECT
public:
    // Reads the session bus.
    explicit FreedesktopColorScheme(QObject* parent = nullptr);
    explicit FreedesktopColorScheme(QDBusConnection connection, QObject* parent = nullptr);

    bool IsDark() const override { return m_dark; }
    void SetChangedHandler(std::function<void()> handler) override { m_changed = std::move(handler); }

    static constexpr const char* PortalService = "org.freedesktop.portal.Desktop";
    static constexpr const char* PortalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* SettingsInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* AppearanceNamespace = "org.freedesktop.appearance";
    static constexpr const char* ColorSchemeKey = "color-scheme";

private slots:
    // Takes the whole message: the namespace, the key and the value as a variant.
    void OnSettingChanged(const QDBusMessage& message);

private:
    void Start();
    void Apply(bool dark);
    static bool IsDarkValue(const QVariant& value);

    QDBusConnection m_connection;
    std::function<void()> m_changed;
    bool m_dark = false;
    bool m_changeSeen = false; // a signal that overtook the first read wins
};

} // namespace Norv::Vorerev::App
