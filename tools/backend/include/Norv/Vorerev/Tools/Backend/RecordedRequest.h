#pragma once

#include <QByteArray>

#include <optional>
#include <utility>
#include <vector>

namespace Norv::Vorerev::Tools::Backend {

// A request as it arrived, for tests to look at.
struct RecordedRequest {
    QByteArray Method;
    QByteArray Target;  // path and query exactly as sent
    QByteArray Path;
    QByteArray Query;   // without the '?'
    std::vector<std::pair<QByteArray, QByteArray>> Headers;
    QByteArray Body;

    // First header of that name, compared without regard to case.
    std::optional<QByteArray> Header(const QByteArray& name) const {
        for (const auto& [key, value] : Headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return std::nullopt;
    }
};

} // namespace Norv::Vorerev::Tools::Backend
