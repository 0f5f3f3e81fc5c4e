/*
 * Tests whether a host and port accept a TCP connection, giving up as soon as a stop token fires.
 * TryConnect first resolves the host, then tries the resolved addresses in turn until one
 * connects. The socket is closed again before the answer is returned, so success means only that
 * the endpoint was reachable. An eventfd carries the stop request into poll, and a shared
 * Resolution lets the caller leave a name look-up that is still running. There is no time limit in
 * here; a caller that wants one must stop the token.
 */
#include "Norv/Vorerev/Platforms/Mt4/ITcpConnector.h"

#include "AdapterImpl.h"

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Norv::Vorerev::Platforms::Mt4 {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // Copying is disabled because two owners of one number would close it twice, and the second
    // close could hit a descriptor opened in between.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const noexcept { return m_fd; }

private:
    int m_fd;
};

// Connects to one resolved address; the wake descriptor turns readable when the token stops.
bool TryConnectOne(const addrinfo& address, int wakeFd) {
    FileDescriptor socketFd(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                     address.ai_protocol));
    if (socketFd.Get() < 0) {
        return false;
    }
    if (::connect(socketFd.Get(), address.ai_addr, address.ai_addrlen) == 0) {
        return true;
    }
    // A non-blocking connect normally reports EINPROGRESS and finishes later; any other error is
    // final for this address.
    if (errno != EINPROGRESS) {
        return false;
    }
    pollfd fds[2] = {{socketFd.Get(), POLLOUT, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        break;
    }
    // The stop is looked at before the socket, so a connection that completes at the same moment
    // still counts as given up.
    if ((fds[1].revents & POLLIN) != 0) {
        return false;
    }
    // Writability only says that the attempt has ended. SO_ERROR tells how: 0 for connected,
    // ECONNREFUSED for a refused port.
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(socketFd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return false;
    }
    return error == 0;
}

// One name look-up, shared by the caller and the thread that runs it; whoever lets go last frees
// the answer.
struct Resolution {
    std::mutex Mutex;
    std::condition_variable_any Done;
    bool Finished = false;
    addrinfo* List = nullptr;

    Resolution() = default;
    Resolution(const Resolution&) = delete;
    Resolution& operator=(const Resolution&) = delete;
    ~Resolution() {
        if (List != nullptr) {
            ::freeaddrinfo(List);
        }
    }
};

addrinfo StreamHints(int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    return hints;
}

// A literal address is parsed at once. A name may take the resolver as long as it likes and
// cannot be cancelled, so it is looked up on a thread of its own: a caller whose token stops first
// gives up on it, and the late answer is dropped.
std::shared_ptr<Resolution> Resolve(const std::string& host, const std::string& service, std::stop_token token) {
    auto resolution = std::make_shared<Resolution>();
    const addrinfo numeric = StreamHints(AI_NUMERICHOST);
    const int parsed = ::getaddrinfo(host.c_str(), service.c_str(), &numeric, &resolution->List);
    if (parsed == 0) {
        return resolution;
    }
    // The destructor frees a non-null List, so whatever a failed call left there must be cleared.
    // Only EAI_NONAME, the sign that the host is not a literal address, goes on to a name look-up.
    resolution->List = nullptr;
    if (parsed != EAI_NONAME) {
        return nullptr;
    }
    RunOnSpareThread([resolution, host, service] {
        const addrinfo hints = StreamHints(0);
        addrinfo* list = nullptr;
        if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) {
            list = nullptr;
        }
        {
            // List and Finished change together under the mutex, so the waiting caller cannot see
            // Finished without the answer. A failed look-up also finishes, with a null List that
            // TryConnect turns into false.
            std::lock_guard lock(resolution->Mutex);
            resolution->List = list;
            resolution->Finished = true;
        }
        resolution->Done.notify_all();
    });
    std::unique_lock lock(resolution->Mutex);
    if (!resolution->Done.wait(lock, token, [&] { return resolution->Finished; })) {
        return nullptr;
    }
    return resolution;
}

class SocketTcpConnector final : public ITcpConnector {
public:
    bool TryConnect(const std::string& host, std::int32_t port, std::stop_token token) override {
        if (token.stop_requested() || port < 0 || port > 65535) {
            return false;
        }
        const auto resolution = Resolve(host, std::to_string(port), token);
        if (!resolution || resolution->List == nullptr) {
            return false;
        }
        const addrinfo* resolved = resolution->List;

        FileDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (wake.Get() < 0) {
            return false;
        }
        // Nobody reads the eventfd, so after one write it stays readable for later polls too.
        // onStop is declared after wake and so destroyed first; its destructor waits for a
        // callback running on another thread, which keeps the write from reaching a closed
        // descriptor.
        std::stop_callback onStop(token, [fd = wake.Get()] {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(fd, &one, sizeof(one));
        });
        for (const addrinfo* entry = resolved; entry != nullptr; entry = entry->ai_next) {
            if (token.stop_requested()) {
                return false;
            }
            if (TryConnectOne(*entry, wake.Get())) {
                return true;
            }
        }
        return false;
    }
};

} // namespace

std::shared_ptr<ITcpConnector> SystemTcpConnector() {
    static const auto connector = std::make_shared<SocketTcpConnector>();
    return connector;
}

} // namespace Norv::Vorerev::Platforms::Mt4
