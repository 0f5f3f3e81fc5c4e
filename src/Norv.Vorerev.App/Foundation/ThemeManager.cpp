/*
 * Works out whether the program shows Light or Dark. A change of the requested variant and a
 * change reported by the system reader both lead to Resolve, which stores the result as the actual
 * variant. While Light or Dark is requested, the system's state does not count.
 */
#include "Norv/Vorerev/App/ThemeManager.h"

namespace Norv::Vorerev::App {

ThemeManager::ThemeManager(std::shared_ptr<ISystemColorScheme> systemColorScheme, QObject* parent)
    : ObservableObject(parent), m_systemColorScheme(std::move(systemColorScheme)) {
    if (m_systemColorScheme) {
        m_systemColorScheme->SetChangedHandler([this] { Resolve(); });
    }
}

ThemeManager::~ThemeManager() {
    // The reader may outlive this object.
    if (m_systemColorScheme) {
        // The handler holds a bare pointer to this object, so it must be taken out here.
        m_systemColorScheme->SetChangedHandler({});
    }
}

void ThemeManager::SetRequestedThemeVariant(ThemeVariant variant) {
    if (SetProperty(m_requested, variant, "RequestedThemeVariant")) {
        Resolve();
    }
}

void ThemeManager::Resolve() {
    ThemeVariant actual = ThemeVariant::Light;
    switch (m_requested) {
    case ThemeVariant::Light:
        actual = ThemeVariant::Light;
        break;
    case ThemeVariant::Dark:
        actual = ThemeVariant::Dark;
        break;
    // Default lands here, and without a system reader it resolves to Light.
    default:
        actual = m_systemColorScheme && m_systemColorScheme->IsDark() ? ThemeVariant::Dark : ThemeVariant::Light;
        break;
    }
    SetProperty(m_actual, actual, "ActualThemeVariant");
}

} // namespace Norv::Vorerev::App
