/*
 * Carries length-prefixed JSON frames over a TCP socket. Connect tries the resolved addresses in
 * turn and gives the first connected descriptor to a new object, which closes it on destruction.
 * Senders on several threads are serialised by a mutex, while Receive takes no lock and so needs a
 * single reading thread. Shutdown can be called from another thread to wake a reader that is
 * blocked in recv.
 */
#include "VorerevAPI/MT4Server/FrameSocket.h"

#include "VorerevAPI/MT4Server/ServerException.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace VorerevAPI::MT4Server {

namespace {

std::string ErrorText(int error) { return std::strerror(error); }

} // namespace

FrameSocket::FrameSocket(int fd) noexcept : m_fd(fd) {}

// The descriptor is closed here and not in Shutdown, so its number cannot be reused by another
// socket while a holder of this object is still inside send or recv.
FrameSocket::~FrameSocket() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// The timeout bounds the wait for each address separately: with two silent addresses and 5000 ms
// the call can wait about 10 seconds. Name resolution comes before it and is not counted.
std::unique_ptr<FrameSocket> FrameSocket::Connect(const std::string& host, int port,
                                                  std::chrono::milliseconds timeout) {
    const std::string where = host + ":" + std::to_string(port);
    if (port <= 0 || port > 65535) {
        throw ServerException("Cannot connect to " + where + ": invalid port.", ServerErrorCode::NotConnected);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0 || found == nullptr) {
        throw ServerException("Cannot connect to " + where + ": " + ::gai_strerror(rc), ServerErrorCode::NotConnected);
    }
    std::string lastError = "no address";
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        const int fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (fd < 0) {
            lastError = ErrorText(errno);
            continue;
        }
        // The socket is non-blocking only while connecting, so that poll can bound the wait. The
        // saved flags are restored on success because Send and Receive rely on blocking calls.
        const int flags = ::fcntl(fd, F_GETFL, 0);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int result = ::connect(fd, entry->ai_addr, entry->ai_addrlen);
        if (result != 0 && errno == EINPROGRESS) {
            pollfd waiter{fd, POLLOUT, 0};
            const int ready = ::poll(&waiter, 1, static_cast<int>(timeout.count()));
            if (ready == 0) {
                ::close(fd);
                lastError = "connection timed out";
                continue;
            }
            // Becoming writable only means the attempt has finished; SO_ERROR tells whether it
            // succeeded.
            int error = 0;
            socklen_t length = sizeof(error);
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            result = (ready > 0 && error == 0) ? 0 : -1;
            // Moved into errno so that the shared failure branch below reports the real cause.
            errno = error != 0 ? error : errno;
        }
        if (result != 0) {
            // The text is taken before close, which may overwrite errno.
            lastError = ErrorText(errno);
            ::close(fd);
            continue;
        }
        ::fcntl(fd, F_SETFL, flags);
        // With TCP_NODELAY small request frames leave at once instead of waiting to be merged with
        // later data.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        ::freeaddrinfo(found);
        return std::make_unique<FrameSocket>(fd);
    }
    ::freeaddrinfo(found);
    throw ServerException("Cannot connect to " + where + ": " + lastError, ServerErrorCode::NotConnected);
}

void FrameSocket::Send(const Protocol::Json& message) { SendRaw(Protocol::EncodeFrame(message)); }

void FrameSocket::SendRaw(std::string_view bytes) {
    // Held for the whole frame: send may take only part of the bytes, and another thread's frame
    // written in between would break the framing.
    std::lock_guard guard(m_sendMutex);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; otherwise SIGPIPE would
        // end the process by default.
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ServerException("Connection lost: " + ErrorText(errno), ServerErrorCode::NotConnected);
        }
        sent += static_cast<std::size_t>(n);
    }
}

// Returns false only when the peer closes before the first byte. A close after some bytes throws,
// because the data is then incomplete.
bool FrameSocket::ReadExact(char* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(m_fd, data + got, size - got, 0);
        if (n == 0) {
            if (got == 0) {
                return false;
            }
            throw ServerException("Connection lost in the middle of a frame.", ServerErrorCode::NotConnected);
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ServerException("Connection lost: " + ErrorText(errno), ServerErrorCode::NotConnected);
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<Protocol::Json> FrameSocket::Receive() {
    unsigned char header[Protocol::HeaderBytes];
    if (!ReadExact(reinterpret_cast<char*>(header), sizeof(header))) {
        return std::nullopt;
    }
    // The length is big-endian: bytes 00 00 01 2C give 300. Each byte is widened to unsigned
    // first, so shifting by 24 cannot reach a sign bit.
    const std::uint32_t size = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                               (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
    // Checked before the body is allocated, so a corrupt header cannot ask for a buffer above the
    // limit.
    if (size == 0 || size > Protocol::MaxFrameBytes) {
        throw ServerException("Protocol error: frame length " + std::to_string(size) + " is outside 1.." +
                                  std::to_string(Protocol::MaxFrameBytes) + ".",
                              ServerErrorCode::ProtocolError);
    }
    std::string body(size, '\0');
    // A false result here means the peer closed right after the header, which is still a broken
    // frame and not an orderly end.
    if (!ReadExact(body.data(), body.size())) {
        throw ServerException("Connection lost in the middle of a frame.", ServerErrorCode::NotConnected);
    }
    return Protocol::ParseBody(body);
}

void FrameSocket::Shutdown() noexcept {
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_RDWR);
    }
}

} // namespace VorerevAPI::MT4Server
