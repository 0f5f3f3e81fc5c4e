#include "Norv/Vorerev/App/Services/SingleInstanceGuard.h"
#include "Norv/Vorerev/App/Shell/ProgramEntry.h"

#include "Norv/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Norv::Vorerev::App::Services::SingleInstanceGuard;
using Norv::Vorerev::App::Shell::EntryHooks;
using Norv::Vorerev::App::Shell::ProgramEntry;

struct Args {
    explicit Args(std::vector<std::string> values) : Values(std::move(values)) {
        for (auto& value : Values) {
            Pointers.push_back(value.data());
        }
        Pointers.push_back(nullptr);
        Count = static_cast<int>(Values.size());
    }
    std::vector<std::string> Values;
    std::vector<char*> Pointers;
    int Count = 0;
};

EntryHooks HooksIn(const Norv::Testing::TempDir& dir, int* uiRuns, std::vector<std::string>* order) {
    EntryHooks hooks;
    hooks.LockFolder = dir.Path();
    hooks.WriteCrashLine = [](std::string_view, std::exception_ptr) {};
    hooks.StartupHook = [order](const std::vector<std::string>&) {
        order->push_back("startup-hook");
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
    EXPECT_EQ(order, std::vector<std::string>{"startup-hook"});
    // The headless refusal came before the guard: no lock is held afterwards.
    EXPECT_TRUE(SingleInstanceGuard::TryAcquireIn(dir.Path())->IsAcquired());
}

TEST(ProgramEntryTest, SecondCopyExitsZeroWithoutUiAndTheGuardIsReleasedWhenTheUiEnds) {
    Norv::Testing::TempDir dir;
    int uiRuns = 0;
    std::vector<std::string> order;
    {
        auto first = SingleInstanceGuard::TryAcquireIn(dir.Path());
        Args args({"vorerev"});
        EXPECT_EQ(ProgramEntry::Run(args.Count, args.Pointers.data(), HooksIn(dir, &uiRuns, &order)), 0);
        EXPECT_EQ(uiRuns, 0);
    }
    auto hooks = HooksIn(dir, &uiRuns, &order);
    bool heldDuringUi = false;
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

TEST(ProgramEntryTest, ASecondCopyWithoutARuntimeFolderExitsZeroAndLeavesTheLedgerAlone) {
    Norv::Testing::TempDir dir;
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string keepData = savedData ? savedData : "";
    const std::string keepRuntime = savedRuntime ? savedRuntime : "";
    ::setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");

    const auto ledger = dir.Path() / "Norv" / "vorerev" / "state.db";
    auto first = SingleInstanceGuard::TryAcquire();
    ASSERT_TRUE(first->HoldsLock());
    { std::ofstream(ledger) << "the first copy's ledger"; }
    const auto written = std::filesystem::last_write_time(ledger);

    int uiRuns = 0;
    std::vector<std::string> order;
    auto hooks = HooksIn(dir, &uiRuns, &order);
    hooks.LockFolder.reset();   // where the program itself takes it
    Args args({"vorerev"});
    const int code = ProgramEntry::Run(args.Count, args.Pointers.data(), hooks);

    if (savedData) {
        ::setenv("XDG_DATA_HOME", keepData.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    if (savedRuntime) {
        ::setenv("XDG_RUNTIME_DIR", keepRuntime.c_str(), 1);
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(uiRuns, 0);
    EXPECT_EQ(std::filesystem::last_write_time(ledger), written);
    EXPECT_TRUE(first->HoldsLock());
}

} // namespace
