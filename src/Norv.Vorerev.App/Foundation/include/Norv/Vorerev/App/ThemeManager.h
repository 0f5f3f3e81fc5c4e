#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/ISystemColorScheme.h"
#include "Norv/Vorerev/App/ObservableObject.h"

#include <memory>

namespace Norv::Vorerev::App {

// The application's theme: the variant asked for (Default follows the desktop) and the one
// actually shown. The theme resources switch on ActualThemeVariantChanged. Lives on the UI
// thread; it starts asking for Dark, as the application does while its window loads.
class ThemeManager final : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::ThemeVariant RequestedThemeVariant READ RequestedThemeVariant
                   NOTIFY RequestedThemeVariantChanged)
    Q_PROPERTY(Norv::Vorerev::App::ThemeVariant ActualThemeVariant READ ActualThemeVariant
                   NOTIFY ActualThemeVariantChanged)
public:
    // Without a desktop reader, Default shows Light.
    explicit ThemeManager(std::shared_ptr<ISystemColorScheme> systemColorScheme = nullptr,
                          QObject* parent = nullptr);
    ~ThemeManager() override;

    ThemeVariant RequestedThemeVariant() const { return m_requested; }
    void SetRequestedThemeVariant(ThemeVariant variant);
    // Light or Dark, never Default.
    ThemeVariant ActualThemeVariant() const { return m_actual; }
    bool IsDark() const { return m_actual == ThemeVariant::Dark; }

signals:
    void RequestedThemeVariantChanged();
    // The event the settings object listens to.
    void ActualThemeVariantChanged();

private:
    void Resolve();

    std::shared_ptr<ISystemColorScheme> m_systemColorScheme;
    ThemeVariant m_requested = ThemeVariant::Dark;
    ThemeVariant m_actual = ThemeVariant::Dark;
};

} // namespace Norv::Vorerev::App
