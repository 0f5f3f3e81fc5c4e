/*
 * Keeps the state behind a device sign-in screen and offers it to QML as properties, beside the
 * commands the markup runs. A pairing starts with StartAsync, and a DeviceLoginContext enters
 * through ApplyContext, which may run away from the UI thread and so keeps its copy behind a lock;
 * the fields the markup reads belong to the UI thread and are reached from elsewhere through Post.
 * Translated texts are looked up on each read, not stored, so a language switch needs signals
 * rather than new values. The update prompt shares the screen but has its own state, separate from
 * the pairing's phases.
 */
#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ITimer.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/Services/IClipboardService.h"
#include "Norv/Vorerev/App/Services/IExternalUriLauncher.h"
#include "Norv/Vorerev/App/Services/Updates/IAppUpdateService.h"
#include "Norv/Vorerev/App/Services/Updates/IUpdateNotifier.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/IScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/ScreenModelBase.h"
#include "Norv/Vorerev/Auth/Identity/DeviceLoginContext.h"
#include "Norv/Vorerev/Auth/Identity/DeviceLoginPhase.h"
#include "Norv/Vorerev/Auth/Identity/IDeviceLoginService.h"
#include "Norv/Vorerev/Auth/Identity/TokenSet.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace Norv::Vorerev::App::ViewModels::Login {

// Gives the namespace its own meta-object, which Q_ENUM_NS below needs. A second Q_NAMESPACE for
// this namespace in another header of the same library would define that meta-object twice and
// fail at link time.
Q_NAMESPACE

enum class LoginVisualPhase { Idle, Signing, Verifying, Success };
// Registers the enumerator names with the meta-object system, so it has to follow the enum's
// definition. The values count from 0 (Idle 0, Signing 1, Verifying 2, Success 3), and the
// VisualPhase property hands out these numbers: a new value in the middle would shift what the
// markup compares with.
Q_ENUM_NS(LoginVisualPhase)

enum class UpdateCheckState { None, Recommended, Required };
// None is 0, Recommended 1 and Required 2; the UpdateCheck property publishes these numbers, so
// their order is part of what the markup relies on.
Q_ENUM_NS(UpdateCheckState)

// The sign-in screen: runs the device pairing (code as text and QR, countdown, approval in the
// browser, a new code after every expiry) and carries the update prompt. Every change of screen
// state is posted to the UI thread, in order; the flow's waits run wherever its awaits resume.
class DeviceLoginViewModel final : public ScreenModelBase {
    Q_OBJECT
    Q_PROPERTY(QObject* Settings READ Settings CONSTANT)
    Q_PROPERTY(int Phase READ PhaseValue NOTIFY PhaseChanged)
    Q_PROPERTY(int VisualPhase READ VisualPhaseValue NOTIFY VisualPhaseChanged)
    Q_PROPERTY(int UpdateCheck READ UpdateCheckValue NOTIFY UpdateCheckChanged)
    Q_PROPERTY(QString LatestVersion READ LatestVersion WRITE SetLatestVersion NOTIFY LatestVersionChanged)
    Q_PROPERTY(QString PairingCode READ PairingCode WRITE SetPairingCode NOTIFY PairingCodeChanged)
    Q_PROPERTY(QString ApproveUrl READ ApproveUrl WRITE SetApproveUrl NOTIFY ApproveUrlChanged)
    Q_PROPERTY(int RemainingSeconds READ RemainingSeconds WRITE SetRemainingSeconds NOTIFY RemainingSecondsChanged)
    Q_PROPERTY(bool IsRefreshing READ IsRefreshing WRITE SetIsRefreshing NOTIFY IsRefreshingChanged)
    Q_PROPERTY(QString DetailsMessage READ DetailsMessage WRITE SetDetailsMessage NOTIFY DetailsMessageChanged)
    Q_PROPERTY(QImage QrCodeImage READ QrCodeImage WRITE SetQrCodeImage NOTIFY QrCodeImageChanged)
    Q_PROPERTY(bool IsUpdateInstallInProgress READ IsUpdateInstallInProgress WRITE SetIsUpdateInstallInProgress NOTIFY IsUpdateInstallInProgressChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* OpenApproveUrlCommand READ OpenApproveUrlCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* CopyApproveUrlCommand READ CopyApproveUrlCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* InstallUpdateCommand READ InstallUpdateCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* RemindUpdateLaterCommand READ RemindUpdateLaterCommand CONSTANT)
    Q_PROPERTY(QString LocalizedEyebrow READ LocalizedEyebrow NOTIFY LocalizedEyebrowChanged)
    Q_PROPERTY(QString LocalizedLanguageTooltip READ LocalizedLanguageTooltip NOTIFY LocalizedLanguageTooltipChanged)
    Q_PROPERTY(QString LocalizedThemeTooltip READ LocalizedThemeTooltip NOTIFY LocalizedThemeTooltipChanged)
    Q_PROPERTY(QString LocalizedPairingCodeLabel READ LocalizedPairingCodeLabel NOTIFY LocalizedPairingCodeLabelChanged)
    Q_PROPERTY(QString LocalizedCtaText READ LocalizedCtaText NOTIFY LocalizedCtaTextChanged)
    Q_PROPERTY(QString LocalizedCopyTooltip READ LocalizedCopyTooltip NOTIFY LocalizedCopyTooltipChanged)
    Q_PROPERTY(QString LocalizedStepConn READ LocalizedStepConn NOTIFY LocalizedStepConnChanged)
    Q_PROPERTY(QString LocalizedStepSign READ LocalizedStepSign NOTIFY LocalizedStepSignChanged)
    Q_PROPERTY(QString LocalizedStepVerify READ LocalizedStepVerify NOTIFY LocalizedStepVerifyChanged)
    Q_PROPERTY(QString LocalizedLegalPre READ LocalizedLegalPre NOTIFY LocalizedLegalPreChanged)
    Q_PROPERTY(QString LocalizedLegalTerms READ LocalizedLegalTerms NOTIFY LocalizedLegalTermsChanged)
    Q_PROPERTY(QString LocalizedLegalSep READ LocalizedLegalSep NOTIFY LocalizedLegalSepChanged)
    Q_PROPERTY(QString LocalizedLegalPrivacy READ LocalizedLegalPrivacy NOTIFY LocalizedLegalPrivacyChanged)
    Q_PROPERTY(QString LocalizedCancel READ LocalizedCancel NOTIFY LocalizedCancelChanged)
    Q_PROPERTY(QString LocalizedUpdRecommended READ LocalizedUpdRecommended NOTIFY LocalizedUpdRecommendedChanged)
    Q_PROPERTY(QString LocalizedUpdRequired READ LocalizedUpdRequired NOTIFY LocalizedUpdRequiredChanged)
    Q_PROPERTY(QString LocalizedUpdRecTitle READ LocalizedUpdRecTitle NOTIFY LocalizedUpdRecTitleChanged)
    Q_PROPERTY(QString LocalizedUpdReqTitle READ LocalizedUpdReqTitle NOTIFY LocalizedUpdReqTitleChanged)
    Q_PROPERTY(QString LocalizedUpdRecDesc READ LocalizedUpdRecDesc NOTIFY LocalizedUpdRecDescChanged)
    Q_PROPERTY(QString LocalizedUpdReqDesc READ LocalizedUpdReqDesc NOTIFY LocalizedUpdReqDescChanged)
    Q_PROPERTY(QString LocalizedUpdReleaseNotes READ LocalizedUpdReleaseNotes NOTIFY LocalizedUpdReleaseNotesChanged)
    Q_PROPERTY(QString LocalizedUpdMandatory READ LocalizedUpdMandatory NOTIFY LocalizedUpdMandatoryChanged)
    Q_PROPERTY(QString LocalizedUpdRemind READ LocalizedUpdRemind NOTIFY LocalizedUpdRemindChanged)
    Q_PROPERTY(QString LocalizedUpdInstall READ LocalizedUpdInstall NOTIFY LocalizedUpdInstallChanged)
    // A package manager's copy: the prompt says where its updates come from instead of offering
    // an install that could not replace it.
    Q_PROPERTY(bool IsPackageManagedCopy READ IsPackageManagedCopy CONSTANT)
    // What the update's source said of it: its notes and its download size; empty when it said
    // nothing, and the prompt then shows no size and its own notes.
    Q_PROPERTY(QString UpdateReleaseNotes READ UpdateReleaseNotes CONSTANT)
    Q_PROPERTY(QString UpdateSizeText READ UpdateSizeText NOTIFY LocalizedUpdInstallChanged)
    Q_PROPERTY(QString LocalizedUpdPackageManaged READ LocalizedUpdPackageManaged NOTIFY LocalizedUpdInstallChanged)
    Q_PROPERTY(QString LocalizedLanguageName READ LocalizedLanguageName NOTIFY LocalizedLanguageNameChanged)
    Q_PROPERTY(QString LocalizedVersionLabel READ LocalizedVersionLabel NOTIFY LocalizedVersionLabelChanged)
    Q_PROPERTY(QString LocalizedCopyrightLine READ LocalizedCopyrightLine NOTIFY LocalizedCopyrightLineChanged)
    Q_PROPERTY(QString CurrentTitle READ CurrentTitle NOTIFY CurrentTitleChanged)
    Q_PROPERTY(QString CurrentDescription READ CurrentDescription NOTIFY CurrentDescriptionChanged)
    Q_PROPERTY(QString PairingCodeDisplay READ PairingCodeDisplay NOTIFY PairingCodeDisplayChanged)
    Q_PROPERTY(QString RemainingTimeText READ RemainingTimeText NOTIFY RemainingTimeTextChanged)
    Q_PROPERTY(QString LatestVersionDisplay READ LatestVersionDisplay NOTIFY LatestVersionDisplayChanged)
    Q_PROPERTY(QString CurrentVersionDisplay READ CurrentVersionDisplay CONSTANT)
    Q_PROPERTY(bool HasDetailsMessage READ HasDetailsMessage NOTIFY HasDetailsMessageChanged)
    Q_PROPERTY(bool HasPairingCode READ HasPairingCode NOTIFY HasPairingCodeChanged)
    Q_PROPERTY(bool IsWaiting READ IsWaiting NOTIFY IsWaitingChanged)
    Q_PROPERTY(bool IsIdleVisual READ IsIdleVisual NOTIFY IsIdleVisualChanged)
    Q_PROPERTY(bool IsTransientVisual READ IsTransientVisual NOTIFY IsTransientVisualChanged)
    Q_PROPERTY(bool IsSignStepActive READ IsSignStepActive NOTIFY IsSignStepActiveChanged)
    Q_PROPERTY(bool IsSignStepOn READ IsSignStepOn NOTIFY IsSignStepOnChanged)
    Q_PROPERTY(bool IsVerifyStepActive READ IsVerifyStepActive NOTIFY IsVerifyStepActiveChanged)
    Q_PROPERTY(bool IsVerifyStepOn READ IsVerifyStepOn NOTIFY IsVerifyStepOnChanged)
    Q_PROPERTY(bool IsSuccessVisual READ IsSuccessVisual NOTIFY IsSuccessVisualChanged)
    Q_PROPERTY(bool IsUpdateModalVisible READ IsUpdateModalVisible NOTIFY IsUpdateModalVisibleChanged)
    Q_PROPERTY(bool IsUpdateRecommended READ IsUpdateRecommended NOTIFY IsUpdateRecommendedChanged)
    Q_PROPERTY(bool IsUpdateRequired READ IsUpdateRequired NOTIFY IsUpdateRequiredChanged)

public:
    using DeviceLoginPhase = Norv::Vorerev::Auth::Identity::DeviceLoginPhase;
    using DeviceLoginContext = Norv::Vorerev::Auth::Identity::DeviceLoginContext;
    using TokenSet = Norv::Vorerev::Auth::Identity::TokenSet;

    // service, launcher, clipboard, clock and ui are required; the rest may be null.
    DeviceLoginViewModel(std::shared_ptr<Norv::Vorerev::Auth::Identity::IDeviceLoginService> service,
                         std::shared_ptr<Services::IExternalUriLauncher> launcher,
                         std::shared_ptr<Services::IClipboardService> clipboard,
                         std::shared_ptr<Norv::Base::ITimeProvider> clock, std::shared_ptr<IScreenSettings> settings,
                         std::shared_ptr<Norv::Base::ILogger> logger,
                         std::shared_ptr<Services::Updates::IAppUpdateService> appUpdateService,
                         std::shared_ptr<Services::Updates::IUpdateNotifier> updateNotifier,
                         std::shared_ptr<IUiPost> ui, QObject* parent = nullptr);
    // Members are destroyed in reverse order of declaration: the language subscription goes before
    // the countdown timer, and both before the clock, the settings and the UI queue. Keep that
    // order when adding a member that uses one of these.
    ~DeviceLoginViewModel() override;

    // A plain QObject, since the markup needs no more than the object its menus bind to. It may be
    // null, and the property is CONSTANT, so a binding reads it once and would not notice another
    // object.
    QObject* Settings() const;

    // The phase exists twice: typed here for C++, and as a number in PhaseValue for the Phase
    // property. The same holds for VisualPhase and UpdateCheck.
    DeviceLoginPhase Phase() const { return m_phase; }
    // The property has no WRITE, so the markup can follow the phase but not set it; changes come
    // from C++ alone.
    void SetPhase(DeviceLoginPhase value);
    LoginVisualPhase VisualPhase() const { return m_visualPhase; }
    // Named with Value because SetVisualPhase takes the phase by its name; SetUpdateCheckValue and
    // SetUpdateCheck are paired in the same way.
    void SetVisualPhaseValue(LoginVisualPhase value);
    UpdateCheckState UpdateCheck() const { return m_updateCheck; }
    void SetUpdateCheckValue(UpdateCheckState value);
    // A scoped enum does not turn into an int by itself, hence the casts here and in the two
    // getters below. LoginVisualPhase::Verifying, for one, reaches the markup as 2.
    int PhaseValue() const { return static_cast<int>(m_phase); }
    int VisualPhaseValue() const { return static_cast<int>(m_visualPhase); }
    int UpdateCheckValue() const { return static_cast<int>(m_updateCheck); }

    QString LatestVersion() const { return m_latestVersion; }
    void SetLatestVersion(const QString& value);
    // No property and no signal stand behind this address, so the markup cannot bind to it. No
    // value means that no address is known, which an empty string would not say as clearly.
    std::optional<QString> UpdateDownloadUrl() const { return m_updateDownloadUrl; }
    void SetUpdateDownloadUrl(std::optional<QString> value) { m_updateDownloadUrl = std::move(value); }
    bool IsUpdateInstallInProgress() const { return m_installInProgress; }
    void SetIsUpdateInstallInProgress(bool value);
    QString PairingCode() const { return m_pairingCode; }
    // PairingCodeDisplay and HasPairingCode have signals of their own; a binding to them stays on
    // the old code unless those are raised along with PairingCodeChanged.
    void SetPairingCode(const QString& value);
    QString ApproveUrl() const { return m_approveUrl; }
    void SetApproveUrl(const QString& value);
    // Not a property either: the markup sees the time left through RemainingSeconds and
    // RemainingTimeText, not the deadline itself. No value means that no deadline is set.
    std::optional<Norv::Base::Instant> ExpiresAt() const { return m_expiresAt; }
    void SetExpiresAt(std::optional<Norv::Base::Instant> value) { m_expiresAt = value; }
    int RemainingSeconds() const { return m_remainingSeconds; }
    // RemainingTimeText is a separate property with a separate signal, so a change of the seconds
    // has to be announced for both.
    void SetRemainingSeconds(int value);
    bool IsRefreshing() const { return m_isRefreshing; }
    void SetIsRefreshing(bool value);
    QString DetailsMessage() const { return m_detailsMessage; }
    // Sets a finished text. Use SetDetailsMessageKey for a message that has to follow a language
    // switch, since a plain text cannot be translated again.
    void SetDetailsMessage(const QString& value);
    // At 12 pixels a module the width grows with the address: the smallest QR code, 21 modules,
    // gives 252 pixels, and one of 37 modules gives 444. The image has no quiet zone, so whatever
    // shows it has to leave the light margin that scanners expect.
    QImage QrCodeImage() const { return m_qrCodeImage; }
    void SetQrCodeImage(const QImage& value);

    // This getter and those below store nothing and look their key up on each read. After a
    // language switch it is therefore enough to raise their signals, and the bindings fetch the
    // new texts. The key does not always follow the getter's name: LocalizedStepConn reads
    // "LoginStepConnected", LocalizedStepSign "LoginStepAwaitingSig" and LocalizedUpdRemind
    // "LoginUpdRemindLater".
    QString LocalizedEyebrow() const { return Text("LoginEyebrow"); }
    QString LocalizedLanguageTooltip() const { return Text("LoginLanguageMenuTooltip"); }
    QString LocalizedThemeTooltip() const { return Text("LoginThemeMenuTooltip"); }
    QString LocalizedPairingCodeLabel() const { return Text("LoginPairingCodeLabel"); }
    QString LocalizedCtaText() const { return Text("LoginCta"); }
    QString LocalizedCopyTooltip() const { return Text("LoginCopyTooltip"); }
    QString LocalizedStepConn() const { return Text("LoginStepConnected"); }
    QString LocalizedStepSign() const { return Text("LoginStepAwaitingSig"); }
    QString LocalizedStepVerify() const { return Text("LoginStepVerifying"); }
    QString LocalizedLegalPre() const { return Text("LoginLegalPre"); }
    QString LocalizedLegalTerms() const { return Text("LoginLegalTerms"); }
    QString LocalizedLegalSep() const { return Text("LoginLegalSep"); }
    QString LocalizedLegalPrivacy() const { return Text("LoginLegalPrivacy"); }
    QString LocalizedCancel() const { return Text("LoginCancel"); }
    QString LocalizedUpdRecommended() const { return Text("LoginUpdRecommended"); }
    QString LocalizedUpdRequired() const { return Text("LoginUpdRequired"); }
    QString LocalizedUpdRecTitle() const { return Text("LoginUpdRecTitle"); }
    QString LocalizedUpdReqTitle() const { return Text("LoginUpdReqTitle"); }
    QString LocalizedUpdRecDesc() const { return Text("LoginUpdRecDesc"); }
    QString LocalizedUpdReqDesc() const { return Text("LoginUpdReqDesc"); }
    QString LocalizedUpdReleaseNotes() const { return Text("LoginUpdReleaseNotes"); }
    QString LocalizedUpdMandatory() const { return Text("LoginUpdMandatory"); }
    QString LocalizedUpdRemind() const { return Text("LoginUpdRemindLater"); }
    QString LocalizedUpdInstall() const { return Text("LoginUpdInstall"); }
    // Has no signal of its own; its property is announced by LocalizedUpdInstallChanged.
    QString LocalizedUpdPackageManaged() const { return Text("LoginUpdPackageManaged"); }
    // The update service is optional, so the pointer is tested first; without a service the answer
    // is false and the prompt treats the copy as one that is not package managed. The property is
    // CONSTANT, so a service has to give the same answer throughout.
    bool IsPackageManagedCopy() const { return m_appUpdateService && m_appUpdateService->IsPackageManaged(); }
    // The property is CONSTANT: a binding reads the notes once, so they have to be in place before
    // the prompt is bound.
    QString UpdateReleaseNotes() const { return m_updateReleaseNotes; }
    // By the rule of FormatDownloadSize, 6,553,600 bytes are exactly 6.25 megabytes and read "6.3
    // MB", because a half goes up; 1,048,576 bytes read "1.0 MB".
    QString UpdateSizeText() const;
    // "6.3 MB": megabytes of 1,048,576 bytes, one decimal, rounded half up.
    static QString FormatDownloadSize(std::uint64_t bytes);
    QString LocalizedLanguageName() const;
    QString LocalizedVersionLabel() const;
    QString LocalizedCopyrightLine() const;
    // Titles, display texts and flags from here on have no field of their own. Whoever changes a
    // value they are worked out from has to raise their signals too, or the markup keeps the old
    // result.
    QString CurrentTitle() const;
    QString CurrentDescription() const;
    QString PairingCodeDisplay() const;
    QString RemainingTimeText() const;
    QString LatestVersionDisplay() const;
    // The running program's version cannot change while the screen exists, so this one needs no
    // signal, unlike LatestVersionDisplay.
    QString CurrentVersionDisplay() const;
    bool HasDetailsMessage() const;
    bool HasPairingCode() const;
    bool IsWaiting() const;
    bool IsIdleVisual() const;
    bool IsTransientVisual() const;
    bool IsSignStepActive() const;
    bool IsSignStepOn() const;
    bool IsVerifyStepActive() const;
    bool IsVerifyStepOn() const;
    bool IsSuccessVisual() const;
    bool IsUpdateModalVisible() const;
    bool IsUpdateRecommended() const;
    bool IsUpdateRequired() const;

    // Returned as CommandBase, the type the properties declare. The four properties are CONSTANT,
    // so each getter has to give the same object on every read.
    CommandBase* OpenApproveUrlCommand();
    CommandBase* CopyApproveUrlCommand();
    CommandBase* InstallUpdateCommand();
    CommandBase* RemindUpdateLaterCommand();

    // Runs the pairing until the user approves; a new code follows every expiry. Fails with
    // DeviceLoginCancelledException, OperationCanceledException or the service's failure.
    QCoro::Task<TokenSet> StartAsync(std::stop_token token);
    // Can be called on a thread other than the UI thread: the context is stored under
    // m_contextGate at once, while the change of the screen is posted. A caller must not expect
    // the properties to be updated when this returns.
    void ApplyContext(const DeviceLoginContext& context);
    // The translated text of key; a non-empty address is its argument {0}.
    void SetDetailsMessageKey(const QString& key, const QString& address = {});
    // Makes the text again from the key and address kept by SetDetailsMessageKey, so that a
    // message already on the screen can change its language.
    void RefreshDetailsMessageFromKey();
    // Takes the code, address and seconds straight from the caller, so a screen can be filled
    // without a DeviceLoginContext.
    void ApplyPreviewState(const QString& pairingCode, const QString& approveUrl, int remainingSeconds);
    void SetVisualPhase(const QString& name);
    void SetUpdateCheck(const QString& name);

    // The command bodies; they catch and log their own failures.
    QCoro::Task<void> OpenApproveUrlAsync();
    // Like the other coroutine members, it keeps just the this pointer across its waits, not the
    // object; the view model has to exist still when it resumes and touches a member.
    QCoro::Task<void> CopyApproveUrlAsync();
    QCoro::Task<void> InstallUpdateAsync();
    // Has nothing to wait for, so it returns no task and its command is a plain RelayCommand,
    // while the other three are AsyncRelayCommand.
    void RemindUpdateLater();

    // QR code of the address: level Q, 12 pixels a module, black on white, no quiet zone. A
    // null image for a blank address or when encoding fails.
    static QImage TryGenerateQr(const QString& address);
    // Static, like FormatPairingCode below: the result depends on the argument alone, so both can
    // be called and checked without a screen.
    static QString FormatRemaining(int seconds);
    static QString FormatPairingCode(const QString& code);

signals:
    // The signals carry no value; a binding that receives one calls the getter again. The field
    // therefore has to hold its new value before its signal is raised.
    void PhaseChanged();
    void VisualPhaseChanged();
    void UpdateCheckChanged();
    void LatestVersionChanged();
    void PairingCodeChanged();
    void ApproveUrlChanged();
    void RemainingSecondsChanged();
    void IsRefreshingChanged();
    void DetailsMessageChanged();
    void QrCodeImageChanged();
    void IsUpdateInstallInProgressChanged();
    void LocalizedEyebrowChanged();
    void LocalizedLanguageTooltipChanged();
    void LocalizedThemeTooltipChanged();
    void LocalizedPairingCodeLabelChanged();
    void LocalizedCtaTextChanged();
    void LocalizedCopyTooltipChanged();
    void LocalizedStepConnChanged();
    void LocalizedStepSignChanged();
    void LocalizedStepVerifyChanged();
    void LocalizedLegalPreChanged();
    void LocalizedLegalTermsChanged();
    void LocalizedLegalSepChanged();
    void LocalizedLegalPrivacyChanged();
    void LocalizedCancelChanged();
    void LocalizedUpdRecommendedChanged();
    void LocalizedUpdRequiredChanged();
    void LocalizedUpdRecTitleChanged();
    void LocalizedUpdReqTitleChanged();
    void LocalizedUpdRecDescChanged();
    void LocalizedUpdReqDescChanged();
    void LocalizedUpdReleaseNotesChanged();
    void LocalizedUpdMandatoryChanged();
    void LocalizedUpdRemindChanged();
    // Announces three properties: LocalizedUpdInstall, UpdateSizeText and
    // LocalizedUpdPackageManaged. It has to be raised when the package size changes as well as
    // after a language switch.
    void LocalizedUpdInstallChanged();
    void LocalizedLanguageNameChanged();
    void LocalizedVersionLabelChanged();
    void LocalizedCopyrightLineChanged();
    void CurrentTitleChanged();
    void CurrentDescriptionChanged();
    void PairingCodeDisplayChanged();
    void RemainingTimeTextChanged();
    void LatestVersionDisplayChanged();
    void HasDetailsMessageChanged();
    void HasPairingCodeChanged();
    void IsWaitingChanged();
    void IsIdleVisualChanged();
    void IsTransientVisualChanged();
    void IsSignStepActiveChanged();
    void IsSignStepOnChanged();
    void IsVerifyStepActiveChanged();
    void IsVerifyStepOnChanged();
    void IsSuccessVisualChanged();
    void IsUpdateModalVisibleChanged();
    void IsUpdateRecommendedChanged();
    void IsUpdateRequiredChanged();

private:
    // The settings may be null, and the getters call this without a test of their own, so that
    // case has to be handled here.
    QString Text(const char* key) const;
    // The step gets the view model as its argument, so it need not capture this. It may run after
    // the caller has returned: capture values, not references to the caller's locals.
    void Post(std::function<void(DeviceLoginViewModel&)> step);
    void PostReset();
    void UpdateRemaining();
    void StartCountdownTimer();
    void StopCountdownTimer();
    // The settings run their handlers on the UI thread after the switch, so signals can be raised
    // directly here. The details message is the text that is stored already translated, so it has
    // to be made again from its key.
    void OnSettingsLanguageChanged();
    // The names are plain strings that the compiler does not check, so a rename has to be carried
    // over to the callers by hand. The list's array lives no longer than the call: use it up
    // inside, never store or post it.
    void Notify(std::initializer_list<const char*> names);
    // Returns a copy, so the reader works on one whole context even if ApplyContext stores the
    // next one meanwhile. It is const, which is why m_contextGate is mutable.
    std::optional<DeviceLoginContext> CurrentContext() const;

    std::shared_ptr<Norv::Vorerev::Auth::Identity::IDeviceLoginService> m_service;
    std::shared_ptr<Services::IExternalUriLauncher> m_launcher;
    std::shared_ptr<Services::IClipboardService> m_clipboard;
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    // May be null, as may the logger, the update service and the update notifier below; test each
    // before use. The service, launcher, clipboard, clock and UI queue are required.
    std::shared_ptr<IScreenSettings> m_settings;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::shared_ptr<Services::Updates::IAppUpdateService> m_appUpdateService;
    std::shared_ptr<Services::Updates::IUpdateNotifier> m_updateNotifier;
    std::shared_ptr<IUiPost> m_ui;

    // Follows the pairing itself, while m_visualPhase is the coarser state that the screen draws;
    // the two have separate setters and signals.
    DeviceLoginPhase m_phase = DeviceLoginPhase::Initializing;
    LoginVisualPhase m_visualPhase = LoginVisualPhase::Idle;
    UpdateCheckState m_updateCheck = UpdateCheckState::None;
    QString m_latestVersion;
    std::optional<QString> m_updateDownloadUrl;
    QString m_updateReleaseNotes;
    // In bytes. No value means that the source gave no size, which is not the same as a size of 0.
    std::optional<std::uint64_t> m_updatePackageSize;
    bool m_installInProgress = false;
    QString m_pairingCode;
    QString m_approveUrl;
    std::optional<Norv::Base::Instant> m_expiresAt;
    int m_remainingSeconds = 0;
    bool m_isRefreshing = false;
    QString m_detailsMessage;
    // QImage shares its pixels until one copy is changed, so returning it by value costs little.
    // It starts as a null image, the same value TryGenerateQr gives when there is no code to draw.
    QImage m_qrCodeImage;

    // Written by ApplyContext on its caller's thread, read on the UI thread.
    mutable std::mutex m_contextGate;
    // Guarded by m_contextGate; read it through CurrentContext rather than directly.
    std::optional<DeviceLoginContext> m_currentContext;
    // The key and the address below are the source of m_detailsMessage and have to change together
    // with it, or a language switch would bring back an older message.
    std::optional<QString> m_detailsKey;
    QString m_detailsAddress;
    // Empty while no countdown has been created. Being the sole owner, the pointer destroys the
    // earlier timer when a new one is assigned, so two countdowns are not held at once.
    std::unique_ptr<Norv::Base::ITimer> m_countdown;
    Norv::Base::Subscription m_languageSubscription;

    // Held by their concrete types, whereas the getters give the markup the base class.
    AsyncRelayCommand* m_openCommand = nullptr;
    AsyncRelayCommand* m_copyCommand = nullptr;
    AsyncRelayCommand* m_installCommand = nullptr;
    RelayCommand* m_remindCommand = nullptr;
};

} // namespace Norv::Vorerev::App::ViewModels::Login
