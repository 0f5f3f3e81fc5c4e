/*
 * Lets a newly started copy of the program ask the running one to raise itself. The running copy
 * listens on a local socket in the given folder and calls its callback when the expected request
 * arrives; the new copy connects with plain POSIX calls, sends that request and closes. Both sides
 * must be given the same folder, since the socket path is built from it.
 */
#include "Norv/Vorerev/App/Services/SingleInstanceActivation.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Norv::Vorerev::App::Services {

namespace {

// Enough for the request; a peer that sends more is not one of ours.
constexpr qint64 RequestReadLimit = 64;

} // namespace

SingleInstanceActivation::SingleInstanceActivation(const std::filesystem::path& folder, std::function<void()> raise,
                                                   QObject* parent)
    : QObject(parent), m_raise(std::move(raise)), m_server(new QLocalServer(this)) {
    const QString path = QString::fromStdString((folder / SocketFileName).string());
    // Limits the socket to the same user; it has to be set before listen to take effect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the lock's holder gets here, so a socket file still there is a dead copy's.
    QLocalServer::removeServer(path);
    // A failed listen does not throw: the object stays alive and IsListening reports false.
    if (m_server->listen(path)) {
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceActivation::Accept);
    }
}

SingleInstanceActivation::~SingleInstanceActivation() {
    if (m_server->isListening()) {
        m_server->close();
    }
}

bool SingleInstanceActivation::IsListening() const {
    return m_server->isListening();
}

void SingleInstanceActivation::Accept() {
    // Several clients may be waiting by the time this runs, so the queue is drained.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray line = socket->read(RequestReadLimit);
            socket->disconnectFromServer();
            // The connection is closed whatever was sent; only an exact match reaches the
            // callback.
            if (line == RaiseRequest && m_raise) {
                m_raise();
            }
        });
    }
}

bool SingleInstanceActivation::AskRunningCopyToRaise(const std::filesystem::path& folder) noexcept {
    try {
        const std::string path = (folder / SocketFileName).string();
        sockaddr_un address{};
        // sun_path also has to hold the terminator, so a path of exactly its size is refused too.
        if (path.size() >= sizeof(address.sun_path)) {
            return false;
        }
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // Non-blocking, so a running copy that does not accept connections cannot stall this one.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return false;
        }
        bool sent = false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. A true
            // result means the whole request was handed over, not that the other copy has acted on
            // it.
            const std::size_t length = std::strlen(RaiseRequest);
            sent = ::send(fd, RaiseRequest, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
        }
        ::close(fd);
        return sent;
    } catch (...) {
        return false;
    }
}

} // namespace Norv::Vorerev::App::Services
