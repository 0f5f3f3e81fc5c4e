#pragma once

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyCatalogItem.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

#include <vector>

namespace Norv::Testing::Ui {

// The strategy catalogue as the strategies screen builds it: the four entries in their order,
// names, taglines and descriptions translated by the settings object given. `entry` makes one
// of its own from a map of fields (for codes and texts the catalogue does not hold).
class FakeStrategyCatalog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static std::vector<Norv::Vorerev::App::Services::StrategyCatalogItem> Build(
        const Norv::Vorerev::App::AppSettingsViewModel& settings);

    // The entries as objects owned by this catalogue.
    Q_INVOKABLE QList<QObject*> build(Norv::Vorerev::App::AppSettingsViewModel* settings);
    // The entry of that id from build(settings); null when there is none.
    Q_INVOKABLE QObject* entryOf(Norv::Vorerev::App::AppSettingsViewModel* settings, const QString& id);
    Q_INVOKABLE QObject* entry(const QVariantMap& fields);
};

} // namespace Norv::Testing::Ui
