#pragma once

#include "Norv/Vorerev/App/ViewModels/ViewModelBase.h"

namespace Norv::Vorerev::App::ViewModels {

// Base of the shell's screen models: the view-model base plus whether disposal has begun, which
// the flows test before touching a screen that may be closing.
class ScreenModelBase : public ViewModelBase {
    Q_OBJECT
public:
    using ViewModelBase::ViewModelBase;

    bool IsDisposed() const;
};

} // namespace Norv::Vorerev::App::ViewModels
