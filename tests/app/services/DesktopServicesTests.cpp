/*
 * Checks three desktop services against the real system where that is possible: the lock that
 * keeps a second copy of the program out, the clipboard, and the opening of web addresses. The
 * lock tests use real lock files in temporary folders and forked child processes, which report
 * over a pipe whether they got the guard and then wait to be killed or told to release it. The
 * tests that depend on the data or runtime folder change environment variables through an object
 * that puts them back. The clipboard and address tests run their coroutines to the end inside the
 * call and get failures as ordinary exceptions.
 */
#include "Norv/Vorerev/App/IMainWindowProvider.h"
#include "Norv/Vorerev/App/Services/DesktopClipboardService.h"
#include "Norv/Vorerev/App/Services/SingleInstanceGuard.h"
#include "Norv/Vorerev/App/Services/SystemExternalUriLauncher.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Testing/TempDir.h"

#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Norv::Vorerev::App::Services::DesktopClipboardService;
using Norv::Vorerev::App::Services::SingleInstanceGuard;
using Norv::Vorerev::App::Services::SystemExternalUriLauncher;

// Runs a task that never suspends to its end and rethrows its failure.
void RunNow(QCoro::Task<void> task) {
    // A QCoro task starts running as soon as it is called. The lambda below is therefore finished
    // when its call returns, provided the task never waits, and these two variables then hold the
    // result.
    std::exception_ptr error;
    bool done = false;
    auto capture = [&]() -> QCoro::Task<void> {
        try {
            co_await task;
        } catch (...) {
            // Kept here and thrown again after the coroutine has ended, so that EXPECT_THROW in
            // the caller sees it.
            error = std::current_exception();
        }
        done = true;
    }();
    // A failed ASSERT leaves this function alone; the calling test goes on.
    ASSERT_TRUE(done) << "the task suspended";
    if (error) {
        std::rethrow_exception(error);
    }
}

// Collects the source name of each crash line a guard writes. The writer holds a pointer to this
// object, so the object must outlive every call to it.
struct Crashes {
    std::vector<std::string> Sources;
    SingleInstanceGuard::CrashWriter Writer() {
        return [this](std::string_view source, std::exception_ptr) { Sources.emplace_back(source); };
    }
};

// A second copy of the program: a child process that takes the guard in the folder, says what it
// got through a pipe, then waits to be killed (or exits when told to release).
class ChildCopy {
public:
    // In the folder; without one, where the program takes it.
    explicit ChildCopy(std::optional<std::filesystem::path> folder) {
        // One pipe for each direction: "up" carries the child's answer, "down" carries the
        // parent's order.
        int up[2];
        int down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0) {
            throw std::runtime_error("pipe");
        }
        m_pid = ::fork();
        // The child's branch ends in _exit, so the child never returns into the test, and never
        // runs the parent's destructors or exit handlers.
        if (m_pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            // Taken after the fork, so the attempt is the child's own and competes with whatever
            // the parent holds.
            auto guard = folder ? SingleInstanceGuard::TryAcquireIn(*folder) : SingleInstanceGuard::TryAcquire();
            const char answer = guard->IsAcquired() ? 'A' : 'N';
            (void)!::write(up[1], &answer, 1);
            // Blocks here, with the guard still held, until the parent writes an order or ends the
            // process.
            char order = 0;
            (void)!::read(down[0], &order, 1);
            // With any other result the child exits without Dispose.
            if (order == 'R') {
                guard->Dispose();
            }
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        m_up = up[0];
        m_down = down[1];
        char answer = 0;
        // Waits for the child's answer, so once the constructor returns the attempt is over. The
        // parent closed its own write end above; a child that dies early therefore gives end of
        // file and an error here, not an endless wait.
        if (::read(m_up, &answer, 1) != 1) {
            throw std::runtime_error("child gave no answer");
        }
        m_acquired = answer == 'A';
    }
    // A child that is still running is killed, so leaving a scope also ends the copy made in it.
    ~ChildCopy() {
        if (m_pid > 0) {
            Kill();
        }
        ::close(m_up);
        ::close(m_down);
    }

    // True as well for a guard that let the program run without holding a lock, since the child
    // asks IsAcquired and not HoldsLock.
    bool Acquired() const { return m_acquired; }
    // waitpid returns once the child has ended and the kernel has closed its files, so a check of
    // the lock right after this does not race with the kill.
    void Kill() {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        // Marks the child as gone. Otherwise the destructor would signal a process number the
        // system may have given to another process.
        m_pid = -1;
    }
    // The child disposes its guard and exits by itself. The wait makes sure the release has
    // happened before the caller goes on.
    void ReleaseAndExit() {
        const char order = 'R';
        (void)!::write(m_down, &order, 1);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_up = -1;
    int m_down = -1;
    bool m_acquired = false;
};

TEST(SingleInstanceGuardTest, SecondCopyIsRefusedAndLeavesTheFirstCopysLockAlone) {
    Norv::Testing::TempDir dir;
    Crashes crashes;
    auto first = SingleInstanceGuard::TryAcquireIn(dir.Path(), crashes.Writer());
    ASSERT_TRUE(first->IsAcquired());
    ASSERT_TRUE(first->HoldsLock());

    {
        // Killed at the end of this scope, before the third copy tries.
        ChildCopy second(dir.Path());
        EXPECT_FALSE(second.Acquired());
    }
    // The refused copy is gone; the first still holds the lock, so another copy is refused too.
    ChildCopy third(dir.Path());
    EXPECT_FALSE(third.Acquired());
    // Sees the first guard's writer; the child copies are started without one.
    EXPECT_TRUE(crashes.Sources.empty());

    // The mask drops bits outside read, write and execute. What is left must be 0600: the owner
    // alone may read or write the lock file.
    const auto mode = std::filesystem::status(dir.Path() / "norv-vorerev.lock").permissions();
    EXPECT_EQ(mode & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(SingleInstanceGuardTest, KilledOwnersLockIsFreeAndReleasedLockIsFree) {
    Norv::Testing::TempDir dir;
    {
        ChildCopy owner(dir.Path());
        ASSERT_TRUE(owner.Acquired());
        EXPECT_FALSE(SingleInstanceGuard::TryAcquireIn(dir.Path())->IsAcquired());
        owner.Kill(); // never released
        // This guard is a temporary, destroyed at the end of the statement. That has to free the
        // lock, or the next owner below would be refused.
        EXPECT_TRUE(SingleInstanceGuard::TryAcquireIn(dir.Path())->IsAcquired());
    }
    ChildCopy owner(dir.Path());
    ASSERT_TRUE(owner.Acquired());
    owner.ReleaseAndExit();
    EXPECT_TRUE(SingleInstanceGuard::TryAcquireIn(dir.Path())->IsAcquired());
}

TEST(SingleInstanceGuardTest, UnusableFolderWritesOneCrashLineAndLetsTheProgramRun) {
    Norv::Testing::TempDir dir;
    const auto locked = dir.Path() / "locked";
    std::filesystem::create_directory(locked);
    // Readable and searchable but not writable, so no lock file can be created inside.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const auto notAFolder = dir.Path() / "plain-file";
    { std::ofstream(notAFolder) << "x"; }

    std::vector<std::filesystem::path> folders = {dir.Path() / "missing", notAFolder};
    if (::geteuid() != 0) { // root ignores folder permissions
        folders.push_back(locked);
    }
    // IsAcquired is true while HoldsLock is false: the program may run although nothing keeps a
    // second copy out. One crash line is the sign of it, and disposing such a guard twice must do
    // no harm.
    for (const auto& folder : folders) {
        Crashes crashes;
        auto guard = SingleInstanceGuard::TryAcquireIn(folder, crashes.Writer());
        EXPECT_TRUE(guard->IsAcquired()) << folder;
        EXPECT_FALSE(guard->HoldsLock()) << folder;
        EXPECT_EQ(crashes.Sources, std::vector<std::string>{"SingleInstanceGuard"}) << folder;
        guard->Dispose();
        guard->Dispose();
    }
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// Sets an environment variable (or removes it) for the lifetime of the object.
class ScopedEnv {
public:
    // A null value removes the variable. The old value is copied, because the pointer from getenv
    // need not stay valid once the variable is changed.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A variable that was not set before is removed again, not set to an empty text. Nested
    // objects undo their changes in reverse order.
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }
    // A copy would restore the variable a second time, at the wrong moment.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

TEST(SingleInstanceGuardTest, TheLockLivesInTheDataFolderWithOrWithoutARuntimeFolder) {
    Norv::Testing::TempDir dir;
    const ScopedEnv data("XDG_DATA_HOME", dir.Path().c_str());
    const auto runtime = dir.Path() / "runtime";
    std::filesystem::create_directory(runtime);
    // The cast gives both elements the type const char*; a bare nullptr beside a pointer would
    // leave the list without one common type.
    for (const char* runtimeFolder : {static_cast<const char*>(nullptr), runtime.c_str()}) {
        SCOPED_TRACE(runtimeFolder ? "with a runtime folder" : "without a runtime folder");
        const ScopedEnv session("XDG_RUNTIME_DIR", runtimeFolder);
        Crashes crashes;
        auto first = SingleInstanceGuard::TryAcquire(crashes.Writer());
        ASSERT_TRUE(first->IsAcquired());
        EXPECT_TRUE(first->HoldsLock());
        EXPECT_TRUE(crashes.Sources.empty());
        EXPECT_TRUE(std::filesystem::exists(dir.Path() / "Norv" / "vorerev" / "norv-vorerev.lock"));
        EXPECT_FALSE(std::filesystem::exists(runtime / "norv-vorerev.lock"));
        {
            // A copy started from ssh or cron, with no runtime folder, sees the same lock.
            const ScopedEnv other("XDG_RUNTIME_DIR", nullptr);
            // The child inherits the environment as it is at the fork, so the changed variables
            // decide where it looks for the lock.
            ChildCopy second(std::nullopt);
            EXPECT_FALSE(second.Acquired());
        }
        first->Dispose();
        // Killed at the end of this round, which frees the lock for the guard the next round
        // takes.
        ChildCopy next(std::nullopt);
        EXPECT_TRUE(next.Acquired());
    }
}

TEST(SingleInstanceGuardTest, ADataFolderThatCannotBeMadeFailsOpenWithOneCrashLine) {
    Norv::Testing::TempDir dir;
    const auto notAFolder = dir.Path() / "plain-file";
    { std::ofstream(notAFolder) << "x"; }
    // The data root is a plain file, so the folders for the lock cannot be created under it.
    const ScopedEnv data("XDG_DATA_HOME", notAFolder.c_str());
    Crashes crashes;
    auto guard = SingleInstanceGuard::TryAcquire(crashes.Writer());
    EXPECT_TRUE(guard->IsAcquired());
    EXPECT_FALSE(guard->HoldsLock());
    EXPECT_EQ(crashes.Sources, std::vector<std::string>{"SingleInstanceGuard"});
}

TEST(SingleInstanceGuardTest, DisposeReleasesOnceAndARefusedGuardHasNothingToRelease) {
    Norv::Testing::TempDir dir;
    auto guard = SingleInstanceGuard::TryAcquireIn(dir.Path());
    ASSERT_TRUE(guard->IsAcquired());
    // A second guard in the same process is refused too, not only one in another process.
    auto refused = SingleInstanceGuard::TryAcquireIn(dir.Path());
    ASSERT_FALSE(refused->IsAcquired());
    refused->Dispose();
    // Disposing the refused guard did not free the owner's lock.
    EXPECT_FALSE(SingleInstanceGuard::TryAcquireIn(dir.Path())->IsAcquired());

    guard->Dispose();
    EXPECT_FALSE(guard->IsAcquired());
    auto next = SingleInstanceGuard::TryAcquireIn(dir.Path());
    ASSERT_TRUE(next->IsAcquired());
    guard->Dispose(); // a second dispose must not touch the new owner's lock
    EXPECT_FALSE(SingleInstanceGuard::TryAcquireIn(dir.Path())->IsAcquired());
}

TEST(SingleInstanceGuardTest, LockIsNotInheritedByLaunchedPrograms) {
    Norv::Testing::TempDir dir;
    auto guard = SingleInstanceGuard::TryAcquireIn(dir.Path());
    ASSERT_TRUE(guard->IsAcquired());
    // A launched program sees no descriptor of the lock file after exec.
    const std::string script = "for f in /proc/self/fd/*; do readlink \"$f\"; done | grep -c norv-vorerev.lock";
    // A fork copies the open descriptors, so the lock file's one has to go away at exec. The
    // script exits with 1 if it finds the file among its descriptors and with 0 if not; 2 means
    // the shell could not be started.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", (script + " >/dev/null && exit 1 || exit 0").c_str(), nullptr);
        ::_exit(2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit code means something only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

class FixedWindow final : public Norv::Vorerev::App::IMainWindowProvider {
public:
    // Not owned. Null stands for a program without a main window.
    QWindow* Window = nullptr;
    QWindow* MainWindow() const override { return Window; }
};

TEST(DesktopClipboardServiceTest, CopiesOnlyWithAMainWindowAndHonoursAStoppedToken) {
    // Shared with the service, so the window can be set after the service was made.
    auto provider = std::make_shared<FixedWindow>();
    DesktopClipboardService service(provider);
    QGuiApplication::clipboard()->setText("before");

    // Without a window the call ends without an error and leaves the clipboard as it was.
    RunNow(service.SetTextAsync("no window", {}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");

    QWindow window;
    provider->Window = &window;
    RunNow(service.SetTextAsync("https://example.test/approve", {}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://example.test/approve");

    std::stop_source stopped;
    stopped.request_stop();
    // The stop is noticed before the text is set, so the clipboard keeps the earlier address.
    EXPECT_THROW(RunNow(service.SetTextAsync("late", stopped.get_token())), Norv::Base::OperationCanceledException);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://example.test/approve");
}

TEST(SystemExternalUriLauncherTest, OpensOnlyTlsOrLoopbackWebAddresses) {
    std::vector<QUrl> opened;
    // Takes the place of the system's opener: it records the address and reports success, and
    // nothing is launched.
    SystemExternalUriLauncher launcher([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    const std::vector<QString> allowed = {"https://auth.example.test/device?code=AB12CD34", "http://127.0.0.1:8081/approve",
                                          "http://localhost/approve"};
    for (const auto& address : allowed) {
        RunNow(launcher.OpenAsync(address, {}));
    }
    ASSERT_EQ(opened.size(), allowed.size());
    EXPECT_EQ(opened[0].toString(), allowed[0]);

    const std::vector<QString> refused = {"http://auth.example.test/approve", "file:///etc/passwd", "javascript:alert(1)",
                                          "smb://host/share", "/relative/path", "", "vorerev://approve"};
    for (const auto& address : refused) {
        // The catch is there to look at the parameter name, so a call that returns without
        // throwing has to be failed by hand.
        try {
            RunNow(launcher.OpenAsync(address, {}));
            ADD_FAILURE() << "opened " << address.toStdString();
        } catch (const Norv::Base::ArgumentException& e) {
            EXPECT_EQ(e.ParamName(), "address");
        }
    }
    // The refused addresses never reached the opener.
    EXPECT_EQ(opened.size(), allowed.size());
}

TEST(SystemExternalUriLauncherTest, StoppedTokenOrMissingHandlerFailsDuringTheCall) {
    int calls = 0;
    SystemExternalUriLauncher launcher([&](const QUrl&) {
        ++calls;
        // False means that nothing on the system took the address.
        return false;
    });
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(RunNow(launcher.OpenAsync("https://example.test/", stopped.get_token())),
                 Norv::Base::OperationCanceledException);
    // The stopped token ends the call before the opener is asked.
    EXPECT_EQ(calls, 0);
    EXPECT_THROW(RunNow(launcher.OpenAsync("https://example.test/", {})), Norv::Base::InvalidOperationException);
    EXPECT_EQ(calls, 1);
}

} // namespace
