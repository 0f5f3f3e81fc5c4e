#include "Norv/Vorerev/App/Shell/ShutdownSignals.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <QCoreApplication>

#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Norv::Vorerev::App::Shell {

namespace {

constexpr char SignalByte = 's';
constexpr char EndByte = 'e';

std::atomic<int> signalWriteFd{-1};

extern "C" void OnShutdownSignal(int) {
    const int fd = signalWriteFd.load();
    if (fd >= 0) {
        const char byte = SignalByte;
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
}

} // namespace

UrgentUiCall::UrgentUiCall(std::function<void()> action) : m_action(std::move(action)) {
    // An application-wide filter sees every event the UI thread delivers, so a request is
    // noticed between two queued items, not after the last of them.
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

UrgentUiCall::~UrgentUiCall() {
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void UrgentUiCall::Request() {
    if (m_requested.exchange(true)) return;
    // Wakes an idle loop; a busy one meets the filter first.
    QMetaObject::invokeMethod(this, [this] { RunIfRequested(); }, Qt::QueuedConnection);
}

bool UrgentUiCall::eventFilter(QObject*, QEvent*) {
    if (m_requested.load(std::memory_order_relaxed)) RunIfRequested();
    return false;
}

void UrgentUiCall::RunIfRequested() {
    if (!m_requested.exchange(false)) return;
    if (m_action) m_action();
}

ShutdownSignals::ShutdownSignals(std::function<void()> onSignal) : m_onSignal(std::move(onSignal)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0) {
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    // The handler must never block: a full pipe drops the byte, and one byte is enough.
    ::fcntl(m_fds[1], F_SETFL, ::fcntl(m_fds[1], F_GETFL) | O_NONBLOCK);
    m_reader = std::thread([this] { Norv::Base::SetThreadSignalStack(); Read(); });
    signalWriteFd.store(m_fds[1]);
    struct sigaction action {};
    action.sa_handler = &OnShutdownSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &m_previousTerm);
    ::sigaction(SIGINT, &action, &m_previousInt);
}

ShutdownSignals::~ShutdownSignals() {
    if (m_fds[0] < 0) return;
    ::sigaction(SIGTERM, &m_previousTerm, nullptr);
    ::sigaction(SIGINT, &m_previousInt, nullptr);
    signalWriteFd.store(-1);
    // Blocking: the end must not be lost behind a full pipe of signal bytes.
    ::fcntl(m_fds[1], F_SETFL, ::fcntl(m_fds[1], F_GETFL) & ~O_NONBLOCK);
    const char byte = EndByte;
    while (::write(m_fds[1], &byte, 1) < 0 && errno == EINTR) {
    }
    if (m_reader.joinable()) m_reader.join();
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void ShutdownSignals::Read() {
    for (;;) {
        char buffer[16];
        const auto count = ::read(m_fds[0], buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        bool signalled = false;
        for (ssize_t i = 0; i < count; ++i) {
            if (buffer[i] == EndByte) return;
            signalled = signalled || buffer[i] == SignalByte;
        }
        if (signalled && m_onSignal) m_onSignal();
    }
}

} // namespace Norv::Vorerev::App::Shell
