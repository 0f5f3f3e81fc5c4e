#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ITimer.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/IFileSavePicker.h"
#include "Norv/Vorerev/App/IFolderOpener.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/Services/Diagnostics/IDiagnosticBundleService.h"
#include "Norv/Vorerev/App/Services/Diagnostics/IDiagnosticUploadChannel.h"
#include "Norv/Vorerev/App/Services/IClipboardService.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/ViewModelBase.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <coroutine>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::ViewModels::Dialogs {

Q_NAMESPACE

enum class SupportFeedbackStage { Compose = 0, Working = 1, Sent = 2, Saved = 3, Failed = 4 };
Q_ENUM_NS(SupportFeedbackStage)

// The "Report an issue" dialog: the user describes the problem, may leave an e-mail address,
// and sends a diagnostic bundle through the first available upload channel or saves it to a
// file of their choice. The outcome is one of five stages: a reference to quote after a send,
// or the file on disk after a save or a failed send. A successful send starts a 60-second
// cooldown.
//
// The model lives on the UI thread; building and uploading run on workers. Bundles it makes
// itself go to the per-user diagnostic folder (never the shared temporary folder, since the
// bundle holds the ledger) and are deleted only from inside it. One fresh model per opening:
// the dialog disposes it when it closes, which stops the work in flight and waits for it.
class SupportFeedbackViewModel final : public ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QObject* Settings READ SettingsObject CONSTANT)
    Q_PROPERTY(QString UserMessage READ UserMessage WRITE SetUserMessage NOTIFY UserMessageChanged)
    Q_PROPERTY(QString ContactEmail READ ContactEmail WRITE SetContactEmail NOTIFY ContactEmailChanged)
    Q_PROPERTY(bool IsBusy READ IsBusy NOTIFY IsBusyChanged)
    Q_PROPERTY(Norv::Vorerev::App::ViewModels::Dialogs::SupportFeedbackStage Stage READ Stage NOTIFY StageChanged)
    Q_PROPERTY(QString StatusMessage READ StatusMessageText WRITE SetStatusMessageText NOTIFY StatusMessageChanged)
    Q_PROPERTY(QString ResultExternalId READ ResultExternalIdText WRITE SetResultExternalIdText NOTIFY ResultExternalIdChanged)
    Q_PROPERTY(QString ResultLocalPath READ ResultLocalPathText WRITE SetResultLocalPathText NOTIFY ResultLocalPathChanged)
    Q_PROPERTY(bool EmailValid READ EmailValid NOTIFY EmailValidChanged)
    Q_PROPERTY(int CooldownRemainingSeconds READ CooldownRemainingSeconds NOTIFY CooldownRemainingSecondsChanged)
    Q_PROPERTY(bool CanSend READ CanSend NOTIFY CanSendChanged)
    Q_PROPERTY(bool CanSaveLocal READ CanSaveLocal NOTIFY CanSaveLocalChanged)
    Q_PROPERTY(QString SendButtonLabel READ SendButtonLabel NOTIFY SendButtonLabelChanged)
    Q_PROPERTY(bool IsComposeStage READ IsComposeStage NOTIFY IsComposeStageChanged)
    Q_PROPERTY(bool IsWorkingStage READ IsWorkingStage NOTIFY IsWorkingStageChanged)
    Q_PROPERTY(bool IsSentStage READ IsSentStage NOTIFY IsSentStageChanged)
    Q_PROPERTY(bool IsSavedStage READ IsSavedStage NOTIFY IsSavedStageChanged)
    Q_PROPERTY(bool IsFailedStage READ IsFailedStage NOTIFY IsFailedStageChanged)
    Q_PROPERTY(bool IsResultStage READ IsResultStage NOTIFY IsResultStageChanged)
    Q_PROPERTY(bool IsSendAvailable READ IsSendAvailable CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SendCommand READ SendCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SaveLocalCommand READ SaveLocalCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* RetryCommand READ RetryCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* CopyReferenceCommand READ CopyReferenceCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* CopyPathCommand READ CopyPathCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* OpenFolderCommand READ OpenFolderCommand CONSTANT)

public:
    static constexpr const char* LoggerCategory = "Norv.Vorerev.App.ViewModels.Dialogs.SupportFeedbackViewModel";
    static constexpr int CooldownSeconds = 60;

    // Every collaborator is required (ArgumentNullException naming it) except the logger.
    // sendAvailable: crash reporting is configured, fixed for the life of the process.
    SupportFeedbackViewModel(std::shared_ptr<Services::Diagnostics::IDiagnosticBundleService> bundles,
                             std::vector<std::shared_ptr<Services::Diagnostics::IDiagnosticUploadChannel>> channels,
                             bool sendAvailable, std::shared_ptr<AppSettingsViewModel> settings,
                             std::shared_ptr<Services::IClipboardService> clipboard,
                             std::shared_ptr<Norv::Base::ITimeProvider> clock, std::shared_ptr<Norv::Base::ILogger> logger,
                             std::shared_ptr<IFileSavePicker> savePicker, std::shared_ptr<IFolderOpener> folderOpener,
                             std::shared_ptr<IUiPost> ui, QObject* parent = nullptr);
    ~SupportFeedbackViewModel() override;

    AppSettingsViewModel* Settings() const { return m_settings.get(); }
    QObject* SettingsObject() const { return m_settings.get(); }

    QString UserMessage() const { return m_userMessage; }
    void SetUserMessage(const QString& value);
    QString ContactEmail() const { return m_contactEmail; }
    void SetContactEmail(const QString& value);
    bool IsBusy() const { return m_isBusy; }
    SupportFeedbackStage Stage() const { return m_stage; }
    std::optional<QString> StatusMessage() const { return m_statusMessage; }
    std::optional<QString> ResultExternalId() const { return m_resultExternalId; }
    std::optional<QString> ResultLocalPath() const { return m_resultLocalPath; }
    void SetStatusMessage(std::optional<QString> value);
    void SetResultExternalId(std::optional<QString> value);
    void SetResultLocalPath(std::optional<QString> value);

    bool EmailValid() const;
    int CooldownRemainingSeconds() const;
    bool CanSend() const;
    bool CanSaveLocal() const;
    QString SendButtonLabel() const;
    bool IsComposeStage() const { return m_stage == SupportFeedbackStage::Compose; }
    bool IsWorkingStage() const { return m_stage == SupportFeedbackStage::Working; }
    bool IsSentStage() const { return m_stage == SupportFeedbackStage::Sent; }
    bool IsSavedStage() const { return m_stage == SupportFeedbackStage::Saved; }
    bool IsFailedStage() const { return m_stage == SupportFeedbackStage::Failed; }
    bool IsResultStage() const { return IsSentStage() || IsSavedStage() || IsFailedStage(); }
    bool IsSendAvailable() const { return m_sendAvailable; }

    AsyncRelayCommand* SendCommand() const { return m_sendCommand; }
    AsyncRelayCommand* SaveLocalCommand() const { return m_saveLocalCommand; }
    AsyncRelayCommand* RetryCommand() const { return m_retryCommand; }
    AsyncRelayCommand* CopyReferenceCommand() const { return m_copyReferenceCommand; }
    AsyncRelayCommand* CopyPathCommand() const { return m_copyPathCommand; }
    RelayCommand* OpenFolderCommand() const { return m_openFolderCommand; }

    // The bundle this model made and still owns, if any.
    std::optional<std::string> TemporaryBundlePath() const { return m_tempBundlePath; }

    // Run on the UI thread for every tick of the cooldown timer.
    void NotifyCooldownTick();

    // For previews of the dialog (the gallery): shows a stage with its texts without running
    // anything; Working also reads as busy.
    void ApplyPreviewState(SupportFeedbackStage stage, std::optional<QString> statusMessage,
                           std::optional<QString> externalId, std::optional<QString> localPath);

    // Deletes a bundle only when it is a regular file whose real path lies inside the folder
    // (the folder's real path and a separator as its prefix); every failure is ignored.
    // True when it was deleted.
    static bool TryDeleteTempBundle(const std::string& path, const std::string& folder);

    // Texts written with the Q_PROPERTY surface (none reads as "").
    QString StatusMessageText() const { return m_statusMessage.value_or(QString()); }
    void SetStatusMessageText(const QString& value) { SetStatusMessage(value); }
    QString ResultExternalIdText() const { return m_resultExternalId.value_or(QString()); }
    void SetResultExternalIdText(const QString& value) { SetResultExternalId(value); }
    QString ResultLocalPathText() const { return m_resultLocalPath.value_or(QString()); }
    void SetResultLocalPathText(const QString& value) { SetResultLocalPath(value); }

signals:
    void UserMessageChanged();
    void ContactEmailChanged();
    void IsBusyChanged();
    void StageChanged();
    void StatusMessageChanged();
    void ResultExternalIdChanged();
    void ResultLocalPathChanged();
    void EmailValidChanged();
    void CooldownRemainingSecondsChanged();
    void CanSendChanged();
    void CanSaveLocalChanged();
    void SendButtonLabelChanged();
    void IsComposeStageChanged();
    void IsWorkingStageChanged();
    void IsSentStageChanged();
    void IsSavedStageChanged();
    void IsFailedStageChanged();
    void IsResultStageChanged();

protected:
    QCoro::Task<void> DisposeAsyncCore() override;

private:
    class OperationScope;

    void SetIsBusy(bool value);
    void SetStage(SupportFeedbackStage value);
    // Changes the field and runs the follow-up between the property's two announcements.
    template<class T, class F>
    void ChangeAnnounced(T& field, const T& value, const char* name, F&& between) {
        if (field == value) {
            return;
        }
        const QString property = QString::fromLatin1(name);
        OnPropertyChanging(property);
        field = value;
        between();
        OnPropertyChanged(property);
    }
    void NotifyValidityChanged();
    void OnStageChanged();
    void TransitionToFailed();
    QString Text(const char* key) const;
    std::optional<std::string> TrimmedMessage() const;
    std::optional<std::string> TrimmedContact() const;
    Services::Diagnostics::DiagnosticBundleCreateOptions BundleOptions(std::string destination) const;
    std::shared_ptr<Services::Diagnostics::IDiagnosticUploadChannel> PickChannel() const;
    void DeleteTempBundle();
    // An upload that went through: its reference shown, the cool-down started.
    void ShowSent(const Services::Diagnostics::DiagnosticUploadResult& result);

    QCoro::Task<Services::Diagnostics::DiagnosticBundleResult> CreateBundleAsync(std::stop_token token);
    QCoro::Task<void> SendAsync();
    QCoro::Task<void> SaveLocalAsync();
    QCoro::Task<void> RetryAsync();
    QCoro::Task<void> CopyAsync(std::optional<QString> text);
    void OpenFolder();

    std::shared_ptr<Services::Diagnostics::IDiagnosticBundleService> m_bundles;
    std::vector<std::shared_ptr<Services::Diagnostics::IDiagnosticUploadChannel>> m_channels;
    bool m_sendAvailable;
    std::shared_ptr<AppSettingsViewModel> m_settings;
    std::shared_ptr<Services::IClipboardService> m_clipboard;
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::shared_ptr<IFileSavePicker> m_savePicker;
    std::shared_ptr<IFolderOpener> m_folderOpener;
    std::shared_ptr<IUiPost> m_ui;

    QString m_userMessage;
    QString m_contactEmail;
    bool m_isBusy = false;
    SupportFeedbackStage m_stage = SupportFeedbackStage::Compose;
    std::optional<QString> m_statusMessage;
    std::optional<QString> m_resultExternalId;
    std::optional<QString> m_resultLocalPath;
    std::optional<std::string> m_tempBundlePath;
    std::optional<Norv::Base::Instant> m_cooldownStart;
    std::unique_ptr<Norv::Base::ITimer> m_cooldownTimer;
    int m_operations = 0;
    // Disposal waiting for the operations in flight to end.
    std::coroutine_handle<> m_idleWaiter;

    AsyncRelayCommand* m_sendCommand;
    AsyncRelayCommand* m_saveLocalCommand;
    AsyncRelayCommand* m_retryCommand;
    AsyncRelayCommand* m_copyReferenceCommand;
    AsyncRelayCommand* m_copyPathCommand;
    RelayCommand* m_openFolderCommand;
};

} // namespace Norv::Vorerev::App::ViewModels::Dialogs
