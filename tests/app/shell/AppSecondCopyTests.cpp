// Two copies of the executable on one data folder: while the first runs, a second started
// without a runtime folder (as from ssh or cron) says the folder is in use, has the first raise
// its window, exits with a code that is not success, and changes nothing there but the log.
#include "AppE2eSupport.h"
#include "Norv/Testing/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

using Norv::Testing::AppE2e::PumpUntil;

// Every file below the folder but the logs, with its size and time of change.
std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> FilesOf(
    const std::filesystem::path& folder) {
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const auto relative = std::filesystem::relative(entry.path(), folder).string();
        if (!entry.is_regular_file() || relative.starts_with("logs")) continue;
        files[relative] = {entry.file_size(), entry.last_write_time()};
    }
    return files;
}

std::string LogsOf(const std::filesystem::path& folder) {
    std::string text;
    if (!std::filesystem::exists(folder / "logs")) return text;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "logs")) {
        std::ifstream file(entry.path());
        std::stringstream content;
        content << file.rdbuf();
        text += content.str();
    }
    return text;
}

TEST(AppSecondCopyTest, ASecondCopySaysTheFolderIsInUse) {
    Norv::Testing::TempDir root("norv-app-copies");
    std::filesystem::create_directories(root / "run");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((root / "run").string()));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((root / "data").string()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No session bus and no backend: the first copy shows its window and waits there.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString("unix:path=" + (root / "no-bus").string()));
    const auto folder = root / "data" / "Norv" / "vorerev";

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(NORV_VORERER_EXECUTABLE), {});
    ASSERT_TRUE(first.waitForStarted(60000));
    ASSERT_TRUE(PumpUntil([&] { return LogsOf(folder).find("Main window shown") != std::string::npos; }, 120000))
        << "the first copy did not show its window";
    // Its boot opens the token store only after the version check has given up (seconds later on a
    // loaded machine): the folder is compared from there on, so only the second copy can change it.
    ASSERT_TRUE(PumpUntil([&] { return LogsOf(folder).find("-> LoginRequired (reason=no-token)") != std::string::npos; },
                          120000))
        << "the first copy did not read its token store";
    const auto before = FilesOf(folder);
    ASSERT_TRUE(before.contains("norv-vorerev.lock"));

    QProcessEnvironment bare = env;
    bare.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QProcess second;
    second.setProcessEnvironment(bare);
    second.start(QStringLiteral(NORV_VORERER_EXECUTABLE), {});
    ASSERT_TRUE(second.waitForFinished(60000)) << "the second copy ran on";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    const std::string err = second.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 3) << err;
    EXPECT_NE(err.find("already running on the data folder " + folder.string()), std::string::npos) << err;
    EXPECT_NE(LogsOf(folder).find("A second copy started on the data folder in use; the running copy was asked to "
                                  "raise its window."),
              std::string::npos);
    EXPECT_TRUE(PumpUntil([&] { return LogsOf(folder).find("the main window was raised") != std::string::npos; }, 60000))
        << "the first copy did not raise its window";
    EXPECT_EQ(LogsOf(folder).find("Main window shown"), LogsOf(folder).rfind("Main window shown"))
        << "the second copy showed a window";

    // What the data folder holds besides the logs is as it was before the second started.
    EXPECT_EQ(before, FilesOf(folder));

    EXPECT_EQ(first.state(), QProcess::Running) << "the first copy ended";
    first.terminate();
    EXPECT_TRUE(first.waitForFinished(60000));
}

} // namespace
