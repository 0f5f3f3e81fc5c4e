#pragma once

#include "Norv/Vorerev/App/DevTools/DevToolsScene.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace Norv::Vorerev::App::DevTools {

// The scenes as the window's list reads them: one row per scene with the roles ChineseLabel,
// EnglishLabel, Group and scene (the record itself). A label written through the model is
// stored without any announcement. Fixed length.
class DevToolsSceneList final : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ Count CONSTANT)
public:
    enum Role { ChineseLabelRole = Qt::UserRole + 1, EnglishLabelRole, GroupRole, SceneRole };

    explicit DevToolsSceneList(std::vector<DevToolsScene> scenes, QObject* parent = nullptr);

    int Count() const { return static_cast<int>(m_scenes.size()); }
    const std::vector<DevToolsScene>& Scenes() const { return m_scenes; }
    const DevToolsScene& At(int index) const { return m_scenes.at(static_cast<std::size_t>(index)); }

    // -1 when the value is none or not one of the scenes.
    Q_INVOKABLE int indexOf(const QVariant& scene) const;
    // The scene at the row, or none outside the list.
    Q_INVOKABLE QVariant at(int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<DevToolsScene> m_scenes;
};

} // namespace Norv::Vorerev::App::DevTools
