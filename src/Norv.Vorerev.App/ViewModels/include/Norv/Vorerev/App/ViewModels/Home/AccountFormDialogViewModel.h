#pragma once

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/Controls/SearchPopulator.h"
#include "Norv/Vorerev/App/ViewModels/Home/AccountConnectionPreview.h"
#include "Norv/Vorerev/App/ViewModels/Home/BrokerOption.h"
#include "Norv/Vorerev/App/ViewModels/ViewModelBase.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/Culture.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/App/Services/Session/BindFailure.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/Core/AccountConfig.h"
#include "Norv/Vorerev/Core/Money.h"
#include "Norv/Vorerev/Platforms/Abstractions/IBrokerDirectory.h"
#endif

#include <QCoro/QCoroTask>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>

namespace Norv::Vorerev::App {
class AsyncRelayCommand;
class RelayCommand;
} // namespace Norv::Vorerev::App

namespace Norv::Vorerev::App::ViewModels::Home {

// The bind-account dialog: pick a broker server, type login and password, test the connection
// (step 1), then confirm the addition from the preview (step 2). The add always uses the broker,
// login and password of the successful test: changing any of them drops the preview.
// The test and the add run off the UI thread; closing or disposal cancels them and a late
// result changes nothing. The password is wiped after an add, on close and on destruction,
// and never appears in an error text.
class AccountFormDialogViewModel : public ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title NOTIFY TitleChanged)
    Q_PROPERTY(QString StepLabel READ StepLabel NOTIFY StepLabelChanged)
    Q_PROPERTY(bool HasPreview READ HasPreview NOTIFY HasPreviewChanged)
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::Controls::SearchPopulator BrokerPopulator READ BrokerPopulator CONSTANT)
    // A BrokerOption, or null for none.
    Q_PROPERTY(QVariant SelectedBroker READ SelectedBrokerValue WRITE SetSelectedBrokerValue NOTIFY SelectedBrokerChanged)
    Q_PROPERTY(QString BrokerQuery READ BrokerQuery WRITE SetBrokerQuery NOTIFY BrokerQueryChanged)
    Q_PROPERTY(QString Login READ Login WRITE SetLogin NOTIFY LoginChanged)
    Q_PROPERTY(QString LoginError READ LoginError NOTIFY LoginErrorChanged)
    Q_PROPERTY(bool HasLoginError READ HasLoginError NOTIFY LoginErrorChanged)
    Q_PROPERTY(bool IsPasswordHidden READ IsPasswordHidden NOTIFY IsPasswordHiddenChanged)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword NOTIFY PasswordChanged)
    Q_PROPERTY(bool IsPasswordVisible READ IsPasswordVisible WRITE SetIsPasswordVisible NOTIFY IsPasswordVisibleChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* TogglePasswordVisibilityCommand READ TogglePasswordVisibilityCommand CONSTANT)
    Q_PROPERTY(bool HasError READ HasError NOTIFY HasErrorChanged)
    Q_PROPERTY(QString ErrorMessage READ ErrorMessage WRITE SetErrorMessage NOTIFY ErrorMessageChanged)
    Q_PROPERTY(Norv::Vorerev::App::ViewModels::Home::AccountConnectionPreview* Preview READ Preview WRITE SetPreview NOTIFY PreviewChanged)
    Q_PROPERTY(bool HasAddError READ HasAddError NOTIFY HasAddErrorChanged)
    Q_PROPERTY(QString AddErrorMessage READ AddErrorMessage WRITE SetAddErrorMessage NOTIFY AddErrorMessageChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* CancelCommand READ CancelCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* BackToFormCommand READ BackToFormCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* TestConnectionCommand READ TestConnectionCommand CONSTANT)
    Q_PROPERTY(bool IsTestingConnection READ IsTestingConnection WRITE SetIsTestingConnection NOTIFY IsTestingConnectionChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ConfirmAddCommand READ ConfirmAddCommand CONSTANT)
    Q_PROPERTY(bool IsBusy READ IsBusy NOTIFY IsBusyChanged)
    Q_PROPERTY(bool CanConfirmAdd READ CanConfirmAdd NOTIFY CanConfirmAddChanged)
public:
    AccountFormDialogViewModel(AppSettingsViewModel* settings, std::shared_ptr<Services::IGlobalSession> session,
                               std::shared_ptr<Platforms::Abstractions::IBrokerDirectory> brokers,
                               std::shared_ptr<Norv::Base::ITimeProvider> clock, QObject* parent = nullptr);
    ~AccountFormDialogViewModel() override;

    AppSettingsViewModel* Settings() const { return m_settings; }
    QString Title() const;
    QString StepLabel() const;
    Controls::SearchPopulator BrokerPopulator() const { return m_brokerPopulator; }

    const std::optional<BrokerOption>& SelectedBroker() const { return m_selectedBroker; }
    void SetSelectedBroker(std::optional<BrokerOption> option);
    QVariant SelectedBrokerValue() const;
    // Anything but a BrokerOption counts as none.
    void SetSelectedBrokerValue(const QVariant& value);
    QString BrokerQuery() const { return m_brokerQuery; }
    void SetBrokerQuery(const QString& value) { SetProperty(m_brokerQuery, value, "BrokerQuery"); }

    QString Login() const { return m_login; }
    void SetLogin(const QString& value);
    QString Password() const { return m_password; }
    void SetPassword(const QString& value);
    bool IsPasswordVisible() const { return m_isPasswordVisible; }
    void SetIsPasswordVisible(bool value);
    bool IsPasswordHidden() const { return !m_isPasswordVisible; }

    AccountConnectionPreview* Preview() const { return m_preview; }
    void SetPreview(AccountConnectionPreview* preview);
    bool HasPreview() const { return m_preview != nullptr; }
    // The login field's own message: a login the platform does not accept, refused before
    // any network work. Empty while the login is blank or in range.
    QString LoginError() const;
    bool HasLoginError() const;
    QString ErrorMessage() const { return m_errorMessage; }
    void SetErrorMessage(const QString& value);
    bool HasError() const { return !m_errorMessage.trimmed().isEmpty(); }
    QString AddErrorMessage() const { return m_addErrorMessage; }
    void SetAddErrorMessage(const QString& value);
    bool HasAddError() const { return !m_addErrorMessage.trimmed().isEmpty(); }
    bool IsTestingConnection() const { return m_isTestingConnection; }
    void SetIsTestingConnection(bool value) { SetProperty(m_isTestingConnection, value, "IsTestingConnection"); }
    bool IsBusy() const { return m_isBusy; }

    bool CanTestConnection() const;
    bool CanConfirmAdd() const;

    CommandBase* TogglePasswordVisibilityCommand() const;
    CommandBase* CancelCommand() const;
    CommandBase* BackToFormCommand() const;
    CommandBase* TestConnectionCommand() const;
    CommandBase* ConfirmAddCommand() const;

    // The current form. InvalidOperationException with the "ChooseBroker" text without a broker.
    Core::AccountConfig Config() const;
    // Config with the account name the preview read ("--" and blank give none).
    Core::AccountConfig BuildPersistedConfig() const;

    QCoro::Task<void> TestConnectionAsync(std::stop_token token = {});
    // True when the account was added.
    QCoro::Task<bool> ConfirmAddAsync(std::stop_token token = {});
    QCoro::Task<void> ConfirmAddCommandAsync(std::stop_token token = {});
    // At most 50 options in the directory's order; fewer than 2 characters, a cancelled or a
    // failing search give none.
    static QCoro::Task<QVariantList> PopulateBrokerOptionsAsync(
        std::shared_ptr<Platforms::Abstractions::IBrokerDirectory> brokers, QString text, std::stop_token token);

    void ResetTestResult();
    void RefreshCommands();

    // "$1,234.50" for USD in any letter case, else "1,234.50 EUR"; in the settings' culture.
    QString FormatMoney(const Core::Money& money) const;
    struct LatencyParts {
        QString Number;
        QString Unit;
        QColor Brush;
    };
    static LatencyParts FormatLatency(const std::optional<Norv::Base::TimeSpan>& latency,
                                      const Norv::Base::Culture& culture);
    static QColor ResolveLatencyBrush(int milliseconds);
    QString FormatAddError(const std::exception_ptr& error) const;
    // A failed test in the current language: which failure it was, naming the login and,
    // when unreachable, the server.
    QString FormatTestFailure(const Services::BindFailure& failure, const QString& login, const QString& server) const;
    // Each whole occurrence of the secret becomes "***": one with no letter or digit right
    // before or after it. An empty secret masks nothing.
    static QString MaskSecret(QString text, const QString& secret);

signals:
    void CloseRequested(QObject* sender);

    void TitleChanged();
    void StepLabelChanged();
    void HasPreviewChanged();
    void SelectedBrokerChanged();
    void BrokerQueryChanged();
    void LoginChanged();
    void LoginErrorChanged();
    void IsPasswordHiddenChanged();
    void PasswordChanged();
    void IsPasswordVisibleChanged();
    void HasErrorChanged();
    void ErrorMessageChanged();
    void PreviewChanged();
    void HasAddErrorChanged();
    void AddErrorMessageChanged();
    void IsTestingConnectionChanged();
    void IsBusyChanged();
    void CanConfirmAddChanged();

protected:
    QCoro::Task<void> DisposeAsyncCore() override;

private:
    class OperationScope;

    const Norv::Base::Culture& FormatCulture() const;
    void SetBusy(bool value);
    void ClearErrors();
    void RequestClose();
    void WipePassword(bool announce = true);
    // The error's text with the typed password masked.
    QString MaskPassword(QString text) const;
    AccountConnectionPreview* BuildPreview(const Services::AccountPreviewResult& result);
    QString Text(const char* key, const char* english) const;
    void OnLanguageChanged();

    QPointer<AppSettingsViewModel> m_settings;
    std::shared_ptr<Services::IGlobalSession> m_session;
    std::shared_ptr<Platforms::Abstractions::IBrokerDirectory> m_brokers;
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    Controls::SearchPopulator m_brokerPopulator;
    std::optional<BrokerOption> m_selectedBroker;
    QString m_brokerQuery;
    QString m_login;
    QString m_password;
    bool m_isPasswordVisible = false;
    QPointer<AccountConnectionPreview> m_preview;
    QString m_errorMessage;
    QString m_addErrorMessage;
    // The failed test behind ErrorMessage, kept so a language switch words it again.
    struct TestFailure {
        Services::BindFailure Failure;
        QString Login;
        QString Server;
    };
    std::optional<TestFailure> m_testFailure;
    bool m_isTestingConnection = false;
    bool m_isBusy = false;
    // Closing cancels the running test or add; their results are dropped afterwards.
    bool m_closed = false;
    std::stop_source m_operations;
    int m_running = 0;
    RelayCommand* m_toggleCommand = nullptr;
    RelayCommand* m_cancelCommand = nullptr;
    RelayCommand* m_backCommand = nullptr;
    AsyncRelayCommand* m_testCommand = nullptr;
    AsyncRelayCommand* m_confirmCommand = nullptr;

signals:
    void OperationsIdle();
};

} // namespace Norv::Vorerev::App::ViewModels::Home
