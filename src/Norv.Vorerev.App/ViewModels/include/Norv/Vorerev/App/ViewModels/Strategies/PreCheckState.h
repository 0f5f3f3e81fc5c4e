#pragma once

namespace Norv::Vorerev::App::ViewModels::Strategies {

// The state of one pre-trade check.
enum class PreCheckState {
    Ok = 0,
    Wait = 1,
    Fail = 2,
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
