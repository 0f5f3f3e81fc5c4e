/*
 * Collects the property names carried by an ObservableObject's change signals into one list, in
 * arrival order. A source of another type fails the test and leaves the recorder unconnected.
 */
#include "Norv/Testing/NotifyRecorder.h"

#include "Norv/Vorerev/App/ObservableObject.h"

#include <gtest/gtest.h>

namespace Norv::Testing {

NotifyRecorder::NotifyRecorder(QObject* source, bool withChanging) {
    auto* observable = qobject_cast<Norv::Vorerev::App::ObservableObject*>(source);
    if (!observable) {
        ADD_FAILURE() << "NotifyRecorder needs an ObservableObject";
        return;
    }
    // The lambda captures this without a context object, so Qt would keep calling it after the
    // recorder is gone; the destructor disconnects through the stored handle.
    m_connections.push_back(QObject::connect(observable, &Norv::Vorerev::App::ObservableObject::PropertyChanged,
                                             [this](const QString& name) { m_names.append(name); }));
    if (withChanging) {
        m_connections.push_back(
            QObject::connect(observable, &Norv::Vorerev::App::ObservableObject::PropertyChanging,
                             [this](const QString& name) { m_names.append(QStringLiteral("changing:") + name); }));
    }
}

NotifyRecorder::~NotifyRecorder() {
    for (const auto& connection : m_connections) {
        QObject::disconnect(connection);
    }
}

} // namespace Norv::Testing
