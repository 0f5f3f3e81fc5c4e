#pragma once

#include "Norv/Base/ITimeProvider.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace Norv::Vorerev::App::Controls {

// Hands a clock to a control through QML. Without a provider the control uses the system
// clock, so only hosts and tests that drive time by hand need one.
class TimeProviderHandle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A clock is handed over from C++.")
public:
    explicit TimeProviderHandle(std::shared_ptr<Norv::Base::ITimeProvider> provider = nullptr,
                                QObject* parent = nullptr)
        : QObject(parent), m_provider(std::move(provider)) {}

    const std::shared_ptr<Norv::Base::ITimeProvider>& Provider() const { return m_provider; }

private:
    std::shared_ptr<Norv::Base::ITimeProvider> m_provider;
};

} // namespace Norv::Vorerev::App::Controls
