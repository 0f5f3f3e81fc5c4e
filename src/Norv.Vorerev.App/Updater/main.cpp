// vorerev-update: applies a downloaded update once the program has exited, then starts the
// program again. Started by the program itself, never by hand:
//   vorerev-update --pid <pid> --package <zip> --sha256 <hex> --install-dir <folder>
//                  --version <version> --log <file> --result <file>
// A failure keeps the old install (and starts it again) and leaves one line in the log file;
// the result file tells the program's next start what became of the update, with the reason.
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Vorerev/App/Updater/ApplyResult.h"
#include "Norv/Vorerev/App/Updater/DetachedProcess.h"
#include "Norv/Vorerev/App/Updater/InstallLayout.h"
#include "Norv/Vorerev/App/Updater/PackageInstaller.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace Norv::Vorerev::App::Updater;

constexpr auto ExitWaitLimit = std::chrono::seconds(120);
constexpr auto ExitPollInterval = std::chrono::milliseconds(100);

std::string NowText() {
    return Norv::Base::SystemTimeProvider().GetUtcNow().ToRoundTripUtcZ();
}

void LogLine(const std::string& logFile, const std::string& message) {
    const std::string line = NowText() + " vorerev-update: " + message + "\n";
    std::fputs(line.c_str(), stderr);
    if (logFile.empty()) {
        return;
    }
    const int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

bool WaitForExit(pid_t pid) {
    const auto end = std::chrono::steady_clock::now() + ExitWaitLimit;
    while (::kill(pid, 0) == 0 || errno == EPERM) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(ExitPollInterval);
    }
    return true;
}

std::optional<std::map<std::string, std::string>> ParseArguments(int argc, char** argv) {
    std::map<std::string, std::string> values;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (!name.starts_with("--") || i + 1 >= argc) {
            return std::nullopt;
        }
        values[name.substr(2)] = argv[i + 1];
    }
    for (const char* required : {"pid", "package", "sha256", "install-dir", "version"}) {
        if (values.find(required) == values.end() || values[required].empty()) {
            return std::nullopt;
        }
    }
    return values;
}

} // namespace

int main(int argc, char** argv) {
    const auto arguments = ParseArguments(argc, argv);
    if (!arguments) {
        std::fputs("usage: vorerev-update --pid <pid> --package <zip> --sha256 <hex> --install-dir <folder> "
                   "--version <version> [--log <file>] [--result <file>]\n", stderr);
        return 2;
    }
    auto values = *arguments;
    const std::string logFile = values["log"];
    const auto leaveResult = [&](bool installed, const std::string& reason) {
        if (!values["result"].empty() &&
            !ApplyResult{values["version"], installed, reason}.Write(values["result"])) {
            LogLine(logFile, "could not write the result file '" + values["result"] + "'.");
        }
    };
    char* end = nullptr;
    const long pid = std::strtol(values["pid"].c_str(), &end, 10);
    if (end == nullptr || *end != '\0' || pid <= 0) {
        LogLine(logFile, "update not applied: bad process id '" + values["pid"] + "'.");
        return 2;
    }
    if (!WaitForExit(static_cast<pid_t>(pid))) {
        // The old program still runs; starting another copy would only meet its guard.
        LogLine(logFile, "update to " + values["version"] + " not applied: the program (pid " + values["pid"] +
                             ") did not exit.");
        leaveResult(false, "The program did not exit within " + std::to_string(ExitWaitLimit.count()) + " s.");
        return 1;
    }

    PackageInstallRequest request;
    request.Package = values["package"];
    request.Sha256 = values["sha256"];
    request.InstallFolder = values["install-dir"];
    request.Version = values["version"];
    request.Tag = std::to_string(::getpid());
    request.AppliedAt = NowText();
    const PackageInstallResult result = InstallPackage(request);
    // Before the start: the program reads it as it comes up.
    leaveResult(result.Installed, result.Message);

    const std::string program = (std::filesystem::path(values["install-dir"]) / InstallLayout::ProgramFileName).string();
    const bool started = StartDetachedProcess(program, {});
    if (!result.Installed) {
        LogLine(logFile, "update to " + request.Version + " not applied; the old install is kept: " + result.Message);
    } else {
        LogLine(logFile, "update to " + request.Version + " applied.");
    }
    if (!started) {
        LogLine(logFile, "could not start '" + program + "'.");
    }
    return result.Installed && started ? 0 : 1;
}
