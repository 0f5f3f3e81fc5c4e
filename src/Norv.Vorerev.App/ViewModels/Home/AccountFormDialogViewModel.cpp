/*
 * Drives a two-step form for adding an account: a broker, login and password are tested against
 * the server, and the resulting preview is then confirmed. A changed input drops the former
 * result, so adding needs a new test. Test and add hand copies of the config and password to
 * RunOffUiThread and write the outcome back unless the dialog has closed. Closing and disposal
 * share a stop source and the m_closed flag, and disposal also waits until m_running is back at
 * zero. Translatable texts come from the settings, or from English literals when there are none.
 */
#include "Norv/Vorerev/App/ViewModels/Home/AccountFormDialogViewModel.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/FormatArg.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/Controls/SearchSelectItems.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/Services/Session/BoundAccountExceptions.h"

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <climits>
#include <ctime>
#include <mutex>

namespace Norv::Vorerev::App::ViewModels::Home {

using Norv::Base::Culture;
using Norv::Base::Decimal;
using Norv::Base::TimeSpan;

namespace {

constexpr int MaxBrokerOptions = 50;
// Shown where a figure or name is absent. BuildPersistedConfig compares against it, so the
// placeholder is not stored as an account name.
const QString NoValue = QStringLiteral("--");

void RegisterTypesOnce() {
    // The constructor calls this for each dialog; the flag keeps the registration to one run per
    // process.
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<BrokerOption>();
        Controls::SearchSelectItems::Register<BrokerOption>();
    });
}

// Overwrites the characters before the memory is released.
void Wipe(std::string& text) {
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

// Wipes the string when the scope ends, by return or by exception. It holds a reference, so the
// string must outlive it.
struct WipeOnExit {
    std::string& Text;
    ~WipeOnExit() { Wipe(Text); }
};

// The instant at the machine zone's offset of that moment.
Norv::Base::Instant ToLocal(const Norv::Base::Instant& instant) {
    const auto seconds = static_cast<std::time_t>(instant.ToUnixSeconds());
    std::tm local{};
    // Stays zero, which means UTC, when localtime_r fails. Otherwise tm_gmtoff gives the seconds
    // east of UTC: 19800 becomes 330 minutes, an offset of +05:30.
    long offsetSeconds = 0;
    if (localtime_r(&seconds, &local) != nullptr) offsetSeconds = local.tm_gmtoff;
    return Norv::Base::Instant::FromUtcTicks(instant.UtcTicks(), TimeSpan::FromMinutes(offsetSeconds / 60));
}

} // namespace

// Counts a running test or add, so disposal can wait until none touches the object.
class AccountFormDialogViewModel::OperationScope {
public:
    explicit OperationScope(AccountFormDialogViewModel& owner) : m_owner(owner) { ++m_owner.m_running; }
    ~OperationScope() {
        // With a test and an add overlapping, only the last one to end brings the count to zero
        // and wakes DisposeAsyncCore.
        if (--m_owner.m_running == 0) emit m_owner.OperationsIdle();
    }
    // A copy would lower the count a second time for a single increment, and disposal would stop
    // waiting too early.
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

private:
    AccountFormDialogViewModel& m_owner;
};

AccountFormDialogViewModel::AccountFormDialogViewModel(AppSettingsViewModel* settings,
                                                       std::shared_ptr<Services::IGlobalSession> session,
                                                       std::shared_ptr<Platforms::Abstractions::IBrokerDirectory> brokers,
                                                       std::shared_ptr<Norv::Base::ITimeProvider> clock, QObject* parent)
    : ViewModelBase(parent),
      m_settings(settings),
      m_session(std::move(session)),
      m_brokers(std::move(brokers)),
      m_clock(std::move(clock)),
      m_login(QLatin1String("")),
      m_password(QLatin1String("")) {
    RegisterTypesOnce();
    // The lambda captures the directory and not the dialog, so a search still running after the
    // dialog is gone has what it needs.
    m_brokerPopulator = Controls::SearchPopulator([brokers = m_brokers](QString text, std::stop_token token) {
        return PopulateBrokerOptionsAsync(brokers, std::move(text), std::move(token));
    });
    m_toggleCommand = new RelayCommand([this] { SetIsPasswordVisible(!m_isPasswordVisible); }, {}, this);
    m_cancelCommand = new RelayCommand([this] { RequestClose(); }, {}, this);
    m_backCommand = new RelayCommand([this] { ResetTestResult(); }, {}, this);
    // The second lambda decides whether the button is enabled. Its answer depends on several
    // fields, so whoever changes one of them has to call RefreshCommands.
    m_testCommand = new AsyncRelayCommand([this](QVariant) { return TestConnectionAsync(); },
                                          [this](const QVariant&) { return CanTestConnection(); }, this);
    m_confirmCommand = new AsyncRelayCommand([this](QVariant) { return ConfirmAddCommandAsync(); },
                                             [this](const QVariant&) { return CanConfirmAdd(); }, this);
    // Settings may be null; the text helpers then use English and FormatCulture the invariant
    // culture.
    if (m_settings != nullptr) {
        connect(m_settings, &AppSettingsViewModel::LanguageChanged, this, [this] { OnLanguageChanged(); });
    }
}

AccountFormDialogViewModel::~AccountFormDialogViewModel() {
    m_operations.request_stop();
    // Passes false because bindings must not be notified by an object that is being destroyed.
    WipePassword(false);
}

void AccountFormDialogViewModel::OnLanguageChanged() {
    OnPropertyChanged(QStringLiteral("Title"));
    OnPropertyChanged(QStringLiteral("LoginError"));
    // The test failure is kept as data (kind, login and server), so its message can be built again
    // in the new language. Masking is repeated because the detail text is inserted afresh.
    if (m_testFailure) {
        SetErrorMessage(MaskPassword(FormatTestFailure(m_testFailure->Failure, m_testFailure->Login, m_testFailure->Server)));
    }
}

QString AccountFormDialogViewModel::Text(const char* key, const char* english) const {
    return m_settings != nullptr ? m_settings->Translate(QString::fromLatin1(key)) : QString::fromLatin1(english);
}

QString AccountFormDialogViewModel::Title() const {
    return m_settings != nullptr ? m_settings->Translate(QStringLiteral("AddAccount")) : QStringLiteral("Add account");
}

// Literals in every language.
QString AccountFormDialogViewModel::StepLabel() const {
    return HasPreview() ? QStringLiteral("Step 2 of 2") : QStringLiteral("Step 1 of 2");
}

CommandBase* AccountFormDialogViewModel::TogglePasswordVisibilityCommand() const { return m_toggleCommand; }
CommandBase* AccountFormDialogViewModel::CancelCommand() const { return m_cancelCommand; }
CommandBase* AccountFormDialogViewModel::BackToFormCommand() const { return m_backCommand; }
CommandBase* AccountFormDialogViewModel::TestConnectionCommand() const { return m_testCommand; }
CommandBase* AccountFormDialogViewModel::ConfirmAddCommand() const { return m_confirmCommand; }

// ---- Inputs

void AccountFormDialogViewModel::SetSelectedBroker(std::optional<BrokerOption> option) {
    if (option == m_selectedBroker) return;
    OnPropertyChanging(QStringLiteral("SelectedBroker"));
    m_selectedBroker = std::move(option);
    OnPropertyChanged(QStringLiteral("SelectedBroker"));
    // The search text follows the chosen option and shows its server. The comparison skips the
    // call when the text already matches.
    if (m_selectedBroker && m_selectedBroker->Server != m_brokerQuery) SetBrokerQuery(m_selectedBroker->Server);
    ResetTestResult();
    RefreshCommands();
}

QVariant AccountFormDialogViewModel::SelectedBrokerValue() const {
    return m_selectedBroker ? QVariant::fromValue(*m_selectedBroker) : QVariant();
}

// Entry point for untyped values from the selection control. After Normalize, anything that is not
// a BrokerOption, an invalid variant included, clears the selection.
void AccountFormDialogViewModel::SetSelectedBrokerValue(const QVariant& value) {
    const QVariant plain = Controls::SearchSelectItems::Normalize(value);
    if (plain.metaType() == QMetaType::fromType<BrokerOption>()) {
        SetSelectedBroker(plain.value<BrokerOption>());
    } else {
        SetSelectedBroker(std::nullopt);
    }
}

// Keeps the ASCII digits and drops the rest: "12 3a4" becomes "1234". If m_login was "1234"
// already, nothing is reset and a test result survives, but Login is still announced so that the
// control reads the value back.
void AccountFormDialogViewModel::SetLogin(const QString& value) {
    QString digits = QLatin1String("");
    for (const QChar c : value) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    }
    if (digits != m_login) {
        OnPropertyChanging(QStringLiteral("Login"));
        m_login = digits;
        OnPropertyChanged(QStringLiteral("Login"));
        OnPropertyChanged(QStringLiteral("LoginError"));
        ResetTestResult();
        RefreshCommands();
    } else if (value != digits) {
        // The text box shows the cleaned text again.
        OnPropertyChanged(QStringLiteral("Login"));
    }
}

void AccountFormDialogViewModel::SetPassword(const QString& value) {
    if (value == m_password) return;
    OnPropertyChanging(QStringLiteral("Password"));
    m_password = value;
    OnPropertyChanged(QStringLiteral("Password"));
    // The preview was obtained with the former password, so it must not carry over to the new one.
    ResetTestResult();
    RefreshCommands();
}

void AccountFormDialogViewModel::SetIsPasswordVisible(bool value) {
    if (SetProperty(m_isPasswordVisible, value, "IsPasswordVisible")) OnPropertyChanged(QStringLiteral("IsPasswordHidden"));
}

// Swaps the card and takes ownership of one without a parent. Null removes the card, which also
// sends StepLabel back to step 1 and disables confirming.
void AccountFormDialogViewModel::SetPreview(AccountConnectionPreview* preview) {
    if (preview == m_preview) return;
    OnPropertyChanging(QStringLiteral("Preview"));
    // A QPointer turns null if a handler of the notifications below deletes the old card, so the
    // check at the end does not touch a dead object.
    QPointer<AccountConnectionPreview> old = m_preview;
    if (preview != nullptr && preview->parent() == nullptr) preview->setParent(this);
    m_preview = preview;
    OnPropertyChanged(QStringLiteral("Preview"));
    OnPropertyChanged(QStringLiteral("HasPreview"));
    OnPropertyChanged(QStringLiteral("StepLabel"));
    RefreshCommands();
    // A binding may still read the old card until the event loop runs.
    if (old != nullptr && old->parent() == this) old->deleteLater();
}

// Null is "none"; an empty text is a value of its own.
void AccountFormDialogViewModel::SetErrorMessage(const QString& value) {
    // Qt's == treats a null and an empty string as equal, so nullness is compared separately.
    // Otherwise a change from "none" to an empty message would be lost.
    if (value.isNull() == m_errorMessage.isNull() && value == m_errorMessage) return;
    OnPropertyChanging(QStringLiteral("ErrorMessage"));
    m_errorMessage = value;
    OnPropertyChanged(QStringLiteral("ErrorMessage"));
    OnPropertyChanged(QStringLiteral("HasError"));
}

void AccountFormDialogViewModel::SetAddErrorMessage(const QString& value) {
    if (value.isNull() == m_addErrorMessage.isNull() && value == m_addErrorMessage) return;
    OnPropertyChanging(QStringLiteral("AddErrorMessage"));
    m_addErrorMessage = value;
    OnPropertyChanged(QStringLiteral("AddErrorMessage"));
    OnPropertyChanged(QStringLiteral("HasAddError"));
}

void AccountFormDialogViewModel::ClearErrors() {
    // The stored failure goes along with its text; if it stayed, the next language change would
    // bring the cleared message back.
    m_testFailure.reset();
    if (!m_errorMessage.isNull()) SetErrorMessage(QString());
    if (!m_addErrorMessage.isNull()) SetAddErrorMessage(QString());
}

// Runs when the broker, login or password changes and when the user steps back, since preview and
// errors describe the earlier attempt.
void AccountFormDialogViewModel::ResetTestResult() {
    SetPreview(nullptr);
    ClearErrors();
}

void AccountFormDialogViewModel::SetBusy(bool value) {
    if (m_isBusy == value) return;
    SetProperty(m_isBusy, value, "IsBusy");
    // Both commands and CanConfirmAdd read m_isBusy, so they are evaluated again on each change.
    RefreshCommands();
}

void AccountFormDialogViewModel::RefreshCommands() {
    OnPropertyChanged(QStringLiteral("CanConfirmAdd"));
    m_testCommand->NotifyCanExecuteChanged();
    m_confirmCommand->NotifyCanExecuteChanged();
}

bool AccountFormDialogViewModel::CanTestConnection() const {
    // A login the platform cannot take is refused here, before any network work.
    return !m_isBusy && m_selectedBroker.has_value() && !m_login.trimmed().isEmpty() && !HasLoginError() &&
           !m_password.isEmpty();
}

// An empty login is no error, only incomplete: CanTestConnection refuses it by its own check, and
// the field shows no message before anything is typed.
bool AccountFormDialogViewModel::HasLoginError() const {
    const QString login = m_login.trimmed();
    return !login.isEmpty() && !Services::IsLoginInRange(login.toStdString());
}

QString AccountFormDialogViewModel::LoginError() const {
    if (!HasLoginError()) return QString(QLatin1String(""));
    const std::string format =
        Text("BindLoginOutOfRangeFmt", "Account ID {0} is out of range: it must be a number from 1 to {1}.").toStdString();
    // Placeholder {0} receives the typed login and {1} the upper limit, so a translation may put
    // them in another order.
    return QString::fromStdString(
        Norv::Base::FormatIn(FormatCulture(), format, m_login.trimmed().toStdString(), Services::MaxLogin));
}

// The test conditions are required again because AddAccount needs the same broker, login and
// password. Once the password is wiped after a successful add, this turns false and a repeated add
// is refused.
bool AccountFormDialogViewModel::CanConfirmAdd() const { return !m_isBusy && HasPreview() && CanTestConnection(); }

// ---- Closing and the password

void AccountFormDialogViewModel::RequestClose() {
    m_closed = true;
    m_operations.request_stop();
    WipePassword();
    emit CloseRequested(this);
}

void AccountFormDialogViewModel::WipePassword(bool announce) {
    // Makes repeated calls harmless: when closing is followed by disposal, the second call neither
    // writes nor notifies.
    if (m_password.isEmpty()) return;
    m_password.fill(QChar(0));
    m_password = QLatin1String("");
    if (announce) OnPropertyChanged(QStringLiteral("Password"));
}

QString AccountFormDialogViewModel::MaskPassword(QString text) const { return MaskSecret(std::move(text), m_password); }

// Replaces the secret with "***" where it stands alone. With secret "ab1", the text "ab12 ab1"
// becomes "ab12 ***": the first match is followed by a digit and skipped, the second ends at the
// end of the text and is replaced.
QString AccountFormDialogViewModel::MaskSecret(QString text, const QString& secret) {
    // An empty secret matches at every position, and the loop below could then insert masks
    // without end.
    if (secret.isEmpty()) return text;
    // A letter or digit right beside it makes the match part of a longer word, a port or a login.
    const auto joins = [&](qsizetype at) { return at >= 0 && at < text.size() && text.at(at).isLetterOrNumber(); };
    static const QString mask = QStringLiteral("***");
    qsizetype from = 0;
    while (from <= text.size()) {
        const qsizetype at = text.indexOf(secret, from);
        if (at < 0) break;
        const qsizetype end = at + secret.size();
        if (joins(at - 1) || joins(end)) {
            // Moves on by one character and not by the whole match, so an occurrence overlapping
            // the skipped one is still found.
            from = at + 1;
            continue;
        }
        text.replace(at, secret.size(), mask);
        // Continues behind the mask. A secret made of asterisks would otherwise match inside the
        // mask just written and never finish.
        from = at + mask.size();
    }
    return text;
}

QCoro::Task<void> AccountFormDialogViewModel::DisposeAsyncCore() {
    m_closed = true;
    m_operations.request_stop();
    WipePassword();
    // Waits only while something is running, because with a count of zero no signal would come and
    // the await would not end. The stop request above lets the running operations finish sooner.
    if (m_running > 0) co_await qCoro(this, &AccountFormDialogViewModel::OperationsIdle);
}

// ---- The form

Core::AccountConfig AccountFormDialogViewModel::Config() const {
    // Callers check for a broker first; this guards the dereference below. When thrown inside a
    // test or add, the exception ends up as that operation's error message.
    if (!m_selectedBroker) {
        const QString text = m_settings != nullptr ? m_settings->Translate(QStringLiteral("ChooseBroker"))
                                                   : QStringLiteral("Choose a broker first.");
        throw Norv::Base::InvalidOperationException(text.toStdString());
    }
    const BrokerOption& option = *m_selectedBroker;
    Core::AccountConfig config;
    config.Name = option.Name.toStdString();
    config.Platform = option.Platform.toStdString();
    config.Server = option.Server.toStdString();
    config.Login = m_login.trimmed().toStdString();
    config.CompanyName = option.Name.toStdString();
    // Only the chosen option's addresses are ever used.
    config.ServerAddresses = std::make_shared<const std::vector<std::string>>(option.AddressList());
    return config;
}

// Adds the account name reported by the server to the form's config. BuildPreview puts "--" in
// place of a blank name, so that text is left out here and AccountName keeps its default.
Core::AccountConfig AccountFormDialogViewModel::BuildPersistedConfig() const {
    Core::AccountConfig config = Config();
    if (m_preview != nullptr) {
        const QString name = m_preview->Name();
        if (name != NoValue && !name.trimmed().isEmpty()) config.AccountName = name.toStdString();
    }
    return config;
}

// ---- Broker search

QCoro::Task<QVariantList> AccountFormDialogViewModel::PopulateBrokerOptionsAsync(
    std::shared_ptr<Platforms::Abstractions::IBrokerDirectory> brokers, QString text, std::stop_token token) {
    const QString query = text.trimmed();
    // Fewer than two characters after trimming start no search: " a " gives an empty list at once,
    // "ab" is looked up.
    if (query.size() < 2 || brokers == nullptr) co_return QVariantList();
    std::vector<BrokerOption> options;
    try {
        auto search = RunOffUiThread(
            [brokers, query = query.toStdString()](std::stop_token stop) {
                std::vector<BrokerOption> found;
                auto reader = brokers->SearchBrokers(query, stop);
                // Reads one entry at a time and stops at the option limit or when the reader has
                // no more, so a broad query does not pull in the whole directory. A null reader
                // yields an empty list.
                while (reader != nullptr && static_cast<int>(found.size()) < MaxBrokerOptions) {
                    auto info = reader->Read(stop);
                    if (!info) break;
                    found.push_back(BrokerOption::FromBrokerInfo(*info));
                }
                return found;
            },
            token);
        options = co_await std::move(search);
    } catch (...) {
        // A cancelled or failing search shows an empty list, nothing else.
        co_return QVariantList();
    }
    QVariantList list;
    list.reserve(static_cast<qsizetype>(options.size()));
    for (const BrokerOption& option : options) list.append(QVariant::fromValue(option));
    co_return list;
}

// ---- Test and add

QCoro::Task<void> AccountFormDialogViewModel::TestConnectionAsync(std::stop_token token) {
    if (!CanTestConnection()) {
        // The login field already says what is wrong with it.
        if (!m_isBusy && HasLoginError()) co_return;
        SetErrorMessage(m_settings != nullptr ? m_settings->Translate(QStringLiteral("ChooseBroker"))
                                              : QStringLiteral("Choose a broker first."));
        co_return;
    }
    // Declared before the stop objects, so it is destroyed after them and the count falls only
    // when they are gone.
    OperationScope scope(*this);
    // Copied before the await, so that a failure message names the login and server that were
    // tested even if the fields change meanwhile.
    const QString testedLogin = m_login.trimmed();
    const QString testedServer = m_selectedBroker ? m_selectedBroker->Server : QString();
    std::stop_source stop;
    // Either the caller's token or closing the dialog stops the work. A callback also fires at
    // once if its token was stopped before. Both refer to the local source and are declared after
    // it, so they go first.
    std::stop_callback fromCaller(token, [&stop] { stop.request_stop(); });
    std::stop_callback fromClose(m_operations.get_token(), [&stop] { stop.request_stop(); });

    if (!m_isBusy) SetBusy(true);
    if (!m_isTestingConnection) SetIsTestingConnection(true);
    ClearErrors();
    SetPreview(nullptr);

    // The exception is stored and not passed on: it is shown to the user, and the busy flags
    // further down are reset on success and failure alike.
    std::exception_ptr failure;
    try {
        Core::AccountConfig config = Config();
        // The lambda owns its config and password and shares the session, so it reads no member of
        // the dialog while it runs. It is mutable because WipeOnExit overwrites the captured
        // password.
        auto connect = RunOffUiThread(
            [session = m_session, config = std::move(config), password = m_password.toStdString()](
                std::stop_token cancel) mutable {
                WipeOnExit wipe{password};
                return session->TryConnectPreview(config, password, cancel);
            },
            stop.get_token());
        const Services::AccountPreviewResult result = co_await std::move(connect);
        // A result that arrives after closing is dropped.
        if (!m_closed) SetPreview(BuildPreview(result));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !m_closed) {
        // Stored before the message is built, so that OnLanguageChanged can format it again.
        m_testFailure = TestFailure{Services::ClassifyBindFailure(failure), testedLogin, testedServer};
        SetErrorMessage(MaskPassword(FormatTestFailure(m_testFailure->Failure, testedLogin, testedServer)));
    }
    if (m_isTestingConnection) SetIsTestingConnection(false);
    if (m_isBusy) SetBusy(false);
}

// Returns true only if AddAccount came back without an exception. A refusal or failure sets
// AddErrorMessage and gives false; closing the dialog is left to ConfirmAddCommandAsync.
QCoro::Task<bool> AccountFormDialogViewModel::ConfirmAddAsync(std::stop_token token) {
    if (!CanConfirmAdd()) {
        SetAddErrorMessage(m_settings != nullptr
                               ? m_settings->Translate(QStringLiteral("TestConnectionFirst"))
                               : QStringLiteral("Test the connection successfully before adding this account."));
        co_return false;
    }
    OperationScope scope(*this);
    std::stop_source stop;
    std::stop_callback fromCaller(token, [&stop] { stop.request_stop(); });
    std::stop_callback fromClose(m_operations.get_token(), [&stop] { stop.request_stop(); });

    if (!m_isBusy) SetBusy(true);
    if (!m_addErrorMessage.isNull()) SetAddErrorMessage(QString());

    bool added = false;
    std::exception_ptr failure;
    try {
        Core::AccountConfig config = BuildPersistedConfig();
        auto add = RunOffUiThread(
            [session = m_session, config = std::move(config), password = m_password.toStdString()](
                std::stop_token cancel) mutable {
                WipeOnExit wipe{password};
                session->AddAccount(config, password, cancel);
            },
            stop.get_token());
        co_await std::move(add);
        // Reached only when the await did not throw, so a cancelled or failed add leaves it false.
        added = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !m_closed) SetAddErrorMessage(MaskPassword(FormatAddError(failure)));
    if (m_isBusy) SetBusy(false);
    // After a failure the password stays in the form, so the user can try again without typing it
    // anew.
    if (added) WipePassword();
    co_return added;
}

QCoro::Task<void> AccountFormDialogViewModel::ConfirmAddCommandAsync(std::stop_token token) {
    const bool added = co_await ConfirmAddAsync(token);
    // Closed already (cancel during the add): the owner has heard it once.
    if (added && !m_closed) RequestClose();
}

// ---- Formatting

const Culture& AccountFormDialogViewModel::FormatCulture() const {
    return m_settings != nullptr ? m_settings->Culture() : Culture::Invariant();
}

// Turns the server's answer into a card of finished texts, formatted in the culture of this
// moment. The dialog is the card's parent, which is why SetPreview later deletes it when it is
// replaced.
AccountConnectionPreview* AccountFormDialogViewModel::BuildPreview(const Services::AccountPreviewResult& result) {
    const Culture& culture = FormatCulture();
    const auto& info = result.Info;
    auto* preview = new AccountConnectionPreview(this);
    preview->SetCompany(m_selectedBroker ? m_selectedBroker->Name : QString());
    preview->SetServer(m_selectedBroker ? m_selectedBroker->Server : QString());
    preview->SetLogin(m_login.trimmed());
    // The server may send no name or a blank one; both are shown as the placeholder.
    const QString name = info.AccountName ? QString::fromStdString(*info.AccountName) : QString();
    preview->SetName(name.trimmed().isEmpty() ? NoValue : name);
    preview->SetBalance(FormatMoney(info.Balance));
    preview->SetEquity(FormatMoney(info.Equity));
    Core::Money credit;
    if (info.Credit) {
        credit = *info.Credit;
    } else {
        // Without a credit figure the balance's currency is borrowed, because FormatMoney prints
        // the currency next to the amount.
        credit.Ccy = info.Balance.Ccy;
    }
    preview->SetCredit(FormatMoney(credit));
    preview->SetMargin(FormatMoney(info.Margin));
    preview->SetFreeMargin(FormatMoney(info.FreeMargin));
    // With no margin in use the broker's level is no figure (0 or a division by nothing): the
    // account panel shows the dash for the same account, and so does the preview.
    const bool marginUsed = info.Margin.Amount > Decimal() && info.MarginLevel > Decimal();
    preview->SetMarginLevel(marginUsed ? QString::fromStdString(Norv::Base::FormatNumber(info.MarginLevel, "N2", culture)) +
                                             QStringLiteral("%")
                                       : QStringLiteral("\u2014"));
    preview->SetLeverage(QStringLiteral("1:") +
                         QString::fromStdString(Norv::Base::FormatNumber(info.Leverage, "D", culture)));
    const LatencyParts latency = FormatLatency(result.NetworkRtt, culture);
    preview->SetLatencyNumber(latency.Number);
    preview->SetLatencyUnit(latency.Unit);
    preview->SetLatencyBrush(latency.Brush);
    preview->SetTime(QString::fromStdString(
        Norv::Base::FormatValue(Norv::Base::FormatArg(ToLocal(info.Time)), "yyyy-MM-dd HH:mm:ss zzz", culture)));
    preview->SetSettings(m_settings);
    return preview;
}

QString AccountFormDialogViewModel::FormatMoney(const Core::Money& money) const {
    const QString amount = QString::fromStdString(Norv::Base::FormatNumber(money.Amount, "N2", FormatCulture()));
    const QString currency = QString::fromStdString(money.Ccy);
    // Dollars get a leading sign, whatever the case of the code; other currencies follow the
    // amount, as in an amount ending in " EUR".
    if (currency.compare(QStringLiteral("USD"), Qt::CaseInsensitive) == 0) return QStringLiteral("$") + amount;
    return amount + QStringLiteral(" ") + currency;
}

AccountFormDialogViewModel::LatencyParts AccountFormDialogViewModel::FormatLatency(
    const std::optional<TimeSpan>& latency, const Culture& culture) {
    if (!latency) return {NoValue, QString(QLatin1String("")), QColor(QStringLiteral("#9CA3AF"))};
    // 10,000 ticks make a millisecond, and halves go to the even number: 805,000 ticks are 80.5
    // and become 80, shown green; 815,000 are 81.5 and become 82, shown amber.
    const Decimal rounded = Decimal::Round(Decimal(static_cast<long long>(latency->Ticks())) / Decimal(10000), 0,
                                           Norv::Base::MidpointRounding::ToEven);
    int milliseconds = 0;
    // Values beyond the int range are held at its limits before the narrowing cast, which would
    // otherwise change them.
    if (rounded >= Decimal(INT_MAX)) {
        milliseconds = INT_MAX;
    } else if (rounded <= Decimal(INT_MIN)) {
        milliseconds = INT_MIN;
    } else {
        milliseconds = static_cast<int>(rounded.ToInt64());
    }
    return {QString::fromStdString(Norv::Base::FormatNumber(milliseconds, "D", culture)), QStringLiteral("ms"),
            ResolveLatencyBrush(milliseconds)};
}

QColor AccountFormDialogViewModel::ResolveLatencyBrush(int milliseconds) {
    static const QColor green(QStringLiteral("#009A5B"));
    static const QColor amber(QStringLiteral("#B97800"));
    static const QColor red(QStringLiteral("#D6453D"));
    // Both limits are inclusive: 80 is green, 81 and 200 are amber, 201 is red.
    if (milliseconds <= 80) return green;
    if (milliseconds <= 200) return amber;
    return red;
}

// Builds the message for each kind of failure. Only the last form includes the detail text of the
// error, which could contain the password, so callers pass the result through MaskPassword.
QString AccountFormDialogViewModel::FormatTestFailure(const Services::BindFailure& failure, const QString& login,
                                                      const QString& server) const {
    const std::string who = login.toStdString();
    std::string format;
    switch (failure.Kind) {
    case Services::BindFailureKind::Refused:
        format = Text("BindFailedRefusedFmt", "Account ID {0}: wrong password, or the server has no such account.")
                     .toStdString();
        return QString::fromStdString(Norv::Base::FormatIn(FormatCulture(), format, who));
    case Services::BindFailureKind::Unreachable:
        format = Text("BindFailedUnreachableFmt",
                      "Account ID {0}: server {1} cannot be reached (no answer, connection refused or unknown address).")
                     .toStdString();
        return QString::fromStdString(Norv::Base::FormatIn(FormatCulture(), format, who, server.toStdString()));
    // Leaves the switch for the general message below, which also serves a kind without a case of
    // its own.
    case Services::BindFailureKind::Other:
        break;
    }
    format = Text("BindFailedOtherFmt", "Account ID {0}: the connection failed. {1}").toStdString();
    return QString::fromStdString(Norv::Base::FormatIn(FormatCulture(), format, who, failure.Detail));
}

QString AccountFormDialogViewModel::FormatAddError(const std::exception_ptr& error) const {
    const auto text = [this](const char* key, const char* english) {
        return m_settings != nullptr ? m_settings->Translate(QString::fromLatin1(key)) : QString::fromLatin1(english);
    };
    const QString canceled =
        text("CredentialSaveCanceled", "Password storage was cancelled. The account was not added.");
    try {
        // Rethrowing lets the catch clauses sort the error by type. The pointer must not be null;
        // ConfirmAddAsync calls this only with a captured exception. The specific types stand
        // before std::exception, which would otherwise take those derived from it.
        std::rethrow_exception(error);
    } catch (const Services::DuplicateAccountException&) {
        return text("AccountAlreadyExists", "This login already exists on the same server.");
    } catch (const Services::MaxAccountsReachedException& e) {
        const std::string format =
            text("MaxAccountsReached", "Account limit reached ({0}). Remove one account before adding another.")
                .toStdString();
        return QString::fromStdString(Norv::Base::FormatIn(FormatCulture(), format, e.Limit()));
    } catch (const Norv::Base::OperationCanceledException&) {
        return canceled;
    } catch (const std::exception& e) {
        const std::string_view message = e.what();
        // These two status codes arrive only as text within the message, and they are reported as
        // a cancellation instead of showing the raw error.
        if (message.find("OSStatus -60006") != std::string_view::npos ||
            message.find("OSStatus -128") != std::string_view::npos) {
            return canceled;
        }
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

} // namespace Norv::Vorerev::App::ViewModels::Home
