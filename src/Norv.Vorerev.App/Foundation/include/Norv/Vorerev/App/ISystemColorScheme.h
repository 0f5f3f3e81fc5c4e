#pragma once

#include <functional>

namespace Norv::Vorerev::App {

// The desktop's light or dark preference, for the System theme mode.
class ISystemColorScheme {
public:
    virtual ~ISystemColorScheme() = default;

    virtual bool IsDark() const = 0;
    // Called on the UI thread whenever the preference changes; one listener.
    virtual void SetChangedHandler(std::function<void()> handler) = 0;
};

} // namespace Norv::Vorerev::App
