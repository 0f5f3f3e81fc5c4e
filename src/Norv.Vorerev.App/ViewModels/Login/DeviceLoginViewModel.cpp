/*
 * Runs a sign-in by pairing code. StartAsync gets a code from the service, puts it on screen with
 * its address, a QR image and a countdown, waits for the approval and returns the tokens; a code
 * that expires sends it round again for a new one. The flow changes the screen through Post, which
 * queues each step for the UI thread and drops it if the model is gone, while the current pairing
 * context is shared under a mutex. The setters raise notices for their own property and for values
 * derived from it. The commands open or copy the approve address and install or put off an update,
 * beside the flow.
 */
#include "Norv/Vorerev/App/ViewModels/Login/DeviceLoginViewModel.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/TimeSpan.h"
#include "Detail/OffThread.h"
#include "Norv/Vorerev/App/ViewModels/AppVersion.h"
#include "Norv/Vorerev/App/ViewModels/ScreenTexts.h"
#include "Norv/Vorerev/Auth/Http/ClockDelay.h"
#include "Norv/Vorerev/Auth/Identity/DeviceLoginCancelledException.h"
#include "Norv/Vorerev/Auth/Identity/DeviceLoginExpiredException.h"

#include <QPointer>
#include <QUrl>

#include <qrencode.h>

#include <cmath>
#include <limits>

namespace Norv::Vorerev::App::ViewModels::Login {

namespace {

using Norv::Base::TimeSpan;
using Norv::Vorerev::Auth::Identity::DeviceLoginCancelledException;
using Norv::Vorerev::Auth::Identity::DeviceLoginExpiredException;
using Norv::Vorerev::Auth::Identity::DeviceLoginPhase;

// How long the Verifying step stays on screen between the approval and Success; StartAsync returns
// the tokens after it.
constexpr TimeSpan ApprovalPause = TimeSpan::FromMilliseconds(350);
// How long the expired state with its refreshing mark is shown before the flow asks for the next
// code.
constexpr TimeSpan ExpiryPause = TimeSpan::FromMilliseconds(1500);
// Side of the square drawn for one QR module, so the image side is the module count times 12: a
// code 21 modules wide gives 252 by 252 pixels.
constexpr int QrModulePixels = 12;

bool IsBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

// Trims first because the callers hand the trimmed text to the launcher. Strict parsing refuses
// malformed text instead of repairing it, and a text without a scheme, such as "login/approve",
// counts as relative and fails.
bool IsAbsoluteAddress(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && !url.isRelative() && !url.scheme().isEmpty();
}

// The byte count is passed along, so the copy does not depend on a terminating zero.
std::string Utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Hands the service's phase reports to the UI thread; a report after the model is gone is dropped.
class PostingProgress final : public Norv::Vorerev::Auth::Identity::IDeviceLoginProgress {
public:
    PostingProgress(std::shared_ptr<IUiPost> ui, QPointer<DeviceLoginViewModel> model)
        : m_ui(std::move(ui)), m_model(std::move(model)) {}

    // Can be called from the service's own thread: it reads no model state and only queues the
    // step. The model is tested when the step runs, not when the report is made, since it can be
    // destroyed in between.
    void Report(DeviceLoginPhase phase) override {
        m_ui->Post([model = m_model, phase] {
            if (model) {
                model->SetPhase(phase);
            }
        });
    }

private:
    std::shared_ptr<IUiPost> m_ui;
    // Turns null by itself when Qt destroys the model, so the sink handed to the service does not
    // keep a closed screen alive.
    QPointer<DeviceLoginViewModel> m_model;
};

} // namespace

// The service, launcher, clipboard, clock and UI queue are required and a null one throws.
// Settings, logger, update service and update notifier may be null, and the code that uses them
// tests for that.
DeviceLoginViewModel::DeviceLoginViewModel(
    std::shared_ptr<Norv::Vorerev::Auth::Identity::IDeviceLoginService> service,
    std::shared_ptr<Services::IExternalUriLauncher> launcher, std::shared_ptr<Services::IClipboardService> clipboard,
    std::shared_ptr<Norv::Base::ITimeProvider> clock, std::shared_ptr<IScreenSettings> settings,
    std::shared_ptr<Norv::Base::ILogger> logger, std::shared_ptr<Services::Updates::IAppUpdateService> appUpdateService,
    std::shared_ptr<Services::Updates::IUpdateNotifier> updateNotifier, std::shared_ptr<IUiPost> ui, QObject* parent)
    : ScreenModelBase(parent), m_service(std::move(service)), m_launcher(std::move(launcher)),
      m_clipboard(std::move(clipboard)), m_clock(std::move(clock)), m_settings(std::move(settings)),
      m_logger(std::move(logger)), m_appUpdateService(std::move(appUpdateService)),
      m_updateNotifier(std::move(updateNotifier)), m_ui(std::move(ui)) {
    if (!m_service) {
        throw Norv::Base::ArgumentNullException("service");
    }
    if (!m_launcher) {
        throw Norv::Base::ArgumentNullException("launcher");
    }
    if (!m_clipboard) {
        throw Norv::Base::ArgumentNullException("clipboard");
    }
    if (!m_clock) {
        throw Norv::Base::ArgumentNullException("timeProvider");
    }
    if (!m_ui) {
        throw Norv::Base::ArgumentNullException("ui");
    }
    // The update state is read once, straight into the fields and without notices, because nothing
    // can be bound to a model still under construction.
    if (m_updateNotifier) {
        const auto snapshot = m_updateNotifier->Current();
        using Services::Updates::UpdateCheckState;
        // Translates the update service's states into the screen's own enum. A state other than
        // Recommended or Required becomes None, which keeps the update prompt hidden.
        m_updateCheck = snapshot.State == UpdateCheckState::Recommended ? Login::UpdateCheckState::Recommended
                        : snapshot.State == UpdateCheckState::Required  ? Login::UpdateCheckState::Required
                                                                         : Login::UpdateCheckState::None;
        m_latestVersion = QString::fromStdString(snapshot.LatestVersion);
        if (snapshot.DownloadUrl) {
            m_updateDownloadUrl = QString::fromStdString(*snapshot.DownloadUrl);
        }
        if (snapshot.ReleaseNotes) {
            // Trimmed so that notes made of white space alone end up empty.
            m_updateReleaseNotes = QString::fromStdString(*snapshot.ReleaseNotes).trimmed();
        }
        m_updatePackageSize = snapshot.PackageSize;
    }
    if (m_settings) {
        // The callback holds a bare pointer to the model, so the subscription has to end before
        // the model does; both the dispose step and the destructor see to it.
        m_languageSubscription = m_settings->SubscribeLanguageChanged([this] { OnSettingsLanguageChanged(); });
    }
    OnDispose([this] {
        m_languageSubscription.Dispose();
        StopCountdownTimer();
        // Lets go of the pixels at disposal instead of holding them until the object is destroyed.
        m_qrCodeImage = QImage();
    });
}

// Repeats the teardown for a model destroyed without being disposed. After a disposal it runs a
// second time, which StopCountdownTimer allows by testing for a timer first.
DeviceLoginViewModel::~DeviceLoginViewModel() {
    m_languageSubscription.Dispose();
    StopCountdownTimer();
}

QObject* DeviceLoginViewModel::Settings() const {
    return m_settings ? m_settings->SettingsObject() : nullptr;
}

// Without settings the key itself becomes the text, so the screen still shows something. Keys are
// read as Latin-1.
QString DeviceLoginViewModel::Text(const char* key) const {
    const QString name = QString::fromLatin1(key);
    return m_settings ? m_settings->Translate(name) : name;
}

// Raises the notices in the order given and without comparing values; the callers decide whether
// anything changed.
void DeviceLoginViewModel::Notify(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        OnPropertyChanged(QString::fromLatin1(name));
    }
}

// ---- stored state ------------------------------------------------------------------------

void DeviceLoginViewModel::SetPhase(DeviceLoginPhase value) {
    // IsWaiting is computed from the phase and has no stored value, so its notice must be raised
    // here. A new value derived from the phase needs its name added, or bindings keep showing the
    // old one.
    if (SetProperty(m_phase, value, "Phase")) {
        Notify({"IsWaiting"});
    }
}

void DeviceLoginViewModel::SetVisualPhaseValue(LoginVisualPhase value) {
    if (SetProperty(m_visualPhase, value, "VisualPhase")) {
        // These are the getters that read the visual phase. The list must grow with them, or a
        // part of the screen would stay at the previous step.
        Notify({"IsIdleVisual", "IsSuccessVisual", "IsTransientVisual", "CurrentTitle", "CurrentDescription",
                "IsSignStepOn", "IsVerifyStepOn", "IsSignStepActive", "IsVerifyStepActive"});
    }
}

void DeviceLoginViewModel::SetUpdateCheckValue(UpdateCheckState value) {
    if (SetProperty(m_updateCheck, value, "UpdateCheck")) {
        Notify({"IsUpdateRequired", "IsUpdateRecommended", "IsUpdateModalVisible"});
    }
}

void DeviceLoginViewModel::SetLatestVersion(const QString& value) {
    if (SetProperty(m_latestVersion, value, "LatestVersion")) {
        Notify({"LatestVersionDisplay"});
    }
}

void DeviceLoginViewModel::SetIsUpdateInstallInProgress(bool value) {
    SetProperty(m_installInProgress, value, "IsUpdateInstallInProgress");
}

void DeviceLoginViewModel::SetPairingCode(const QString& value) {
    if (SetProperty(m_pairingCode, value, "PairingCode")) {
        // HasPairingCode also depends on this field but is not raised here: ApplyContext and
        // ApplyPreviewState raise it themselves after storing the code.
        Notify({"PairingCodeDisplay"});
    }
}

void DeviceLoginViewModel::SetApproveUrl(const QString& value) {
    SetProperty(m_approveUrl, value, "ApproveUrl");
}

void DeviceLoginViewModel::SetRemainingSeconds(int value) {
    if (SetProperty(m_remainingSeconds, value, "RemainingSeconds")) {
        Notify({"RemainingTimeText"});
    }
}

void DeviceLoginViewModel::SetIsRefreshing(bool value) {
    SetProperty(m_isRefreshing, value, "IsRefreshing");
}

void DeviceLoginViewModel::SetDetailsMessage(const QString& value) {
    if (SetProperty(m_detailsMessage, value, "DetailsMessage")) {
        Notify({"HasDetailsMessage"});
    }
}

void DeviceLoginViewModel::SetQrCodeImage(const QImage& value) {
    // Going from no image to no image raises nothing.
    if (m_qrCodeImage.isNull() && value.isNull()) {
        return;
    }
    // Compares identity, not pixels: copies of one QImage share a cache key, while two images
    // drawn separately for the same address differ and do raise the notices. A null image after a
    // real one also gets past this test and clears the picture.
    if (!m_qrCodeImage.isNull() && m_qrCodeImage.cacheKey() == value.cacheKey()) {
        return;
    }
    // The changing notice has to come while the old image is still in place, and the changed
    // notice once the new one can be read.
    OnPropertyChanging(QStringLiteral("QrCodeImage"));
    m_qrCodeImage = value;
    OnPropertyChanged(QStringLiteral("QrCodeImage"));
}

// ---- derived values ----------------------------------------------------------------------

QString DeviceLoginViewModel::FormatPairingCode(const QString& code) {
    // Only a code of exactly eight characters is split for reading: "ABCD1234" becomes
    // "ABCD-1234". Another length is shown as it came.
    if (code.size() == 8) {
        return code.left(4) + QLatin1Char('-') + code.right(4);
    }
    return code;
}

// Gives minutes and seconds with at least two digits each. 125 gives 2 minutes and a rest of 5, so
// "02:05"; a negative count is raised to 0 and gives "00:00"; 6000 gives "100:00", because the
// width is a minimum and cuts nothing off.
QString DeviceLoginViewModel::FormatRemaining(int seconds) {
    const int s = std::max(seconds, 0);
    const int minutes = s / 60;
    const int rest = s - 60 * minutes;
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
}

QString DeviceLoginViewModel::LocalizedLanguageName() const {
    return ScreenTexts::LanguageName(m_settings.get());
}
QString DeviceLoginViewModel::LocalizedVersionLabel() const {
    return ScreenTexts::VersionLabel(m_settings.get());
}
// The clock can be dereferenced here because the constructor refuses a null one, whereas the
// settings pointer passed beside it may be null.
QString DeviceLoginViewModel::LocalizedCopyrightLine() const {
    return ScreenTexts::CopyrightLine(m_settings.get(), *m_clock);
}

// Idle leaves the switch for the shared return below, which also serves a value outside the enum.
QString DeviceLoginViewModel::CurrentTitle() const {
    switch (m_visualPhase) {
    case LoginVisualPhase::Signing:
        return Text("LoginSigningTitle");
    case LoginVisualPhase::Verifying:
        return Text("LoginVerifyingTitle");
    case LoginVisualPhase::Success:
        return Text("LoginSuccessTitle");
    case LoginVisualPhase::Idle:
        break;
    }
    return Text("LoginHeading");
}

QString DeviceLoginViewModel::CurrentDescription() const {
    switch (m_visualPhase) {
    case LoginVisualPhase::Signing:
        return Text("LoginSigningDesc");
    case LoginVisualPhase::Verifying:
        return Text("LoginVerifyingDesc");
    case LoginVisualPhase::Success:
        return Text("LoginSuccessDesc");
    case LoginVisualPhase::Idle:
        break;
    }
    return Text("LoginSubtitle");
}

QString DeviceLoginViewModel::PairingCodeDisplay() const {
    return FormatPairingCode(m_pairingCode);
}
QString DeviceLoginViewModel::RemainingTimeText() const {
    return FormatRemaining(m_remainingSeconds);
}
QString DeviceLoginViewModel::CurrentVersionDisplay() const {
    return QStringLiteral("v") + AppVersionString();
}
QString DeviceLoginViewModel::LatestVersionDisplay() const {
    return m_latestVersion.isEmpty() ? QString() : QStringLiteral("v") + m_latestVersion;
}
bool DeviceLoginViewModel::HasDetailsMessage() const {
    return !IsBlank(m_detailsMessage);
}
bool DeviceLoginViewModel::HasPairingCode() const {
    return !IsBlank(m_pairingCode);
}
bool DeviceLoginViewModel::IsWaiting() const {
    return m_phase == DeviceLoginPhase::WaitingForApproval;
}
bool DeviceLoginViewModel::IsIdleVisual() const {
    return m_visualPhase == LoginVisualPhase::Idle;
}
bool DeviceLoginViewModel::IsTransientVisual() const {
    return m_visualPhase == LoginVisualPhase::Signing || m_visualPhase == LoginVisualPhase::Verifying;
}
bool DeviceLoginViewModel::IsSignStepActive() const {
    return m_visualPhase == LoginVisualPhase::Signing;
}
// A step is "on" once it is behind the user and "active" while it runs. In Signing the sign step
// is active and neither is on; in Verifying the sign step is on and the verify step active; in
// Success both are on and neither is active.
bool DeviceLoginViewModel::IsSignStepOn() const {
    return m_visualPhase == LoginVisualPhase::Verifying || m_visualPhase == LoginVisualPhase::Success;
}
bool DeviceLoginViewModel::IsVerifyStepActive() const {
    return m_visualPhase == LoginVisualPhase::Verifying;
}
bool DeviceLoginViewModel::IsVerifyStepOn() const {
    return m_visualPhase == LoginVisualPhase::Success;
}
bool DeviceLoginViewModel::IsSuccessVisual() const {
    return m_visualPhase == LoginVisualPhase::Success;
}
// The prompt shows for a recommended and for a required update alike. RemindUpdateLater can close
// it only for the recommended one.
bool DeviceLoginViewModel::IsUpdateModalVisible() const {
    return m_updateCheck != UpdateCheckState::None;
}
bool DeviceLoginViewModel::IsUpdateRecommended() const {
    return m_updateCheck == UpdateCheckState::Recommended;
}
bool DeviceLoginViewModel::IsUpdateRequired() const {
    return m_updateCheck == UpdateCheckState::Required;
}

// ---- commands ----------------------------------------------------------------------------

CommandBase* DeviceLoginViewModel::OpenApproveUrlCommand() {
    // Commands are built on first use and kept, so bindings get the same object each time they
    // ask. The model is the command's parent, so Qt deletes the command with it and the captured
    // pointer does not outlive its target.
    if (!m_openCommand) {
        m_openCommand = new AsyncRelayCommand([this](QVariant) { return OpenApproveUrlAsync(); }, {}, this);
    }
    return m_openCommand;
}

CommandBase* DeviceLoginViewModel::CopyApproveUrlCommand() {
    if (!m_copyCommand) {
        m_copyCommand = new AsyncRelayCommand([this](QVariant) { return CopyApproveUrlAsync(); }, {}, this);
    }
    return m_copyCommand;
}

CommandBase* DeviceLoginViewModel::InstallUpdateCommand() {
    if (!m_installCommand) {
        m_installCommand = new AsyncRelayCommand([this](QVariant) { return InstallUpdateAsync(); }, {}, this);
    }
    return m_installCommand;
}

CommandBase* DeviceLoginViewModel::RemindUpdateLaterCommand() {
    if (!m_remindCommand) {
        // No can-execute test is given; RemindUpdateLater checks the update state itself when it
        // runs.
        m_remindCommand = new RelayCommand(std::function<void()>([this] { RemindUpdateLater(); }),
                                           std::function<bool()>(), this);
    }
    return m_remindCommand;
}

QCoro::Task<void> DeviceLoginViewModel::OpenApproveUrlAsync() {
    // A copy, because a new pairing code can replace the address while the launcher is awaited. A
    // failure message then names the address that was really tried.
    const QString address = m_approveUrl;
    if (IsBlank(address) || !IsAbsoluteAddress(address)) {
        co_return;
    }
    // Two flags keep three outcomes apart after the try block: opened moves the screen on to
    // Signing, refused is only logged, and a failure with neither flag set asks the user to open
    // the address by hand. A cancellation leaves at once and changes nothing.
    bool opened = false;
    bool refused = false;
    try {
        auto pending1 = m_launcher->OpenAsync(address.trimmed(), LifetimeToken());
        co_await std::move(pending1);
        opened = true;
    } catch (const Norv::Base::OperationCanceledException&) {
        co_return;
    } catch (const Norv::Base::ArgumentException&) {
        // An address the launcher refuses to open is not one to send the user to by hand.
        refused = true;
        if (m_logger) {
            m_logger->LogWarning(Norv::Base::EventId{}, std::current_exception(), "Opening the approve address failed.");
        }
    } catch (...) {
        if (m_logger) {
            m_logger->LogWarning(Norv::Base::EventId{}, std::current_exception(), "Opening the approve address failed.");
        }
    }
    if (opened) {
        Post([](DeviceLoginViewModel& self) { self.SetVisualPhaseValue(LoginVisualPhase::Signing); });
    } else if (!refused) {
        // No browser took it: the screen tells the user to open the address by hand.
        Post([address = address.trimmed()](DeviceLoginViewModel& self) {
            // Stores the key with the address rather than the finished text, so that a language
            // change can build the message again.
            self.SetDetailsMessageKey(QStringLiteral("LoginBrowserOpenFailed"), address);
        });
    }
}

QCoro::Task<void> DeviceLoginViewModel::CopyApproveUrlAsync() {
    const QString address = m_approveUrl;
    if (IsBlank(address)) {
        co_return;
    }
    try {
        // Copies the address as stored. Unlike opening, copying needs no absolute address, only a
        // text that is not blank.
        auto pending2 = m_clipboard->SetTextAsync(address, LifetimeToken());
        co_await std::move(pending2);
    } catch (const Norv::Base::OperationCanceledException&) {
    } catch (...) {
        if (m_logger) {
            m_logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                                 "Copying the approve address failed.");
        }
    }
}

QCoro::Task<void> DeviceLoginViewModel::InstallUpdateAsync() {
    // The flag is tested here and set just below with no wait in between, so a second click during
    // an install finds it set and returns.
    if (m_installInProgress || IsPackageManagedCopy()) {
        co_return;
    }
    SetIsUpdateInstallInProgress(true);
    // The model can be destroyed while the update runs on the worker; this guarded pointer tells
    // the later steps whether it is still there.
    QPointer<DeviceLoginViewModel> self(this);
    bool cancelled = false;
    bool applied = false;
    if (m_appUpdateService) {
        try {
            // The token and the service are captured by value, so the worker needs nothing from
            // the model while it runs.
            const auto token = LifetimeToken();
            // The updater blocks (feed, download, package check); it runs off the UI thread.
            auto service = m_appUpdateService;
            // The download reads the feed itself: a feed it cannot read is said to the user there,
            // where a check would only log it.
            Detail::OffThread<bool> run([service, token] {
                service->Download({}, token);
                // Reached only if the download did not throw, so a failed or cancelled download
                // applies nothing.
                service->ApplyAndRestart();
                return true;
            });
            if (co_await run) {
                applied = true;
            }
        } catch (const Norv::Base::OperationCanceledException&) {
            // Remembered apart from a failure: both leave the update unapplied, but only a failure
            // may go on to the download page.
            cancelled = true;
        } catch (const Services::Updates::NoUpdateAvailableException&) {
            // The feed has nothing newer: the download page is the way.
        } catch (...) {
            if (m_logger) {
                m_logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                                     "In-app updater failed; falling back to download URL.");
            }
        }
    }
    // Past this point the model's own fields are used, so a destroyed model ends the method here.
    if (!self) {
        co_return;
    }
    // A cancelled install (the screen is closing) opens nothing.
    if (!applied && !cancelled && m_updateDownloadUrl && !IsBlank(*m_updateDownloadUrl) &&
        IsAbsoluteAddress(*m_updateDownloadUrl)) {
        // The way out when there is no update service, when the feed has nothing newer, or when
        // the updater failed: the download page opens in its place, provided an absolute address
        // is known.
        try {
            auto pending4 = m_launcher->OpenAsync(m_updateDownloadUrl->trimmed(), LifetimeToken());
            co_await std::move(pending4);
        } catch (const Norv::Base::OperationCanceledException&) {
        } catch (...) {
            if (m_logger) {
                m_logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                                     "Opening the update download address failed.");
            }
        }
    }
    // Tested again because opening the page was another wait. Clearing the flag lets the user
    // start a new attempt.
    if (self) {
        SetIsUpdateInstallInProgress(false);
    }
}

QString DeviceLoginViewModel::FormatDownloadSize(std::uint64_t bytes) {
    constexpr std::uint64_t Mebibyte = 1024 * 1024;
    // Rounds to the nearest tenth in whole numbers. 1,600,000 bytes are 1 whole unit and a rest of
    // 551,424, whose tenths round to 5, giving 15 and "1.5 MB". The rest may round up to 10
    // tenths: 2,097,151 bytes give 10 + 10 = 20, so "2.0 MB" and not "1.10 MB". Splitting off the
    // whole units first keeps the multiplication by ten from overflowing on huge sizes.
    const std::uint64_t tenths = (bytes / Mebibyte) * 10 + ((bytes % Mebibyte) * 10 + Mebibyte / 2) / Mebibyte;
    return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10) + QStringLiteral(" MB");
}

QString DeviceLoginViewModel::UpdateSizeText() const {
    // An unknown size gives an empty text rather than a size of zero.
    if (!m_updatePackageSize) {
        return {};
    }
    QString text = Text("LoginUpdBundleSizeFmt");
    text.replace(QStringLiteral("{0}"), FormatDownloadSize(*m_updatePackageSize));
    return text;
}

void DeviceLoginViewModel::RemindUpdateLater() {
    // Only a recommended update can be put off. A required one keeps its prompt, even if the
    // command is run.
    if (m_updateCheck != UpdateCheckState::Recommended) {
        return;
    }
    SetUpdateCheckValue(UpdateCheckState::None);
    if (m_updateNotifier) {
        // The notifier is told as well, because clearing the field changes just this screen.
        m_updateNotifier->Dismiss();
    }
}

// ---- preview and details -----------------------------------------------------------------

void DeviceLoginViewModel::SetDetailsMessageKey(const QString& key, const QString& address) {
    // Key and address are both stored before the refresh, which builds the text from the two
    // fields. An empty address stands for a message without a parameter.
    m_detailsKey = key;
    m_detailsAddress = address;
    RefreshDetailsMessageFromKey();
}

void DeviceLoginViewModel::RefreshDetailsMessageFromKey() {
    // A message without a key, such as the text of a server error, has no translation to fetch and
    // stays as it is. That is why the steps that set plain text reset the key first; otherwise the
    // next refresh would bring the old keyed message back.
    if (!m_detailsKey) {
        return;
    }
    // Without settings the bare key is shown and the address is left out, as there is no format to
    // put it in.
    if (!m_settings) {
        SetDetailsMessage(*m_detailsKey);
    } else if (m_detailsAddress.isEmpty()) {
        SetDetailsMessage(m_settings->Translate(*m_detailsKey));
    } else {
        SetDetailsMessage(ScreenTexts::FormatKey(*m_settings, *m_detailsKey, m_detailsAddress.toStdString()));
    }
}

void DeviceLoginViewModel::ApplyPreviewState(const QString& pairingCode, const QString& approveUrl,
                                             int remainingSeconds) {
    // The step may run later from the queue, so it holds a guarded pointer and copies of its
    // arguments.
    QPointer<DeviceLoginViewModel> self(this);
    m_ui->RunOrPost([self, pairingCode, approveUrl, remainingSeconds] {
        if (!self) {
            return;
        }
        self->SetPairingCode(pairingCode);
        self->SetApproveUrl(approveUrl);
        // Sets the expiry for display but stores no pairing context and starts no timer, so this
        // call leaves the remaining time at the given value.
        self->m_expiresAt = self->m_clock->GetUtcNow() + TimeSpan::FromSeconds(remainingSeconds);
        self->SetRemainingSeconds(remainingSeconds);
        self->SetPhase(DeviceLoginPhase::WaitingForApproval);
        self->SetQrCodeImage(TryGenerateQr(approveUrl));
        // Raised even if the setters found nothing changed, so the bindings read these values
        // again after each preview.
        self->Notify({"HasPairingCode", "PairingCodeDisplay", "RemainingTimeText"});
    });
}

// Names are compared exactly, in lower case. An unknown one, "Signing" included, falls back to
// Idle.
void DeviceLoginViewModel::SetVisualPhase(const QString& name) {
    if (name == QLatin1String("signing")) {
        SetVisualPhaseValue(LoginVisualPhase::Signing);
    } else if (name == QLatin1String("verifying")) {
        SetVisualPhaseValue(LoginVisualPhase::Verifying);
    } else if (name == QLatin1String("success")) {
        SetVisualPhaseValue(LoginVisualPhase::Success);
    } else {
        SetVisualPhaseValue(LoginVisualPhase::Idle);
    }
}

void DeviceLoginViewModel::SetUpdateCheck(const QString& name) {
    if (name == QLatin1String("recommended")) {
        SetUpdateCheckValue(UpdateCheckState::Recommended);
    } else if (name == QLatin1String("required")) {
        SetUpdateCheckValue(UpdateCheckState::Required);
    } else {
        SetUpdateCheckValue(UpdateCheckState::None);
    }
    // A version already read from the notifier is kept. Without one, LatestVersionDisplay would be
    // empty beneath a visible prompt.
    if (m_updateCheck != UpdateCheckState::None && m_latestVersion.isEmpty()) {
        SetLatestVersion(QStringLiteral("3.7.0"));
    }
}

// ---- flow --------------------------------------------------------------------------------

void DeviceLoginViewModel::Post(std::function<void(DeviceLoginViewModel&)> step) {
    // The step gets the model as an argument after the test, so callers should use that reference
    // and not capture their own pointer, which the guard would not cover.
    m_ui->Post([self = QPointer<DeviceLoginViewModel>(this), step = std::move(step)] {
        if (self) {
            step(*self);
        }
    });
}

void DeviceLoginViewModel::PostReset() {
    // Begins each round of the flow, the first and those after an expiry. The previous code and
    // address are not cleared here, so they stay until ApplyContext replaces them; a keyed message
    // stays too and is only translated anew.
    Post([](DeviceLoginViewModel& self) {
        self.SetPhase(DeviceLoginPhase::Initializing);
        self.SetVisualPhaseValue(LoginVisualPhase::Idle);
        self.SetIsRefreshing(false);
        self.RefreshDetailsMessageFromKey();
    });
}

std::optional<DeviceLoginViewModel::DeviceLoginContext> DeviceLoginViewModel::CurrentContext() const {
    // Hands out a copy made under the lock, so the caller can read it while the flow stores the
    // next one.
    std::lock_guard lock(m_contextGate);
    return m_currentContext;
}

void DeviceLoginViewModel::ApplyContext(const DeviceLoginContext& context) {
    {
        // Stored before the step is queued, because UpdateRemaining reads the context from here
        // and not from the step. The block ends the lock before Post, so the queue is not called
        // while holding a lock that UpdateRemaining also takes.
        std::lock_guard lock(m_contextGate);
        m_currentContext = context;
    }
    Post([context](DeviceLoginViewModel& self) {
        const QString address = QString::fromStdString(context.ApproveUrl);
        self.SetPairingCode(QString::fromStdString(context.PairingCode));
        self.SetApproveUrl(address);
        self.m_expiresAt = context.ExpiresAt;
        self.SetQrCodeImage(TryGenerateQr(address));
        // The timer's first tick comes a full second later, so the time is worked out once now.
        self.UpdateRemaining();
        self.StartCountdownTimer();
        self.Notify({"HasPairingCode"});
    });
}

void DeviceLoginViewModel::UpdateRemaining() {
    const auto context = CurrentContext();
    // Before the first code has arrived there is nothing to count down, and the time reads as
    // zero.
    if (!context) {
        SetRemainingSeconds(0);
        return;
    }
    // Worked out afresh from the expiry on each tick instead of counting down by one, so late or
    // missed ticks do not add up to an error.
    const double seconds = (context->ExpiresAt - m_clock->GetUtcNow()).TotalSeconds();
    int remaining = 0;
    if (std::isfinite(seconds)) {
        const double floored = std::floor(seconds);
        // Converting a double beyond the range of int is undefined in C++, so the value is capped
        // first. Otherwise part seconds are dropped, 59.9 giving 59, and an expiry in the past or
        // a value that is not finite leaves 0.
        if (floored >= static_cast<double>(std::numeric_limits<int>::max())) {
            remaining = std::numeric_limits<int>::max();
        } else if (floored > 0) {
            remaining = static_cast<int>(floored);
        }
    }
    SetRemainingSeconds(remaining);
}

void DeviceLoginViewModel::StartCountdownTimer() {
    // The timer of the previous code must go first, or two of them would tick after a refresh.
    StopCountdownTimer();
    m_countdown = m_clock->CreateTimer(
        [ui = m_ui, self = QPointer<DeviceLoginViewModel>(this)] {
            // The clock may call back on another thread, so the tick only queues the update and
            // looks at the model once on the UI thread. The queue is captured on its own for the
            // same reason.
            ui->Post([self] {
                if (self) {
                    self->UpdateRemaining();
                }
            });
        },
        TimeSpan::FromSeconds(1), TimeSpan::FromSeconds(1));
}

void DeviceLoginViewModel::StopCountdownTimer() {
    // Does nothing when no timer runs, so the dispose step, the destructor and StartCountdownTimer
    // can all call it freely.
    if (m_countdown) {
        m_countdown->Dispose();
        m_countdown.reset();
    }
}

void DeviceLoginViewModel::OnSettingsLanguageChanged() {
    Post([](DeviceLoginViewModel& self) {
        self.Notify({"LocalizedEyebrow", "LocalizedCtaText", "LocalizedCopyTooltip", "LocalizedPairingCodeLabel",
                     "LocalizedLegalPre", "LocalizedLegalTerms", "LocalizedLegalSep", "LocalizedLegalPrivacy",
                     "LocalizedCopyrightLine", "LocalizedVersionLabel", "LocalizedLanguageName",
                     "LocalizedThemeTooltip", "LocalizedLanguageTooltip"});
        // Notices alone would not change this message: it is a stored text and has to be built
        // again from its key.
        self.RefreshDetailsMessageFromKey();
        self.Notify({"CurrentTitle", "CurrentDescription", "LocalizedStepConn", "LocalizedStepSign",
                     "LocalizedStepVerify", "LocalizedCancel", "LocalizedUpdRecommended", "LocalizedUpdRequired",
                     "LocalizedUpdRecTitle", "LocalizedUpdRecDesc", "LocalizedUpdReqTitle", "LocalizedUpdReqDesc",
                     "LocalizedUpdInstall", "LocalizedUpdRemind", "LocalizedUpdReleaseNotes", "LocalizedUpdMandatory"});
    });
}

QCoro::Task<DeviceLoginViewModel::TokenSet> DeviceLoginViewModel::StartAsync(std::stop_token token) {
    // Joins the model's lifetime with the caller's token, so either can stop the flow. It is a
    // local of the coroutine and so lives as long as the token taken from it is needed.
    Norv::Base::LinkedStopSource linked(LifetimeToken(), token);
    const std::stop_token ct = linked.Token();
    // The model's fields are only touched through posted steps; the flow keeps what it needs.
    const auto logger = m_logger;
    const auto service = m_service;
    const auto clock = m_clock;
    const auto ui = m_ui;
    QPointer<DeviceLoginViewModel> self(this);

    // One turn of the loop is one pairing code. Only an expiry comes round again; success returns
    // the tokens, and a cancellation or failure throws to the caller.
    for (;;) {
        PostReset();
        // What went wrong is noted here and dealt with after the handlers, because C++ does not
        // allow co_await inside a catch block and the pause after an expiry needs one.
        std::exception_ptr failure;
        std::string expiredMessage;
        bool expired = false;
        try {
            auto context = co_await service->CreateAsync(ct);
            // The model may have been destroyed during the wait, and ApplyContext is called on it
            // next, so the flow ends as cancelled.
            if (!self) {
                throw Norv::Base::OperationCanceledException();
            }
            // Comes before the wait for approval, since the user needs the code on screen to give
            // that approval.
            ApplyContext(context);
            auto sink = std::make_shared<PostingProgress>(ui, self);
            auto pending5 = service->WaitForApprovalAsync(context, sink, ct);
            auto tokens = co_await std::move(pending5);
            if (!self) {
                throw Norv::Base::OperationCanceledException();
            }
            Post([](DeviceLoginViewModel& model) {
                model.SetPhase(DeviceLoginPhase::Approved);
                model.SetVisualPhaseValue(LoginVisualPhase::Verifying);
                // Without this reset a later language change would bring back a message such as
                // the one about the browser that did not open.
                model.m_detailsKey.reset();
                model.SetDetailsMessage(QString());
            });
            auto pending6 = Norv::Vorerev::Auth::Http::DelayAsync(*clock, ApprovalPause, ct);
            co_await std::move(pending6);
            if (self) {
                Post([](DeviceLoginViewModel& model) { model.SetVisualPhaseValue(LoginVisualPhase::Success); });
            }
            co_return tokens;
        } catch (const DeviceLoginExpiredException& e) {
            // An expiry that arrives after a stop was asked for starts no new round: it takes the
            // failure path below and ends the flow.
            if (!ct.stop_requested()) {
                expired = true;
                expiredMessage = e.what();
            } else {
                failure = std::current_exception();
            }
        } catch (const DeviceLoginCancelledException& e) {
            const QString message = QString::fromUtf8(e.what());
            if (self) {
                Post([message](DeviceLoginViewModel& model) {
                    model.SetPhase(DeviceLoginPhase::Cancelled);
                    model.SetVisualPhaseValue(LoginVisualPhase::Idle);
                    // The exception's own text is shown next, so the key goes first to keep a
                    // language change from overwriting it.
                    model.m_detailsKey.reset();
                    model.SetDetailsMessage(message);
                });
            }
            throw;
        } catch (const Norv::Base::OperationCanceledException&) {
            // An ordinary cancellation leaves the screen as it is; the caller or the closing model
            // asked for it.
            throw;
        } catch (...) {
            failure = std::current_exception();
        }

        if (failure) {
            if (logger) {
                logger->LogError(Norv::Base::EventId{}, failure, "Device-login flow failed.");
            }
            QString message;
            // Rethrown only to read its text. Something thrown that is not a std::exception leaves
            // the message empty.
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                message = QString::fromUtf8(e.what());
            } catch (...) {
            }
            if (self) {
                Post([message](DeviceLoginViewModel& model) {
                    model.SetPhase(DeviceLoginPhase::Failed);
                    model.SetVisualPhaseValue(LoginVisualPhase::Idle);
                    model.m_detailsKey.reset();
                    model.SetDetailsMessage(message);
                });
            }
            // The caller gets the same exception that was logged and shown.
            std::rethrow_exception(failure);
        }

        if (expired) {
            if (logger) {
                logger->LogInformation(Norv::Base::EventId{}, "Pairing code expired ({Code}); auto-refreshing.",
                                       expiredMessage);
            }
            if (self) {
                Post([](DeviceLoginViewModel& model) {
                    model.SetPhase(DeviceLoginPhase::Expired);
                    model.SetVisualPhaseValue(LoginVisualPhase::Idle);
                    // Stays set through the pause and until PostReset clears it at the start of
                    // the next round.
                    model.SetIsRefreshing(true);
                    model.RefreshDetailsMessageFromKey();
                });
            }
            auto pending7 = Norv::Vorerev::Auth::Http::DelayAsync(*clock, ExpiryPause, ct);
            co_await std::move(pending7);
            // The next round begins with PostReset on this model, so a destroyed one must end the
            // flow here.
            if (!self) {
                throw Norv::Base::OperationCanceledException();
            }
        }
    }
}

// ---- QR ----------------------------------------------------------------------------------

QImage DeviceLoginViewModel::TryGenerateQr(const QString& address) {
    // A null image is the one answer for a blank address, a text the encoder refuses and a failed
    // allocation alike; SetQrCodeImage then shows no picture, and the address remains usable.
    if (IsBlank(address)) {
        return QImage();
    }
    try {
        const std::string text = Utf8(address);
        // Version 0 lets libqrencode pick the smallest symbol that holds the text, and level Q
        // keeps the code readable with roughly a quarter of it damaged. Null is returned on
        // failure, for instance for a text that is too long.
        QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_Q);
        if (code == nullptr) {
            return QImage();
        }
        const int width = code->width;
        // A 32-bit format, so that each scan line can be written as an array of QRgb below. The
        // image holds just the modules, with no margin drawn around them.
        QImage image(width * QrModulePixels, width * QrModulePixels, QImage::Format_RGB32);
        if (image.isNull()) {
            // The encoder's result is a C allocation that nothing else frees, so this early return
            // has to release it as well.
            QRcode_free(code);
            return QImage();
        }
        const QRgb dark = qRgba(0, 0, 0, 255);
        const QRgb light = qRgba(255, 255, 255, 255);
        for (int y = 0; y < width; ++y) {
            for (int x = 0; x < width; ++x) {
                // The data has one byte per module, row after row. The lowest bit says whether the
                // module is dark; the other bits describe its role in the symbol and must be
                // masked off.
                const bool on = (code->data[y * width + x] & 0x01) != 0;
                const QRgb colour = on ? dark : light;
                for (int dy = 0; dy < QrModulePixels; ++dy) {
                    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y * QrModulePixels + dy));
                    for (int dx = 0; dx < QrModulePixels; ++dx) {
                        line[x * QrModulePixels + dx] = colour;
                    }
                }
            }
        }
        QRcode_free(code);
        return image;
    } catch (...) {
        // Called from steps on the UI queue, where an exception would have no handler in this
        // code; a missing picture is the milder result.
        return QImage();
    }
}

} // namespace Norv::Vorerev::App::ViewModels::Login
