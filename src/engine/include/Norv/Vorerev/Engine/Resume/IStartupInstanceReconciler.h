#pragma once

namespace Norv::Vorerev::Engine {

// Registration point for interrupting stored instances at start-up; it declares no operations yet.
class IStartupInstanceReconciler {
public:
    virtual ~IStartupInstanceReconciler() = default;
};

} // namespace Norv::Vorerev::Engine
