#pragma once

#include "Norv/Base/ITimeProvider.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <mutex>

class QQmlEngine;
class QJSEngine;

namespace Norv::Vorerev::App::Controls {

// The screen's beat in QML (ScreenBeat): `beat` counts the steps of the program's clock that
// its run times, figure ages and basis keep to, so a pulse that steps with it changes in the
// frames those draw anyway. A host installs one on its engine before the first pulse loads;
// without one (the control tests, the gallery) the beat never moves and the pulse keeps time
// of its own.
class ScreenBeatTimer final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ScreenBeat)
    QML_SINGLETON
    Q_PROPERTY(bool running READ Running CONSTANT)
    Q_PROPERTY(int beat READ Beat NOTIFY beatChanged)
public:
    // Steps on the clock from the next step on; none without a clock. Not default-constructible:
    // QML would then make its own rather than ask `create` for the host's.
    explicit ScreenBeatTimer(std::shared_ptr<Norv::Base::ITimeProvider> time, QObject* parent = nullptr);
    ~ScreenBeatTimer() override;

    static void Install(QQmlEngine& engine, ScreenBeatTimer* beat);
    // The beat installed on the engine, or null.
    static ScreenBeatTimer* Installed(QQmlEngine* engine);
    static ScreenBeatTimer* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    bool Running() const { return m_timer != nullptr; }
    int Beat() const { return m_beat; }

signals:
    void beatChanged();

private:
    struct Rearm;
    std::shared_ptr<Rearm> m_rearm;
    std::unique_ptr<Norv::Base::ITimer> m_timer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int m_beat = 0;
};

} // namespace Norv::Vorerev::App::Controls
