#pragma once

#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"
#include "Norv/Vorerev/App/ViewModels/Home/StrategyDescriptor.h"
#include "Norv/Vorerev/App/ViewModels/Home/TerminalAccountItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>

namespace Norv::Vorerev::App::ViewModels::Home {

// The Home tab's fixed sample content for the previewer: seven accounts and, for the accounts
// of the sample strategy, fourteen execution sets each from a small seeded generator. The
// generator restarts for every account, so an account's sets depend only on the account.
class TerminalStubData {
public:
    using SetTable = QHash<QString, QList<Services::ExecSetRow*>>;

    TerminalStubData() = delete;

    // Created once, on first use, and never released; every sample set refers to it.
    static StrategyDescriptor* SampleStrategy();

    // Appends the seven sample rows, in table order, owned by `owner`; returns them. Their
    // texts come from `settings`'s language table, as a live row's do.
    static QList<TerminalAccountItem*> PopulateAccounts(RowListModel& accounts, QObject* owner,
                                                        AppSettingsViewModel* settings = nullptr);

    // The sets of every account by its login; the pool is the accounts of the sample strategy.
    // Rows are owned by `owner`; a repeated login keeps the list of its last occurrence.
    static SetTable BuildAllSets(const QList<TerminalAccountItem*>& accounts, QObject* owner);

    // Fourteen sets, newest first, for an account of the sample strategy; none for any other.
    static QList<Services::ExecSetRow*> MakeSets(const TerminalAccountItem& account,
                                                  const QList<TerminalAccountItem*>& pool, QObject* owner);

    // The generator's seed for an account: the platform's first character code (7 without a
    // platform) times 11, plus the last two digits of the login.
    static std::int64_t SeedOf(const TerminalAccountItem& account);
};

} // namespace Norv::Vorerev::App::ViewModels::Home
