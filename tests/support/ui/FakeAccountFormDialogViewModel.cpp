/*
 * Plays the add-account form without a broker connection: the fields feed CanTest, a test run
 * produces a canned preview or a scripted error, and confirming needs that preview. Changing
 * broker, login or password drops the earlier result, so an account cannot be confirmed on the
 * strength of older input. The busy flag, the preview and the fields decide whether the test and
 * confirm commands may run, so a change to them has to be followed by RefreshCommands. A test run
 * either finishes at once or, when held, waits for finishTest.
 */
#include "Norv/Testing/Ui/FakeAccountFormDialogViewModel.h"

#include "Norv/Testing/Ui/FakeAccountConnectionPreview.h"
#include "Norv/Testing/Ui/FakeBrokerOption.h"
#include "Norv/Vorerev/App/Controls/ControlFallbackSettings.h"
#include "Norv/Vorerev/App/RelayCommand.h"

#include <QPointer>

namespace Norv::Testing::Ui {

using Norv::Vorerev::App::RelayCommand;

FakeAccountFormDialogViewModel::FakeAccountFormDialogViewModel(QObject* parent)
    : FakeAccountFormDialogViewModel(Norv::Vorerev::App::Controls::ControlFallbackSettings::Instance(), parent) {}

// Settings may be null; the title and the messages looked up through it are then empty. The title
// is translated once here and does not follow a later language change by itself.
FakeAccountFormDialogViewModel::FakeAccountFormDialogViewModel(Norv::Vorerev::App::AppSettingsViewModel* settings,
                                                               QObject* parent)
    : QObject(parent), m_settings(settings), m_title(settings ? settings->Translate(QStringLiteral("AddAccount")) : QString()) {
    // The search can outlive this object, so it holds a guarded pointer and finds nothing once the
    // object is gone.
    QPointer<FakeAccountFormDialogViewModel> self(this);
    m_populator = Norv::Vorerev::App::Controls::SearchPopulator(
        [self](QString query, std::stop_token) -> QCoro::Task<QVariantList> {
            QVariantList found;
            const QString needle = query.trimmed();
            // The length is checked after trimming: " a " finds nothing, while " ab " searches for
            // "ab".
            if (!self || needle.size() < 2) {
                co_return found;
            }
            for (FakeBrokerOption* option : self->m_brokers) {
                if (option->SearchSelectSearchText().contains(needle, Qt::CaseInsensitive)) {
                    found.append(QVariant::fromValue<QObject*>(option));
                }
            }
            co_return found;
        });
    m_toggle = new RelayCommand([this] { SetIsPasswordVisible(!m_isPasswordVisible); }, {}, this);
    m_cancel = new RelayCommand(
        [this] {
            // The cancel, test and add counters go up before any check, so a run that is then
            // turned down is counted as well.
            ++m_cancelRuns;
            emit runsChanged();
            emit CloseRequested();
        },
        {}, this);
    m_back = new RelayCommand([this] { ClearTestResult(); }, {}, this);
    m_test = new RelayCommand(
        [this] {
            ++m_testRuns;
            emit runsChanged();
            // Repeats part of the command's own condition, so a run that arrives anyway ends in a
            // message instead of a test.
            if (!CanTest()) {
                SetErrorMessage(m_settings ? m_settings->Translate(QStringLiteral("ChooseBroker")) : QString());
                return;
            }
            // Has to be set before RefreshCommands, so that both commands are asked again while
            // busy and report that they cannot run.
            m_busy = true;
            RefreshCommands();
            SetIsTestingConnection(true);
            SetErrorMessage({});
            SetAddErrorMessage({});
            SetPreview(nullptr);
            // A held test stays in the testing state, which lets a test inspect it before calling
            // finishTest.
            if (!m_holdTests) {
                finishTest();
            }
        },
        [this] { return !m_busy && CanTest(); }, this);
    m_confirm = new RelayCommand(
        [this] {
            ++m_addRuns;
            emit runsChanged();
            if (m_busy || !m_preview || !CanTest()) {
                SetAddErrorMessage(m_settings ? m_settings->Translate(QStringLiteral("TestConnectionFirst")) : QString());
                return;
            }
            SetAddErrorMessage({});
            // A scripted failure keeps the dialog open and the preview in place, so confirming can
            // be tried again.
            if (!m_addFailure.isEmpty()) {
                SetAddErrorMessage(m_addFailure);
                return;
            }
            emit CloseRequested();
        },
        [this] { return !m_busy && m_preview && CanTest(); }, this);
}

// Ends a running test with the preview or the scripted failure; without one running it does
// nothing, so a second call is harmless. The fields are read now, not when the test began.
void FakeAccountFormDialogViewModel::finishTest() {
    if (!m_isTesting) {
        return;
    }
    if (m_testFailure.isEmpty()) {
        // Owned by this object through the parent, so clearing m_preview later does not delete it.
        auto* preview = new FakeAccountConnectionPreview(m_settings, this);
        const auto* broker = qobject_cast<FakeBrokerOption*>(m_selectedBroker.data());
        // Company and server stay empty when the selected object is not a FakeBrokerOption.
        preview->Company = broker ? broker->property("Name").toString() : QString();
        preview->Server = broker ? broker->property("Server").toString() : QString();
        preview->Login = m_login.trimmed();
        preview->Name = QStringLiteral("Lena Park");
        preview->Balance = QStringLiteral("$10,000.00");
        preview->Equity = QStringLiteral("$10,125.40");
        preview->FreeMargin = QStringLiteral("$9,870.10");
        preview->MarginLevel = QStringLiteral("3965.32%");
        preview->Leverage = QStringLiteral("1:500");
        preview->LatencyNumber = QStringLiteral("42");
        preview->LatencyUnit = QStringLiteral("ms");
        preview->LatencyBrush = QColor(0xff009a5b);
        SetPreview(preview);
    } else {
        SetErrorMessage(m_testFailure);
    }
    SetIsTestingConnection(false);
    // SetPreview has already refreshed the commands, but with busy still set; confirm becomes
    // available only through the refresh after this line.
    m_busy = false;
    RefreshCommands();
}

void FakeAccountFormDialogViewModel::addBroker(const QString& name, const QString& server, const QString& platform) {
    m_brokers.append(new FakeBrokerOption(name, server, platform, this));
}

// An index outside the list gives null, since QList::at must not be called with one.
QObject* FakeAccountFormDialogViewModel::broker(int index) const {
    return index >= 0 && index < m_brokers.size() ? m_brokers.at(index) : nullptr;
}

// The password is not trimmed, so one made of spaces counts as filled in.
bool FakeAccountFormDialogViewModel::CanTest() const {
    return m_selectedBroker && !m_login.trimmed().isEmpty() && !m_password.isEmpty();
}

// Clears results only; a test in progress stays busy until finishTest.
void FakeAccountFormDialogViewModel::ClearTestResult() {
    SetPreview(nullptr);
    SetErrorMessage({});
    SetAddErrorMessage({});
}

void FakeAccountFormDialogViewModel::RefreshCommands() {
    m_test->NotifyCanExecuteChanged();
    m_confirm->NotifyCanExecuteChanged();
}

void FakeAccountFormDialogViewModel::SetSelectedBroker(QObject* value) {
    if (m_selectedBroker == value) {
        return;
    }
    m_selectedBroker = value;
    emit SelectedBrokerChanged();
    ClearTestResult();
    RefreshCommands();
}

// Keeps the ASCII digits and drops the rest: "12a3" is stored as "123". Each write is counted,
// even one that changes nothing.
void FakeAccountFormDialogViewModel::SetLogin(const QString& value) {
    ++m_loginWrites;
    QString digits;
    for (QChar c : value) {
        if (c >= u'0' && c <= u'9') {
            digits.append(c);
        }
    }
    if (digits == m_login) {
        // With "123" stored, writing "123a" changes nothing here, yet the input field still shows
        // the letter; the signal makes a bound field read the stored value again.
        if (digits != value) {
            emit LoginChanged();
        }
        return;
    }
    m_login = digits;
    emit LoginChanged();
    ClearTestResult();
    RefreshCommands();
}

void FakeAccountFormDialogViewModel::SetPassword(const QString& value) {
    if (m_password == value) {
        return;
    }
    m_password = value;
    emit PasswordChanged();
    ClearTestResult();
    RefreshCommands();
}

void FakeAccountFormDialogViewModel::SetIsPasswordVisible(bool value) {
    if (m_isPasswordVisible != value) {
        m_isPasswordVisible = value;
        emit IsPasswordVisibleChanged();
    }
}

void FakeAccountFormDialogViewModel::SetErrorMessage(const QString& value) {
    if (m_errorMessage != value) {
        m_errorMessage = value;
        emit ErrorMessageChanged();
    }
}

void FakeAccountFormDialogViewModel::SetAddErrorMessage(const QString& value) {
    if (m_addErrorMessage != value) {
        m_addErrorMessage = value;
        emit AddErrorMessageChanged();
    }
}

void FakeAccountFormDialogViewModel::SetIsTestingConnection(bool value) {
    if (m_isTesting != value) {
        m_isTesting = value;
        emit IsTestingConnectionChanged();
    }
}

void FakeAccountFormDialogViewModel::SetPreview(FakeAccountConnectionPreview* preview) {
    if (m_preview == preview) {
        return;
    }
    m_preview = preview;
    emit PreviewChanged();
    // The confirm command's condition reads the preview, so it has to be evaluated again here.
    RefreshCommands();
}

} // namespace Norv::Testing::Ui
