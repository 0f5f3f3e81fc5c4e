#pragma once
// STAND-IN until the real one lands from the settings work; deleted at merge.

#include "Norv/Vorerev/App/ISystemColorScheme.h"

#include <QObject>

#include <memory>

namespace Norv::Vorerev::App {

class ThemeManager : public QObject {
    Q_OBJECT
public:
    enum class Requested { Default, Light, Dark };
    explicit ThemeManager(ISystemColorScheme* system, QObject* parent = nullptr) : QObject(parent), m_system(system) {
        if (m_system) {
            m_system->SetChangedHandler([this] { Refresh(); });
        }
        Refresh();
    }
    void SetRequested(Requested requested) {
        m_requested = requested;
        Refresh();
    }
    bool IsDark() const { return m_dark; }

signals:
    void ActualVariantChanged();

private:
    void Refresh() {
        const bool dark = m_requested == Requested::Dark ||
                          (m_requested == Requested::Default && m_system && m_system->IsDark());
        if (dark != m_dark) {
            m_dark = dark;
            emit ActualVariantChanged();
        }
    }
    ISystemColorScheme* m_system;
    Requested m_requested = Requested::Dark;
    bool m_dark = false;
};

} // namespace Norv::Vorerev::App
