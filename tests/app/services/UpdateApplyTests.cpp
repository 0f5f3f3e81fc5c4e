/*
 * Checks an update from package to next start, on real files in a temporary folder. One fixture
 * lays out an old install, an updates folder and a FIFO; a test then writes a zip package and
 * either calls the installer in process or runs the helper executable. Snapshots taken before and
 * after show whether the install changed, and the FIFO shows which copy was started. The helper
 * leaves its outcome in a result file, which later tests feed to the code that reads it at the
 * next start. The last fixture covers the clean-up of folders and packages a finished apply leaves
 * behind.
 */
#include "UpdateTestSupport.h"

#include "Norv/Testing/Deadline.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/FakeTranslator.h"
#include "Norv/Vorerev/App/Services/Updates/AppUpdateService.h"
#include "Norv/Vorerev/App/Services/Updates/UpdaterStartupHook.h"
#include "Norv/Vorerev/App/Updater/ApplyResult.h"
#include "Norv/Vorerev/App/Updater/InstallLayout.h"
#include "Norv/Vorerev/App/Updater/PackageInstaller.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>

namespace Norv::Vorerev::App::Services::Updates {
namespace {

namespace fs = std::filesystem;
using Testing::MakeZip;
using Testing::ModeOf;
using Testing::ReadAll;
using Testing::Sha256Hex;
using Testing::ZipEntry;
using Updater::ApplyResult;
using Updater::InstallLayout;
using Updater::InstallMarker;
using Updater::InstallPackage;
using Updater::PackageInstallRequest;

// Every file and folder below a folder with its content and permission bits.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    // Keys are paths relative to the folder, so a copy that was moved elsewhere still compares
    // equal to the snapshot taken before the move. The folder's own mode is not part of the
    // result.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // lstat describes a link itself rather than its target, and st_mode holds the file type as
        // well as the permission bits. A file replaced by a link or a folder therefore changes the
        // snapshot even when the permissions agree.
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        const std::string mode = std::to_string(info.st_mode);
        files[fs::relative(entry.path(), folder).string()] =
            mode + ":" + (entry.is_regular_file() ? ReadAll(entry.path()) : std::string());
    }
    return files;
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    // Directory iteration has no defined order, so the names are sorted before tests compare them
    // with a fixed list.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class UpdateApplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old install differs from the package in three ways the tests can see: another
        // program text, another lib/data.txt, and a file that the package does not have.
        fs::create_directories(Install / "lib");
        WriteProgram(Install / "vorerev", "old");
        Root.WriteFile("app/lib/data.txt", "old data");
        Root.WriteFile("app/lib/only-in-old.txt", "gone after the update");
        fs::create_directories(Root / "updates");
        // The FIFO must exist before a program script runs; otherwise the shell's redirection
        // would create a plain file there and the script would no longer wait for a reader.
        ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    }

    // A program that tells the test it started and with how many arguments.
    std::string ProgramScript(const std::string& which) const {
        // The shell expands $# to the argument count, so the new program started without arguments
        // writes "new 0" and a newline. Opening the FIFO for writing blocks the script until
        // ReadStartedProgram opens the other end.
        return "#!/bin/sh\necho \"" + which + " $#\" > '" + Fifo.string() + "'\n";
    }

    void WriteProgram(const fs::path& path, const std::string& which) const {
        // WriteFile is given paths relative to Root, as in SetUp, so the absolute path is turned
        // back into a relative one. The permissions are set afterwards because the file has to
        // exist first; they amount to 0755.
        Root.WriteFile(fs::relative(path, Root.Path()).string(), ProgramScript(which));
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }

    std::vector<ZipEntry> GoodEntries() const {
        // Only the program entry carries an executable mode; lib/data.txt gives none, and the
        // install test expects it to end up without the owner's execute bit. share/ has no folder
        // entry of its own, so the installer has to create it for readme.txt.
        return {{"vorerev", ProgramScript("new"), S_IFREG | 0755},
                {"lib/", "", 0, true},
                {"lib/data.txt", "new data"},
                {"share/readme.txt", "read me"}};
    }

    // Writes the package into the updates folder and returns a request for it.
    PackageInstallRequest Request(const std::vector<ZipEntry>& entries) {
        // The digest is taken from the bytes of the package just written, so the request matches
        // its file until a test changes one of them. Each call reuses the same path, so a loop
        // over cases replaces the previous package.
        const std::string bytes = MakeZip(PackagePath, entries);
        return PackageInstallRequest{PackagePath, Sha256Hex(bytes), Install, "1.4.0", "77", "2026-01-02T03:04:05.0000000Z"};
    }

    // The first line a started program writes; the read blocks until one has started.
    std::string ReadStartedProgram() {
        std::string line;
        // Opening a FIFO for reading waits for a writer, which would hang the test if no program
        // was started; hence the deadline. A failed ASSERT leaves just the lambda, so the caller
        // then gets an empty line and its own comparison fails.
        Norv::Testing::RunWithDeadline([&] {
            const int fd = ::open(Fifo.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            char buffer[64];
            // A single read is enough: the script writes one short line such as "old 0", well
            // below the 64 bytes of the buffer.
            const ssize_t read = ::read(fd, buffer, sizeof buffer);
            ::close(fd);
            ASSERT_GT(read, 0);
            line.assign(buffer, static_cast<std::size_t>(read));
        });
        return line;
    }

    // Runs the real helper for a program that has already exited.
    int RunHelper(const PackageInstallRequest& request) {
        // EXPECT is used throughout this method because the fatal ASSERT macros need a function
        // that returns void.
        QProcess done;
        done.start("/bin/true", {});
        EXPECT_TRUE(done.waitForStarted(120000));
        // The id has to be read while QProcess still counts the process as running; after the
        // finish it reports 0. Waiting for the finish below then ensures that the id given to the
        // helper belongs to a process that has ended.
        const qint64 pid = done.processId();
        EXPECT_TRUE(done.waitForFinished(120000));
        QProcess helper;
        // The request's last two values, the tag and the time, are not passed on, so tests that go
        // through the helper cannot expect a folder such as app.old-77.
        helper.start(NORV_UPDATE_HELPER, {"--pid", QString::number(pid), "--package",
                                          QString::fromStdString(request.Package.string()), "--sha256",
                                          QString::fromStdString(request.Sha256), "--install-dir",
                                          QString::fromStdString(request.InstallFolder.string()), "--version",
                                          QString::fromStdString(request.Version), "--log",
                                          QString::fromStdString(LogFile.string()), "--result",
                                          QString::fromStdString(ResultFile.string())});
        // The helper has to end without waiting for the program it starts. That script is still
        // blocked on the FIFO here, as callers read from it after this method returns.
        EXPECT_TRUE(helper.waitForFinished(120000));
        return helper.exitCode();
    }

    // Root comes first because members are initialised in declaration order and the paths below
    // are built from it.
    Norv::Testing::TempDir Root{"norv-apply"};
    fs::path Install = Root / "app";
    fs::path PackagePath = Root / "updates/vorerev-1.4.0.zip";
    fs::path Fifo = Root / "started.fifo";
    fs::path LogFile = Root / "updates/update.log";
    // The result file sits in the updates folder under the name from InstallLayout, because
    // TellLastApply is given just the folder and has to find the file there.
    fs::path ResultFile = Root / "updates" / InstallLayout::ApplyResultFileName;
};

TEST_F(UpdateApplyTest, InstallsThePackageInPlaceOfTheOldCopy) {
    // Taken before the install, so that the folder moved aside can be compared with the old copy
    // as a whole.
    const auto before = Snapshot(Install);
    const auto result = InstallPackage(Request(GoodEntries()));
    ASSERT_TRUE(result.Installed) << result.Message;
    EXPECT_EQ(ReadAll(Install / "vorerev"), ProgramScript("new"));
    EXPECT_EQ(ReadAll(Install / "lib/data.txt"), "new data");
    EXPECT_EQ(ReadAll(Install / "share/readme.txt"), "read me");
    // The new copy replaces the folder instead of being merged into it: a file known only to the
    // old copy must be gone.
    EXPECT_FALSE(fs::exists(Install / "lib/only-in-old.txt"));
    EXPECT_EQ(fs::status(Install / "vorerev").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(fs::status(Install / "lib/data.txt").permissions() & fs::perms::owner_exec, fs::perms::none);

    EXPECT_TRUE(InstallLayout::IsInstalledCopy(Install));
    const auto marker = InstallMarker::Read(Install);
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(marker->Version, "1.4.0");
    EXPECT_EQ(marker->AppliedAt, "2026-01-02T03:04:05.0000000Z");
    EXPECT_EQ(marker->PackageFileName, "vorerev-1.4.0.zip");

    // The old copy is kept beside the install, named after the request's tag: "77" gives
    // app.old-77. The list of names also shows that no staging folder remains.
    EXPECT_EQ(result.OldFolder, Root / "app.old-77");
    EXPECT_EQ(Snapshot(result.OldFolder), before);
    EXPECT_EQ(Names(Root.Path()), (std::vector<std::string>{"app", "app.old-77", "started.fifo", "updates"}));
}

TEST_F(UpdateApplyTest, ABadPackageLeavesTheInstallAsItWas) {
    struct Case {
        const char* Name;
        std::vector<ZipEntry> Entries;
    };
    // Where the bad part is a second entry, the first is a valid program, so the refusal cannot
    // come from a missing program. "lib/../../evil.txt" starts inside the package, but its two
    // steps up end one level above it.
    const std::vector<Case> cases = {
        {"entry above the folder", {{"vorerev", "x", S_IFREG | 0755}, {"../evil.txt", "evil"}}},
        {"entry climbing out", {{"vorerev", "x", S_IFREG | 0755}, {"lib/../../evil.txt", "evil"}}},
        {"absolute entry", {{"vorerev", "x", S_IFREG | 0755}, {"/tmp/norv-evil.txt", "evil"}}},
        {"link entry", {{"vorerev", "/bin/sh", S_IFLNK | 0777}}},
        {"device entry", {{"vorerev", "x", S_IFREG | 0755}, {"dev", "", S_IFCHR | 0644}}},
        {"no program", {{"lib/data.txt", "new data"}}},
        {"program is a folder", {{"vorerev/", "", 0, true}, {"vorerev/x", "x"}}},
    };
    const auto before = Snapshot(Install);
    for (const Case& c : cases) {
        const auto result = InstallPackage(Request(c.Entries));
        EXPECT_FALSE(result.Installed) << c.Name;
        EXPECT_FALSE(result.Message.empty()) << c.Name;
        EXPECT_EQ(Snapshot(Install), before) << c.Name;
        // A refused package must leave neither a staging folder nor an app.old- folder beside the
        // install. Checking after each case ties a leftover to the package that caused it.
        EXPECT_EQ(Names(Root.Path()), (std::vector<std::string>{"app", "started.fifo", "updates"})) << c.Name;
    }
    // The new copy is built beside the install, so an entry that climbs one level would land
    // directly in Root.
    EXPECT_FALSE(fs::exists(Root / "evil.txt"));
    EXPECT_FALSE(fs::exists("/tmp/norv-evil.txt"));
}

TEST_F(UpdateApplyTest, APackageThatFailsItsDigestIsDeletedAndNothingChanges) {
    const auto before = Snapshot(Install);
    PackageInstallRequest request = Request(GoodEntries());
    // The package itself is good; only the expected digest is wrong, so the digest check alone can
    // cause the refusal.
    request.Sha256 = Sha256Hex("something else");
    const auto result = InstallPackage(request);
    EXPECT_FALSE(result.Installed);
    EXPECT_NE(result.Message.find("SHA-256"), std::string::npos) << result.Message;
    EXPECT_FALSE(fs::exists(PackagePath));
    EXPECT_EQ(Snapshot(Install), before);
}

TEST_F(UpdateApplyTest, NotAZipArchiveChangesNothing) {
    const auto before = Snapshot(Install);
    Root.WriteFile("updates/vorerev-1.4.0.zip", "this is not a zip archive");
    // The digest matches the text on purpose: the request gets past the digest check and fails
    // when the file is read as an archive.
    const auto result = InstallPackage(
        PackageInstallRequest{PackagePath, Sha256Hex("this is not a zip archive"), Install, "1.4.0", "1", "t"});
    EXPECT_FALSE(result.Installed);
    EXPECT_EQ(Snapshot(Install), before);
    EXPECT_EQ(Names(Root.Path()), (std::vector<std::string>{"app", "started.fifo", "updates"}));
}

TEST_F(UpdateApplyTest, TheHelperInstallsAndStartsTheNewProgramWithoutArguments) {
    const int exitCode = RunHelper(Request(GoodEntries()));
    // This read also releases the started script, which waits in its open of the FIFO. The 0 shows
    // that none of the helper's own arguments were passed on to the program.
    EXPECT_EQ(ReadStartedProgram(), "new 0\n");
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(ReadAll(Install / "lib/data.txt"), "new data");
    EXPECT_EQ(InstallMarker::Read(Install)->Version, "1.4.0");
    const std::string log = ReadAll(LogFile);
    EXPECT_NE(log.find("vorerev-update: update to 1.4.0 applied."), std::string::npos) << log;
    // Take is the reader the next start uses, so this checks the file across the process boundary:
    // the helper wrote it, the test process parses it.
    const auto result = ApplyResult::Take(ResultFile);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->Installed);
    EXPECT_EQ(result->Version, "1.4.0");
    EXPECT_EQ(result->Reason, "");
}

TEST_F(UpdateApplyTest, TheHelperKeepsTheOldInstallLogsALineAndStartsItAgain) {
    const auto before = Snapshot(Install);
    PackageInstallRequest request = Request(GoodEntries());
    request.Sha256 = Sha256Hex("not this package");
    const int exitCode = RunHelper(request);
    EXPECT_EQ(ReadStartedProgram(), "old 0\n");
    // The helper's exit code tells the outcomes apart: 0 for an applied update, 1 for one that was
    // refused with the old install kept, and 2 for unusable arguments.
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(Snapshot(Install), before);
    const std::string log = ReadAll(LogFile);
    // One newline means one log line for the whole failed run, so the reason has to stand on the
    // same line as the message.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("update to 1.4.0 not applied; the old install is kept:"), std::string::npos) << log;
    EXPECT_EQ(ModeOf(LogFile), 0600u);
}

// An apply that fails once the program has closed: the old copy comes back, and the helper's
// result says why, for the window of that start (the log alone is read by nobody).
TEST_F(UpdateApplyTest, AnApplyThatFailsAfterTheCloseLeavesItsReasonForTheNextStart) {
    const bool superuser = ::geteuid() == 0;
    struct Case {
        const char* Name;
        std::vector<ZipEntry> Entries;
        bool LockFolder;
        const char* Reason;
    };
    const std::vector<Case> cases = {
        {"an entry above the folder", {{"vorerev", ProgramScript("new"), S_IFREG | 0755}, {"../evil.txt", "evil"}},
         false, "The package holds an entry outside its folder: '../evil.txt'."},
        {"no program", {{"lib/data.txt", "new data"}}, false, "The package holds no program 'vorerev'."},
        // The folder the new copy is built in cannot take it.
        {"an unwritable install folder", GoodEntries(), true, "Cannot create the staging folder"},
    };
    const auto before = Snapshot(Install);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.LockFolder && superuser) {
            std::cout << "[ skipped  ] " << c.Name << ": permissions do not stop the superuser\n";
            continue;
        }
        const fs::perms rootPerms = fs::status(Root.Path()).permissions();
        // Without write permission on Root, no folder can be created beside the install. Read and
        // search permission stay, and the updates folder keeps its own mode, so the package, log
        // and result can still be written and the old program can be started.
        if (c.LockFolder) fs::permissions(Root.Path(), fs::perms::owner_read | fs::perms::owner_exec);
        const int exitCode = RunHelper(Request(c.Entries));
        EXPECT_EQ(ReadStartedProgram(), "old 0\n");
        // Restored before the checks and the next case. Nothing between the two permission changes
        // is a fatal assertion of this test body, so a failed expectation does not leave Root
        // locked.
        if (c.LockFolder) fs::permissions(Root.Path(), rootPerms);
        EXPECT_EQ(exitCode, 1);
        EXPECT_EQ(Snapshot(Install), before);
        const auto result = ApplyResult::Take(ResultFile);
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->Installed);
        EXPECT_EQ(result->Version, "1.4.0");
        // rfind with position 0 matches only at the start of the text, so this is a prefix test.
        // It lets the staging message go on after the fixed part.
        EXPECT_EQ(result->Reason.rfind(c.Reason, 0), 0u) << result->Reason;
        EXPECT_NE(ReadAll(LogFile).find(result->Reason), std::string::npos) << ReadAll(LogFile);
        // Read once: the next start says nothing.
        EXPECT_FALSE(fs::exists(ResultFile));
    }
    EXPECT_FALSE(fs::exists(Root / "evil.txt"));
}

// The next start reads it, tells it in the window with its reason and the version it was
// about, logs it, and never again; an installed update is not a refusal.
TEST_F(UpdateApplyTest, TheNextStartSaysAFailedApplyOnceAndAnInstalledOneNotAtAll) {
    const auto toasts = std::make_shared<Testing::RecordingToastService>();
    Norv::Testing::FakeTranslator translator;
    // The placeholders are in reverse order here: {0} is the reason and {1} the version. A mix-up
    // of the two arguments would show in the toast's body.
    translator.Set(QString::fromLatin1(AppUpdateService::RefusalKey(UpdateRefusal::ApplyFailedAfterClose)),
                   QStringLiteral("v{1} not installed ({0})."));
    Norv::Testing::CapturingLogger log("AppUpdateService");

    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    ASSERT_TRUE((ApplyResult{"1.4.0", false, "The package holds no program 'vorerev'."}.Write(ResultFile)));
    EXPECT_EQ(ModeOf(ResultFile), 0600u);
    const auto told = AppUpdateService::TellLastApply(Root / "updates", toasts.get(), &translator, log);
    ASSERT_TRUE(told.has_value());
    ASSERT_EQ(toasts->Shown().size(), 1u);
    const ToastMessage toast = toasts->Shown()[0];
    EXPECT_EQ(toast.Severity, StatusKind::Danger);
    // The reason was written with a full stop at its end, but the toast has none before the
    // closing bracket. The text is therefore trimmed before it goes into the sentence, which
    // brings its own full stop.
    EXPECT_EQ(toast.Body.toStdString(), "v1.4.0 not installed (The package holds no program 'vorerev').");
    EXPECT_GE(toast.Duration, Norv::Base::TimeSpan::FromSeconds(8));
    const auto logged = log.Single(9104);
    ASSERT_TRUE(logged.has_value());
    EXPECT_EQ(logged->Level, Norv::Base::LogLevel::Warning);
    EXPECT_NE(logged->Message.find("1.4.0"), std::string::npos) << logged->Message;
    EXPECT_NE(logged->Message.find("The package holds no program"), std::string::npos) << logged->Message;

    // The first call consumed the result file, so the second finds nothing to tell.
    EXPECT_FALSE(AppUpdateService::TellLastApply(Root / "updates", toasts.get(), &translator, log).has_value());
    ASSERT_TRUE((ApplyResult{"1.4.0", true, ""}.Write(ResultFile)));
    // A successful result is still returned to the caller and its file removed, but it adds no
    // toast and no log entry. The two counts below cover the whole test, so they stay at 1 from
    // the failed apply.
    EXPECT_TRUE(AppUpdateService::TellLastApply(Root / "updates", toasts.get(), &translator, log)->Installed);
    EXPECT_FALSE(fs::exists(ResultFile));
    EXPECT_EQ(toasts->Shown().size(), 1u);
    EXPECT_EQ(log.Count(), 1u);
}

// The result file is outside data to the start that reads it.
TEST(ApplyResultTest, AResultThatIsNotOneIsNoneAndIsRemoved) {
    Norv::Testing::TempDir root("norv-apply-result");
    const fs::path file = root / std::string(InstallLayout::ApplyResultFileName);
    const struct {
        const char* Name;
        // Most of these texts are well-formed JSON with one thing wrong, such as a missing version
        // or a number as the reason. The large one is valid in form and is refused for its size:
        // its reason alone is 70 * 1024 = 71680 characters.
        std::string Text;
    } cases[] = {
        {"nested past the limit", R"({"version":"1.4.0","installed":false,"reason":)" + std::string(200, '[') +
                                      std::string(200, ']') + "}"},
        {"not an object", R"(["1.4.0", false])"},
        {"not JSON", "update to 1.4.0 not applied"},
        {"no version", R"({"installed":false,"reason":"r"})"},
        {"installed not a truth value", R"({"version":"1.4.0","installed":"no","reason":"r"})"},
        {"reason not a text", R"({"version":"1.4.0","installed":false,"reason":7})"},
        {"far too large", R"({"version":"1.4.0","installed":false,"reason":")" + std::string(70 * 1024, 'x') + "\"}"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before Take reads it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.Text;
        EXPECT_FALSE(ApplyResult::Take(file).has_value());
        // Unusable files are removed too; otherwise every later start would meet the same file
        // again.
        EXPECT_FALSE(fs::exists(file));
    }
    EXPECT_FALSE(ApplyResult::Take(file).has_value());
    // A link is not followed.
    root.WriteFile("elsewhere.json", ApplyResult{"1.4.0", false, "r"}.ToJson());
    fs::create_symlink(root / "elsewhere.json", file);
    EXPECT_FALSE(ApplyResult::Take(file).has_value());
    EXPECT_TRUE(fs::exists(root / "elsewhere.json"));
}

TEST_F(UpdateApplyTest, TheHelperRefusesIncompleteArguments) {
    QProcess helper;
    // Process 1 runs as long as the system does, so the refusal has to come before any wait for
    // that process to end.
    helper.start(NORV_UPDATE_HELPER, {"--pid", "1"});
    ASSERT_TRUE(helper.waitForFinished(120000));
    EXPECT_EQ(helper.exitCode(), 2);
}

// The marker is outside data to the next start: one nested past the limit, or not an object,
// is no marker.
TEST(InstallMarkerTest, AMarkerNestedPastTheLimitOrNotAnObjectIsNone) {
    Norv::Testing::TempDir root("norv-marker");
    const auto write = [&](const std::string& text) {
        // Opening for output truncates the file, so each call replaces the previous marker, and
        // the temporary stream closes before the marker is read.
        std::ofstream(root / std::string(InstallLayout::MarkerFileName), std::ios::binary) << text;
    };
    write(R"({"version":"1.4.0","appliedAt":"t","package":"p.zip"})");
    // The valid marker comes first to show that the file name and folder are right; the refusals
    // after it then depend on the text alone.
    ASSERT_TRUE(InstallMarker::Read(root.Path()).has_value());
    write(R"({"version":"1.4.0","deep":)" + std::string(200, '[') + std::string(200, ']') + "}");
    EXPECT_FALSE(InstallMarker::Read(root.Path()).has_value());
    write(R"(["1.4.0"])");
    EXPECT_FALSE(InstallMarker::Read(root.Path()).has_value());
}

class UpdaterStartupHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Real leftovers stand next to near misses. app.old-123 and app.staging-9 belong to this
        // install, while app.old- lacks a tag, application.old-1 merely begins with the same
        // letters, and app.old-link is a link to a folder that must keep its content.
        Root.WriteFile("app/vorerev", "program");
        Root.WriteFile("app/" + std::string(InstallLayout::MarkerFileName),
                       InstallMarker{"1.4.0", "t", "vorerev-1.4.0.zip"}.ToJson());
        Root.WriteFile("app.old-123/vorerev", "previous copy");
        Root.WriteFile("app.staging-9/vorerev", "half-built copy");
        Root.WriteFile("app.old-/keep", "no tag, not ours");
        Root.WriteFile("application.old-1/keep", "another program");
        Root.WriteFile("elsewhere/keep", "a link's target");
        fs::create_directory_symlink(Root / "elsewhere", Root / "app.old-link");
        // The marker names the 1.4.0 package, so that one counts as applied. The 1.5.0 package is
        // not named and has to stay for a later update.
        Root.WriteFile("updates/vorerev-1.4.0.zip", "applied package");
        Root.WriteFile("updates/vorerev-1.5.0.zip", "a newer download");
    }

    Norv::Testing::TempDir Root{"norv-hook"};
};

TEST_F(UpdaterStartupHookTest, RemovesWhatAFinishedApplyLeftBehind) {
    const auto result = UpdaterStartupHook::Run(Root / "app", Root / "updates");
    EXPECT_TRUE(result.Failures.empty());
    // Sorted in a copy because the order in which the hook removes things is not part of what is
    // checked.
    auto removed = result.Removed;
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<fs::path>{Root / "app.old-123", Root / "app.staging-9",
                                               Root / "updates/vorerev-1.4.0.zip"}));
    EXPECT_EQ(Names(Root.Path()), (std::vector<std::string>{"app", "app.old-", "app.old-link", "application.old-1",
                                                            "elsewhere", "updates"}));
    EXPECT_TRUE(fs::exists(Root / "elsewhere/keep"));
    EXPECT_EQ(Names(Root / "updates"), std::vector<std::string>{"vorerev-1.5.0.zip"});
    EXPECT_TRUE(fs::exists(Root / "app/vorerev"));
}

TEST_F(UpdaterStartupHookTest, DoesNothingInACopyWithoutTheMarker) {
    // The marker is what allows the hook to delete anything. Without it, even folders and packages
    // with matching names are left alone.
    fs::remove(Root / "app" / InstallLayout::MarkerFileName);
    const auto result = UpdaterStartupHook::Run(Root / "app/", Root / "updates");
    EXPECT_TRUE(result.Removed.empty());
    EXPECT_TRUE(fs::exists(Root / "app.old-123"));
    EXPECT_TRUE(fs::exists(Root / "updates/vorerev-1.4.0.zip"));
}

TEST_F(UpdaterStartupHookTest, AMarkerNamingAPathOutsideTheUpdatesFolderRemovesNoFile) {
    // Seen from the updates folder, this name leads to app/vorerev, a file that exists. Joining it
    // to the folder unchecked would delete the installed program. The 1.4.0 package stays as well,
    // since the marker no longer names it.
    Root.WriteFile("app/" + std::string(InstallLayout::MarkerFileName),
                   InstallMarker{"1.4.0", "t", "../app/vorerev"}.ToJson());
    UpdaterStartupHook::Run(Root / "app", Root / "updates");
    EXPECT_TRUE(fs::exists(Root / "app/vorerev"));
    EXPECT_TRUE(fs::exists(Root / "updates/vorerev-1.4.0.zip"));
}

} // namespace
} // namespace Norv::Vorerev::App::Services::Updates
