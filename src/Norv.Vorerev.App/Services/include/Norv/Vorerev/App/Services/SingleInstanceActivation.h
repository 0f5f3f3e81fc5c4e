#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>

class QLocalServer;

namespace Norv::Vorerev::App::Services {

// How a second copy on a data folder in use asks the running copy to bring its window to the
// front: a local socket beside the guard's lock file, in the private data folder. The running
// copy listens while its window is up; the second connects, writes one line and goes.
class SingleInstanceActivation : public QObject {
    Q_OBJECT
public:
    static constexpr const char* SocketFileName = "norv-vorerev.raise";
    static constexpr const char* RaiseRequest = "raise\n";

    // Listens in `folder` (the holder of the lock only: a socket file left by a crashed copy is
    // replaced). `raise` runs on this object's thread for each request. Listens on nothing when
    // the socket cannot be made (a path too long for a local socket, say).
    SingleInstanceActivation(const std::filesystem::path& folder, std::function<void()> raise,
                             QObject* parent = nullptr);
    ~SingleInstanceActivation() override;

    bool IsListening() const;

    // The second copy's side: plain system calls, as it runs before any application object.
    // True when the request was handed to a listening copy; never blocks on a busy one.
    static bool AskRunningCopyToRaise(const std::filesystem::path& folder) noexcept;

private:
    void Accept();

    std::function<void()> m_raise;
    QLocalServer* m_server = nullptr;
};

} // namespace Norv::Vorerev::App::Services
