/*
 * Runs the feedback dialog over its owner window and then disposes the view model, whether the
 * dialog ended normally or failed.
 */
#include "Norv/Vorerev/App/Shell/SupportFeedbackDialog.h"

#include "DialogWindows.h"
#include "Norv/Base/Exceptions.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include <exception>

namespace Norv::Vorerev::App::Shell {

QCoro::Task<void> SupportFeedbackDialog::ShowAsync(QWindow* owner,
                                                   std::shared_ptr<ViewModels::Dialogs::SupportFeedbackViewModel> viewModel) {
    if (owner == nullptr) {
        throw Norv::Base::ArgumentNullException("owner");
    }
    if (!viewModel) {
        throw Norv::Base::ArgumentNullException("viewModel");
    }
    // C++ forbids co_await inside a catch handler, so a failure is stored here, the disposal
    // awaited after the block, and the failure rethrown last.
    std::exception_ptr failure;
    try {
        // The shared pointer owns the view model; CppOwnership keeps the QML engine from deleting
        // it as well.
        QQmlEngine::setObjectOwnership(viewModel.get(), QQmlEngine::CppOwnership);
        QQuickWindow* window =
            Detail::CreateDialogWindow(owner, Detail::DialogUrl("SupportFeedbackDialog.qml"),
                                       {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(viewModel.get())}});
        auto run = Detail::RunDialogWindowAsync(window);
        co_await std::move(run);
    } catch (...) {
        failure = std::current_exception();
    }
    auto dispose = viewModel->DisposeAsync();
    co_await std::move(dispose);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace Norv::Vorerev::App::Shell
