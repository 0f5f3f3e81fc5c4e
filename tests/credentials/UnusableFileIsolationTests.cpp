/*
 * Runs the isolation of an unusable credentials file on real files in a temporary directory. The
 * main file and its -wal, -shm and -journal companions must be renamed beside the original under
 * one shared UTC stamp. A missing file is no failure, and one that cannot be moved is reported
 * through the callback while the others still go.
 */
#include "CredentialsTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/Credentials/UnusableFileIsolation.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;
using Norv::Testing::TempDir;
using Norv::Vorerev::Credentials::UnusableFileIsolation;
using namespace Norv::Vorerev::Credentials::Testing;

TEST(UnusableFileIsolation, StampIsTheUtcMomentToTheMillisecond) {
    EXPECT_EQ(UnusableFileIsolation::Stamp(SampleStart()), "20250102T030405123Z");
    const auto withOffset = SampleStart().ToOffset(Norv::Base::TimeSpan::FromHours(8));
    // The same moment at +8 reads 11:04:05 on the local clock, so the stamp must go back to UTC
    // and give 030405.
    EXPECT_EQ(UnusableFileIsolation::Stamp(withOffset), "20250102T030405123Z");
    // 7 ms must be padded to 007, which keeps every stamp's fraction three digits wide.
    EXPECT_EQ(UnusableFileIsolation::Stamp(Norv::Base::Instant::FromUtc(1999, 12, 31, 23, 59, 59, 7)),
              "19991231T235959007Z");
}

TEST(UnusableFileIsolation, MovesTheFileAndEachCompanionThatExists) {
    struct Case {
        const char* Name;
        std::vector<std::string> Present;
    };
    const std::vector<Case> cases = {
        {"all four", {"", "-wal", "-shm", "-journal"}},
        {"main only", {""}},
        {"companions without the main file", {"-wal", "-journal"}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh directory per case, as all cases share one path name and one stamp.
        TempDir dir;
        const std::string path = (dir / "vault.db").string();
        // The suffix in the content shows up a companion moved to another's name.
        for (const auto& suffix : c.Present) WriteAllBytes(path + suffix, "content of" + suffix);
        int failures = 0;
        UnusableFileIsolation::Isolate(path, SampleStart(), [&](const std::string&, std::exception_ptr) { ++failures; });
        EXPECT_EQ(failures, 0);
        // All four suffixes are looked at, so a target made for an absent file fails too.
        for (const std::string& suffix : std::vector<std::string>{"", "-wal", "-shm", "-journal"}) {
            SCOPED_TRACE(suffix);
            const bool present = std::find(c.Present.begin(), c.Present.end(), suffix) != c.Present.end();
            EXPECT_FALSE(fs::exists(path + suffix));
            // The stamp goes before the suffix, as in vault.db.corrupt-20250102T030405123Z-wal, so
            // a companion's name is still the moved main file's name plus its suffix, the way
            // SQLite pairs them.
            const std::string target = path + ".corrupt-20250102T030405123Z" + suffix;
            EXPECT_EQ(fs::exists(target), present);
            if (present) {
                EXPECT_EQ(ReadAllBytes(target), "content of" + suffix);
            }
        }
    }
}

TEST(UnusableFileIsolation, AFileThatCannotBeMovedStaysAndTheRestAreStillMoved) {
    TempDir dir;
    const std::string path = (dir / "vault.db").string();
    const std::string stamped = path + ".corrupt-20250102T030405123Z";
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) WriteAllBytes(path + suffix, std::string("x") + suffix);
    // Two targets are taken beforehand, one by a file and one by a directory; neither may be
    // replaced.
    WriteAllBytes(stamped + "-wal", "already there");
    fs::create_directory(stamped + "-shm");

    std::vector<std::string> failed;
    UnusableFileIsolation::Isolate(path, SampleStart(), [&](const std::string& file, std::exception_ptr error) {
        failed.push_back(file);
        EXPECT_THROW(std::rethrow_exception(error), Norv::Base::IOException);
    });

    // The callback gets the source paths, in the order tried. -journal comes after both failures,
    // so its move below shows that the run went on.
    EXPECT_EQ(failed, (std::vector<std::string>{path + "-wal", path + "-shm"}));
    EXPECT_EQ(ReadAllBytes(stamped), "x");
    EXPECT_EQ(ReadAllBytes(stamped + "-journal"), "x-journal");
    EXPECT_EQ(ReadAllBytes(path + "-wal"), "x-wal");
    EXPECT_EQ(ReadAllBytes(stamped + "-wal"), "already there");
    EXPECT_EQ(ReadAllBytes(path + "-shm"), "x-shm");
}

} // namespace
