/*
 * Inert implementations of the service interfaces that the view models in GalleryScreens.cpp take
 * in their constructors. They refuse in two ways: calls that would have to return a real result (a
 * login context, a token set, a bundle) throw InvalidOperationException, while calls with a
 * harmless empty answer finish at once with nothing, no path or false. The classes hold no state,
 * so a fresh instance can be made for each model.
 */
#pragma once

// Services the gallery's models are given: the pages only show a state, so nothing here opens,
// copies, pairs, builds or saves.
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/IFileSavePicker.h"
#include "Norv/Vorerev/App/IFolderOpener.h"
#include "Norv/Vorerev/App/Services/Diagnostics/IDiagnosticBundleService.h"
#include "Norv/Vorerev/App/Services/IClipboardService.h"
#include "Norv/Vorerev/App/Services/IExternalUriLauncher.h"
#include "Norv/Vorerev/Auth/Identity/IDeviceLoginService.h"

namespace GalleryNoServices {

namespace Auth = Norv::Vorerev::Auth;

// The pages only show a state; nothing they hold opens, copies or pairs.
class NoDeviceLogin final : public Auth::Identity::IDeviceLoginService {
public:
    // The body has no co_return or co_await, so this is a plain function: the exception leaves the
    // call itself and is not kept in a task until someone awaits it.
    QCoro::Task<Auth::Identity::DeviceLoginContext> CreateAsync(std::stop_token) override {
        throw Norv::Base::InvalidOperationException("The gallery never pairs.");
    }
    QCoro::Task<Auth::Identity::TokenSet> WaitForApprovalAsync(std::optional<Auth::Identity::DeviceLoginContext>,
                                                               std::shared_ptr<Auth::Identity::IDeviceLoginProgress>,
                                                               std::stop_token) override {
        throw Norv::Base::InvalidOperationException("The gallery never pairs.");
    }
};

class NoLauncher final : public Norv::Vorerev::App::Services::IExternalUriLauncher {
public:
    // The co_return makes this a coroutine, which is what produces the finished task; an empty
    // body would return no task.
    QCoro::Task<void> OpenAsync(QString, std::stop_token) override { co_return; }
};

class NoClipboard final : public Norv::Vorerev::App::Services::IClipboardService {
public:
    QCoro::Task<void> SetTextAsync(QString, std::stop_token) override { co_return; }
};

class NoBundles final : public Norv::Vorerev::App::Services::Diagnostics::IDiagnosticBundleService {
public:
    Norv::Vorerev::App::Services::Diagnostics::DiagnosticBundleResult Create(
        const Norv::Vorerev::App::Services::Diagnostics::DiagnosticBundleCreateOptions&, std::stop_token) override {
        throw Norv::Base::InvalidOperationException("The gallery never builds a bundle.");
    }
};

class NoSavePicker final : public Norv::Vorerev::App::IFileSavePicker {
public:
    QCoro::Task<std::optional<QString>> PickAsync(Norv::Vorerev::App::FileSavePickerRequest) override {
        // An empty optional is a valid answer without a path, so the caller goes on normally and
        // needs no exception handling.
        co_return std::nullopt;
    }
};

class NoFolderOpener final : public Norv::Vorerev::App::IFolderOpener {
public:
    bool OpenFolder(const QString&) override { return false; }
};

} // namespace GalleryNoServices
