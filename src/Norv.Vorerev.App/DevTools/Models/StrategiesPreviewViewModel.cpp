/*
 * Mirrors the strategy instance list of another view model as developer panel rows, each with a
 * chosen target status, and passes the panel's commands on to the developer tools. The constructor
 * builds the commands, hooks the list's structural signals to SyncRows, syncs once and only then
 * starts the list's load, so rows that arrive later are picked up by the signals. Rows are matched
 * by instance id and reused, which keeps a chosen status across list changes. Disposal unhooks the
 * signals before it disposes the list.
 */
#include "Norv/Vorerev/App/DevTools/StrategiesPreviewViewModel.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"

#include <QHash>

namespace Norv::Vorerev::App::DevTools {

StrategiesPreviewViewModel::StrategiesPreviewViewModel(
    std::shared_ptr<ViewModels::Strategies::StrategiesIndexViewModel> indexVm, std::shared_ptr<IStrategyDevTools> devTools,
    QObject* parent)
    : ViewModelBase(parent),
      m_indexVm(Norv::Base::Required(std::move(indexVm), "indexVm")),
      m_devTools(std::move(devTools)),
      m_rows(new RowListModel(DevToolInstanceRow::staticMetaObject, this)),
      m_targetStatuses{Status::Initializing, Status::WaitingEntry, Status::Cooldown, Status::Paused,
                       Status::Opening,      Status::Hedging,      Status::Closing,  Status::Stopping,
                       Status::Finished,     Status::Failed,       Status::Interrupted, Status::Cancelled} {
    // Shared by the can-execute test and the action itself, so a command run without asking first
    // still does nothing when the tools are absent or the parameter is no row.
    const auto withRow = [this](const QVariant& parameter) {
        DevToolInstanceRow* row = RowOf(parameter);
        return m_devTools != nullptr && row != nullptr ? row : nullptr;
    };
    m_applyStatus = new RelayCommand(
        [this, withRow](const QVariant& parameter) {
            if (DevToolInstanceRow* row = withRow(parameter)) {
                m_devTools->ApplyStatus(row->InstanceId(), row->SelectedTargetStatus());
            }
        },
        [withRow](const QVariant& parameter) { return withRow(parameter) != nullptr; }, this);
    m_stopInstance = new RelayCommand(
        [this, withRow](const QVariant& parameter) {
            if (DevToolInstanceRow* row = withRow(parameter)) {
                m_devTools->StopInstance(row->InstanceId());
            }
        },
        [withRow](const QVariant& parameter) { return withRow(parameter) != nullptr; }, this);
    // Reads the id at call time. Only the id is tested; an empty type code does not block
    // creation.
    const auto canCreate = [this] {
        return m_devTools != nullptr && !Norv::Base::IsBlank(m_newInstanceId.toStdString());
    };
    m_createFake = new RelayCommand(
        [this, canCreate] {
            if (canCreate()) {
                m_devTools->CreateFakeInstance(m_newInstanceId, m_newInstanceTypeCode);
            }
        },
        canCreate, this);

    RowListModel* instances = m_indexVm->Instances();
    const auto sync = [this] { SyncRows(); };
    m_connections.push_back(connect(instances, &QAbstractItemModel::rowsInserted, this, sync));
    m_connections.push_back(connect(instances, &QAbstractItemModel::rowsRemoved, this, sync));
    m_connections.push_back(connect(instances, &QAbstractItemModel::rowsMoved, this, sync));
    m_connections.push_back(connect(instances, &QAbstractItemModel::modelReset, this, sync));
    SyncRows();
    m_indexLoad.emplace(m_indexVm->InitializeAsync());
}

StrategiesPreviewViewModel::~StrategiesPreviewViewModel() {
    // Qt would cut these connections only in the QObject destructor, after this class's members
    // are gone; a late signal would then run SyncRows on destroyed members.
    for (const auto& connection : m_connections) {
        disconnect(connection);
    }
}

DevToolInstanceRow* StrategiesPreviewViewModel::RowOf(const QVariant& parameter) {
    return qobject_cast<DevToolInstanceRow*>(parameter.value<QObject*>());
}

DevToolInstanceRow* StrategiesPreviewViewModel::RowAt(int index) const {
    return qobject_cast<DevToolInstanceRow*>(m_rows->At(index));
}

QVariantList StrategiesPreviewViewModel::TargetStatusOptions() const {
    QVariantList options;
    for (Status status : m_targetStatuses) {
        options.append(static_cast<int>(status));
    }
    return options;
}

QString StrategiesPreviewViewModel::statusName(int status) {
    // Tests just the two ends, so Configuring must stay the lowest value and Cancelled the
    // highest; a status numbered above Cancelled would get an empty name.
    if (status < static_cast<int>(Status::Configuring) || status > static_cast<int>(Status::Cancelled)) {
        return {};
    }
    return QString::fromStdString(Engine::ToString(static_cast<Status>(status)));
}

void StrategiesPreviewViewModel::SetNewInstanceId(const QString& value) {
    // The create command depends on the id, so its state is announced again only when the id
    // really changed.
    if (SetProperty(m_newInstanceId, value, "NewInstanceId")) {
        m_createFake->NotifyCanExecuteChanged();
    }
}

void StrategiesPreviewViewModel::SetNewInstanceTypeCode(const QString& value) {
    SetProperty(m_newInstanceTypeCode, value, "NewInstanceTypeCode");
}

// Rebuilds the row list in the order of the instances. With rows A, B and instances B, C, B is
// taken from the hash and kept, C gets a new row, and A stays behind in the hash to be deleted.
void StrategiesPreviewViewModel::SyncRows() {
    QHash<QString, DevToolInstanceRow*> existing;
    for (QObject* object : m_rows->Rows()) {
        auto* row = static_cast<DevToolInstanceRow*>(object);
        existing.insert(row->InstanceId(), row);
    }
    QList<QObject*> next;
    for (QObject* object : m_indexVm->Instances()->Rows()) {
        auto* item = qobject_cast<Services::StrategyInstanceItem*>(object);
        if (item == nullptr) {
            continue;
        }
        if (DevToolInstanceRow* kept = existing.take(item->Id())) {
            next.append(kept);
        } else {
            next.append(new DevToolInstanceRow(item, Status::Hedging, this));
        }
    }
    if (m_rows->Holds(next)) {
        return;
    }
    m_rows->Reset(next);
    // Deleted after the reset, when the model no longer lists them, and through the event loop, as
    // the current call may still be using a row.
    for (DevToolInstanceRow* dropped : std::as_const(existing)) {
        dropped->deleteLater();
    }
}

QCoro::Task<void> StrategiesPreviewViewModel::DisposeAsyncCore() {
    // Goes first so that changes to the list during its disposal do not reach SyncRows.
    for (const auto& connection : m_connections) {
        disconnect(connection);
    }
    m_connections.clear();
    co_await m_indexVm->DisposeAsync();
    // The list's load ends once the list is disposed; its frame goes with it.
    if (m_indexLoad) co_await std::move(*m_indexLoad);
}

} // namespace Norv::Vorerev::App::DevTools
