/*
 * Puts a shared AppSettingsViewModel behind the IScreenSettings interface, so a screen can work
 * with the interface alone and still reach the underlying object as a plain QObject.
 */
#pragma once

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/IScreenSettings.h"

#include <QPointer>

#include <memory>

namespace Norv::Vorerev::App::ViewModels {

// The settings object as the start-up and sign-in screens read it.
class AppSettingsScreenSettings final : public IScreenSettings {
public:
    // ArgumentNullException("settings") when absent.
    explicit AppSettingsScreenSettings(std::shared_ptr<AppSettingsViewModel> settings);

    QString Translate(const QString& key) const override;
    const Norv::Base::Culture& Culture() const override;
    QString TranslateStrategyTypeName(const QString& code) const override;
    int Language() const override;
    Norv::Base::Subscription SubscribeLanguageChanged(std::function<void()> handler) override;
    // Lends the pointer without passing on ownership: a caller must not delete it, nor keep it
    // beyond the last shared owner.
    QObject* SettingsObject() const override { return m_settings.get(); }

private:
    // Shared ownership, so the pointer lent by SettingsObject stays valid at least as long as this
    // adapter holds it.
    std::shared_ptr<AppSettingsViewModel> m_settings;
};

} // namespace Norv::Vorerev::App::ViewModels
