/*
 * Runs a private dbus-daemon and gnome-keyring-daemon as child processes under one root folder.
 * StartBus has to succeed first, since it stores the address through which the keyring calls reach
 * the bus. Starting and stopping the keyring each open a connection of their own and wait in a
 * private GLib context until the service name changes hands or the child exits. The two pids are
 * the shared state: -1 means there is no child to stop, and a reaped child's pid is reset so that
 * it is not signalled again.
 */
#include "PrivateSecretService.h"

#include <gio/gio.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <vector>

// POSIX leaves this declaration to the program; StartBus hands it on so that dbus-daemon inherits
// the test's environment.
extern char** environ;

namespace Norv::Vorerev::Credentials::Testing {

namespace {

namespace fs = std::filesystem;
using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

// Upper bounds for a daemon of our own to come up or go; generous for a loaded machine, and
// only ever reached when something is wrong.
constexpr guint StartLimitMs = 30000;
// Bounds the wait for a child to exit and also the Lock call.
constexpr guint StopLimitMs = 10000;
// The keyring daemon counts as up once this name has an owner, and as gone once it has none.
constexpr const char* ServiceName = "org.freedesktop.secrets";

// No service directories are listed, so the bus cannot launch a Secret Service on demand. The
// policy lets any client that authenticates own names and send messages.
std::string BusConfig(const fs::path& socket) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" + socket.string() + "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

// Spawns program with args and env; stdinFd/stdoutFd of -1 keep the test's own. The child
// ends with the test, even when the test dies before its destructors run.
pid_t Spawn(const std::vector<std::string>& args, char** env, int stdinFd, int stdoutFd) {
    // The pointers refer to the strings in args, which outlive the exec. The array is built before
    // the fork so that the child need not allocate memory, which can hang if another thread held
    // the heap lock at the fork.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    // The parent returns here, with the child's pid or with -1 if the fork failed.
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that dies after it was requested. If the parent went
    // earlier, the child already has another parent and leaves by itself.
    if (::getppid() != parent) ::_exit(127);
    // The copies made by dup2 do not inherit close-on-exec, so the daemon keeps its end of the
    // pipe as a standard stream while the original descriptors vanish at the exec.
    if (stdinFd >= 0) ::dup2(stdinFd, STDIN_FILENO);
    if (stdoutFd >= 0) ::dup2(stdoutFd, STDOUT_FILENO);
    ::execvpe(argv[0], argv.data(), env);
    ::_exit(127);
}

// A private main context for a bounded wait on D-Bus and child events.
class Waiter {
public:
    // GDBus delivers name-watch callbacks to the context that is the thread's default when the
    // watch is made. A NameWatch must therefore be created after its Waiter and destroyed before
    // it.
    Waiter() : m_context(g_main_context_new()) { g_main_context_push_thread_default(m_context); }
    ~Waiter() {
        // The sources go before the context is drained, so no callback can write to a flag that
        // has already left scope, such as the exited flag that Stop declares after its waiter.
        // Draining then dispatches what is still queued, and the context is popped last.
        for (GSource* source : m_sources) {
            g_source_destroy(source);
            g_source_unref(source);
        }
        while (g_main_context_iteration(m_context, FALSE)) {
        }
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // Sets exited when the child ends (and reaps it).
    void WatchChild(pid_t pid, bool& exited) {
        // GLib reaps the child itself, so nothing else may wait for this pid while the source is
        // attached. Once the flag is set the pid may be reused by the system, and callers reset
        // theirs to -1.
        GSource* source = g_child_watch_source_new(pid);
        g_source_set_callback(source, G_SOURCE_FUNC(+[](GPid, gint, gpointer flag) {
                                  *static_cast<bool*>(flag) = true;
                              }),
                              &exited, nullptr);
        Attach(source);
    }

    // Runs until done() or the limit; false at the limit.
    template<class Done>
    bool Run(guint limitMs, Done done) {
        // The timeout source also wakes the blocking iteration below, which could otherwise sleep
        // forever. It stays attached until the Waiter is destroyed and points at this local, so
        // use one Run per Waiter.
        bool timedOut = false;
        GSource* timeout = g_timeout_source_new(limitMs);
        g_source_set_callback(timeout, +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        }, &timedOut, nullptr);
        Attach(timeout);
        while (!done() && !timedOut) g_main_context_iteration(m_context, TRUE);
        // Asked once more, so that an event arriving in the same iteration as the timeout still
        // counts.
        return done();
    }

private:
    void Attach(GSource* source) {
        g_source_attach(source, m_context);
        // Keeps the reference from the source's creation; the context holds its own.
        m_sources.push_back(source);
    }

    GMainContext* m_context;
    std::vector<GSource*> m_sources;
};

// Follows whether the service's name has an owner on the bus.
class NameWatch {
public:
    // GDBus first reports the current state and then each change, and only while the waiter's
    // context runs. Until that first report the flag keeps the value the caller chose. The flag
    // must outlive the watch.
    NameWatch(GDBusConnection* bus, bool& owned) {
        m_id = g_bus_watch_name_on_connection(
            bus, ServiceName, G_BUS_NAME_WATCHER_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, const gchar*, gpointer flag) { *static_cast<bool*>(flag) = true; },
            +[](GDBusConnection*, const gchar*, gpointer flag) { *static_cast<bool*>(flag) = false; }, &owned,
            nullptr);
    }
    ~NameWatch() { g_bus_unwatch_name(m_id); }
    NameWatch(const NameWatch&) = delete;
    NameWatch& operator=(const NameWatch&) = delete;

private:
    guint m_id;
};

GDBusConnection* Connect(const std::string& address, std::string& problem) {
    GError* error = nullptr;
    // A connection of its own rather than GLib's shared session bus, so each caller can close it
    // without affecting others. The caller owns the result and ends it with Disconnect; on failure
    // the result is null and problem says why.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        problem = error ? error->message : "unknown error";
        g_clear_error(&error);
        return nullptr;
    }
    // With this set, GLib would end the whole test process when the bus goes away.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    return bus;
}

void Disconnect(GDBusConnection* bus) {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
}

// Ends a child of ours: SIGTERM, a bounded wait, then SIGKILL.
void Stop(pid_t& pid) {
    // kill treats 0 and -1 as process groups or every reachable process, so an unset pid must not
    // get through.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    {
        Waiter waiter;
        bool exited = false;
        waiter.WatchChild(pid, exited);
        // On a timeout the waiter is destroyed at the end of this block, so its child watch no
        // longer competes with the waitpid below.
        if (waiter.Run(StopLimitMs, [&] { return exited; })) {
            pid = -1;
            return;
        }
    }
    ::kill(pid, SIGKILL);
    // Reaps the killed child; a signal that interrupts the wait only repeats it.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

} // namespace

std::optional<std::string> PrivateSecretService::MissingPrograms(bool needKeyring) {
    std::string missing;
    for (const char* program : {"dbus-daemon", "gnome-keyring-daemon"}) {
        // Without the keyring only dbus-daemon is looked for. With both missing the text begins
        // "dbus-daemon, gnome-keyring-daemon not installed".
        if (!needKeyring && std::strcmp(program, "gnome-keyring-daemon") == 0) continue;
        gchar* found = g_find_program_in_path(program);
        if (!found) missing += std::string(missing.empty() ? "" : ", ") + program;
        g_free(found);
    }
    if (missing.empty()) return std::nullopt;
    return missing + " not installed (scripts/bootstrap installs it)";
}

PrivateSecretService::PrivateSecretService(fs::path root) : m_root(std::move(root)) {
    // A daemon that dies before it reads its password must fail the test, not kill it.
    ::signal(SIGPIPE, SIG_IGN);
    fs::create_directories(m_root / "run");
    // This folder holds the bus socket and serves as XDG_RUNTIME_DIR, which must be accessible to
    // its owner alone.
    fs::permissions(m_root / "run", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(m_root / "home");
    fs::create_directories(m_root / "data");
}

PrivateSecretService::~PrivateSecretService() {
    // The keyring goes first, while its bus still runs. Stop ignores a pid of -1, so this also
    // works after a partial or failed start.
    Stop(m_keyring);
    Stop(m_bus);
}

AssertionResult PrivateSecretService::StartBus() {
    const fs::path config = m_root / "bus.conf";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // daemon reads it.
    std::ofstream(config) << BusConfig(m_root / "run" / "bus");

    // The parent closes its write end after the spawn, so a daemon that dies early shows up as end
    // of file instead of using up the whole limit.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return AssertionFailure() << "pipe: " << std::strerror(errno);
    // With --nofork the spawned pid remains the daemon's own, so Stop reaches the right process.
    m_bus = Spawn({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"}, environ, -1,
                  out[1]);
    ::close(out[1]);
    if (m_bus < 0) {
        ::close(out[0]);
        return AssertionFailure() << "dbus-daemon could not be started";
    }

    // The daemon prints its address once it listens.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartLimitMs);
    while (line.find('\n') == std::string::npos) {
        // Each pass waits only for what is left: after 12000 ms have gone, poll gets at most
        // 18000. The address may arrive in pieces, so reading goes on until a newline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd entry{out[0], POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[512];
        const ssize_t count = ::read(out[0], buffer, sizeof buffer);
        if (count <= 0) break;
        line.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(out[0]);
    const auto end = line.find('\n');
    if (end == std::string::npos) return AssertionFailure() << "dbus-daemon printed no address in time";
    m_address = line.substr(0, end);
    return AssertionSuccess();
}

AssertionResult PrivateSecretService::StartKeyring(bool unlock) {
    if (m_address.empty()) return AssertionFailure() << "no bus";
    std::string problem;
    GDBusConnection* bus = Connect(m_address, problem);
    if (!bus) return AssertionFailure() << "private bus unreachable: " << problem;

    bool owned = false;
    bool exited = false;
    bool ready = false;
    {
        Waiter waiter;
        NameWatch watch(bus, owned);

        // The environment is built from scratch, so the daemon sees none of the user's folders or
        // session. The data folder stays the same across restarts, which is how a second daemon
        // finds the keyring the first one made.
        std::vector<std::string> variables{
            "DBUS_SESSION_BUS_ADDRESS=" + m_address,
            "XDG_DATA_HOME=" + (m_root / "data").string(),
            "XDG_RUNTIME_DIR=" + (m_root / "run").string(),
            "XDG_CONFIG_HOME=" + (m_root / "home" / ".config").string(),
            "XDG_CACHE_HOME=" + (m_root / "home" / ".cache").string(),
            "HOME=" + (m_root / "home").string(),
            std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
            "LC_ALL=C",
        };
        std::vector<char*> env;
        // Points into the strings above, so variables must not change from here until the spawn.
        for (std::string& variable : variables) env.push_back(variable.data());
        env.push_back(nullptr);

        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0) {
            Disconnect(bus);
            return AssertionFailure() << "pipe: " << std::strerror(errno);
        }
        std::vector<std::string> args{"gnome-keyring-daemon", "--foreground", "--components=secrets"};
        if (unlock) args.emplace_back("--unlock");
        m_keyring = Spawn(args, env.data(), in[0], -1);
        ::close(in[0]);
        // With --unlock the daemon reads the password from its input up to end of file, which
        // closing the pipe below provides. The size less one leaves out the terminating null,
        // which would otherwise become part of the password. Every start sends the same one, so a
        // restart opens the existing keyring.
        if (m_keyring > 0 && unlock) {
            static constexpr char Password[] = "login password of the test";
            [[maybe_unused]] const ssize_t written = ::write(in[1], Password, sizeof Password - 1);
        }
        ::close(in[1]);
        if (m_keyring < 0) {
            Disconnect(bus);
            return AssertionFailure() << "gnome-keyring-daemon could not be started";
        }
        waiter.WatchChild(m_keyring, exited);
        // The wait also ends when the child exits, so ownership is checked again before the daemon
        // counts as ready.
        ready = waiter.Run(StartLimitMs, [&] { return owned || exited; }) && owned;
    }
    Disconnect(bus);
    // The child watch has reaped it already. After a mere timeout the pid is kept, so the
    // destructor still stops the daemon.
    if (exited) {
        m_keyring = -1;
        return AssertionFailure() << "gnome-keyring-daemon exited before it took " << ServiceName;
    }
    if (!ready) return AssertionFailure() << "gnome-keyring-daemon did not take " << ServiceName << " in time";
    return AssertionSuccess();
}

AssertionResult PrivateSecretService::StopKeyring() {
    if (m_keyring <= 0) return AssertionSuccess();
    std::string problem;
    GDBusConnection* bus = Connect(m_address, problem);
    if (!bus) return AssertionFailure() << "private bus unreachable: " << problem;
    // Starts as true so that an exit seen before the first report from the bus cannot pass for a
    // released name.
    bool owned = true;
    bool gone = false;
    {
        Waiter waiter;
        NameWatch watch(bus, owned);
        ::kill(m_keyring, SIGTERM);
        bool exited = false;
        waiter.WatchChild(m_keyring, exited);
        // Until the bus has let the name go too, so that a new daemon can take it.
        gone = waiter.Run(StopLimitMs, [&] { return exited && !owned; });
        // Reset even if the name was not released in time; Stop below then has nothing to do.
        if (exited) m_keyring = -1;
    }
    Disconnect(bus);
    if (!gone) {
        Stop(m_keyring);
        return AssertionFailure() << "gnome-keyring-daemon did not stop in time";
    }
    return AssertionSuccess();
}

AssertionResult PrivateSecretService::LockLogin() {
    std::string problem;
    GDBusConnection* bus = Connect(m_address, problem);
    if (!bus) return AssertionFailure() << "private bus unreachable: " << problem;
    GVariantBuilder paths;
    g_variant_builder_init(&paths, G_VARIANT_TYPE("ao"));
    // Lock takes a list of object paths; only the login collection is named.
    g_variant_builder_add(&paths, "o", LoginCollection);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, ServiceName, "/org/freedesktop/secrets",
                                                  "org.freedesktop.Secret.Service", "Lock",
                                                  g_variant_new("(ao)", &paths), G_VARIANT_TYPE("(aoo)"),
                                                  G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(StopLimitMs), nullptr,
                                                  &error);
    // The reply is a reference of our own, so it stays valid after the connection closes.
    Disconnect(bus);
    if (!reply) {
        AssertionResult failure = AssertionFailure() << "Lock failed: " << (error ? error->message : "?");
        g_clear_error(&error);
        return failure;
    }
    GVariantIter* locked = nullptr;
    const gchar* prompt = nullptr;
    // The prompt is borrowed from the reply, so it is compared before the reply is released.
    g_variant_get(reply, "(ao&o)", &locked, &prompt);
    const gsize count = g_variant_iter_n_children(locked);
    const bool prompted = std::strcmp(prompt, "/") != 0;
    g_variant_iter_free(locked);
    g_variant_unref(reply);
    // The path "/" means that no prompt is needed. One locked object with "/" passes; an empty
    // list or a real prompt path means the keyring may still be open.
    if (count != 1 || prompted) return AssertionFailure() << "the login keyring was not locked at once";
    return AssertionSuccess();
}

} // namespace Norv::Vorerev::Credentials::Testing
