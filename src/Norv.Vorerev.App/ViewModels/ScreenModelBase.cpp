/*
 * A screen counts as disposed once its lifetime token is stopped, or once fetching that token
 * throws ObjectDisposedException.
 */
#include "Norv/Vorerev/App/ViewModels/ScreenModelBase.h"

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::App::ViewModels {

bool ScreenModelBase::IsDisposed() const {
    try {
        return LifetimeToken().stop_requested();
    } catch (const Norv::Base::ObjectDisposedException&) {
        return true;
    }
}

} // namespace Norv::Vorerev::App::ViewModels
