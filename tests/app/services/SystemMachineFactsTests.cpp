/*
 * Checks the two name conversions of SystemMachineFacts against fixed strings, then takes one real
 * reading of the machine the test runs on. The conversions need no instance, while the reading is
 * compared with what Linux itself reports, so the second test holds only on an x86-64 Linux host.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/SystemMachineFacts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using Norv::Vorerev::App::Services::Diagnostics::SystemMachineFacts;

TEST(SystemMachineFactsTest, LocaleAndMachineNamesTakeTheManifestForm) {
    EXPECT_EQ(SystemMachineFacts::CultureName("en_US.UTF-8"), "en-US");
    EXPECT_EQ(SystemMachineFacts::CultureName("zh_CN"), "zh-CN");
    EXPECT_EQ(SystemMachineFacts::CultureName("de_DE@euro"), "de-DE");
    // The C and POSIX locales name no culture and give an empty string, with or without an
    // encoding suffix.
    EXPECT_EQ(SystemMachineFacts::CultureName("C"), "");
    EXPECT_EQ(SystemMachineFacts::CultureName("C.UTF-8"), "");
    EXPECT_EQ(SystemMachineFacts::CultureName("POSIX"), "");
    EXPECT_EQ(SystemMachineFacts::ArchitectureName("x86_64"), "X64");
    EXPECT_EQ(SystemMachineFacts::ArchitectureName("i686"), "X86");
    EXPECT_EQ(SystemMachineFacts::ArchitectureName("aarch64"), "Arm64");
    EXPECT_EQ(SystemMachineFacts::ArchitectureName("armv7l"), "Arm");
    // An architecture without a mapping comes back unchanged.
    EXPECT_EQ(SystemMachineFacts::ArchitectureName("riscv64"), "riscv64");
}

TEST(SystemMachineFactsTest, ReadsTheRunningSystem) {
    const auto facts = SystemMachineFacts().Read();
    EXPECT_EQ(facts.OsDescription.rfind("Linux ", 0), 0U) << facts.OsDescription;
    EXPECT_EQ(facts.OsArchitecture, "X64");
    EXPECT_FALSE(facts.TimeZoneId.empty());
    EXPECT_GT(facts.WorkingSetBytes, 1024 * 1024);
    EXPECT_GT(facts.HeapInUseBytes, 0);
    // The computer's uptime, not the program's.
    double systemUptime = 0;
    std::ifstream("/proc/uptime") >> systemUptime;
    // The two readings are taken one after the other, hence the tolerance.
    EXPECT_NEAR(static_cast<double>(facts.UptimeSeconds), systemUptime, 2.0);
}

} // namespace
