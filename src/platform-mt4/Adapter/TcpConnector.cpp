#include "Norv/Vorerev/Platforms/Mt4/ITcpConnector.h"

#include <cerrno>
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
    if ((fds[1].revents & POLLIN) != 0) {
        return false;
    }
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(socketFd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return false;
    }
    return error == 0;
}

class SocketTcpConnector final : public ITcpConnector {
public:
    bool TryConnect(const std::string& host, std::int32_t port, std::stop_token token) override {
        if (token.stop_requested() || port < 0 || port > 65535) {
            return false;
        }
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* resolved = nullptr;
        const std::string service = std::to_string(port);
        if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &resolved) != 0 || resolved == nullptr) {
            return false;
        }
        struct Release {
            addrinfo* List;
            ~Release() { ::freeaddrinfo(List); }
        } release{resolved};

        FileDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (wake.Get() < 0) {
            return false;
        }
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
