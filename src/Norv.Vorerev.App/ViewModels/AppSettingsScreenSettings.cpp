/*
 * Forwards translation, culture and language questions to a shared AppSettingsViewModel, which
 * must not be null. Language changes reach a plain callback through a Qt connection that lives
 * until the returned subscription is released.
 */
#include "Norv/Vorerev/App/ViewModels/AppSettingsScreenSettings.h"

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::App::ViewModels {

AppSettingsScreenSettings::AppSettingsScreenSettings(std::shared_ptr<AppSettingsViewModel> settings)
    : m_settings(std::move(settings)) {
    if (!m_settings) {
        throw Norv::Base::ArgumentNullException("settings");
    }
}

QString AppSettingsScreenSettings::Translate(const QString& key) const {
    return m_settings->Translate(key);
}

const Norv::Base::Culture& AppSettingsScreenSettings::Culture() const {
    return m_settings->Culture();
}

QString AppSettingsScreenSettings::TranslateStrategyTypeName(const QString& code) const {
    return m_settings->TranslateStrategyTypeName(code);
}

int AppSettingsScreenSettings::Language() const {
    // Anything other than simplified Chinese is reported as English.
    return m_settings->Language() == AppLanguage::SimplifiedChinese ? SimplifiedChinese : English;
}

Norv::Base::Subscription AppSettingsScreenSettings::SubscribeLanguageChanged(std::function<void()> handler) {
    if (!handler) {
        throw Norv::Base::ArgumentNullException("handler");
    }
    // The settings object is also the connection's context, so the connection ends with it. Being
    // direct, the handler runs inside the emit, on the emitting thread.
    const QMetaObject::Connection connection =
        QObject::connect(m_settings.get(), &AppSettingsViewModel::LanguageChanged, m_settings.get(),
                         [handler = std::move(handler)] { handler(); }, Qt::DirectConnection);
    return Norv::Base::Subscription([connection] { QObject::disconnect(connection); });
}

} // namespace Norv::Vorerev::App::ViewModels
