#pragma once

#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/App/AppEnums.h"

#include <QString>

#include <optional>

namespace Norv::Vorerev::App::Services {

// A short notice over the main window that goes away by itself.
struct ToastMessage {
    static constexpr Norv::Base::TimeSpan DefaultDuration = Norv::Base::TimeSpan(40'000'000);

    StatusKind Severity = StatusKind::Neutral;
    std::optional<QString> Title;
    QString Body;
    Norv::Base::TimeSpan Duration = DefaultDuration;

    bool operator==(const ToastMessage&) const = default;
    // "ToastMessage { Severity = Info, Title = , Body = x, Duration = 00:00:04 }"
    QString ToString() const;
};

} // namespace Norv::Vorerev::App::Services
