#include "Norv/Vorerev/App/ObservableObject.h"

#include <QHash>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QThread>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Norv::Vorerev::App {

namespace {

struct NotifyTable {
    QHash<QString, int> ByName; // property name -> notify signal index
    std::vector<int> All;       // each distinct notify signal once, in declaration order
};

// Built once per class: moc's meta-object is fixed for the life of the process.
const NotifyTable& NotifyTableOf(const QMetaObject* meta) {
    static std::mutex gate;
    // Owned here so the tables go with the process, not leak at exit.
    static std::unordered_map<const QMetaObject*, std::unique_ptr<NotifyTable>> tables;
    std::lock_guard lock(gate);
    if (auto found = tables.find(meta); found != tables.end()) {
        return *found->second;
    }
    auto table = std::make_unique<NotifyTable>();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.hasNotifySignal()) {
            continue;
        }
        const int signal = property.notifySignalIndex();
        table->ByName.insert(QString::fromLatin1(property.name()), signal);
        if (std::find(table->All.begin(), table->All.end(), signal) == table->All.end()) {
            table->All.push_back(signal);
        }
    }
    return *tables.emplace(meta, std::move(table)).first->second;
}

} // namespace

ObservableObject::ObservableObject(QObject* parent) : QObject(parent) {}

ObservableObject::~ObservableObject() = default;

void ObservableObject::AssertOwningThread() const {
    Q_ASSERT_X(thread() == QThread::currentThread(), "ObservableObject",
               "a change must be announced on the object's own thread");
}

void ObservableObject::OnPropertyChanging(const QString& name) {
    AssertOwningThread();
    emit PropertyChanging(name);
}

void ObservableObject::OnPropertyChanged(const QString& name) {
    AssertOwningThread();
    emit PropertyChanged(name);
    const auto emitSignal = [this](int signalIndex) {
        const QMetaMethod method = metaObject()->method(signalIndex);
        // Unheard (no connection, no QML binding), the invocation would do nothing, and rows
        // announce their texts as soon as they are made, thousands at a time.
        if (method.parameterCount() == 0 && isSignalConnected(method)) {
            method.invoke(this, Qt::DirectConnection);
        }
    };
    const NotifyTable& table = NotifyTableOf(metaObject());
    if (name.isEmpty()) {
        for (const int signal : table.All) {
            emitSignal(signal);
        }
        return;
    }
    if (auto found = table.ByName.constFind(name); found != table.ByName.constEnd()) {
        emitSignal(*found);
    }
}

} // namespace Norv::Vorerev::App
