#include "Norv/Vorerev/App/Updater/DetachedProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace Norv::Vorerev::App::Updater {

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments) {
    if (::access(program.c_str(), X_OK) != 0) {
        return false;
    }
    // Built before fork: after it only async-signal-safe calls are made.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    // The grandchild reports a failed exec through a close-on-exec pipe; end of file means it ran.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            ::_exit(grandchild < 0 ? 1 : 0);
        }
        const int writer = ::fcntl(report[1], F_DUPFD_CLOEXEC, 10);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        if (writer >= 0) {
            ::dup2(writer, 3);
            ::fcntl(3, F_SETFD, FD_CLOEXEC);
        }
        // Nothing of the starter (its lock file, sockets, databases) reaches the new process.
        ::closefrom(4);
        ::execv(program.c_str(), argv.data());
        const int error = errno;
        [[maybe_unused]] const auto written = ::write(3, &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t read = 0;
    do {
        read = ::read(report[0], &execError, sizeof execError);
    } while (read < 0 && errno == EINTR);
    ::close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && read == 0;
}

} // namespace Norv::Vorerev::App::Updater
