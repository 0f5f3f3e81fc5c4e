/*
 * Test double for a view model that lists accounts and opens a form for binding one. Accounts
 * handed to setAccounts, together with the platform and search text, pass through ApplyFilter into
 * the row model that views read. The relay commands drive the same setters as direct writes, and
 * three of them count their runs so a test can check what the UI triggered. A bind form lives from
 * the open command until a close or a replacement, and its own close request is routed back
 * through the close command.
 */
#include "Norv/Testing/Ui/FakeTerminalAccountsViewModel.h"

#include "Norv/Testing/Ui/FakeAccountFormDialogViewModel.h"
#include "Norv/Testing/Ui/FakeTerminalAccountItem.h"
#include "Norv/Vorerev/App/RelayCommand.h"

namespace Norv::Testing::Ui {

using Norv::Vorerev::App::RelayCommand;

FakeTerminalAccountsViewModel::FakeTerminalAccountsViewModel(QObject* parent)
    : QObject(parent),
      m_filtered(new Norv::Vorerev::App::RowListModel(FakeTerminalAccountItem::staticMetaObject, this)) {
    m_setPlatformFilter = new RelayCommand(
        [this](const QVariant& parameter) { SetPlatformFilter(parameter.isNull() ? QString() : parameter.toString()); },
        {}, this);
    m_selectAccount = new RelayCommand(
        [this](const QVariant& parameter) {
            // Counted before the parameter is looked at, so a run without an object still shows in
            // the count while the selection stays.
            ++m_selectRuns;
            emit runsChanged();
            if (QObject* item = parameter.value<QObject*>()) {
                SetSelectedAccount(item);
            }
        },
        {}, this);
    m_openBindModal = new RelayCommand(
        [this] {
            ++m_openRuns;
            emit runsChanged();
            if (m_hasFactory) {
                // The form is put in place before the open flag rises, so a handler of
                // IsBindModalOpenChanged already finds it.
                auto* form = new FakeAccountFormDialogViewModel(m_settings, this);
                SetBindForm(form);
            }
            SetIsBindModalOpen(true);
        },
        {}, this);
    m_closeBindModal = new RelayCommand(
        [this] {
            ++m_closeRuns;
            emit runsChanged();
            SetIsBindModalOpen(false);
            SetBindForm(nullptr);
        },
        {}, this);
}

void FakeTerminalAccountsViewModel::SetSettings(Norv::Vorerev::App::AppSettingsViewModel* value) {
    if (m_settings != value) {
        m_settings = value;
        emit SettingsChanged();
    }
}

void FakeTerminalAccountsViewModel::SetSelectedAccount(QObject* value) {
    if (m_selected == value) {
        return;
    }
    // Taken before the write: going from one account to another announces only the account, going
    // from null to an account announces both properties.
    const bool had = HasSelectedAccount();
    m_selected = value;
    emit SelectedAccountChanged();
    if (had != HasSelectedAccount()) {
        emit HasSelectedAccountChanged();
    }
}

void FakeTerminalAccountsViewModel::SetSearchText(const QString& value) {
    ++m_searchWrites;
    // Writing the same text again is counted and announced, but the rows are not filtered anew.
    if (m_searchText == value) {
        emit SearchTextChanged();
        return;
    }
    m_searchText = value;
    emit SearchTextChanged();
    ApplyFilter();
}

void FakeTerminalAccountsViewModel::SetPlatformFilter(const QString& value) {
    const QString filter = value.isEmpty() ? QStringLiteral("All") : value;
    if (m_platformFilter != filter) {
        m_platformFilter = filter;
        emit PlatformFilterChanged();
    }
    ApplyFilter();
}

void FakeTerminalAccountsViewModel::setAccounts(const QList<QObject*>& accounts) {
    m_accounts = accounts;
    ApplyFilter();
}

void FakeTerminalAccountsViewModel::ApplyFilter() {
    const QString needle = m_searchText.trimmed();
    QList<QObject*> rows;
    for (QObject* account : m_accounts) {
        const QString platform = account->property("Platform").toString();
        if (!IsAllSelected() && platform.compare(m_platformFilter, Qt::CaseInsensitive) != 0) {
            continue;
        }
        const bool matches = needle.isEmpty() || account->property("Id").toString().contains(needle, Qt::CaseInsensitive) ||
                             account->property("Broker").toString().contains(needle, Qt::CaseInsensitive) ||
                             account->property("Server").toString().contains(needle, Qt::CaseInsensitive);
        if (matches) {
            rows.append(account);
        }
    }
    m_filtered->Reset(rows);
}

void FakeTerminalAccountsViewModel::SetBindForm(FakeAccountFormDialogViewModel* form) {
    if (m_bindForm == form) {
        return;
    }
    // Cuts the old form's link first, so a late close request from it cannot close the modal of
    // its successor.
    QObject::disconnect(m_formClose);
    FakeAccountFormDialogViewModel* previous = m_bindForm;
    m_bindForm = form;
    if (form) {
        m_formClose = connect(form, &FakeAccountFormDialogViewModel::CloseRequested, this,
                              [this] { m_closeBindModal->Execute({}); });
    }
    emit BindFormChanged();
    // This may run inside the old form's own CloseRequested, so deletion waits for the event loop,
    // after bindings have heard of the change.
    if (previous) {
        previous->deleteLater();
    }
}

void FakeTerminalAccountsViewModel::SetIsBindModalOpen(bool value) {
    if (m_isBindModalOpen != value) {
        m_isBindModalOpen = value;
        emit IsBindModalOpenChanged();
    }
}

} // namespace Norv::Testing::Ui
