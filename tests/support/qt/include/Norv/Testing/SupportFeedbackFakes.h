/*
 * Replaces the steps around a support bundle with objects whose outcome a test picks beforehand
 * and whose calls it reads afterwards. The bundle and upload fakes may run on a worker thread, so
 * their mode is atomic and their call records sit behind a mutex. Both can park that worker in a
 * StopGate until the caller's stop token fires. The picker, folder opener and clipboard use plain
 * fields without a lock, so one thread should set, call and read them.
 */
#pragma once

// Fakes around the support dialog's model: bundle service, upload channel, save picker, folder
// opener and clipboard. Header-only; the program that includes it links the app services.

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/App/IFileSavePicker.h"
#include "Norv/Vorerev/App/IFolderOpener.h"
#include "Norv/Vorerev/App/Services/Diagnostics/IDiagnosticBundleService.h"
#include "Norv/Vorerev/App/Services/Diagnostics/IDiagnosticUploadChannel.h"
#include "Norv/Vorerev/App/Services/IClipboardService.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace Norv::Testing {

namespace SupportDiag = Norv::Vorerev::App::Services::Diagnostics;

// Waits, from the worker the model runs the call on, until the test stops it through the
// model's lifetime token; tells the test that it got there.
class StopGate {
public:
    // Never returns normally: it ends by throwing the cancellation exception, so nothing after a
    // call to it runs.
    void Block(std::stop_token token) {
        std::unique_lock lock(m_mutex);
        m_blocked = true;
        m_changed.notify_all();
        // The predicate is always false, so only a stop request ends the wait; a token already
        // stopped ends it at once. Waiting releases the mutex, which lets IsBlocked take it
        // meanwhile.
        m_changed.wait(lock, token, [] { return false; });
        throw Norv::Base::OperationCanceledException();
    }
    // Whether the call has got there; a test polls it while running its event loop, which the
    // work may need to reach the gate.
    bool IsBlocked() {
        // Stays true after the first block, even when the call has since been cancelled; a second
        // block on the same gate cannot be told from the first.
        std::lock_guard lock(m_mutex);
        return m_blocked;
    }

private:
    std::mutex m_mutex;
    // The _any variant is needed because only it has a wait that takes a stop token.
    std::condition_variable_any m_changed;
    bool m_blocked = false;
};

// Writes a small file at the destination and describes it, or fails as told.
class FakeBundleService final : public SupportDiag::IDiagnosticBundleService {
public:
    enum class Mode { Write, TooLarge, NoBundle, Fail, WritePartialThenBlock, WritePartialThenFail };

    // Read once per Create, after the call is recorded; a change made during a call counts from
    // the next one.
    std::atomic<Mode> Behaviour{Mode::Write};
    StopGate Gate;

    SupportDiag::DiagnosticBundleResult Create(const SupportDiag::DiagnosticBundleCreateOptions& options,
                                               std::stop_token token) override {
        {
            // Recorded before the mode is looked at, so calls that fail or block are counted too.
            // The scope ends the lock early: holding it while blocked at the gate would make
            // Calls() hang.
            std::lock_guard lock(m_mutex);
            m_calls.push_back(options);
        }
        const Mode mode = Behaviour.load();
        // NoBundle and Fail leave before the file is opened, so the destination is not touched;
        // the two partial modes leave a file behind.
        if (mode == Mode::NoBundle) {
            return {};
        }
        if (mode == Mode::Fail) {
            throw Norv::Base::IOException("The disk is full.");
        }
        {
            // The inner scope closes the file, so the partial content is flushed before the throw
            // or the block below, and a test can look for the leftover on disk.
            std::ofstream file(options.DestinationZipPath, std::ios::binary | std::ios::trunc);
            file << (mode == Mode::Write || mode == Mode::TooLarge ? "PK-bundle" : "PK-part");
        }
        if (mode == Mode::WritePartialThenFail) {
            throw Norv::Base::IOException("The disk is full.");
        }
        if (mode == Mode::WritePartialThenBlock) {
            Gate.Block(token);
        }
        SupportDiag::DiagnosticBundleResult result;
        result.Path = options.DestinationZipPath;
        // Matches the 9 characters of "PK-bundle", the content written in both modes that reach
        // this point.
        result.SizeBytes = 9;
        result.FileCount = 3;
        result.CreatedAt = Norv::Base::Instant::FromUtc(2026, 3, 1);
        // TooLarge still returns a described bundle with its file on disk; the two flags are what
        // sets it apart from Write.
        result.BundleTooLarge = mode == Mode::TooLarge;
        result.WasTruncated = result.BundleTooLarge;
        return result;
    }

    std::vector<SupportDiag::DiagnosticBundleCreateOptions> Calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<SupportDiag::DiagnosticBundleCreateOptions> m_calls;
};

// An upload channel that succeeds with a reference, reports a failure, blocks or throws.
class FakeUploadChannel final : public SupportDiag::IDiagnosticUploadChannel {
public:
    enum class Mode { Succeed, Fail, Block, Throw };

    explicit FakeUploadChannel(std::string name = "sentry", bool enabled = true) : m_name(std::move(name)) {
        Enabled = enabled;
    }

    // Only reported through IsEnabled; Upload does not look at it and runs the same either way.
    std::atomic<bool> Enabled{true};
    std::atomic<Mode> Behaviour{Mode::Succeed};
    StopGate Gate;

    std::string DisplayName() const override { return m_name; }
    bool IsEnabled() const override { return Enabled.load(); }

    SupportDiag::DiagnosticUploadResult Upload(const SupportDiag::DiagnosticBundleResult& bundle,
                                               const SupportDiag::DiagnosticUploadContext& context,
                                               std::stop_token token) override {
        {
            // The bundle and its context are stored together under one lock, so the same index in
            // Bundles() and Contexts() belongs to the same call.
            std::lock_guard lock(m_mutex);
            m_bundles.push_back(bundle);
            m_contexts.push_back(context);
        }
        SupportDiag::DiagnosticUploadResult result;
        result.Channel = m_name;
        switch (Behaviour.load()) {
        case Mode::Succeed:
            result.Succeeded = true;
            // Uploads() takes the mutex itself, which is why the lock above has to be released
            // first. The count includes this call and earlier unsuccessful ones: one failure
            // followed by a success gives "ref-2".
            result.ExternalId = "ref-" + std::to_string(Uploads());
            break;
        case Mode::Fail:
            // The failure hands back the path of the bundle, so the caller can still point to the
            // local file.
            result.LocalPath = bundle.Path;
            result.ErrorMessage = "The upload did not finish within 15 seconds.";
            result.Reason = SupportDiag::DiagnosticUploadFailureReason::Network;
            break;
        case Mode::Block:
            // Leaves by the exception from the gate; the break is not reached.
            Gate.Block(token);
            break;
        case Mode::Throw:
            throw std::runtime_error("socket gone");
        }
        return result;
    }

    std::size_t Uploads() const {
        std::lock_guard lock(m_mutex);
        return m_bundles.size();
    }
    // Returns a copy made under the lock, so a test can go through it while a worker adds more.
    std::vector<SupportDiag::DiagnosticBundleResult> Bundles() const {
        std::lock_guard lock(m_mutex);
        return m_bundles;
    }
    std::vector<SupportDiag::DiagnosticUploadContext> Contexts() const {
        std::lock_guard lock(m_mutex);
        return m_contexts;
    }

private:
    std::string m_name;
    mutable std::mutex m_mutex;
    std::vector<SupportDiag::DiagnosticBundleResult> m_bundles;
    std::vector<SupportDiag::DiagnosticUploadContext> m_contexts;
};

// Answers with the prepared choice (none: the user cancelled), or fails to open.
class FakeSavePicker final : public Norv::Vorerev::App::IFileSavePicker {
public:
    std::optional<QString> Choice;
    bool FailToOpen = false;
    std::vector<Norv::Vorerev::App::FileSavePickerRequest> Requests;

    QCoro::Task<std::optional<QString>> PickAsync(Norv::Vorerev::App::FileSavePickerRequest request) override {
        // Recorded before the failure check, so a picker that fails to open still shows what it
        // was asked.
        Requests.push_back(request);
        if (FailToOpen) {
            throw Norv::Base::InvalidOperationException("The save picker could not be built.");
        }
        // The choice is copied, not used up: later picks get the same answer until the test
        // changes it.
        co_return Choice;
    }
};

class FakeFolderOpener final : public Norv::Vorerev::App::IFolderOpener {
public:
    std::vector<QString> Opened;
    bool Throw = false;

    // Throws before recording, so Opened holds only the folders that were opened; it never reports
    // failure by returning false.
    bool OpenFolder(const QString& path) override {
        if (Throw) {
            throw std::runtime_error("no file manager");
        }
        Opened.push_back(path);
        return true;
    }
};

class FakeClipboard final : public Norv::Vorerev::App::Services::IClipboardService {
public:
    std::vector<QString> Texts;
    bool Throw = false;

    QCoro::Task<void> SetTextAsync(QString text, std::stop_token) override {
        // Thrown inside a coroutine, so the exception reaches the caller when it awaits the task,
        // not at the call itself. The text is not recorded then.
        if (Throw) {
            throw std::runtime_error("clipboard locked");
        }
        Texts.push_back(std::move(text));
        co_return;
    }
};

} // namespace Norv::Testing
