/*
 * Gives control tests small objects they drive by hand: a settings holder, a counting command and
 * a clock. The first two announce changes through signals that bindings follow. The clock shares
 * one manual time provider with its base class, so advancing it moves the time seen by whoever
 * uses the handle.
 */
#pragma once

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Controls/TimeProviderHandle.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

namespace Norv::Testing {

// A screen view model as a labelled control expects it: a `Settings` that a test sets.
class ScreenViewModelStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings WRITE SetSettings NOTIFY SettingsChanged)
public:
    using QObject::QObject;
    Norv::Vorerev::App::AppSettingsViewModel* Settings() const { return m_settings; }
    void SetSettings(Norv::Vorerev::App::AppSettingsViewModel* settings) {
        if (m_settings != settings) {
            m_settings = settings;
            emit SettingsChanged();
        }
    }
signals:
    void SettingsChanged();

private:
    // Not owned; if the settings object is destroyed this reads null, without a SettingsChanged
    // signal.
    QPointer<Norv::Vorerev::App::AppSettingsViewModel> m_settings;
};

// A command that counts its runs, with a switch for CanExecute.
class CountingCommand : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ Count NOTIFY countChanged)
    Q_PROPERTY(bool enabled READ Enabled WRITE SetEnabled NOTIFY CanExecuteChanged)
public:
    using QObject::QObject;
    int Count() const { return m_count; }
    bool Enabled() const { return m_enabled; }
    // Announces even when the value is the same, so a test can provoke a fresh CanExecute query.
    void SetEnabled(bool enabled) {
        m_enabled = enabled;
        emit CanExecuteChanged();
    }
    Q_INVOKABLE bool CanExecute(const QVariant&) const { return m_enabled; }
    Q_INVOKABLE void Execute(const QVariant&) {
        // Checked here too, so a control that skips CanExecute does not raise the count.
        if (m_enabled) {
            ++m_count;
            emit countChanged();
        }
    }
signals:
    void CanExecuteChanged();
    void countChanged();

private:
    int m_count = 0;
    bool m_enabled = true;
};

// A clock for the toast host that a test moves by hand.
class ManualClock : public Norv::Vorerev::App::Controls::TimeProviderHandle {
    Q_OBJECT
public:
    explicit ManualClock(QObject* parent = nullptr) : ManualClock(std::make_shared<Norv::Base::ManualTimeProvider>(), parent) {}

    Q_INVOKABLE void advance(int milliseconds) { m_clock->Advance(Norv::Base::TimeSpan::FromMilliseconds(milliseconds)); }
    Q_INVOKABLE int activeTimers() const { return static_cast<int>(m_clock->ActiveTimersCount()); }

private:
    // The base is built first and copies the pointer, so moving it into the member afterwards is
    // fine and both hold the same provider.
    ManualClock(std::shared_ptr<Norv::Base::ManualTimeProvider> clock, QObject* parent)
        : TimeProviderHandle(clock, parent), m_clock(std::move(clock)) {}

    std::shared_ptr<Norv::Base::ManualTimeProvider> m_clock;
};

} // namespace Norv::Testing
