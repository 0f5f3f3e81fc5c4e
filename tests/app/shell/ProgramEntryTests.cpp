/*
 * Runs the program's entry point inside the test process and checks how a start ends: headless, as
 * the only copy, beside another copy, and on a data folder that is unusable at first. HooksIn
 * swaps the UI and the startup hook for lambdas that count and record, so ProgramEntry::Run takes
 * its decisions without opening a window. The single-instance lock links the tests: they take it
 * themselves to play another copy, or try it afterwards to see that Run has let go. Two tests also
 * change XDG variables, which belong to the whole process, and put them back after Run.
 */
#include "Norv/Vorerev/App/Services/SingleInstanceActivation.h"
#include "Norv/Vorerev/App/Services/SingleInstanceGuard.h"
#include "Norv/Vorerev/App/Shell/AppServices.h"
#include "Norv/Vorerev/App/Shell/ProgramEntry.h"

#include "Norv/Testing/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using Norv::Vorerev::App::Services::SingleInstanceActivation;
using Norv::Vorerev::App::Services::SingleInstanceGuard;
using Norv::Vorerev::App::Shell::EntryHooks;
using Norv::Vorerev::App::Shell::ProgramEntry;

// Gives Run the argument shape main() gets. Pointers refers to the characters inside Values, so
// Values must stay unchanged, and the object must stay alive and uncopied, for as long as the
// pointers are used. {"vorerev", "--headless"} gives a Count of 2 and three pointers, the last one
// null.
struct Args {
    explicit Args(std::vector<std::string> values) : Values(std::move(values)) {
        for (auto& value : Values) {
            Pointers.push_back(value.data());
        }
        // C and C++ promise a null pointer at argv[argc]; it is not part of Count.
        Pointers.push_back(nullptr);
        Count = static_cast<int>(Values.size());
    }
    std::vector<std::string> Values;
    std::vector<char*> Pointers;
    int Count = 0;
};

// The lambdas keep the raw pointers uiRuns and order, so the caller's variables must outlive the
// run.
EntryHooks HooksIn(const Norv::Testing::TempDir& dir, int* uiRuns, std::vector<std::string>* order) {
    EntryHooks hooks;
    // The lock is taken in the test's own folder, so a copy of the program running on the same
    // machine does not affect the outcome.
    hooks.LockFolder = dir.Path();
    hooks.WriteCrashLine = [](std::string_view, std::exception_ptr) {};
    hooks.StartupHook = [order](const std::vector<std::string>&) {
        order->push_back("startup-hook");
        // With false the start goes on to its next step, which is how the other tests reach the
        // guard and the UI.
        return false;
    };
    hooks.RunUi = [uiRuns, order](int&, char**) {
        ++*uiRuns;
        order->push_back("ui");
        return 0;
    };
    return hooks;
}

TEST(ProgramEntryTest, HeadlessExitsTwoAfterTheStartupHookAndStartsNoUi) {
    Norv::Testing::TempDir dir;
    int uiRuns = 0;
    std::vector<std::string> order;
    Args args({"vorerev", "--headless"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(ProgramEntry::Run(args.Count, args.Pointers.data(), HooksIn(dir, &uiRuns, &order)), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(ProgramEntry::HeadlessMessage), std::string::npos);
    EXPECT_EQ(uiRuns, 0);
    // The single entry shows two things: the startup hook did run before the refusal, and the UI
    // did not.
    EXPECT_EQ(order, std::vector<std::string>{"startup-hook"});
    // The headless refusal came before the guard: no lock is held afterwards.
    EXPECT_TRUE(SingleInstanceGuard::TryAcquireIn(dir.Path())->IsAcquired());
}

// The second copy says why it goes, on the terminal and in the folder's log, asks the running
// copy to raise its window, and ends with a code that is not success.
TEST(ProgramEntryTest, ASecondCopySaysTheFolderIsInUse) {
    Norv::Testing::TempDir dir;
    int uiRuns = 0;
    std::vector<std::string> order;
    {
        // This guard and the listener below play the running copy within the same process. Both
        // end with the block, so the next block can take the lock again.
        auto first = SingleInstanceGuard::TryAcquireIn(dir.Path());
        int raised = 0;
        SingleInstanceActivation activation(dir.Path(), [&raised] { ++raised; });
        ASSERT_TRUE(activation.IsListening());
        Args args({"vorerev"});
        testing::internal::CaptureStderr();
        EXPECT_EQ(ProgramEntry::Run(args.Count, args.Pointers.data(), HooksIn(dir, &uiRuns, &order)),
                  ProgramEntry::FolderInUseExitCode);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("already running on the data folder " + dir.Path().string()), std::string::npos) << err;
        EXPECT_EQ(uiRuns, 0);
        QElapsedTimer waited;
        waited.start();
        // The request to raise the window reaches the callback through this thread's event loop,
        // and Run has already returned, so the loop is run here for up to ten seconds.
        while (raised == 0 && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_EQ(raised, 1) << "the running copy was not asked to raise its window";
        std::string log;
        // The files in the log folder are read whole and joined, so the check does not depend on a
        // log file's name.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path() / "logs")) {
            std::ifstream file(entry.path());
            log.append(std::istreambuf_iterator<char>(file), {});
        }
        EXPECT_NE(log.find("WARN  Norv.Vorerev.App.Shell.ProgramEntry A second copy started on the data folder in use; "
                           "the running copy was asked to raise its window. This copy exits with code 3."),
                  std::string::npos)
            << log;
    }
    // With nobody listening it still says so and ends the same way.
    {
        // The lock is held again, but no SingleInstanceActivation exists this time, so nothing
        // answers the request to raise a window.
        auto first = SingleInstanceGuard::TryAcquireIn(dir.Path());
        Args args({"vorerev"});
        testing::internal::CaptureStderr();
        EXPECT_EQ(ProgramEntry::Run(args.Count, args.Pointers.data(), HooksIn(dir, &uiRuns, &order)),
                  ProgramEntry::FolderInUseExitCode);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("already running"), std::string::npos);
    }
}

TEST(ProgramEntryTest, TheGuardIsHeldWhileTheUiRunsAndReleasedWhenItEnds) {
    Norv::Testing::TempDir dir;
    int uiRuns = 0;
    std::vector<std::string> order;
    auto hooks = HooksIn(dir, &uiRuns, &order);
    bool heldDuringUi = false;
    // Replaces the counting hook so that the lock can be tried while Run is still inside the UI
    // step. The attempt comes from the same process, and the guard has to refuse it there too.
    hooks.RunUi = [&](int&, char**) {
        ++uiRuns;
        heldDuringUi = !SingleInstanceGuard::TryAcquireIn(dir.Path())->IsAcquired();
        return 0;
    };
    Args args({"vorerev"});
    EXPECT_EQ(ProgramEntry::Run(args.Count, args.Pointers.data(), hooks), 0);
    EXPECT_EQ(uiRuns, 1);
    EXPECT_TRUE(heldDuringUi);
    EXPECT_TRUE(SingleInstanceGuard::TryAcquireIn(dir.Path())->IsAcquired());
}

TEST(ProgramEntryTest, ASecondCopyWithoutARuntimeFolderExitsNonZeroAndLeavesTheLedgerAlone) {
    Norv::Testing::TempDir dir;
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    // The values are copied before the environment changes, because setenv may invalidate what
    // getenv returned. Afterwards the old pointers serve only to tell a variable that was unset
    // from one that was set.
    const std::string keepData = savedData ? savedData : "";
    const std::string keepRuntime = savedRuntime ? savedRuntime : "";
    ::setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");

    const auto ledger = dir.Path() / "Norv" / "vorerev" / "state.db";
    // Called without a folder, the guard finds its own place from the environment, so this must
    // come after the variables are changed.
    auto first = SingleInstanceGuard::TryAcquire();
    // A start can go on without the lock, as the test on an unusable folder shows, so the lock
    // itself is checked here.
    ASSERT_TRUE(first->HoldsLock());
    { std::ofstream(ledger) << "the first copy's ledger"; }
    const auto written = std::filesystem::last_write_time(ledger);

    int uiRuns = 0;
    std::vector<std::string> order;
    auto hooks = HooksIn(dir, &uiRuns, &order);
    hooks.LockFolder.reset();   // where the program itself takes it
    Args args({"vorerev"});
    testing::internal::CaptureStderr();
    // The code is kept and checked further down, after the variables are restored, so a wrong code
    // cannot leave the changed environment to later tests.
    const int code = ProgramEntry::Run(args.Count, args.Pointers.data(), hooks);
    testing::internal::GetCapturedStderr();

    if (savedData) {
        ::setenv("XDG_DATA_HOME", keepData.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    if (savedRuntime) {
        ::setenv("XDG_RUNTIME_DIR", keepRuntime.c_str(), 1);
    }
    EXPECT_EQ(code, ProgramEntry::FolderInUseExitCode);
    EXPECT_EQ(uiRuns, 0);
    // An unchanged write time shows that the refused copy did not write to the ledger.
    EXPECT_EQ(std::filesystem::last_write_time(ledger), written);
    EXPECT_TRUE(first->HoldsLock());
}

// A start on a data folder that cannot be used runs without the lock so that start-up can name
// the folder; once start-up finds the folder usable (its Retry) it takes the lock, and a copy
// that took it meanwhile keeps this one from going on.
TEST(ProgramEntryTest, AStartOnAnUnusableFolderTakesTheLockWhenStartUpPassesOrGoesNoFurther) {
    Norv::Testing::TempDir dir;
    const std::filesystem::path data = dir.Path() / "xdg";
    // The path has to be the one derived from XDG_DATA_HOME, because DataFolderProblem takes no
    // folder and must look at the same place as LockFolder.
    const std::filesystem::path folder = data / "Norv" / "vorerev";
    // Only the parent is created. An ordinary file then takes the folder's own name, so no lock
    // file can be opened inside it.
    std::filesystem::create_directories(folder.parent_path());
    { std::ofstream(folder) << "a file where the data folder should be"; }
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const std::string keepData = savedData ? savedData : "";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);

    int uiRuns = 0;
    std::vector<std::string> order;
    auto hooks = HooksIn(dir, &uiRuns, &order);
    hooks.LockFolder = folder;
    hooks.RunUi = [&](int&, char**) {
        ++uiRuns;
        auto* guard = SingleInstanceGuard::Current();
        EXPECT_NE(guard, nullptr);
        // EXPECT_NE does not end the lambda, so this return keeps the null pointer from being
        // used; the 1 then fails the exit code check as well.
        if (!guard) return 1;
        EXPECT_FALSE(guard->HoldsLock()) << "the lock file could not be opened";
        EXPECT_TRUE(Norv::Vorerev::App::Shell::DataFolderProblem().has_value()) << "the folder is still unusable";
        // Looking at a folder that is still unusable must not change the state of the lock.
        EXPECT_FALSE(guard->HoldsLock());

        // The folder is mended; a second copy started meanwhile holds the lock.
        std::filesystem::remove(folder);
        std::filesystem::create_directories(folder);
        {
            auto other = SingleInstanceGuard::TryAcquireIn(folder);
            EXPECT_TRUE(other->HoldsLock());
            const auto refused = Norv::Vorerev::App::Shell::DataFolderProblem();
            // The text is searched only if a problem was reported; an empty optional makes the
            // check fail and prints "(none)".
            EXPECT_TRUE(refused && refused->find("Another copy of the program is already using the data folder") !=
                                       std::string::npos)
                << refused.value_or("(none)");
            EXPECT_FALSE(guard->HoldsLock());
        }
        // Retry once that copy has gone: this one takes the lock and goes on; a later copy is refused.
        EXPECT_EQ(Norv::Vorerev::App::Shell::DataFolderProblem(), std::nullopt);
        // DataFolderProblem does more than look: on a usable folder it also takes the lock for the
        // current guard. The same call was refused a moment ago while the other guard held it.
        EXPECT_TRUE(guard->HoldsLock());
        EXPECT_FALSE(SingleInstanceGuard::TryAcquireIn(folder)->IsAcquired()) << "a later copy would run beside it";
        // A repeated check must not take this copy's own lock for that of another copy.
        EXPECT_EQ(Norv::Vorerev::App::Shell::DataFolderProblem(), std::nullopt) << "a held lock is no problem";
        return 0;
    };
    Args args({"vorerev"});
    testing::internal::CaptureStderr();
    const int code = ProgramEntry::Run(args.Count, args.Pointers.data(), hooks);
    testing::internal::GetCapturedStderr();
    if (savedData) {
        ::setenv("XDG_DATA_HOME", keepData.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(uiRuns, 1);
    // The current guard exists only while Run is under way, so nothing may refer to it afterwards.
    EXPECT_EQ(SingleInstanceGuard::Current(), nullptr);
    EXPECT_TRUE(SingleInstanceGuard::TryAcquireIn(folder)->IsAcquired()) << "the lock outlived the window";
}

} // namespace
