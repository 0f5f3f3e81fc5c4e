#pragma once

#include "Norv/Vorerev/App/ViewModels/ScreenModelBase.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <stop_token>

namespace Norv::Vorerev::App::ViewModels::Startup {

// Shows a screen in the main window; completes once the UI thread has switched to it.
class IScreenPresenter {
public:
    virtual ~IScreenPresenter() = default;
    virtual QCoro::Task<void> PresentAsync(std::shared_ptr<ScreenModelBase> screen, std::stop_token token) = 0;
};

} // namespace Norv::Vorerev::App::ViewModels::Startup
