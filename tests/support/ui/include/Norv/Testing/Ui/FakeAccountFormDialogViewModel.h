/*
 * Declares a form object that QML can bind to and a test can steer. The test first sets the
 * outcomes with scriptTest and scriptAdd, then the inputs and commands are used, and the run
 * counters report what was started. The presence of a preview decides which step the form is on,
 * so the step label and both preview properties share one signal. Optional holding splits a
 * connection test into a running phase and an explicit finish.
 */
#pragma once

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/Controls/SearchPopulator.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace Norv::Testing::Ui {

// Only pointers to these two classes appear below, so incomplete types are enough here; code that
// uses their members must include their own headers.
class FakeAccountConnectionPreview;
class FakeBrokerOption;

// The bind form as the bind-account modal reads and writes it: the inputs with the real form's
// rules (digits-only login, an input change clearing the test result), the two steps and the
// commands. A test or an add finishes at once with the outcome the test scripted.
class FakeAccountFormDialogViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings CONSTANT)
    Q_PROPERTY(QString Title READ Title CONSTANT)
    Q_PROPERTY(QString StepLabel READ StepLabel NOTIFY PreviewChanged)
    Q_PROPERTY(Norv::Vorerev::App::Controls::SearchPopulator BrokerPopulator READ BrokerPopulator CONSTANT)
    Q_PROPERTY(QObject* SelectedBroker READ SelectedBroker WRITE SetSelectedBroker NOTIFY SelectedBrokerChanged)
    Q_PROPERTY(QString Login READ Login WRITE SetLogin NOTIFY LoginChanged)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword NOTIFY PasswordChanged)
    Q_PROPERTY(bool IsPasswordVisible READ IsPasswordVisible WRITE SetIsPasswordVisible NOTIFY IsPasswordVisibleChanged)
    Q_PROPERTY(bool IsPasswordHidden READ IsPasswordHidden NOTIFY IsPasswordVisibleChanged)
    Q_PROPERTY(QString ErrorMessage READ ErrorMessage WRITE SetErrorMessage NOTIFY ErrorMessageChanged)
    Q_PROPERTY(bool HasError READ HasError NOTIFY ErrorMessageChanged)
    Q_PROPERTY(QString AddErrorMessage READ AddErrorMessage WRITE SetAddErrorMessage NOTIFY AddErrorMessageChanged)
    Q_PROPERTY(bool HasAddError READ HasAddError NOTIFY AddErrorMessageChanged)
    Q_PROPERTY(bool IsTestingConnection READ IsTestingConnection WRITE SetIsTestingConnection NOTIFY IsTestingConnectionChanged)
    Q_PROPERTY(QObject* Preview READ Preview NOTIFY PreviewChanged)
    Q_PROPERTY(bool HasPreview READ HasPreview NOTIFY PreviewChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* TogglePasswordVisibilityCommand READ TogglePasswordVisibilityCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* CancelCommand READ CancelCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* BackToFormCommand READ BackToFormCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* TestConnectionCommand READ TestConnectionCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ConfirmAddCommand READ ConfirmAddCommand CONSTANT)
    // Test side.
    Q_PROPERTY(int testRuns READ TestRuns NOTIFY runsChanged)
    Q_PROPERTY(int addRuns READ AddRuns NOTIFY runsChanged)
    Q_PROPERTY(int cancelRuns READ CancelRuns NOTIFY runsChanged)
    Q_PROPERTY(int loginWrites READ LoginWrites NOTIFY LoginChanged)
public:
    // Callable without arguments, which qmlRegisterType needs to let QML create the form.
    explicit FakeAccountFormDialogViewModel(QObject* parent = nullptr);
    FakeAccountFormDialogViewModel(Norv::Vorerev::App::AppSettingsViewModel* settings, QObject* parent);

    Norv::Vorerev::App::AppSettingsViewModel* Settings() const { return m_settings; }
    QString Title() const { return m_title; }
    // Derived on each read rather than stored: without a preview it is "Step 1 of 2", with one
    // "Step 2 of 2". A change of the preview must therefore emit PreviewChanged, or the label on
    // screen goes stale.
    QString StepLabel() const { return HasPreview() ? QStringLiteral("Step 2 of 2") : QStringLiteral("Step 1 of 2"); }
    Norv::Vorerev::App::Controls::SearchPopulator BrokerPopulator() const { return m_populator; }
    // Null when nothing is selected, and also once the selected object has been destroyed.
    QObject* SelectedBroker() const { return m_selectedBroker; }
    void SetSelectedBroker(QObject* value);
    QString Login() const { return m_login; }
    void SetLogin(const QString& value);
    QString Password() const { return m_password; }
    void SetPassword(const QString& value);
    bool IsPasswordVisible() const { return m_isPasswordVisible; }
    void SetIsPasswordVisible(bool value);
    // Always the opposite of IsPasswordVisible and announced by the same signal, so the two cannot
    // disagree.
    bool IsPasswordHidden() const { return !m_isPasswordVisible; }
    QString ErrorMessage() const { return m_errorMessage; }
    void SetErrorMessage(const QString& value);
    // Judged on the trimmed text: a message of only spaces counts as no error, although
    // ErrorMessage still returns the spaces.
    bool HasError() const { return !m_errorMessage.trimmed().isEmpty(); }
    QString AddErrorMessage() const { return m_addErrorMessage; }
    void SetAddErrorMessage(const QString& value);
    // Follows the same trimming rule as HasError, but on its own text and signal, so an add error
    // and a form error can be shown independently.
    bool HasAddError() const { return !m_addErrorMessage.trimmed().isEmpty(); }
    bool IsTestingConnection() const { return m_isTesting; }
    void SetIsTestingConnection(bool value);
    QObject* Preview() const { return m_preview; }
    bool HasPreview() const { return m_preview != nullptr; }
    // The command properties are CONSTANT, so QML may keep the pointer it read first; a command
    // must not be replaced during the form's life.
    Norv::Vorerev::App::CommandBase* TogglePasswordVisibilityCommand() const { return m_toggle; }
    Norv::Vorerev::App::CommandBase* CancelCommand() const { return m_cancel; }
    Norv::Vorerev::App::CommandBase* BackToFormCommand() const { return m_back; }
    Norv::Vorerev::App::CommandBase* TestConnectionCommand() const { return m_test; }
    Norv::Vorerev::App::CommandBase* ConfirmAddCommand() const { return m_confirm; }
    int TestRuns() const { return m_testRuns; }
    int AddRuns() const { return m_addRuns; }
    int CancelRuns() const { return m_cancelRuns; }
    // Its property notifies through LoginChanged, unlike the other three counters, which use
    // runsChanged. A binding on it refreshes only with the login.
    int LoginWrites() const { return m_loginWrites; }

    // The servers the populator searches (by their search text, without regard to case).
    Q_INVOKABLE void addBroker(const QString& name, const QString& server, const QString& platform);
    Q_INVOKABLE QObject* broker(int index) const;
    // The next test's outcome: an empty message succeeds with a preview, any other fails with it.
    Q_INVOKABLE void scriptTest(const QString& failure) { m_testFailure = failure; }
    // Kept apart from the test outcome, so a connection test can succeed while the add that
    // follows it fails.
    Q_INVOKABLE void scriptAdd(const QString& failure) { m_addFailure = failure; }
    // While held, a test stays running until finishTest.
    Q_INVOKABLE void holdTests(bool hold) { m_holdTests = hold; }
    // The counterpart of holdTests(true). Calling holdTests(false) only changes the flag and does
    // not finish a test that is already running.
    Q_INVOKABLE void finishTest();

signals:
    // Carries no result; the form only asks, and whoever shows it does the closing.
    void CloseRequested();
    void SelectedBrokerChanged();
    void LoginChanged();
    void PasswordChanged();
    void IsPasswordVisibleChanged();
    void ErrorMessageChanged();
    void AddErrorMessageChanged();
    void IsTestingConnectionChanged();
    void PreviewChanged();
    void runsChanged();

private:
    bool CanTest() const;
    void ClearTestResult();
    void SetPreview(FakeAccountConnectionPreview* preview);
    void RefreshCommands();

    // Guarded and not owned: it reads as null after the settings object is gone.
    QPointer<Norv::Vorerev::App::AppSettingsViewModel> m_settings;
    QString m_title;
    Norv::Vorerev::App::Controls::SearchPopulator m_populator;
    // Raw pointers that the list neither deletes nor clears, so the options need another owner,
    // such as the parent their constructor accepts.
    QList<FakeBrokerOption*> m_brokers;
    QPointer<QObject> m_selectedBroker;
    QString m_login;
    QString m_password;
    bool m_isPasswordVisible = false;
    QString m_errorMessage;
    QString m_addErrorMessage;
    bool m_isTesting = false;
    // Backs no property, unlike m_isTesting, so QML cannot observe it directly.
    bool m_busy = false;
    bool m_holdTests = false;
    // When the preview is destroyed from outside, this pointer clears itself without a signal:
    // HasPreview turns false, but bindings learn of it only at the next PreviewChanged.
    QPointer<QObject> m_preview;
    // Starts empty, so by the rule of scriptTest an unscripted test succeeds.
    QString m_testFailure;
    QString m_addFailure;
    // These five have no default initialiser, so every constructor must set them before a getter
    // is called.
    Norv::Vorerev::App::CommandBase* m_toggle;
    Norv::Vorerev::App::CommandBase* m_cancel;
    Norv::Vorerev::App::CommandBase* m_back;
    Norv::Vorerev::App::CommandBase* m_test;
    Norv::Vorerev::App::CommandBase* m_confirm;
    int m_testRuns = 0;
    int m_addRuns = 0;
    int m_cancelRuns = 0;
    int m_loginWrites = 0;
};

} // namespace Norv::Testing::Ui
