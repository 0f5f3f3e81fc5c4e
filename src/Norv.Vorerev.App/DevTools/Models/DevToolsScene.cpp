/*
 * Prints a scene as text and offers a vector of scenes to Qt views as a flat list model. QML can
 * reach a scene through the roles of data or directly through at and indexOf, which answer a bad
 * index or value with an empty variant or -1. Rows are fixed at construction; only the two labels
 * can be written.
 */
#include "Norv/Vorerev/App/DevTools/DevToolsScene.h"
#include "Norv/Vorerev/App/DevTools/DevToolsSceneList.h"

namespace Norv::Vorerev::App::DevTools {

// All four values go into one arg call, so a "%1" inside a label is not taken for a placeholder.
QString DevToolsScene::ToString() const {
    return QStringLiteral("DevToolsScene { ChineseLabel = %1, EnglishLabel = %2, Group = %3, Build = %4 }")
        .arg(ChineseLabel, EnglishLabel, Group, m_build ? QStringLiteral("<builder>") : QString());
}

DevToolsSceneList::DevToolsSceneList(std::vector<DevToolsScene> scenes, QObject* parent)
    : QAbstractListModel(parent), m_scenes(std::move(scenes)) {}

int DevToolsSceneList::indexOf(const QVariant& scene) const {
    // The exact type is required because the stored data is cast directly below; being convertible
    // would not be enough.
    if (!scene.canConvert<DevToolsScene>() || scene.metaType() != QMetaType::fromType<DevToolsScene>()) {
        return -1;
    }
    const auto& wanted = *static_cast<const DevToolsScene*>(scene.constData());
    // With equal scenes in the list, the first one's index is returned.
    for (std::size_t i = 0; i < m_scenes.size(); ++i) {
        if (m_scenes[i] == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QVariant DevToolsSceneList::at(int index) const {
    if (index < 0 || index >= Count()) {
        return {};
    }
    return QVariant::fromValue(m_scenes[static_cast<std::size_t>(index)]);
}

int DevToolsSceneList::rowCount(const QModelIndex& parent) const {
    // A row has no children, so only the invalid root index reports rows.
    return parent.isValid() ? 0 : Count();
}

QVariant DevToolsSceneList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= Count()) {
        return {};
    }
    const DevToolsScene& scene = m_scenes[static_cast<std::size_t>(index.row())];
    switch (role) {
    case ChineseLabelRole: return scene.ChineseLabel;
    case EnglishLabelRole: return scene.EnglishLabel;
    case GroupRole: return scene.Group;
    case SceneRole: return QVariant::fromValue(scene);
    default: return {};
    }
}

bool DevToolsSceneList::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() < 0 || index.row() >= Count()) {
        return false;
    }
    DevToolsScene& scene = m_scenes[static_cast<std::size_t>(index.row())];
    // Stored as written; nothing is announced.
    switch (role) {
    case ChineseLabelRole: scene.ChineseLabel = value.toString(); return true;
    case EnglishLabelRole: scene.EnglishLabel = value.toString(); return true;
    // Group and the scene itself are read-only, as is any unknown role.
    default: return false;
    }
}

Qt::ItemFlags DevToolsSceneList::flags(const QModelIndex& index) const {
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

// QML delegates bind to these exact names; only "scene" starts with a small letter.
QHash<int, QByteArray> DevToolsSceneList::roleNames() const {
    return {{ChineseLabelRole, "ChineseLabel"},
            {EnglishLabelRole, "EnglishLabel"},
            {GroupRole, "Group"},
            {SceneRole, "scene"}};
}

} // namespace Norv::Vorerev::App::DevTools
