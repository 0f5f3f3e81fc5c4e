/*
 * Drives a support feedback form: it builds a diagnostic bundle, uploads it or saves it where the
 * user chooses, and moves through the Compose, Working, Sent, Saved and Failed stages. Commands
 * start coroutines that push the blocking work through RunOffUiThread and then update the state. A
 * bundle built for sending is remembered in m_tempBundlePath, so a retry can upload it again and
 * disposal can decide whether to keep it. A count of running operations lets disposal wait until
 * they have finished, and a successful upload starts a cooldown during which sending is refused.
 */
#include "Norv/Vorerev/App/ViewModels/Dialogs/SupportFeedbackViewModel.h"

#include "Norv/Base/EventId.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticTempFolder.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/EmailAddress.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <climits>
#include <filesystem>
#include <system_error>
#include <utility>

namespace Norv::Vorerev::App::ViewModels::Dialogs {

namespace Diagnostics = Norv::Vorerev::App::Services::Diagnostics;
namespace fs = std::filesystem;
using Norv::Base::EventId;
using Norv::Base::OperationCanceledException;
using Norv::Base::Required;

namespace {

const EventId LogSendFailed{1577882910, "LogSendFailed"};
const EventId LogSaveFailed{1588815001, "LogSaveFailed"};
const EventId LogClipboardFailed{1125800444, "LogClipboardFailed"};
const EventId LogOpenFolderFailed{420855332, "LogOpenFolderFailed"};

// 16 bytes from the system's random source as 32 lower-case hexadecimal digits.
std::string NewGuidHex() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex().toStdString();
}

// An empty string counts as no text, so the copy and open commands stay disabled for it.
bool HasText(const std::optional<QString>& value) {
    return value && !value->isEmpty();
}

} // namespace

// Counts one running operation for as long as it lives. As a local of a coroutine it is released
// on each way out, early returns and exceptions included, and the last one to go wakes the handle
// that DisposeAsyncCore parked in m_idleWaiter.
class SupportFeedbackViewModel::OperationScope {
public:
    explicit OperationScope(SupportFeedbackViewModel& owner) : m_owner(owner) { ++m_owner.m_operations; }
    ~OperationScope() {
        if (--m_owner.m_operations == 0 && m_owner.m_idleWaiter) {
            // Resumed from the event loop, never from inside the operation that just ended.
            auto waiter = std::exchange(m_owner.m_idleWaiter, {});
            m_owner.m_ui->Post([waiter] { waiter.resume(); });
        }
    }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

private:
    SupportFeedbackViewModel& m_owner;
};

SupportFeedbackViewModel::SupportFeedbackViewModel(
    std::shared_ptr<Diagnostics::IDiagnosticBundleService> bundles,
    std::vector<std::shared_ptr<Diagnostics::IDiagnosticUploadChannel>> channels, bool sendAvailable,
    std::shared_ptr<AppSettingsViewModel> settings, std::shared_ptr<Services::IClipboardService> clipboard,
    std::shared_ptr<Norv::Base::ITimeProvider> clock, std::shared_ptr<Norv::Base::ILogger> logger,
    std::shared_ptr<IFileSavePicker> savePicker, std::shared_ptr<IFolderOpener> folderOpener,
    std::shared_ptr<IUiPost> ui, QObject* parent)
    : ViewModelBase(parent),
      m_bundles(Required(std::move(bundles), "bundles")),
      m_channels(std::move(channels)),
      m_sendAvailable(sendAvailable),
      m_settings(Required(std::move(settings), "settings")),
      m_clipboard(Required(std::move(clipboard), "clipboard")),
      m_clock(Required(std::move(clock), "clock")),
      m_logger(std::move(logger)),
      m_savePicker(Required(std::move(savePicker), "savePicker")),
      m_folderOpener(Required(std::move(folderOpener), "folderOpener")),
      m_ui(Required(std::move(ui), "ui")) {
    // PickChannel dereferences each entry without a check, so null channels are dropped here.
    std::erase(m_channels, nullptr);
    m_sendCommand = new AsyncRelayCommand([this](QVariant) { return SendAsync(); },
                                          [this](const QVariant&) { return CanSend(); }, this);
    m_saveLocalCommand = new AsyncRelayCommand([this](QVariant) { return SaveLocalAsync(); },
                                               [this](const QVariant&) { return CanSaveLocal(); }, this);
    m_retryCommand = new AsyncRelayCommand([this](QVariant) { return RetryAsync(); },
                                           [this](const QVariant&) { return IsFailedStage(); }, this);
    // The text is handed over by value, so a result that changes while the clipboard write is
    // suspended does not affect the copy.
    m_copyReferenceCommand = new AsyncRelayCommand([this](QVariant) { return CopyAsync(m_resultExternalId); },
                                                   [this](const QVariant&) { return HasText(m_resultExternalId); }, this);
    m_copyPathCommand = new AsyncRelayCommand([this](QVariant) { return CopyAsync(m_resultLocalPath); },
                                              [this](const QVariant&) { return HasText(m_resultLocalPath); }, this);
    m_openFolderCommand =
        new RelayCommand([this] { OpenFolder(); }, [this] { return HasText(m_resultLocalPath); }, this);

    // The send button's text is the model's own; it follows a language switch like the others.
    connect(m_settings.get(), &AppSettingsViewModel::LanguageChanged, this,
            [this] { OnPropertyChanged(QStringLiteral("SendButtonLabel")); });

    // The timer fires on the clock's thread; the tick itself belongs to the UI thread.
    const QPointer<SupportFeedbackViewModel> guard(this);
    // A posted tick can arrive after the model is destroyed. The guard is therefore tested inside
    // the posted call, and the callback holds its own share of the UI poster instead of reaching
    // it through this.
    m_cooldownTimer = m_clock->CreateTimer(
        [guard, ui = m_ui] {
            ui->Post([guard] {
                if (guard) {
                    guard->NotifyCooldownTick();
                }
            });
        },
        Norv::Base::TimeSpan::FromSeconds(1), Norv::Base::TimeSpan::FromSeconds(1));
}

// Covers a model destroyed without DisposeAsyncCore; after a regular disposal the timer's Dispose
// is called a second time.
SupportFeedbackViewModel::~SupportFeedbackViewModel() {
    if (m_cooldownTimer) {
        m_cooldownTimer->Dispose();
    }
}

// The message takes no part in CanSend or CanSaveLocal, so unlike the address it needs no validity
// update.
void SupportFeedbackViewModel::SetUserMessage(const QString& value) {
    SetProperty(m_userMessage, value, "UserMessage");
}

void SupportFeedbackViewModel::SetContactEmail(const QString& value) {
    ChangeAnnounced(m_contactEmail, value, "ContactEmail", [this] { NotifyValidityChanged(); });
}

void SupportFeedbackViewModel::SetIsBusy(bool value) {
    ChangeAnnounced(m_isBusy, value, "IsBusy", [this] { NotifyValidityChanged(); });
}

void SupportFeedbackViewModel::ShowSent(const Diagnostics::DiagnosticUploadResult& result) {
    // Set while the operation is still busy: when SetIsBusy(false) later re-evaluates the send
    // command, the cooldown already holds it back.
    m_cooldownStart = m_clock->GetUtcNow();
    SetResultExternalId(result.ExternalId ? std::optional(QString::fromStdString(*result.ExternalId)) : std::nullopt);
    SetResultLocalPath(std::nullopt);
    SetStage(SupportFeedbackStage::Sent);
}

void SupportFeedbackViewModel::SetStage(SupportFeedbackStage value) {
    ChangeAnnounced(m_stage, value, "Stage", [this] { OnStageChanged(); });
}

void SupportFeedbackViewModel::SetStatusMessage(std::optional<QString> value) {
    SetProperty(m_statusMessage, std::move(value), "StatusMessage");
}

// Written out so that the copy command is re-evaluated between the assignment and the change
// notice. Its condition reads this field, so notifying it before the assignment would give the old
// answer.
void SupportFeedbackViewModel::SetResultExternalId(std::optional<QString> value) {
    if (m_resultExternalId == value) {
        return;
    }
    OnPropertyChanging(QStringLiteral("ResultExternalId"));
    m_resultExternalId = std::move(value);
    m_copyReferenceCommand->NotifyCanExecuteChanged();
    OnPropertyChanged(QStringLiteral("ResultExternalId"));
}

// Two commands depend on the path, copying it and opening its folder, and both must be
// re-evaluated after the assignment.
void SupportFeedbackViewModel::SetResultLocalPath(std::optional<QString> value) {
    if (m_resultLocalPath == value) {
        return;
    }
    OnPropertyChanging(QStringLiteral("ResultLocalPath"));
    m_resultLocalPath = std::move(value);
    m_copyPathCommand->NotifyCanExecuteChanged();
    m_openFolderCommand->NotifyCanExecuteChanged();
    OnPropertyChanged(QStringLiteral("ResultLocalPath"));
}

// These properties are computed on demand and have no setter to announce them, so whatever changes
// the address or the busy flag has to come through here.
void SupportFeedbackViewModel::NotifyValidityChanged() {
    OnPropertyChanged(QStringLiteral("CanSend"));
    OnPropertyChanged(QStringLiteral("CanSaveLocal"));
    OnPropertyChanged(QStringLiteral("EmailValid"));
    m_sendCommand->NotifyCanExecuteChanged();
    m_saveLocalCommand->NotifyCanExecuteChanged();
}

void SupportFeedbackViewModel::OnStageChanged() {
    // Retry is allowed in the Failed stage only, so its availability moves with the stage.
    m_retryCommand->NotifyCanExecuteChanged();
    for (const char* name :
         {"IsComposeStage", "IsWorkingStage", "IsSentStage", "IsSavedStage", "IsFailedStage", "IsResultStage"}) {
        OnPropertyChanged(QString::fromLatin1(name));
    }
}

// The contact address is optional: blank text is valid, and TrimmedContact then passes on no
// address at all.
bool SupportFeedbackViewModel::EmailValid() const {
    const QString trimmed = m_contactEmail.trimmed();
    return trimmed.isEmpty() || EmailAddress::IsValid(trimmed);
}

int SupportFeedbackViewModel::CooldownRemainingSeconds() const {
    if (!m_cooldownStart) {
        return 0;
    }
    // Integer division drops the fraction: 2.9 seconds after the start count as 2, so the wait
    // never ends early.
    const std::int64_t elapsed =
        (m_clock->GetUtcNow() - *m_cooldownStart).Ticks() / Norv::Base::TimeSpan::TicksPerSecond;
    const std::int64_t remaining = CooldownSeconds - elapsed;
    if (remaining <= 0) {
        return 0;
    }
    // A clock set back makes the elapsed time negative and the remainder larger than the cooldown,
    // so the value is capped before the cast to int.
    return remaining > INT_MAX ? INT_MAX : static_cast<int>(remaining);
}

bool SupportFeedbackViewModel::CanSend() const {
    return m_sendAvailable && !m_isBusy && EmailValid() && CooldownRemainingSeconds() == 0;
}

// Saving needs neither an upload channel nor an expired cooldown, so it stays available when
// sending is not.
bool SupportFeedbackViewModel::CanSaveLocal() const {
    return !m_isBusy && EmailValid();
}

QString SupportFeedbackViewModel::SendButtonLabel() const {
    const int remaining = CooldownRemainingSeconds();
    if (remaining > 0) {
        return m_settings->FormatSupportFeedbackSendCooldown(remaining);
    }
    return Text("SupportFeedbackSendButton");
}

void SupportFeedbackViewModel::NotifyCooldownTick() {
    if (!m_cooldownStart) {
        return;
    }
    // The tick that finds 0 still announces the change, which is what enables the button again,
    // and only then clears the start. Later ticks return at the top, although the timer keeps
    // firing.
    const int remaining = CooldownRemainingSeconds();
    OnPropertyChanged(QStringLiteral("CooldownRemainingSeconds"));
    OnPropertyChanged(QStringLiteral("CanSend"));
    OnPropertyChanged(QStringLiteral("SendButtonLabel"));
    m_sendCommand->NotifyCanExecuteChanged();
    if (remaining == 0) {
        m_cooldownStart.reset();
    }
}

// Puts the form into a given state without running an operation. The busy flag follows the stage,
// so the send and save commands are disabled in a Working preview.
void SupportFeedbackViewModel::ApplyPreviewState(SupportFeedbackStage stage, std::optional<QString> statusMessage,
                                                 std::optional<QString> externalId, std::optional<QString> localPath) {
    SetIsBusy(stage == SupportFeedbackStage::Working);
    SetStage(stage);
    SetStatusMessage(std::move(statusMessage));
    SetResultExternalId(std::move(externalId));
    SetResultLocalPath(std::move(localPath));
}

QString SupportFeedbackViewModel::Text(const char* key) const {
    return m_settings->Translate(QString::fromLatin1(key));
}

// Blank input gives an empty string here, not nullopt, unlike TrimmedContact.
std::optional<std::string> SupportFeedbackViewModel::TrimmedMessage() const {
    return m_userMessage.trimmed().toStdString();
}

std::optional<std::string> SupportFeedbackViewModel::TrimmedContact() const {
    const QString trimmed = m_contactEmail.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed.toStdString();
}

Diagnostics::DiagnosticBundleCreateOptions SupportFeedbackViewModel::BundleOptions(std::string destination) const {
    Diagnostics::DiagnosticBundleCreateOptions options;
    options.DestinationZipPath = std::move(destination);
    // 18 MiB, that is 18 * 1024 * 1024 bytes.
    options.MaxBytes = 18'874'368;
    options.MaxAppLogDays = 2;
    options.MaxAuditLogDays = 14;
    options.IncludeBrokerMetadata = true;
    options.IncludeSentryEventIds = true;
    options.IncludeStateBackups = false;
    options.UserMessage = TrimmedMessage();
    options.ContactEmail = TrimmedContact();
    options.OverrideDataRoot = std::nullopt;
    return options;
}

// The first enabled channel in constructor order wins. With none enabled the callers keep the
// bundle on disk and end in the Saved stage instead of failing.
std::shared_ptr<Diagnostics::IDiagnosticUploadChannel> SupportFeedbackViewModel::PickChannel() const {
    for (const auto& channel : m_channels) {
        if (channel->IsEnabled()) {
            return channel;
        }
    }
    return nullptr;
}

// Leaves m_resultLocalPath alone. After a failed send it is still the empty value set at the
// start, whereas a failed retry goes on showing the path from the earlier attempt, and disposal
// keeps that file.
void SupportFeedbackViewModel::TransitionToFailed() {
    SetResultExternalId(std::nullopt);
    SetStage(SupportFeedbackStage::Failed);
    SetStatusMessage(Text("SupportFeedbackFailedHint"));
}

void SupportFeedbackViewModel::DeleteTempBundle() {
    if (m_tempBundlePath) {
        TryDeleteTempBundle(*m_tempBundlePath, Diagnostics::DiagnosticTempFolder::Path());
        // Forgotten even when the deletion was refused or failed, so it is not tried again.
        m_tempBundlePath.reset();
    }
}

// Deletes a bundle only if it is a regular file that really lies below the given folder, and
// returns true only when this call removed it. Each doubt, such as an empty argument or a path
// that does not resolve, ends in false with the file untouched.
bool SupportFeedbackViewModel::TryDeleteTempBundle(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) {
        return false;
    }
    std::error_code error;
    // symlink_status looks at the entry itself, so a link is refused even when it points to a
    // regular file.
    if (!fs::is_regular_file(fs::symlink_status(path, error))) {
        return false;
    }
    const fs::path file = fs::canonical(path, error);
    if (error) {
        return false;
    }
    // Both sides are resolved before the comparison, so links or ".." in a parent folder cannot
    // distort it. The weak form also accepts a folder that does not exist.
    const fs::path root = fs::weakly_canonical(folder, error);
    if (error || root.empty()) {
        return false;
    }
    // Containment by whole path components: "/x/support-old/a.zip" is not inside "/x/support".
    const std::string prefix = (root / "").string();
    const std::string candidate = file.string();
    // The prefix ends in a separator, and the candidate must be longer than it, so the folder
    // itself never matches.
    if (candidate.size() <= prefix.size() || candidate.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return fs::remove(file, error) && !error;
}

QCoro::Task<Diagnostics::DiagnosticBundleResult> SupportFeedbackViewModel::CreateBundleAsync(std::stop_token token) {
    const std::string folder = Diagnostics::DiagnosticTempFolder::Path();
    const std::string name = "norv-report-" + m_clock->GetUtcNow().ToUniversal().ToString("yyyyMMdd-HHmm") + "-" +
                             NewGuidHex() + ".zip";
    const std::string path = (fs::path(folder) / name).string();
    // Owned from here on, even if nothing gets written.
    m_tempBundlePath = path;
    // The worker gets its own copies of the service pointer and the options, so it never reads the
    // model from another thread.
    auto bundles = m_bundles;
    auto options = BundleOptions(path);
    auto create = RunOffUiThread(
        [bundles, options](std::stop_token stop) {
            Diagnostics::DiagnosticTempFolder::Ensure();
            return bundles->Create(options, stop);
        },
        std::move(token));
    co_return co_await std::move(create);
}

// Builds a bundle and uploads it. Each outcome is turned into a stage here, so failures do not
// reach the caller: cancellation goes back to Compose, other exceptions are logged and shown as
// Failed. The availability check is repeated because RetryAsync also calls this directly.
QCoro::Task<void> SupportFeedbackViewModel::SendAsync() {
    if (!CanSend()) {
        co_return;
    }
    // Taken before the first suspension, so disposal cannot miss an operation that is waiting for
    // its bundle.
    OperationScope scope(*this);
    SetIsBusy(true);
    SetStage(SupportFeedbackStage::Working);
    SetStatusMessage(Text("SupportFeedbackWorkingPrepare"));
    SetResultExternalId(std::nullopt);
    // An old path must not survive into this run, since DisposeAsyncCore compares it with the
    // temporary bundle to decide what to keep.
    SetResultLocalPath(std::nullopt);
    try {
        const std::stop_token lifetime = LifetimeToken();
        auto create = CreateBundleAsync(lifetime);
        const Diagnostics::DiagnosticBundleResult bundle = co_await std::move(create);
        if (bundle.Path.empty()) {
            TransitionToFailed();
        } else if (bundle.BundleTooLarge) {
            // Kept for the user to attach by hand.
            SetResultLocalPath(QString::fromStdString(bundle.Path));
            SetStage(SupportFeedbackStage::Saved);
            SetStatusMessage(std::nullopt);
        } else {
            SetStatusMessage(Text("SupportFeedbackWorkingSend"));
            auto channel = PickChannel();
            if (!channel) {
                // With no channel the user gets the file instead. Showing its path in the Saved
                // stage is also what makes disposal keep it.
                SetResultLocalPath(QString::fromStdString(bundle.Path));
                SetStage(SupportFeedbackStage::Saved);
                SetStatusMessage(std::nullopt);
            } else {
                // The fields are read again after the build, so text edited meanwhile goes into
                // the upload context but not into the finished bundle.
                const Diagnostics::DiagnosticUploadContext context{TrimmedMessage(), TrimmedContact()};
                auto upload = RunOffUiThread(
                    [channel, bundle, context](std::stop_token stop) { return channel->Upload(bundle, context, stop); },
                    lifetime);
                const Diagnostics::DiagnosticUploadResult result = co_await std::move(upload);
                if (result.Succeeded) {
                    // Clears the shown path before the file is deleted, so the form never offers a
                    // bundle that is gone.
                    ShowSent(result);
                    SetStatusMessage(std::nullopt);
                    DeleteTempBundle();
                } else {
                    // The bundle stays on disk and in m_tempBundlePath: RetryAsync uploads that
                    // same file, and the user can reach it by the shown path.
                    SetResultLocalPath(QString::fromStdString(bundle.Path));
                    SetResultExternalId(std::nullopt);
                    SetStage(SupportFeedbackStage::Failed);
                    SetStatusMessage(Text("SupportFeedbackFailedHint"));
                }
            }
        }
    } catch (const OperationCanceledException&) {
        // The temporary path stays set, and since Compose is not a stage that keeps bundles,
        // disposal deletes whatever was written.
        SetStage(SupportFeedbackStage::Compose);
        SetStatusMessage(std::nullopt);
    } catch (...) {
        if (m_logger) {
            m_logger->LogWarning(LogSendFailed, std::current_exception(), "Support feedback send failed.");
        }
        TransitionToFailed();
    }
    // Both handlers above end without rethrowing, so success, cancellation and failure all come
    // through here to release the form.
    SetIsBusy(false);
}

// Asks for a destination and builds the bundle straight into it. Until a path is chosen neither
// the stage nor the busy flag changes, so a dismissed picker leaves the form as it was.
QCoro::Task<void> SupportFeedbackViewModel::SaveLocalAsync() {
    if (m_isBusy || !EmailValid()) {
        co_return;
    }
    // Covers the picker as well, so disposal also waits for a file dialog that is still open.
    OperationScope scope(*this);
    FileSavePickerRequest request;
    request.Title = Text("SupportFeedbackTitle");
    request.SuggestedFileName = QStringLiteral("norv-report-") +
                                QString::fromStdString(m_clock->GetUtcNow().ToUniversal().ToString("yyyyMMdd-HHmm")) +
                                QStringLiteral(".zip");
    request.DefaultSuffix = QStringLiteral("zip");
    request.FilterName = QStringLiteral("ZIP archive");
    request.FilterPattern = QStringLiteral("*.zip");
    std::optional<QString> chosen;
    try {
        auto pick = m_savePicker->PickAsync(std::move(request));
        chosen = co_await std::move(pick);
    } catch (...) {
        // A picker that cannot open leaves the dialog as it was.
        if (m_logger) {
            m_logger->LogWarning(LogSaveFailed, std::current_exception(), "Support feedback local save failed.");
        }
        co_return;
    }
    if (!chosen || chosen->isEmpty()) {
        co_return;
    }

    SetIsBusy(true);
    SetStage(SupportFeedbackStage::Working);
    SetStatusMessage(Text("SupportFeedbackWorkingPrepare"));
    const std::string destination = chosen->toStdString();
    std::error_code probe;
    // Has to be asked before the build creates the file. The entry itself is examined, so a
    // dangling link also counts as existing and is not removed later.
    const bool existedBefore = fs::exists(fs::symlink_status(destination, probe));
    // What an interrupted write leaves at a path the user chose for a new file is not a report.
    const auto removePartial = [&destination, existedBefore] {
        if (!existedBefore) {
            std::error_code ignored;
            fs::remove(destination, ignored);
        }
    };
    try {
        const std::stop_token lifetime = LifetimeToken();
        auto bundles = m_bundles;
        // m_tempBundlePath is not set for this file: it belongs to the user, and disposal leaves
        // it in place.
        auto options = BundleOptions(destination);
        auto create = RunOffUiThread(
            [bundles, options](std::stop_token stop) { return bundles->Create(options, stop); }, lifetime);
        const Diagnostics::DiagnosticBundleResult bundle = co_await std::move(create);
        // An oversized bundle is kept and shown the same way.
        SetResultLocalPath(QString::fromStdString(bundle.Path));
        SetResultExternalId(std::nullopt);
        SetStage(SupportFeedbackStage::Saved);
        SetStatusMessage(std::nullopt);
    } catch (const OperationCanceledException&) {
        removePartial();
        SetStage(SupportFeedbackStage::Compose);
    } catch (...) {
        removePartial();
        if (m_logger) {
            m_logger->LogWarning(LogSaveFailed, std::current_exception(), "Support feedback local save failed.");
        }
        TransitionToFailed();
    }
    SetIsBusy(false);
}

// Uploads the bundle left by the failed attempt without building it again, or starts a full send
// when that file is missing.
QCoro::Task<void> SupportFeedbackViewModel::RetryAsync() {
    if (m_stage != SupportFeedbackStage::Failed) {
        co_return;
    }
    // When SendAsync runs inside this one the count reaches 2, so the inner end does not yet wake
    // a waiting disposal.
    OperationScope scope(*this);
    std::error_code probe;
    if (!m_tempBundlePath || !fs::is_regular_file(*m_tempBundlePath, probe)) {
        auto send = SendAsync();
        co_await std::move(send);
        co_return;
    }
    SetIsBusy(true);
    SetStage(SupportFeedbackStage::Working);
    SetStatusMessage(Text("SupportFeedbackWorkingSend"));
    try {
        const std::stop_token lifetime = LifetimeToken();
        const std::string path = *m_tempBundlePath;
        auto channel = PickChannel();
        if (!channel) {
            SetResultLocalPath(QString::fromStdString(path));
            SetStage(SupportFeedbackStage::Saved);
        } else {
            // The original build result is not stored, so a description is made up from the file:
            // the size is read from disk, or 0 if that fails, the file count is unknown and left
            // at 0, and the creation time is that of the retry.
            Diagnostics::DiagnosticBundleResult bundle;
            bundle.Path = path;
            std::error_code sizeError;
            const auto size = fs::file_size(path, sizeError);
            bundle.SizeBytes = sizeError ? 0 : static_cast<std::int64_t>(size);
            bundle.FileCount = 0;
            bundle.CreatedAt = m_clock->GetUtcNow();
            bundle.WasTruncated = false;
            bundle.BundleTooLarge = false;
            const Diagnostics::DiagnosticUploadContext context{TrimmedMessage(), TrimmedContact()};
            auto upload = RunOffUiThread(
                [channel, bundle, context](std::stop_token stop) { return channel->Upload(bundle, context, stop); },
                lifetime);
            const Diagnostics::DiagnosticUploadResult result = co_await std::move(upload);
            if (result.Succeeded) {
                ShowSent(result);
                DeleteTempBundle();
            } else {
                // The path shown since the first failure is left as it is, so the same file can be
                // retried again.
                SetStage(SupportFeedbackStage::Failed);
                SetStatusMessage(Text("SupportFeedbackFailedHint"));
            }
        }
    } catch (const OperationCanceledException&) {
        SetStage(SupportFeedbackStage::Compose);
    } catch (...) {
        if (m_logger) {
            m_logger->LogWarning(LogSendFailed, std::current_exception(), "Support feedback send failed.");
        }
        TransitionToFailed();
    }
    SetIsBusy(false);
}

// A failed or cancelled clipboard write is only logged at debug level; the stage and messages do
// not change.
QCoro::Task<void> SupportFeedbackViewModel::CopyAsync(std::optional<QString> text) {
    if (!HasText(text)) {
        co_return;
    }
    OperationScope scope(*this);
    try {
        auto copy = m_clipboard->SetTextAsync(*text, LifetimeToken());
        co_await std::move(copy);
    } catch (...) {
        if (m_logger) {
            m_logger->LogDebug(LogClipboardFailed, std::current_exception(), "Support feedback clipboard write failed.");
        }
    }
}

void SupportFeedbackViewModel::OpenFolder() {
    if (!HasText(m_resultLocalPath)) {
        return;
    }
    const fs::path folder = fs::path(m_resultLocalPath->toStdString()).parent_path();
    // A bare file name has no parent folder to open.
    if (folder.empty()) {
        return;
    }
    try {
        if (!m_folderOpener->OpenFolder(QString::fromStdString(folder.string()))) {
            // Thrown so that a plain refusal and an exception from the opener end in the same log
            // entry.
            throw Norv::Base::InvalidOperationException("No file manager opened the folder.");
        }
    } catch (...) {
        if (m_logger) {
            m_logger->LogDebug(LogOpenFolderFailed, std::current_exception(), "Support feedback open folder failed.");
        }
    }
}

// Stops the ticks, waits for running operations, then settles the fate of the temporary bundle.
// Deciding earlier could delete a file that an upload is still reading.
QCoro::Task<void> SupportFeedbackViewModel::DisposeAsyncCore() {
    if (m_cooldownTimer) {
        m_cooldownTimer->Dispose();
    }
    // The lifetime token is cancelled: let the build, upload or copy in flight wind down, so
    // the stage and the bundle they leave are final before the keep-or-delete decision.
    struct IdleAwaiter {
        SupportFeedbackViewModel* Self;
        bool await_ready() const noexcept { return Self->m_operations == 0; }
        // There is one slot for a waiting handle, filled here and emptied by the OperationScope
        // that brings the count to 0.
        void await_suspend(std::coroutine_handle<> handle) noexcept { Self->m_idleWaiter = handle; }
        void await_resume() const noexcept {}
    };
    // The wake-up is posted, so another operation may have started before it arrives; the count is
    // checked again each time.
    while (m_operations > 0) {
        IdleAwaiter idle{this};
        co_await idle;
    }
    if (m_tempBundlePath) {
        // A bundle survives only if the user has been shown exactly this path in a Saved or Failed
        // stage.
        const bool keep = (m_stage == SupportFeedbackStage::Saved || m_stage == SupportFeedbackStage::Failed) &&
                          m_resultLocalPath && m_resultLocalPath->toStdString() == *m_tempBundlePath;
        if (keep) {
            // Gives up ownership without touching the file, which now is the user's.
            m_tempBundlePath.reset();
        } else {
            DeleteTempBundle();
        }
    }
}

} // namespace Norv::Vorerev::App::ViewModels::Dialogs
