#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/AppSettingsTextProperties.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/ThemeManager.h"
#include "Norv/Vorerev/App/UiPost.h"

#include <QImage>
#include <QPointer>

#include <atomic>
#include <memory>

namespace Norv::Vorerev::App {

class RelayCommand;

// The settings object every screen and control receives as `Settings`: the language and the
// theme of the running program (neither is stored; every start is Simplified Chinese and
// Light) and every text, looked up in the language table. Its text properties (one per text
// key, from AppSettingsTextProperties) are read afresh on every read, so a language switch
// only announces them.
//
// The object belongs to the UI thread. Translate, the id translations, LanguageCode and
// Culture may be called from any thread. Setting Language or ThemeMode from another thread
// posts the whole change to the UI thread, so bindings only ever hear of it there.
class AppSettingsViewModel final : public AppSettingsTextProperties, public ITranslator {
    Q_OBJECT
    // The NOTIFY of Language is LanguagePropertyChanged: LanguageChanged is the event raised
    // after a whole language switch.
    Q_PROPERTY(Norv::Vorerev::App::AppLanguage Language READ Language NOTIFY LanguagePropertyChanged)
    Q_PROPERTY(Norv::Vorerev::App::AppThemeMode ThemeMode READ ThemeMode NOTIFY ThemeModeChanged)
    Q_PROPERTY(QString LanguageCode READ LanguageCode NOTIFY LanguageCodeChanged)
    Q_PROPERTY(bool IsSystemThemeSelected READ IsSystemThemeSelected NOTIFY IsSystemThemeSelectedChanged)
    Q_PROPERTY(bool IsLightThemeSelected READ IsLightThemeSelected NOTIFY IsLightThemeSelectedChanged)
    Q_PROPERTY(bool IsDarkThemeSelected READ IsDarkThemeSelected NOTIFY IsDarkThemeSelectedChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* UseEnglishCommand READ UseEnglishCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* UseChineseCommand READ UseChineseCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* UseSystemThemeCommand READ UseSystemThemeCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* UseLightThemeCommand READ UseLightThemeCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* UseDarkThemeCommand READ UseDarkThemeCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ToggleThemeCommand READ ToggleThemeCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ToggleLanguageCommand READ ToggleLanguageCommand CONSTANT)
public:
    // Without a theme manager (no application object, or a control's stand-by instance) the
    // theme operations do nothing and the application's theme is left alone. Without a UI
    // queue, work is posted to the theme manager's thread, else to this object's thread.
    explicit AppSettingsViewModel(ThemeManager* themeManager = nullptr, std::shared_ptr<IUiPost> uiPost = nullptr,
                                  QObject* parent = nullptr);
    ~AppSettingsViewModel() override;

    AppLanguage Language() const { return m_language.load(); }
    void SetLanguage(AppLanguage language);
    AppThemeMode ThemeMode() const { return m_themeMode.load(); }
    void SetThemeMode(AppThemeMode mode);

    // The key's text in the current language with "{appName}" filled in, or the key itself.
    Q_INVOKABLE QString Translate(const QString& key) const override;
    QString operator[](const QString& key) const { return Translate(key); }

    // Ids compare ordinally; an id not listed comes back unchanged, untranslated.
    Q_INVOKABLE QString TranslateHorizon(const QString& id) const;
    Q_INVOKABLE QString TranslateRiskTier(const QString& id) const;
    Q_INVOKABLE QString TranslateStrategyTypeName(const QString& id) const;
    // "SupportFeedbackSendCooldownFmt" with the seconds, in the invariant culture.
    Q_INVOKABLE QString FormatSupportFeedbackSendCooldown(int seconds) const;

    QString LanguageCode() const;
    const Norv::Base::Culture& Culture() const override;

    bool IsSystemThemeSelected() const { return ThemeMode() == AppThemeMode::System; }
    bool IsLightThemeSelected() const { return ThemeMode() == AppThemeMode::Light; }
    bool IsDarkThemeSelected() const { return ThemeMode() == AppThemeMode::Dark; }

    CommandBase* UseEnglishCommand() const;
    CommandBase* UseChineseCommand() const;
    CommandBase* UseSystemThemeCommand() const;
    CommandBase* UseLightThemeCommand() const;
    CommandBase* UseDarkThemeCommand() const;
    CommandBase* ToggleThemeCommand() const;
    CommandBase* ToggleLanguageCommand() const;

signals:
    // Raised on the UI thread at the end of a language switch, after every announcement.
    void LanguageChanged();

    void LanguagePropertyChanged();
    void ThemeModeChanged();
    void LanguageCodeChanged();
    void IsSystemThemeSelectedChanged();
    void IsLightThemeSelectedChanged();
    void IsDarkThemeSelectedChanged();

protected:
    QString TextAt(int ordinal) const override;

private:
    bool InChinese() const { return Language() == AppLanguage::SimplifiedChinese; }
    void ApplyTheme();
    void RefreshResolvedTheme();
    void ToggleResolvedTheme();
    void ToggleLanguage();
    void RaiseTextPropertiesChanged();
    static QImage LoadBitmap(const QString& assetPath);
    static QString ResolveAppNameToken(const QString& text);

    std::shared_ptr<IUiPost> m_uiPost;
    QPointer<ThemeManager> m_themeManager;
    QImage m_lightLockup; // null when the asset is missing
    QImage m_darkLockup;
    RelayCommand* m_useEnglishCommand = nullptr;
    RelayCommand* m_useChineseCommand = nullptr;
    RelayCommand* m_useSystemThemeCommand = nullptr;
    RelayCommand* m_useLightThemeCommand = nullptr;
    RelayCommand* m_useDarkThemeCommand = nullptr;
    RelayCommand* m_toggleThemeCommand = nullptr;
    RelayCommand* m_toggleLanguageCommand = nullptr;
    // Written on the UI thread only; atomic because Translate reads the language anywhere.
    std::atomic<AppLanguage> m_language{AppLanguage::SimplifiedChinese};
    std::atomic<AppThemeMode> m_themeMode{AppThemeMode::Light};
    bool m_resolvedDark = false;
};

} // namespace Norv::Vorerev::App
