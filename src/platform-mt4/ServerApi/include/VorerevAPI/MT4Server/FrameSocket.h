#pragma once

#include "VorerevAPI/MT4Server/Protocol.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace VorerevAPI::MT4Server {

// A connected TCP socket that carries protocol frames. Send is thread-safe; Receive is for one reader.
class FrameSocket {
public:
    explicit FrameSocket(int fd) noexcept;
    ~FrameSocket();
    FrameSocket(const FrameSocket&) = delete;
    FrameSocket& operator=(const FrameSocket&) = delete;

    // Connects to host:port within the time-out (real time: this is socket I/O).
    // Throws ServerException with a text naming the address and the cause.
    static std::unique_ptr<FrameSocket> Connect(const std::string& host, int port, std::chrono::milliseconds timeout);

    // Throws ServerException(NotConnected) when the link is gone.
    void Send(const Protocol::Json& message);
    void SendRaw(std::string_view bytes);
    // The next message; nullopt at an orderly end of stream. Throws ServerException(ProtocolError) on a
    // bad frame and ServerException(NotConnected) on a socket error.
    std::optional<Protocol::Json> Receive();
    // Ends both directions; a blocked Receive returns.
    void Shutdown() noexcept;
    int Fd() const noexcept { return m_fd; }

private:
    bool ReadExact(char* data, std::size_t size);

    int m_fd;
    std::mutex m_sendMutex;
};

} // namespace VorerevAPI::MT4Server
