/*
 * Holds a list of accounts, narrows it by search text and platform into a row model, and tracks
 * the selected account and the state of the bind dialog. Views act on it through commands and two
 * writable properties, SearchText and SelectedAccount, while the platform filter, the dialog's
 * open flag and its form are read-only to them. The filtered model is derived from the account
 * list and both filters, so a change to one of these means filtering again. Tests supply the
 * accounts, choose whether opening creates a form, and check the run counters.
 */
#pragma once

#include "Norv/Testing/Ui/FakeAccountFormDialogViewModel.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/RowListModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace Norv::Testing::Ui {



// The Home screen's view model as the account panel, the bound-accounts panel and the Home view's
// bind modal read it: the account list with its search and platform filter, the selection and
// the bind form's opening and closing. Stand-in for the account side of `VorerevTerminalViewModel`;
// it filters and selects as the real one does, and counts each command's runs.
class FakeTerminalAccountsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings WRITE SetSettings NOTIFY SettingsChanged)
    Q_PROPERTY(QObject* SelectedAccount READ SelectedAccount WRITE SetSelectedAccount NOTIFY SelectedAccountChanged)
    Q_PROPERTY(bool HasSelectedAccount READ HasSelectedAccount NOTIFY HasSelectedAccountChanged)
    Q_PROPERTY(QString SearchText READ SearchText WRITE SetSearchText NOTIFY SearchTextChanged)
    Q_PROPERTY(QString PlatformFilter READ PlatformFilter NOTIFY PlatformFilterChanged)
    Q_PROPERTY(bool IsAllSelected READ IsAllSelected NOTIFY PlatformFilterChanged)
    Q_PROPERTY(bool IsMt4Selected READ IsMt4Selected NOTIFY PlatformFilterChanged)
    Q_PROPERTY(bool IsMt5Selected READ IsMt5Selected NOTIFY PlatformFilterChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SetPlatformFilterCommand READ SetPlatformFilterCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* FilteredAccounts READ FilteredAccounts CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* SelectAccountCommand READ SelectAccountCommand CONSTANT)
    Q_PROPERTY(bool IsBindModalOpen READ IsBindModalOpen NOTIFY IsBindModalOpenChanged)
    Q_PROPERTY(QObject* BindForm READ BindForm NOTIFY BindFormChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* OpenBindModalCommand READ OpenBindModalCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* CloseBindModalCommand READ CloseBindModalCommand CONSTANT)
    // Test side.
    Q_PROPERTY(int selectRuns READ SelectRuns NOTIFY runsChanged)
    Q_PROPERTY(int openRuns READ OpenRuns NOTIFY runsChanged)
    Q_PROPERTY(int closeRuns READ CloseRuns NOTIFY runsChanged)
    Q_PROPERTY(int searchWrites READ SearchWrites NOTIFY SearchTextChanged)
public:
    // The model and the four command pointers have no default initializer, so the constructor must
    // set every one before anything reads them, including a first ApplyFilter. They are exposed as
    // CONSTANT, so they must not be replaced later either.
    explicit FakeTerminalAccountsViewModel(QObject* parent = nullptr);

    Norv::Vorerev::App::AppSettingsViewModel* Settings() const { return m_settings; }
    void SetSettings(Norv::Vorerev::App::AppSettingsViewModel* value);
    QObject* SelectedAccount() const { return m_selected; }
    // Two signals belong to the selection. Moving from one account to another changes
    // SelectedAccount while HasSelectedAccount stays true; only a step to or from null changes
    // both.
    void SetSelectedAccount(QObject* value);
    bool HasSelectedAccount() const { return m_selected != nullptr; }
    QString SearchText() const { return m_searchText; }
    // The searchWrites property notifies through SearchTextChanged, so its counter has to be
    // raised before that signal is emitted for a binding to see the new count.
    void SetSearchText(const QString& value);
    QString PlatformFilter() const { return m_platformFilter; }
    // The three flags ignore case, so a filter of "mt4" still makes IsMt4Selected true. They are
    // computed from the one filter string, so at most one is true at a time, and a string matching
    // none of the names leaves all three false.
    bool IsAllSelected() const { return m_platformFilter.compare(QStringLiteral("All"), Qt::CaseInsensitive) == 0; }
    bool IsMt4Selected() const { return m_platformFilter.compare(QStringLiteral("MT4"), Qt::CaseInsensitive) == 0; }
    bool IsMt5Selected() const { return m_platformFilter.compare(QStringLiteral("MT5"), Qt::CaseInsensitive) == 0; }
    Norv::Vorerev::App::CommandBase* SetPlatformFilterCommand() const { return m_setPlatformFilter; }
    // The pointer is constant while the rows vary, so views learn of a new filter result from the
    // model's own signals. Refill this model; a replacement would go unnoticed by bindings.
    Norv::Vorerev::App::RowListModel* FilteredAccounts() const { return m_filtered; }
    Norv::Vorerev::App::CommandBase* SelectAccountCommand() const { return m_selectAccount; }
    bool IsBindModalOpen() const { return m_isBindModalOpen; }
    // Handed out as a plain QObject, so QML finds the form's members by name at run time. It can
    // be null while IsBindModalOpen is true, namely when the form factory is switched off.
    QObject* BindForm() const { return m_bindForm; }
    Norv::Vorerev::App::CommandBase* OpenBindModalCommand() const { return m_openBindModal; }
    Norv::Vorerev::App::CommandBase* CloseBindModalCommand() const { return m_closeBindModal; }
    int SelectRuns() const { return m_selectRuns; }
    int OpenRuns() const { return m_openRuns; }
    int CloseRuns() const { return m_closeRuns; }
    int SearchWrites() const { return m_searchWrites; }

    // The bound accounts, in order (FakeTerminalAccountItem objects); the list is filtered again.
    Q_INVOKABLE void setAccounts(const QList<QObject*>& accounts);
    // Without a factory OpenBindModalCommand only opens; with one each opening makes a new form.
    Q_INVOKABLE void setFormFactory(bool enabled) { m_hasFactory = enabled; }

signals:
    void SettingsChanged();
    void SelectedAccountChanged();
    void HasSelectedAccountChanged();
    void SearchTextChanged();
    void PlatformFilterChanged();
    void IsBindModalOpenChanged();
    void BindFormChanged();
    void runsChanged();

private:
    // Takes no arguments and so works from the members: a new search text, platform or account
    // list has to be stored before the call, or the rows reflect the old value.
    void ApplyFilter();
    // Private because PlatformFilter has no WRITE accessor; a view changes the filter through
    // SetPlatformFilterCommand.
    void SetPlatformFilter(const QString& value);
    void SetBindForm(FakeAccountFormDialogViewModel* form);
    void SetIsBindModalOpen(bool value);

    QPointer<Norv::Vorerev::App::AppSettingsViewModel> m_settings;
    // A QPointer does not own the account and turns null when the account is destroyed, so
    // HasSelectedAccount then reads false. That reset emits no signal by itself.
    QPointer<QObject> m_selected;
    QString m_searchText;
    QString m_platformFilter = QStringLiteral("All");
    // Plain pointers, which do not turn null on deletion: the accounts must stay alive while
    // listed here, so pass a new list to setAccounts before destroying one.
    QList<QObject*> m_accounts;
    Norv::Vorerev::App::RowListModel* m_filtered;
    Norv::Vorerev::App::CommandBase* m_setPlatformFilter;
    Norv::Vorerev::App::CommandBase* m_selectAccount;
    Norv::Vorerev::App::CommandBase* m_openBindModal;
    Norv::Vorerev::App::CommandBase* m_closeBindModal;
    bool m_isBindModalOpen = false;
    // On by default. setFormFactory changes nothing but this flag, so a form that already exists
    // stays in place and the new setting counts from the next opening.
    bool m_hasFactory = true;
    QPointer<FakeAccountFormDialogViewModel> m_bindForm;
    // Keeps the handle of a signal connection so that exactly this one can be cut later with
    // QObject::disconnect. Until a connection is stored the handle is invalid.
    QMetaObject::Connection m_formClose;
    int m_selectRuns = 0;
    int m_openRuns = 0;
    int m_closeRuns = 0;
    int m_searchWrites = 0;
};

} // namespace Norv::Testing::Ui
