#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace Norv::Vorerev::App::DevTools {

// One state of the developer tools' preview: its two labels, its group ("startup" or "login")
// and the builder that makes a new screen model in that state. Equal by the labels, the group
// and the builder's identity (copies share one builder).
class DevToolsScene {
    Q_GADGET
    Q_PROPERTY(QString ChineseLabel MEMBER ChineseLabel)
    Q_PROPERTY(QString EnglishLabel MEMBER EnglishLabel)
    Q_PROPERTY(QString Group MEMBER Group)
public:
    using Builder = std::function<std::shared_ptr<QObject>()>;

    DevToolsScene() = default;
    DevToolsScene(QString chineseLabel, QString englishLabel, QString group, Builder build)
        : ChineseLabel(std::move(chineseLabel)), EnglishLabel(std::move(englishLabel)), Group(std::move(group)),
          m_build(build ? std::make_shared<const Builder>(std::move(build)) : nullptr) {}

    QString ChineseLabel;
    QString EnglishLabel;
    QString Group;

    // A new model; none for a scene without a builder.
    std::shared_ptr<QObject> Build() const { return m_build ? (*m_build)() : nullptr; }

    // "DevToolsScene { ChineseLabel = .., EnglishLabel = .., Group = .., Build = <builder> }"
    QString ToString() const;

    friend bool operator==(const DevToolsScene& a, const DevToolsScene& b) {
        return a.ChineseLabel == b.ChineseLabel && a.EnglishLabel == b.EnglishLabel && a.Group == b.Group &&
               a.m_build == b.m_build;
    }

private:
    std::shared_ptr<const Builder> m_build;
};

} // namespace Norv::Vorerev::App::DevTools

Q_DECLARE_METATYPE(Norv::Vorerev::App::DevTools::DevToolsScene)
