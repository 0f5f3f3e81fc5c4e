/*
 * Holds what the startup screen shows: a heading, a detail, a locked flag and a retry command.
 * SetStatus and SetFailure hand their values to the UI poster, and the setters run from there. The
 * setters for the heading, the lock and the retry action each work out again whether a retry is
 * possible. Texts are kept as keys and translated when read, so a language change needs only new
 * property notifications.
 */
#include "Norv/Vorerev/App/ViewModels/Startup/StartupStatusViewModel.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/ViewModels/ScreenTexts.h"

#include <QPointer>

namespace Norv::Vorerev::App::ViewModels::Startup {

StartupStatusViewModel::StartupStatusViewModel(std::shared_ptr<IScreenSettings> settings, std::shared_ptr<IUiPost> ui,
                                               std::shared_ptr<Norv::Base::ITimeProvider> clock, QObject* parent)
    : ScreenModelBase(parent), m_settings(std::move(settings)), m_ui(std::move(ui)), m_clock(std::move(clock)) {
    // Settings may be null because each text has a fallback, but the poster and the clock are
    // later used without a check. The members are tested since the parameters have been moved
    // from.
    if (!m_ui) {
        throw Norv::Base::ArgumentNullException("ui");
    }
    if (!m_clock) {
        throw Norv::Base::ArgumentNullException("clock");
    }
    m_retryCommand = new RelayCommand(
        [this] {
            if (CanRetry()) {
                // The copy keeps the callable alive while it runs, even if it calls SetRetryAction
                // and so replaces m_retryAction.
                const auto action = m_retryAction;
                action();
            }
        },
        [this] { return CanRetry(); }, this);
    if (m_settings) {
        m_languageSubscription = m_settings->SubscribeLanguageChanged([this] { OnLanguageChanged(); });
        OnDispose([this] { m_languageSubscription.Dispose(); });
    }
}

StartupStatusViewModel::~StartupStatusViewModel() {
    // Covers destruction without an earlier dispose; the language callback holds a plain this and
    // must not outlive the object.
    m_languageSubscription.Dispose();
}

QObject* StartupStatusViewModel::Settings() const {
    return m_settings ? m_settings->SettingsObject() : nullptr;
}

// Stores a key or text and announces both it and the localized property computed from it. An equal
// value raises nothing.
void StartupStatusViewModel::SetKeyed(QString& field, const QString& value, const char* dependent, const char* name) {
    if (field == value) {
        return;
    }
    OnPropertyChanging(QString::fromLatin1(name));
    field = value;
    OnPropertyChanged(QString::fromLatin1(dependent));
    OnPropertyChanged(QString::fromLatin1(name));
}

void StartupStatusViewModel::SetHeadingKey(const QString& value) {
    SetKeyed(m_headingKey, value, "LocalizedHeading", "HeadingKey");
    // CanRetry reads the heading key, so a new heading can switch the retry on or off.
    RefreshCanRetry();
}

void StartupStatusViewModel::SetDetailKey(const QString& value) {
    SetKeyed(m_detailKey, value, "LocalizedDetail", "DetailKey");
}

void StartupStatusViewModel::SetDetailRaw(const QString& value) {
    SetKeyed(m_detailRaw, value, "LocalizedDetail", "DetailRaw");
}

void StartupStatusViewModel::SetIsLocked(bool value) {
    SetProperty(m_isLocked, value, "IsLocked");
    RefreshCanRetry();
}

bool StartupStatusViewModel::CanRetry() const {
    // All three must hold. With an action set, the failed-startup heading and locked true allow a
    // retry; the same heading with locked false does not.
    return m_retryAction && m_isLocked && m_headingKey == QStringLiteral("StartupHeadingStartupFailed");
}

void StartupStatusViewModel::SetRetryAction(std::function<void()> action) {
    m_retryAction = std::move(action);
    RefreshCanRetry();
}

void StartupStatusViewModel::RefreshCanRetry() {
    // m_canRetry is only the last announced answer, kept to detect a change; CanRetry itself
    // computes afresh. The command is told only when the answer flips.
    if (SetProperty(m_canRetry, CanRetry(), "CanRetry")) {
        m_retryCommand->NotifyCanExecuteChanged();
    }
}

QString StartupStatusViewModel::LocalizedRetry() const {
    return Text("StartupRetry", "Retry");
}

QString StartupStatusViewModel::Text(const char* key, const char* fallback) const {
    // The fallback serves only when there are no settings, not when a key has no translation.
    return m_settings ? m_settings->Translate(QString::fromLatin1(key)) : QString::fromUtf8(fallback);
}

QString StartupStatusViewModel::LocalizedEyebrow() const {
    return Text("StartupEyebrow", "STARTING");
}

QString StartupStatusViewModel::LocalizedHeading() const {
    if (m_headingKey.isEmpty()) {
        return QString();
    }
    // Without settings the key itself is shown, since a heading has no built-in fallback.
    return m_settings ? m_settings->Translate(m_headingKey) : m_headingKey;
}

QString StartupStatusViewModel::LocalizedDetail() const {
    // Raw text wins over the key, so whoever sets a key must clear the raw text for it to show.
    if (!m_detailRaw.isEmpty()) {
        return m_detailRaw;
    }
    if (m_detailKey.isEmpty()) {
        return QString();
    }
    return m_settings ? m_settings->Translate(m_detailKey) : m_detailKey;
}

QString StartupStatusViewModel::LocalizedCopyrightLine() const {
    return ScreenTexts::CopyrightLine(m_settings.get(), *m_clock);
}

QString StartupStatusViewModel::LocalizedVersionLabel() const {
    return ScreenTexts::VersionLabel(m_settings.get());
}

QString StartupStatusViewModel::LocalizedThemeTooltip() const {
    return Text("LoginThemeMenuTooltip", "Theme");
}

QString StartupStatusViewModel::LocalizedLanguageTooltip() const {
    return Text("LoginLanguageMenuTooltip", "Language");
}

QString StartupStatusViewModel::LocalizedLanguageName() const {
    return ScreenTexts::LanguageName(m_settings.get());
}

void StartupStatusViewModel::SetStatus(const QString& heading, const QString& detail, bool locked) {
    // The posted work may run after this object is gone; the QPointer is then null and the update
    // is dropped.
    QPointer<StartupStatusViewModel> self(this);
    m_ui->RunOrPost([self, heading, detail, locked] {
        if (!self) {
            return;
        }
        self->SetHeadingKey(heading);
        self->SetDetailKey(detail);
        // Left in place, the raw text of an earlier failure would hide the new detail key.
        self->SetDetailRaw(QString());
        self->SetIsLocked(locked);
    });
}

void StartupStatusViewModel::SetFailure(const QString& heading, const QString& detail, bool locked) {
    QPointer<StartupStatusViewModel> self(this);
    m_ui->RunOrPost([self, heading, detail, locked] {
        if (!self) {
            return;
        }
        self->SetHeadingKey(heading);
        // Clears the key so that a failure with an empty detail shows nothing rather than the
        // detail of the status before it.
        self->SetDetailKey(QString());
        self->SetDetailRaw(detail);
        self->SetIsLocked(locked);
    });
}

void StartupStatusViewModel::OnLanguageChanged() {
    QPointer<StartupStatusViewModel> self(this);
    m_ui->Post([self] {
        if (!self) {
            return;
        }
        // These properties are computed on each read, so raising their names is enough to have
        // them read again in the new language. A new localized text must be added to this list.
        for (const char* name : {"LocalizedEyebrow", "LocalizedHeading", "LocalizedDetail", "LocalizedCopyrightLine",
                                 "LocalizedVersionLabel", "LocalizedThemeTooltip", "LocalizedLanguageTooltip",
                                 "LocalizedLanguageName", "LocalizedRetry"}) {
            self->OnPropertyChanged(QString::fromLatin1(name));
        }
    });
}

} // namespace Norv::Vorerev::App::ViewModels::Startup
