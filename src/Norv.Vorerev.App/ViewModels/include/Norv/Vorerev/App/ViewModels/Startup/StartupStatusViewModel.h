/*
 * Keeps a heading key, a detail key, a raw detail and a lock flag, and offers QML the translated
 * texts and the retry state that follow from them. The translated texts have no fields of their
 * own, so QML learns of a new one only through its change signal, whether a key or the language
 * changed. Start-up code writes through SetStatus and SetFailure from whatever thread it is on,
 * while the single property setters belong to the UI thread. Retrying joins two inputs: the
 * failure state shown and the action supplied through SetRetryAction.
 */
#pragma once

#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/IScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/ScreenModelBase.h"

#include <QString>

#include <functional>
#include <memory>

namespace Norv::Vorerev::App::ViewModels::Startup {

// The start-up status screen: what start-up is doing or why it stopped. One instance, shared
// by the root model and the start-up orchestrator. Bound properties change on the UI thread
// only: SetStatus and SetFailure called elsewhere are posted there, in call order.
class StartupStatusViewModel final : public ScreenModelBase {
    Q_OBJECT
    Q_PROPERTY(QObject* Settings READ Settings CONSTANT)
    Q_PROPERTY(QString HeadingKey READ HeadingKey WRITE SetHeadingKey NOTIFY HeadingKeyChanged)
    Q_PROPERTY(QString DetailKey READ DetailKey WRITE SetDetailKey NOTIFY DetailKeyChanged)
    Q_PROPERTY(QString DetailRaw READ DetailRaw WRITE SetDetailRaw NOTIFY DetailRawChanged)
    Q_PROPERTY(bool IsLocked READ IsLocked WRITE SetIsLocked NOTIFY IsLockedChanged)
    Q_PROPERTY(QString LocalizedEyebrow READ LocalizedEyebrow NOTIFY LocalizedEyebrowChanged)
    Q_PROPERTY(QString LocalizedHeading READ LocalizedHeading NOTIFY LocalizedHeadingChanged)
    Q_PROPERTY(QString LocalizedDetail READ LocalizedDetail NOTIFY LocalizedDetailChanged)
    Q_PROPERTY(QString LocalizedCopyrightLine READ LocalizedCopyrightLine NOTIFY LocalizedCopyrightLineChanged)
    Q_PROPERTY(QString LocalizedVersionLabel READ LocalizedVersionLabel NOTIFY LocalizedVersionLabelChanged)
    Q_PROPERTY(QString LocalizedThemeTooltip READ LocalizedThemeTooltip NOTIFY LocalizedThemeTooltipChanged)
    Q_PROPERTY(QString LocalizedLanguageTooltip READ LocalizedLanguageTooltip NOTIFY LocalizedLanguageTooltipChanged)
    Q_PROPERTY(QString LocalizedLanguageName READ LocalizedLanguageName NOTIFY LocalizedLanguageNameChanged)
    Q_PROPERTY(QString LocalizedRetry READ LocalizedRetry NOTIFY LocalizedRetryChanged)
    Q_PROPERTY(bool CanRetry READ CanRetry NOTIFY CanRetryChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* RetryCommand READ RetryCommand CONSTANT)

public:
    // settings may be null (every text has a fallback); ui and clock are required.
    StartupStatusViewModel(std::shared_ptr<IScreenSettings> settings, std::shared_ptr<IUiPost> ui,
                           std::shared_ptr<Norv::Base::ITimeProvider> clock, QObject* parent = nullptr);
    ~StartupStatusViewModel() override;

    // The bare QObject is for QML; C++ code that needs the interface or a share in its ownership
    // uses SettingsSource. The property is CONSTANT, so bindings do not expect another object
    // later.
    QObject* Settings() const;
    const std::shared_ptr<IScreenSettings>& SettingsSource() const { return m_settings; }

    QString HeadingKey() const { return m_headingKey; }
    QString DetailKey() const { return m_detailKey; }
    QString DetailRaw() const { return m_detailRaw; }
    bool IsLocked() const { return m_isLocked; }
    void SetHeadingKey(const QString& value);
    void SetDetailKey(const QString& value);
    void SetDetailRaw(const QString& value);
    void SetIsLocked(bool value);

    QString LocalizedEyebrow() const;
    QString LocalizedHeading() const;
    QString LocalizedDetail() const;
    QString LocalizedCopyrightLine() const;
    QString LocalizedVersionLabel() const;
    QString LocalizedThemeTooltip() const;
    QString LocalizedLanguageTooltip() const;
    QString LocalizedLanguageName() const;
    QString LocalizedRetry() const;

    // A locked start-up failure can be tried again (not an update-required state): the action
    // the root model sets runs the boot again. UI thread.
    bool CanRetry() const;
    // Declared CONSTANT, so QML keeps the command it first read; a change in whether a retry is
    // possible shows through CanRetry, not through a new command.
    CommandBase* RetryCommand() const { return m_retryCommand; }
    void SetRetryAction(std::function<void()> action);

    // Safe on any thread.
    void SetStatus(const QString& heading, const QString& detail, bool locked);
    // Shares the posting order of SetStatus: a status followed by a failure from the same worker
    // thread leaves the failure on screen.
    void SetFailure(const QString& heading, const QString& detail, bool locked);

signals:
    // Each name must match a NOTIFY entry above, or moc rejects the property.
    void HeadingKeyChanged();
    void DetailKeyChanged();
    void DetailRawChanged();
    void IsLockedChanged();
    void LocalizedEyebrowChanged();
    void LocalizedHeadingChanged();
    void LocalizedDetailChanged();
    void LocalizedCopyrightLineChanged();
    void LocalizedVersionLabelChanged();
    void LocalizedThemeTooltipChanged();
    void LocalizedLanguageTooltipChanged();
    void LocalizedLanguageNameChanged();
    void LocalizedRetryChanged();
    void CanRetryChanged();

private:
    // Both names are plain const char*, so swapped arguments still compile: the dependent property
    // comes first, the changed one second.
    void SetKeyed(QString& field, const QString& value, const char* dependent, const char* name);
    // The stored keys stay as they are on a language switch; only the texts read through them
    // differ and need announcing.
    void OnLanguageChanged();
    // Works on the stored m_canRetry, so it has to run after a change to whatever the answer
    // depends on, or QML keeps the old one.
    void RefreshCanRetry();
    QString Text(const char* key, const char* fallback) const;

    // May be null, so test it before use.
    std::shared_ptr<IScreenSettings> m_settings;
    std::shared_ptr<IUiPost> m_ui;
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    // Declared after m_settings and therefore destroyed before it, so the subscription ends while
    // this object still holds the settings.
    Norv::Base::Subscription m_languageSubscription;
    // The defaults are keys, not texts, so the screen has a starting message in the current
    // language before the first SetStatus.
    QString m_headingKey = QStringLiteral("StartupHeadingStarting");
    QString m_detailKey = QStringLiteral("StartupDetailStarting");
    QString m_detailRaw;
    bool m_isLocked = false;
    std::function<void()> m_retryAction;
    // Starts false in step with m_isLocked: an unlocked screen offers no retry.
    bool m_canRetry = false;
    RelayCommand* m_retryCommand = nullptr;
};

} // namespace Norv::Vorerev::App::ViewModels::Startup
