// The installed copy as a user gets it: `cmake --install` of this build into a temporary prefix,
// the Debian package of it, and an update of the installed copy to the next version through the
// release feed, driven by a click on the sign-in screen's install button.
//
// The update runs the installed program for real: on a private X display (Xvfb) with a private
// session bus, where the accessibility bus tells the test where the button is and its device
// event controller clicks it, as a pointer would.
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Testing/EventLoopWaits.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/Tools/Backend/LocalBackendServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <nlohmann/json.hpp>
#include <zip.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Norv::Vorerev::Tools::Backend::LocalBackendServer;

// The build passes in both versions and the folder, which is relative to the install prefix, so
// the tests hold no version of their own.
constexpr const char* ThisVersion = NORV_THIS_VERSION;
constexpr const char* NextVersion = NORV_NEXT_VERSION;
constexpr const char* InstallFolder = NORV_INSTALL_FOLDER;

// Whole files, some of them the program itself (hundreds of megabytes in a sanitizer build).
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string content;
    std::error_code error;
    const auto size = fs::file_size(file, error);
    // A missing or unreadable file gives an empty string, the same as an empty file. Callers for
    // whom that matters check the content or the file first.
    if (!in || error) {
        return content;
    }
    content.resize(static_cast<std::size_t>(size));
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    // Cuts the string to what was really read, in case the file became shorter after its size was
    // taken.
    content.resize(static_cast<std::size_t>(in.gcount()));
    return content;
}

void WriteAll(const fs::path& file, const std::string& content) {
    // Lets callers name a file in folders that do not exist yet; an existing folder is left as it
    // is.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

// Serves the event loop (the in-process backend answers from it) until the condition holds.
bool PumpUntil(const std::function<bool()>& done, int limitMs) {
    // The backend lives on this thread. A test that slept instead of waiting here would leave the
    // running program's requests unanswered.
    return Norv::Testing::PumpUntil(done, limitMs, 20);
}

struct CommandResult {
    // Stays -1 when there is no exit code to report: the command did not start, crashed or was
    // killed at its limit.
    int Code = -1;
    std::string Output;
};

// Starts the process, again after an exec that failed or never reported: on a loaded machine a
// program file just written can still be busy for a moment, and one failed start is no finding.
// Empty when it runs; otherwise what each try reported.
std::string Start(QProcess& process, const QString& program, const QStringList& arguments = {}) {
    // Collects one line for each failed try. It is returned only when all three failed, so an
    // empty result always means a running process.
    std::string failures;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        QElapsedTimer timer;
        timer.start();
        process.start(program, arguments);
        // Up to 30 seconds for the start and 5 for ending a stuck one make about 105 seconds for
        // three tries at worst.
        if (process.waitForStarted(30000)) {
            return {};
        }
        // The elapsed time tells an exec that failed at once from one that never reported.
        failures += "start " + std::to_string(attempt) + " of " + program.toStdString() + " failed after " +
                    std::to_string(timer.elapsed()) + " ms: " + process.errorString().toStdString() + "\n";
        // A try that timed out can still be starting, and QProcess refuses a new start until the
        // old process has ended.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    return failures;
}

// Runs a command to its end, standard output and error together.
CommandResult RunCommand(const QString& program, const QStringList& arguments, int limitMs = 300000) {
    QProcess process;
    // One channel keeps errors beside the output they belong to, and the single read below gets
    // both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    CommandResult result;
    if (const std::string failures = Start(process, program, arguments); !failures.empty()) {
        result.Output = "could not start " + program.toStdString() + "\n" + failures;
        return result;
    }
    // Blocks without serving the event loop, so this is for commands that need no answer from the
    // in-process backend.
    process.waitForFinished(limitMs);
    result.Output = process.readAll().toStdString();
    // Still running means the limit passed. What it printed so far has been read already and stays
    // in the report; the code stays -1.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        result.Output += "\n(killed: still running after " + std::to_string(limitMs) + " ms)";
        return result;
    }
    // After a crash the exit code means nothing, so -1 takes its place and a check for 0 fails.
    result.Code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// `cmake --install` of this build into a prefix, as a user would lay out a copy.
void InstallInto(const fs::path& prefix) {
    const CommandResult installed =
        RunCommand(QStringLiteral(NORV_CMAKE_COMMAND),
                   {QStringLiteral("--install"), QStringLiteral(NORV_BUILD_DIR), QStringLiteral("--prefix"),
                    QString::fromStdString(prefix.string()), QStringLiteral("--strip")});
    // A failed assertion leaves only this function. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so that they stop as well.
    ASSERT_EQ(installed.Code, 0) << installed.Output;
}

std::map<std::string, std::string> DesktopEntry(const fs::path& file) {
    std::map<std::string, std::string> keys;
    std::istringstream in(ReadAll(file));
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        // Splits at the first equals sign, so later ones stay in the value: "Exec=/a/b=c" gives
        // the key Exec and the value "/a/b=c". Group headings are skipped, which puts the keys of
        // all groups in one map, where a repeated key keeps its last value.
        if (equals != std::string::npos && line.front() != '[' && line.front() != '#') {
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return keys;
}

std::string MarkerVersion(const fs::path& installFolder) {
    try {
        return nlohmann::json::parse(ReadAll(installFolder / "vorerev-install.json")).at("version").get<std::string>();
    } catch (const std::exception&) {
        // A missing marker, broken JSON or an absent version all give an empty string, so a
        // comparison fails in the test instead of an exception ending it.
        return "";
    }
}

// Every process whose parent is this one, with its command name and state.
struct ChildProcess {
    pid_t Pid;
    std::string Name;
    char State;
};

std::vector<ChildProcess> ChildrenOfThisProcess() {
    std::vector<ChildProcess> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ReadAll(entry.path() / "stat");
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = '?';
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid()) {
            children.push_back({static_cast<pid_t>(std::stoi(name)), stat.substr(open + 1, close - open - 1), state});
        }
    }
    return children;
}

// The running process whose program is this file, if any.
std::optional<pid_t> ProcessRunning(const fs::path& program) {
    std::error_code error;
    // The links under /proc hold resolved paths, so the wanted path has to be resolved too. When
    // the file does not exist this stays empty and matches no process.
    const fs::path wanted = fs::canonical(program, error);
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code readError;
        // Fails for processes this user may not inspect, and those are passed over. A program
        // still running from a copy that was moved away or deleted shows another path here and
        // does not match.
        const fs::path exe = fs::read_symlink(entry.path() / "exe", readError);
        const std::string state = ReadAll(entry.path() / "stat");
        const auto close = state.rfind(')');
        const bool zombie = close != std::string::npos && close + 2 < state.size() && state[close + 2] == 'Z';
        if (!readError && exe == wanted && !zombie) {
            return static_cast<pid_t>(std::stoi(name));
        }
    }
    return std::nullopt;
}

// An X display and a session bus of the test's own, with the accessibility bus that the session
// bus starts on demand; the only service the session bus can start is that one.
class PrivateDesktop {
public:
    explicit PrivateDesktop(const fs::path& root) : m_root(root) {}

    // Ends the display and the buses also when an assertion leaves the test early. Stop may be
    // called before this, since a second call finds nothing to end.
    ~PrivateDesktop() { Stop(); }

    // Brings things up in the order they depend on each other: the display, the session bus that
    // is told of it, then the accessibility bus that the session bus starts. Its assertions leave
    // only this method, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    void Start() {
        fs::create_directories(m_root / "run");
        // This folder serves as XDG_RUNTIME_DIR, which is expected to be open to its owner alone.
        fs::permissions(m_root / "run", fs::perms::owner_all);
        // Standard output carries the display number and must stay free of the messages on
        // standard error.
        m_x.setProcessChannelMode(QProcess::SeparateChannels);
        // With -displayfd the server picks a free display itself and writes its number to the
        // given descriptor, here standard output. A fixed number could clash with another display
        // on the machine.
        m_x.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1400x1000x24"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(m_x.waitForStarted(10000)) << "Xvfb did not start";
        QByteArray display;
        // The number may arrive in pieces; the line end shows that it is complete.
        ASSERT_TRUE(PumpUntil([&] { m_x.waitForReadyRead(50); display += m_x.readAllStandardOutput(); return display.contains('\n'); },
                              30000))
            << m_x.readAllStandardError().toStdString();
        // The line "7" becomes the display name ":7".
        m_display = ":" + display.trimmed().toStdString();

        fs::create_directories(m_root / "services");
        // The bus looks for startable services in this folder alone, so copying the one file
        // decides what it can start.
        fs::copy_file("/usr/share/dbus-1/services/org.a11y.Bus.service", m_root / "services" / "org.a11y.Bus.service",
                      fs::copy_options::overwrite_existing);
        // The bus listens on a socket inside the test's folder, apart from the user's own session
        // bus. The policy lets every client own names and send messages, without which the
        // services could not register.
        WriteAll(m_root / "session.conf",
                 "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig>\n  <type>session</type>\n  <listen>unix:path=" + (m_root / "run" / "bus").string() +
                     "</listen>\n  <servicedir>" + (m_root / "services").string() +
                     "</servicedir>\n  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                     "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
        // A service the bus starts inherits the bus's environment. The accessibility bus therefore
        // gets this display and these folders instead of the user's.
        QProcessEnvironment busEnvironment = QProcessEnvironment::systemEnvironment();
        busEnvironment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(m_display));
        busEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((m_root / "run").string()));
        busEnvironment.insert(QStringLiteral("HOME"), QString::fromStdString(m_root.string()));
        m_bus.setProcessEnvironment(busEnvironment);
        // With --nofork the daemon stays this QProcess's child, so Stop can end it. The address is
        // printed to standard output for the wait below.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + QString::fromStdString((m_root / "session.conf").string()),
                     QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_bus.waitForStarted(10000)) << "dbus-daemon did not start";
        QByteArray address;
        // As with the display number, a complete line is the sign that the address can be used.
        ASSERT_TRUE(PumpUntil([&] { m_bus.waitForReadyRead(50); address += m_bus.readAllStandardOutput(); return address.contains('\n'); },
                              30000))
            << m_bus.readAllStandardError().toStdString();
        m_sessionAddress = address.trimmed().toStdString();

        // Registered under a name, by which Stop can close it later.
        QDBusConnection session = QDBusConnection::connectToBus(QString::fromStdString(m_sessionAddress), SessionName);
        ASSERT_TRUE(session.isConnected()) << session.lastError().message().toStdString();
        // Nobody owns this name yet, so the call makes the session bus start the service. The long
        // limit leaves time for that start.
        const QDBusMessage reply = session.call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            QDBus::Block, 30000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // The accessibility bus is a separate bus with its own address; the session bus only tells
        // where it is.
        const QString a11yAddress = reply.arguments().value(0).toString();
        // The session bus started this process, not the test, so there is no QProcess for it. Its
        // process id is kept for Stop.
        m_launcher = session.interface()->servicePid(QStringLiteral("org.a11y.Bus")).value();
        QDBusConnection a11y = QDBusConnection::connectToBus(a11yAddress, A11yName);
        ASSERT_TRUE(a11y.isConnected()) << a11y.lastError().message().toStdString();
    }

    // What the program needs to draw on this display and be seen on its accessibility bus.
    void AddTo(QProcessEnvironment& environment) const {
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(m_display));
        // Makes Qt draw on the X display even if the machine's environment names another platform.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(m_sessionAddress));
        // Qt otherwise exports its accessibility tree only when an assistive tool is present, and
        // the button could not be found.
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    }

    // Clicks the push button, shown by the program with this process id, whose name is one of
    // `names`. False while there is no such button.
    bool ClickButton(pid_t program, const std::set<QString>& names) {
        // Looks up the connection that Start opened under this name; it does not open a new one. A
        // step that fails further down returns false rather than failing the test, so callers can
        // simply repeat the call until the window is ready.
        QDBusConnection a11y = QDBusConnection(A11yName);
        const auto button = FindButton(a11y, program, names);
        if (!button) {
            return false;
        }
        QDBusMessage extentsCall = QDBusMessage::createMethodCall(button->first, button->second,
                                                                  QStringLiteral("org.a11y.atspi.Component"),
                                                                  QStringLiteral("GetExtents"));
        extentsCall << 0u; // screen coordinates
        const QDBusMessage extents = a11y.call(extentsCall, QDBus::Block, 5000);
        if (extents.type() != QDBusMessage::ReplyMessage) {
            return false;
        }
        int x = 0, y = 0, width = 0, height = 0;
        // The reply holds a structure of four integers, which Qt leaves packed in a QDBusArgument.
        // They have to be taken out in this order.
        const QDBusArgument box = extents.arguments().value(0).value<QDBusArgument>();
        box.beginStructure();
        box >> x >> y >> width >> height;
        box.endStructure();
        // A button without a size has no middle to click; the caller tries again.
        if (width <= 0 || height <= 0) {
            return false;
        }
        QDBusMessage click = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"),
            QStringLiteral("org.a11y.atspi.DeviceEventController"), QStringLiteral("GenerateMouseEvent"));
        // Clicks the middle of the button: with x 100 and width 80 the pointer goes to 140. The
        // code "b1c" means a click, press and release, of button 1.
        click << x + width / 2 << y + height / 2 << QStringLiteral("b1c");
        // The reply says that the click was sent, not that the button acted on it. Callers wait
        // for the effect separately.
        return a11y.call(click, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    }

    // Closes the test's own connections first, then ends the launcher, the session bus and last
    // the display that the others were given.
    void Stop() {
        QDBusConnection::disconnectFromBus(A11yName);
        QDBusConnection::disconnectFromBus(SessionName);
        // Zero means that no launcher was recorded. The check matters, because kill with process
        // id 0 would signal the test's whole process group.
        if (m_launcher > 0) {
            ::kill(static_cast<pid_t>(m_launcher), SIGTERM);
            m_launcher = 0;
        }
        for (QProcess* process : {&m_bus, &m_x}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                // Asks first and forces only after 10 seconds, which gives the servers time to
                // remove their sockets and lock files.
                if (!process->waitForFinished(10000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
    }

private:
    // Qt keeps its bus connections in one table for the whole process, so each needs a name of its
    // own.
    static constexpr const char* SessionName = "norv-install-session";
    static constexpr const char* A11yName = "norv-install-a11y";

    // Returns each child as a pair of bus name and object path, since a child can belong to
    // another connection than its parent.
    static std::vector<std::pair<QString, QString>> Children(QDBusConnection& a11y, const QString& service,
                                                             const QString& path) {
        const QDBusMessage reply = a11y.call(
            QDBusMessage::createMethodCall(service, path, QStringLiteral("org.a11y.atspi.Accessible"),
                                           QStringLiteral("GetChildren")),
            QDBus::Block, 5000);
        std::vector<std::pair<QString, QString>> children;
        // An object can vanish between being listed and being asked. An empty list then ends this
        // branch and lets the search go on.
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return children;
        }
        const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString childService;
            QDBusObjectPath childPath;
            list.beginStructure();
            list >> childService >> childPath;
            list.endStructure();
            children.emplace_back(childService, childPath.path());
        }
        list.endArray();
        return children;
    }

    // A failed call counts as not clickable, so a button that is just going away is not reported.
    static bool IsShowingAndEnabled(QDBusConnection& a11y, const QString& service, const QString& path) {
        const QDBusMessage reply = a11y.call(
            QDBusMessage::createMethodCall(service, path, QStringLiteral("org.a11y.atspi.Accessible"),
                                           QStringLiteral("GetState")),
            QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return false;
        }
        std::vector<unsigned> words;
        const QVariant value = reply.arguments().value(0);
        // The state words arrive packed or already unpacked into a list, depending on what Qt
        // knows about the type. Both forms end up in the same vector.
        if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            const QDBusArgument states = value.value<QDBusArgument>();
            states.beginArray();
            while (!states.atEnd()) {
                unsigned word = 0;
                states >> word;
                words.push_back(word);
            }
            states.endArray();
        } else {
            for (const QVariant& word : value.toList()) words.push_back(word.toUInt());
        }
        // The states are bits spread over 32-bit words: bit 25 is word 25 / 32 = 0, position 25. A
        // bit beyond the words received counts as not set.
        const auto has = [&](unsigned bit) { return bit / 32 < words.size() && (words[bit / 32] >> (bit % 32)) & 1u; };
        constexpr unsigned Enabled = 8, Showing = 25;
        return has(Enabled) && has(Showing);
    }

    // First finds the program's connection on the bus by its process id, then searches its
    // accessibility tree breadth first for a button with a wanted name that can be clicked.
    static std::optional<std::pair<QString, QString>> FindButton(QDBusConnection& a11y, pid_t program,
                                                                 const std::set<QString>& names) {
        QString service;
        for (const QString& name : a11y.interface()->registeredServiceNames().value()) {
            // Names that begin with a colon are the unique ones, one for each connection. If the
            // process has several connections, the last one listed is used.
            if (name.startsWith(QLatin1Char(':')) &&
                a11y.interface()->servicePid(name).value() == static_cast<unsigned>(program)) {
                service = name;
            }
        }
        // The program has not joined the accessibility bus yet, which is normal early in its
        // start.
        if (service.isEmpty()) {
            return std::nullopt;
        }
        std::deque<QString> pending{QStringLiteral("/org/a11y/atspi/accessible/root")};
        std::set<QString> seen;
        // Ends the search on a tree that keeps growing or changing while it is read. Every object
        // costs several blocking calls.
        while (!pending.empty() && seen.size() < 20000) {
            const QString path = pending.front();
            pending.pop_front();
            // An object can be reached by more than one way; visiting it once also keeps a loop in
            // the tree from running forever.
            if (!seen.insert(path).second) continue;
            QDBusMessage nameCall = QDBusMessage::createMethodCall(service, path,
                                                                   QStringLiteral("org.freedesktop.DBus.Properties"),
                                                                   QStringLiteral("Get"));
            // The name is a property, so it is read through the standard properties interface and
            // comes wrapped in a variant that is opened below.
            nameCall << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
            const QDBusMessage name = a11y.call(nameCall, QDBus::Block, 5000);
            const QDBusMessage role = a11y.call(
                QDBusMessage::createMethodCall(service, path, QStringLiteral("org.a11y.atspi.Accessible"),
                                               QStringLiteral("GetRole")),
                QDBus::Block, 5000);
            // The number AT-SPI gives to the push button role. A label with the same text has
            // another role and is not taken.
            constexpr unsigned PushButtonRole = 43;
            if (name.type() == QDBusMessage::ReplyMessage && role.type() == QDBusMessage::ReplyMessage &&
                role.arguments().value(0).toUInt() == PushButtonRole &&
                names.count(name.arguments().value(0).value<QDBusVariant>().variant().toString()) > 0) {
                // Only a button on screen that takes a click: not while an install runs.
                if (IsShowingAndEnabled(a11y, service, path)) {
                    return std::make_pair(service, path);
                }
                // The name and role fit but it cannot be clicked now, so the search goes on to
                // other objects without looking inside this one.
                continue;
            }
            for (const auto& [childService, childPath] : Children(a11y, service, path)) {
                // An object path means something only within its own connection, and the search
                // asks just the program's connection.
                if (childService == service) pending.push_back(childPath);
            }
        }
        return std::nullopt;
    }

    fs::path m_root;
    QProcess m_x;
    QProcess m_bus;
    std::string m_display;
    std::string m_sessionAddress;
    unsigned m_launcher = 0;
};

// The prefix as `cmake --install` lays it out.
TEST(InstalledCopyTest, InstallLaysOutTheProgramHelperMarkerAndDesktopEntryUnderThePrefix) {
    Norv::Testing::TempDir root("norv-install-layout");
    // A space in the prefix: the desktop entry's command must quote it.
    const fs::path prefix = root / "opt dir/vorerev";
    // Everything below reads the installed files, so a failed installation ends the test here with
    // the command's output.
    ASSERT_NO_FATAL_FAILURE(InstallInto(prefix));
    const fs::path folder = prefix / InstallFolder;

    for (const char* program : {"vorerev", "vorerev-update"}) {
        SCOPED_TRACE(program);
        EXPECT_TRUE(fs::is_regular_file(folder / program));
        // Asks whether this user may execute the file, which a check that it exists does not tell.
        EXPECT_EQ(::access((folder / program).c_str(), X_OK), 0);
    }
    EXPECT_EQ(MarkerVersion(folder), ThisVersion);
    const auto settings = nlohmann::json::parse(ReadAll(folder / "appsettings.json"));
    EXPECT_TRUE(settings.contains("Auth")) << settings.dump();
    // Only what the updater replaces sits in the install folder.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    // The sets must be equal, so an extra file fails the test just as a missing one does.
    EXPECT_EQ(names, (std::set<std::string>{"appsettings.json", "vorerev", "vorerev-install.json", "vorerev-update"}));

    const fs::path link = prefix / "bin" / "vorerev";
    EXPECT_TRUE(fs::is_symlink(link));
    // Both sides are resolved, so it does not matter whether the link is stored as a relative or
    // an absolute path.
    EXPECT_EQ(fs::canonical(link), fs::canonical(folder / "vorerev"));

    const fs::path desktopFile = prefix / "share/applications/vorerev.desktop";
    const fs::path icon = prefix / "share/icons/hicolor/scalable/apps/vorerev.svg";
    ASSERT_TRUE(fs::is_regular_file(desktopFile));
    EXPECT_TRUE(fs::is_regular_file(icon));
    const auto entry = DesktopEntry(desktopFile);
    EXPECT_EQ(entry.at("Type"), "Application");
    // Exec is a command line, in which the space would split the path, so it is quoted. TryExec
    // and Icon hold a plain path and take no quotes.
    EXPECT_EQ(entry.at("Exec"), "\"" + link.string() + "\"");
    EXPECT_EQ(entry.at("TryExec"), link.string());
    EXPECT_EQ(entry.at("Icon"), icon.string());
    // An unfilled @NAME@ placeholder would leave an @ in the file.
    EXPECT_EQ(ReadAll(desktopFile).find("@"), std::string::npos) << ReadAll(desktopFile);
    // The validator is optional: without it the test goes on with the checks above.
    if (::access("/usr/bin/desktop-file-validate", X_OK) == 0) {
        const CommandResult valid = RunCommand(QStringLiteral("desktop-file-validate"),
                                               {QString::fromStdString(desktopFile.string())});
        EXPECT_EQ(valid.Code, 0) << valid.Output;
        // Warnings leave the exit code at 0, so the output has to be empty as well.
        EXPECT_EQ(valid.Output, "") << valid.Output;
    }
}

// The entry names of a ZIP file opened as the apply helper opens it; empty when it refuses it.
std::vector<std::string> ZipEntries(const fs::path& file) {
    int error = 0;
    // The consistency flag makes libzip compare the archive's directory with its entries and
    // refuse the file if they differ.
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    std::vector<std::string> names;
    if (!archive) {
        return names;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        // Raw names come back byte for byte as stored, in the archive's own order.
        names.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW));
    }
    // Closes the archive without writing, which suits one opened for reading.
    zip_discard(archive);
    return names;
}

CommandResult PackRelease(const fs::path& folder, const std::string& version, const fs::path& output,
                          const std::string& baseUrl, const std::string& feedUrl = "") {
    // CMake's script mode takes definitions only when they stand before -P, so the script comes
    // last.
    return RunCommand(QStringLiteral(NORV_CMAKE_COMMAND),
                      {QStringLiteral("-DINSTALL_FOLDER=") + QString::fromStdString(folder.string()),
                       QStringLiteral("-DVERSION=") + QString::fromStdString(version),
                       QStringLiteral("-DOUTPUT_DIR=") + QString::fromStdString(output.string()),
                       QStringLiteral("-DBASE_URL=") + QString::fromStdString(baseUrl),
                       QStringLiteral("-DFEED_URL=") + QString::fromStdString(feedUrl), QStringLiteral("-P"),
                       QStringLiteral(NORV_PACK_SCRIPT)});
}

// The release script on a small folder: the feed keeps earlier releases, a release made again
// replaces its entry, and what the updater would refuse is refused here first.
TEST(InstalledCopyTest, ReleaseScriptAddsEachReleaseToTheFeedAndRefusesWhatTheUpdaterWouldRefuse) {
    Norv::Testing::TempDir root("norv-install-release");
    const fs::path folder = root / "folder";
    root.WriteFile("folder/vorerev", "#!/bin/sh\n");
    fs::permissions(folder / "vorerev", fs::perms::owner_all);
    root.WriteFile("folder/lib/data.txt", "data");
    root.WriteFile("folder/vorerev-install.json", "{}");
    const fs::path out = root / "out";

    // No base address but a feed address is enough for a release. The "no address at all" row
    // below leaves out both and is refused.
    ASSERT_EQ(PackRelease(folder, "1.4.0", out, "", "https://updates.example/desktop/releases.json").Code, 0);
    ASSERT_EQ(PackRelease(folder, "1.5.0-beta.1", out, "https://cdn.example/pkgs").Code, 0);
    // The second 1.4.0 package therefore differs from the first, and its feed entry has to
    // describe the new file.
    root.WriteFile("folder/lib/data.txt", "data, changed");
    // Plain HTTP is accepted for the loopback address here, while the table below expects it to be
    // refused for another host.
    const CommandResult again = PackRelease(folder, "1.4.0", out, "http://127.0.0.1:9000/p/");
    ASSERT_EQ(again.Code, 0) << again.Output;

    const auto feed = nlohmann::json::parse(ReadAll(out / "releases.json"));
    // Three runs leave two entries, because the second 1.4.0 took the place of the first.
    ASSERT_EQ(feed.at("releases").size(), 2u) << feed.dump(2);
    // The entries do not follow the order of the runs: 1.4.0 was packed last and still comes
    // second.
    EXPECT_EQ(feed["releases"][0].at("version"), "1.5.0-beta.1");
    // The base address was given without a final slash and the URL has one. The 1.4.0 base ends in
    // a slash, which must not be doubled.
    EXPECT_EQ(feed["releases"][0]["full"].at("url"), "https://cdn.example/pkgs/vorerev-1.5.0-beta.1.zip");
    const auto& remade = feed["releases"][1];
    EXPECT_EQ(remade.at("version"), "1.4.0");
    EXPECT_EQ(remade["full"].at("url"), "http://127.0.0.1:9000/p/vorerev-1.4.0.zip");
    const std::string package = ReadAll(out / "vorerev-1.4.0.zip");
    EXPECT_EQ(remade["full"].at("size").get<std::size_t>(), package.size());
    // Each release also gets a JSON file of its own, holding the same entry as the feed.
    EXPECT_EQ(nlohmann::json::parse(ReadAll(out / "vorerev-1.4.0.json")), remade);
    // Opened as the apply helper opens it, with the consistency check; the marker stays out.
    EXPECT_EQ(ZipEntries(out / "vorerev-1.4.0.zip"), (std::vector<std::string>{"lib/data.txt", "vorerev"}));

    // Apart from the fault its name tells, each row is meant to be acceptable, so that the refusal
    // can be traced to that fault.
    const struct {
        const char* Case;
        fs::path Folder;
        std::string Version;
        std::string BaseUrl;
    } refused[] = {
        {"not a version", folder, "1.4", "https://cdn.example/"},
        {"leading zero", folder, "1.04.0", "https://cdn.example/"},
        {"plain http elsewhere", folder, "1.6.0", "http://cdn.example/"},
        {"no address at all", folder, "1.6.0", ""},
        {"no program in the folder", root / "folder/lib", "1.6.0", "https://cdn.example/"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.Case);
        const CommandResult result = PackRelease(row.Folder, row.Version, out, row.BaseUrl);
        EXPECT_NE(result.Code, 0) << result.Output;
    }
    // A refused release must leave the feed as it was and no package behind; three of the rows
    // asked for 1.6.0.
    EXPECT_EQ(nlohmann::json::parse(ReadAll(out / "releases.json")), feed);
    EXPECT_FALSE(fs::exists(out / "vorerev-1.6.0.zip"));
}

// The Debian package: its control fields and its files (the program under /opt/vorerev, the
// desktop entry and icon where desktops look, no install marker: apt updates that copy).
TEST(InstalledCopyTest, DebianPackageCarriesTheCopyItsControlFieldsAndTheDesktopEntry) {
    Norv::Testing::TempDir root("norv-install-deb");
    const CommandResult packed =
        RunCommand(QStringLiteral(NORV_CPACK_COMMAND),
                   {QStringLiteral("--config"), QStringLiteral(NORV_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
                    QString::fromStdString(root.Path().string()),
                    // Compressing this build's large program is most of the time and checks nothing.
                    QStringLiteral("-D"), QStringLiteral("CPACK_DEBIAN_COMPRESSION_TYPE=none")});
    // The packing output is the only clue to a failure here, so it goes into the message.
    ASSERT_EQ(packed.Code, 0) << packed.Output;
    const fs::path deb = root / NORV_DEB_FILE_NAME;
    ASSERT_TRUE(fs::is_regular_file(deb)) << packed.Output;
    EXPECT_EQ(std::string(NORV_DEB_FILE_NAME), std::string("vorerev_") + ThisVersion + "_amd64.deb");

    std::map<std::string, std::string> fields;
    for (const char* field : {"Package", "Version", "Architecture", "Maintainer", "Depends", "Description"}) {
        const CommandResult value = RunCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"),
                                               QString::fromStdString(deb.string()), QString::fromLatin1(field)});
        ASSERT_EQ(value.Code, 0) << value.Output;
        // dpkg-deb ends the value with a line break, which would spoil the exact comparisons
        // below.
        fields[field] = QString::fromStdString(value.Output).trimmed().toStdString();
    }
    EXPECT_EQ(fields["Package"], "vorerev");
    EXPECT_EQ(fields["Version"], ThisVersion);
    EXPECT_EQ(fields["Architecture"], "amd64");
    EXPECT_NE(fields["Maintainer"].find('@'), std::string::npos) << fields["Maintainer"];
    EXPECT_FALSE(fields["Description"].empty());
    // Computed from the program's shared libraries, and the QML modules it imports.
    for (const char* dependency : {"libqt6core6", "libqt6quick6", "libsqlite3-0", "libzip4", "qml6-module-qtquick-controls"}) {
        // Searched as text because the field is one long list in which names can carry version
        // conditions.
        EXPECT_NE(fields["Depends"].find(dependency), std::string::npos) << dependency << " in " << fields["Depends"];
    }
    const CommandResult info = RunCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("--info"), QString::fromStdString(deb.string())});
    EXPECT_EQ(info.Code, 0) << info.Output;

    const CommandResult contents =
        RunCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), QString::fromStdString(deb.string())});
    ASSERT_EQ(contents.Code, 0) << contents.Output;
    std::map<std::string, std::string> files; // path -> mode column
    std::istringstream lines(contents.Output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream columns(line);
        std::string mode, owner, size, date, time, path;
        // A line reads: mode, owner and group, size, date, time, path. Reading the path stops at a
        // blank, so a link's arrow and target are not part of it.
        columns >> mode >> owner >> size >> date >> time >> path;
        // For a link the arrow and target are added to the mode, giving a value such as
        // "lrwxrwxrwx -> ../folder/vorerev". One map then answers questions about both permissions
        // and links.
        files[path] = mode + (line.find(" -> ") != std::string::npos ? line.substr(line.find(" -> ")) : "");
    }
    const std::string folder = std::string("./opt/vorerev/") + InstallFolder + "/";
    for (const std::string& path : {folder + "vorerev", folder + "vorerev-update"}) {
        ASSERT_TRUE(files.count(path)) << path << "\n" << contents.Output;
        // Exact permissions: every user may run the program, and only its owner may write it.
        EXPECT_EQ(files[path].substr(0, 10), "-rwxr-xr-x") << path;
    }
    EXPECT_TRUE(files.count(folder + "appsettings.json")) << contents.Output;
    EXPECT_FALSE(files.count(folder + "vorerev-install.json")) << contents.Output;
    // The package manager's copy says so: its prompt names the package manager, not an install.
    EXPECT_TRUE(files.count(folder + "vorerev-packaged")) << contents.Output;
    ASSERT_TRUE(files.count("./opt/vorerev/bin/vorerev")) << contents.Output;
    EXPECT_EQ(files["./opt/vorerev/bin/vorerev"].substr(0, 1), "l");
    // The link is relative, so it also holds when the package is unpacked under another root.
    EXPECT_NE(files["./opt/vorerev/bin/vorerev"].find(std::string("-> ../") + InstallFolder + "/vorerev"), std::string::npos)
        << files["./opt/vorerev/bin/vorerev"];
    EXPECT_TRUE(files.count("./usr/share/applications/vorerev.desktop")) << contents.Output;
    EXPECT_TRUE(files.count("./usr/share/icons/hicolor/scalable/apps/vorerev.svg")) << contents.Output;
    // Debian's own: the copyright and the compressed changelog.
    EXPECT_TRUE(files.count("./usr/share/doc/vorerev/copyright")) << contents.Output;
    EXPECT_TRUE(files.count("./usr/share/doc/vorerev/changelog.gz")) << contents.Output;
    int entries = 0;
    for (const auto& [path, mode] : files) {
        // Everything has to lie under one of the package's own places or be a folder on the way to
        // one. A stray file anywhere else fails with its path.
        EXPECT_TRUE(path.rfind("./opt/vorerev", 0) == 0 || path.rfind("./usr/share/applications", 0) == 0 ||
                    path.rfind("./usr/share/icons", 0) == 0 || path.rfind("./usr/share/doc/vorerev", 0) == 0 ||
                    path == "./" || path == "./usr/" || path == "./usr/share/" || path == "./usr/share/doc/" ||
                    path == "./opt/")
            << path;
        entries += path.ends_with(".desktop") ? 1 : 0;
    }
    // One program, one entry: none under the prefix beside the system's.
    EXPECT_EQ(entries, 1) << contents.Output;

    // The entry a desktop shows starts the program under /opt/vorerev.
    const CommandResult extracted = RunCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"),
        QString::fromStdString(deb.string()), QString::fromStdString((root / "tree").string())});
    // The -x option only unpacks the files into a folder; nothing is installed on the machine.
    ASSERT_EQ(extracted.Code, 0) << extracted.Output;
    const auto entry = DesktopEntry(root / "tree/usr/share/applications/vorerev.desktop");
    // No quotes are needed here, as this path has no blank in it.
    EXPECT_EQ(entry.at("Exec"), "/opt/vorerev/bin/vorerev");
    // A bare name, which the desktop looks up in its icon theme, where the package puts the file.
    EXPECT_EQ(entry.at("Icon"), "vorerev");
    // The window's class (the application name) leads a desktop to this entry.
    EXPECT_EQ(entry.at("StartupWMClass"), "Vorerev");
}

// Version N installed into a prefix finds N+1 in the feed, refuses a package whose SHA-256 does
// not match (the copy stays N and keeps running), then downloads, verifies and applies the good
// one and comes back as N+1 in the same prefix, with the user's data untouched.
TEST(InstalledCopyTest, InstalledCopyUpdatesToTheNextVersionFromTheFeedAndRefusesABadPackage) {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/dbus-daemon", "/usr/libexec/at-spi-bus-launcher"}) {
        // Missing desktop tools skip the test rather than fail it, before anything is installed or
        // started.
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed (scripts/bootstrap installs it)";
    }
    // The helper and the program it starts again are detached from the program; as the
    // subreaper this test becomes their parent, so it can wait for them and end them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    Norv::Testing::TempDir root("norv-install-update");
    const fs::path prefix = root / "prefix";
    ASSERT_NO_FATAL_FAILURE(InstallInto(prefix));
    const fs::path folder = prefix / InstallFolder;
    const fs::path program = folder / "vorerev";
    ASSERT_EQ(MarkerVersion(folder), ThisVersion);
    // Kept in memory to show later that the refused package left the program unchanged byte for
    // byte.
    const std::string programN = ReadAll(program);
    ASSERT_FALSE(programN.empty());

    auto clock = std::make_shared<Norv::Base::SystemTimeProvider>();
    LocalBackendServer backend(clock);
    // Port 0 lets the system choose a free port; the addresses below are asked from the backend
    // afterwards.
    ASSERT_TRUE(backend.Listen(0));
    backend.SetVersionInfo(ThisVersion, NextVersion, std::nullopt);
    // Points the program's sign-in, socket and update addresses at this test's backend. The text
    // is kept so that the file can be compared after the update.
    const std::string settings = nlohmann::json{
        {"Auth", {{"PublicApiBaseUri", backend.BaseUrl()},
                  {"WsBaseUri", "ws://127.0.0.1:" + std::to_string(backend.Port()) + "/ws/desktop"}}},
        {"Updates", {{"FeedUrl", backend.ReleaseFeedUrl()}}}}.dump(2);
    WriteAll(folder / "appsettings.json", settings);

    // N+1: this copy's folder with the program built as the next version, packed by the
    // release script with its configuration.
    const fs::path stage = root / "next-stage";
    fs::create_directories(stage);
    // Copied after the settings were rewritten, so the next version talks to the same backend. The
    // marker is not copied: the stage holds what the package should bring.
    for (const char* file : {"vorerev-update", "appsettings.json"}) {
        fs::copy_file(folder / file, stage / file);
    }
    // Strips the next version's program into the stage and leaves the build's own file untouched.
    const CommandResult stripped = RunCommand(QStringLiteral(NORV_STRIP_COMMAND),
        {QStringLiteral("-o"), QString::fromStdString((stage / "vorerev").string()), QStringLiteral(NORV_NEXT_PROGRAM)});
    ASSERT_EQ(stripped.Code, 0) << stripped.Output;
    // The address of a package named "x" without its last character is the base address, so the
    // test need not know how the backend forms it.
    const std::string packageUrl = backend.ReleasePackageUrl("x");
    const CommandResult packed = RunCommand(QStringLiteral(NORV_CMAKE_COMMAND), {
        QStringLiteral("-DINSTALL_FOLDER=") + QString::fromStdString(stage.string()),
        QStringLiteral("-DVERSION=") + QString::fromLatin1(NextVersion),
        QStringLiteral("-DOUTPUT_DIR=") + QString::fromStdString((root / "release").string()),
        QStringLiteral("-DBASE_URL=") + QString::fromStdString(packageUrl.substr(0, packageUrl.size() - 1)),
        QStringLiteral("-P"), QStringLiteral(NORV_PACK_SCRIPT)});
    ASSERT_EQ(packed.Code, 0) << packed.Output;
    const std::string packageName = std::string("vorerev-") + NextVersion + ".zip";
    const std::string package = ReadAll(root / "release" / packageName);
    const std::string feed = ReadAll(root / "release/releases.json");
    const auto feedJson = nlohmann::json::parse(feed);
    ASSERT_EQ(feedJson.at("releases").size(), 1u) << feed;
    const auto& release = feedJson["releases"][0];
    EXPECT_EQ(release.at("version"), NextVersion);
    // The script and the backend must agree on the address, otherwise the program would ask for a
    // package that is not served.
    EXPECT_EQ(release.at("full").at("url"), backend.ReleasePackageUrl(packageName));
    EXPECT_EQ(release.at("full").at("size").get<std::size_t>(), package.size());
    const std::string sha256 = release.at("full").at("sha256").get<std::string>();
    ASSERT_EQ(sha256.size(), 64u);
    backend.SetReleasePackage(packageName, QByteArray::fromStdString(package));
    // The same feed with one digit of the digest changed.
    nlohmann::json badFeed = feedJson;
    // Changes the first digit only, "7f..." to "0f..." or "0a..." to "1a...". The digest keeps its
    // 64 hex digits, so the feed stays well formed and just the comparison with the download
    // fails.
    badFeed["releases"][0]["full"]["sha256"] = (sha256[0] == '0' ? "1" : "0") + sha256.substr(1);
    // In place before the program starts, so its first look at the feed finds the wrong digest.
    backend.SetReleaseFeed(QByteArray::fromStdString(badFeed.dump()));

    PrivateDesktop desktop(root / "desktop");
    ASSERT_NO_FATAL_FAILURE(desktop.Start());

    // The user's data, which no update may touch.
    const fs::path data = root / "data/Norv/vorerev";
    WriteAll(data / "keep-me.txt", "the user's own file");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    desktop.AddTo(environment);
    // Together with HOME below, this keeps the program away from the real user's data and
    // settings.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((root / "data").string()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((root / "desktop/run").string()));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString((root / "home").string()));
    // The program ends itself for the apply; the leak report at that exit is noise here.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    fs::create_directories(root / "home");

    // Started as the desktop entry starts it.
    const auto entry = DesktopEntry(prefix / "share/applications/vorerev.desktop");
    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::MergedChannels);
    // The entry's command is used directly as a program path. That holds as long as the prefix has
    // no character that needs quoting, unlike the one in the layout test.
    const std::string startFailures = Start(first, QString::fromStdString(entry.at("Exec")));
    ASSERT_TRUE(startFailures.empty()) << startFailures;
    const auto pid = static_cast<pid_t>(first.processId());
    QByteArray firstOutput;
    // Each call adds what came since the last one, so a failure message shows the program's whole
    // output so far.
    const auto output = [&] { firstOutput += first.readAll(); return firstOutput.toStdString(); };

    // The button is found by its label, which may be English or Chinese depending on the language
    // the program starts in.
    const std::set<QString> installNames{QStringLiteral("Install update"), QStringLiteral("安装更新")};
    const auto versionChecks = [&](const std::string& version) {
        int count = 0;
        for (const auto& request : backend.Requests()) {
            // The program names its own version in this request, so the backend's record tells
            // which version is running without asking the window.
            if (request.Path == "/v1/desktop/version/check" &&
                request.Query.toStdString().find("current=" + version) != std::string::npos) {
                ++count;
            }
        }
        return count;
    };
    // A first check from the installed version shows that the program is up and has found the
    // backend.
    ASSERT_TRUE(PumpUntil([&] { return versionChecks(ThisVersion) > 0; }, 240000)) << output();

    // The bad package: downloaded, refused, deleted; the copy stays N and keeps running.
    const std::string packagePath = "/updates/packages/" + packageName;
    // The click is tried again and again until the button is on screen and enabled; a successful
    // click ends the wait.
    ASSERT_TRUE(PumpUntil([&] { return desktop.ClickButton(pid, installNames); }, 240000)) << output();
    const fs::path updates = data / "updates";
    ASSERT_TRUE(PumpUntil([&] {
        std::error_code error;
        // The request count is needed because neither file exists before the download either, and
        // the wait would end at once.
        return backend.CountOf("GET", QByteArray::fromStdString(packagePath)) > 0 &&
               !fs::exists(updates / (packageName + ".partial"), error) && !fs::exists(updates / packageName, error);
    }, 120000)) << output();
    EXPECT_EQ(first.state(), QProcess::Running) << output();
    EXPECT_EQ(MarkerVersion(folder), ThisVersion);
    // Compared as a plain condition, so that a failure does not print the bytes of the whole
    // program.
    EXPECT_TRUE(ReadAll(program) == programN);

    // The good package.
    backend.SetReleaseFeed(QByteArray::fromStdString(feed));
    // The same process is used again: a refused package must leave its button working, and the
    // second try has to read the corrected feed.
    ASSERT_TRUE(PumpUntil([&] { return desktop.ClickButton(pid, installNames); }, 60000)) << output();
    // The program closes itself for the apply; the test does not stop it. The exit code of 0 tells
    // this from a crash.
    ASSERT_TRUE(PumpUntil([&] { return first.state() == QProcess::NotRunning; }, 120000)) << output();
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << output();
    EXPECT_EQ(first.exitCode(), 0) << output();
    // The next version reporting itself shows that the files were replaced and also that the new
    // program starts and works.
    ASSERT_TRUE(PumpUntil([&] { return versionChecks(NextVersion) > 0; }, 240000))
        << output() << "\napply log:\n" << ReadAll(updates / "update.log");
    // Looked up by its file, because it was not this test's QProcess that started it and its
    // process id is unknown here.
    const auto second = ProcessRunning(program);
    ASSERT_TRUE(second.has_value());

    EXPECT_EQ(MarkerVersion(folder), NextVersion);
    const auto marker = nlohmann::json::parse(ReadAll(folder / "vorerev-install.json"));
    EXPECT_EQ(marker.at("package"), packageName);
    // Byte for byte the staged program, so it came through packing, download and apply unchanged.
    EXPECT_EQ(ReadAll(program), ReadAll(stage / "vorerev"));
    EXPECT_EQ(ReadAll(folder / "appsettings.json"), settings);
    EXPECT_NE(ReadAll(updates / "update.log").find(std::string("update to ") + NextVersion + " applied."), std::string::npos)
        << ReadAll(updates / "update.log");
    EXPECT_EQ(ReadAll(data / "keep-me.txt"), "the user's own file");
    // The new copy's first start cleared what the apply left: the old copy and the package.
    ASSERT_TRUE(PumpUntil([&] {
        std::error_code error;
        int siblings = 0;
        for (const auto& sibling : fs::directory_iterator(folder.parent_path(), error)) {
            // The comparison adds 1 for everything that is not the install folder itself, so 0
            // means it stands alone in its parent folder.
            siblings += sibling.path() != folder;
        }
        return siblings == 0 && !fs::exists(updates / packageName, error);
    }, 60000));
    EXPECT_TRUE(fs::is_symlink(prefix / "bin/vorerev"));
    // The link was not part of the package and must still lead to the program that was replaced
    // behind it.
    EXPECT_EQ(fs::canonical(prefix / "bin/vorerev"), fs::canonical(program));

    // The new copy ends on SIGTERM like any start of the program.
    ::kill(*second, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    // With WNOHANG the call gives 0 while the process runs, its id once it has ended and -1 on an
    // error. Both of the latter end the wait. It works on a process the test did not start because
    // the subreaper setting made this test its parent.
    PumpUntil([&] { return (ended = ::waitpid(*second, &status, WNOHANG)) != 0; }, 60000);
    // Forces a process that ignored the signal to end and collects it. The variable stays 0, so
    // the check below still fails.
    if (ended == 0) ::kill(*second, SIGKILL), ::waitpid(*second, &status, 0);
    EXPECT_EQ(ended, *second);
    // What else the program, the helper or the buses left as this process's children.
    desktop.Stop();
    for (const ChildProcess& child : ChildrenOfThisProcess()) {
        if (child.State != 'Z') ::kill(child.Pid, SIGTERM);
    }
    for (const ChildProcess& child : ChildrenOfThisProcess()) {
        if (child.Name == "vorerev-update" || child.State == 'Z') ::waitpid(child.Pid, &status, 0);
    }
}


// A ZIP file with these entries (name, content); only the program is executable.
std::string ZipBytes(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    // Creates the file, or empties one that is there, so no earlier entry can remain.
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return "";
    for (const auto& [name, content] : entries) {
        // The last argument, 0, leaves the bytes with the caller, and libzip reads them only when
        // the archive is closed. The loop therefore refers to the caller's strings; a copy made
        // for each round would be gone by then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        // The raw flag stores the name as given, which keeps "../escaped.txt" as it is.
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW);
        // ZIP keeps a Unix file's type and permissions in the upper 16 bits of the external
        // attributes, hence the shift below.
        const zip_uint32_t mode = name == "vorerev" ? (S_IFREG | 0755) : (S_IFREG | 0644);
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, mode << 16);
    }
    // Writes the archive, so the file can be read only after this.
    zip_close(archive);
    return ReadAll(file);
}

std::string Sha256Hex(const std::string& bytes) {
    // Gives 64 lower-case hex digits, the form of digest that the feed carries.
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

// N installed finds N+1 whose package the apply refuses once the program has closed (an entry
// that would land outside the install folder): the helper keeps N and starts it again, and that
// start reads the helper's result and says which update was not installed and why (its log
// here; the window's toast of it is the composition tests' case).
TEST(InstalledCopyTest, AnApplyThatFailsAfterTheCloseBringsTheCopyBackAndSaysWhy) {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/dbus-daemon", "/usr/libexec/at-spi-bus-launcher"}) {
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed (scripts/bootstrap installs it)";
    }
    // Set before the program starts, so that processes left without a parent come to this test,
    // where waitpid can reach them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    Norv::Testing::TempDir root("norv-install-refused");
    const fs::path prefix = root / "prefix";
    ASSERT_NO_FATAL_FAILURE(InstallInto(prefix));
    const fs::path folder = prefix / InstallFolder;
    const fs::path program = folder / "vorerev";
    const std::string programN = ReadAll(program);

    auto clock = std::make_shared<Norv::Base::SystemTimeProvider>();
    LocalBackendServer backend(clock);
    ASSERT_TRUE(backend.Listen(0));
    backend.SetVersionInfo(ThisVersion, NextVersion, std::nullopt);
    WriteAll(folder / "appsettings.json",
             nlohmann::json{{"Auth", {{"PublicApiBaseUri", backend.BaseUrl()},
                                      {"WsBaseUri", "ws://127.0.0.1:" + std::to_string(backend.Port()) + "/ws/desktop"}}},
                            {"Updates", {{"FeedUrl", backend.ReleaseFeedUrl()}}}}.dump(2));
    // Sound as a download (its size and digest are the feed's), refused only by the apply.
    const std::string package =
        ZipBytes(root / "evil.zip", {{"vorerev", "#!/bin/sh\n"}, {"../escaped.txt", "outside the install"}});
    ASSERT_FALSE(package.empty());
    backend.SetReleasePackage("evil.zip", QByteArray::fromStdString(package));
    // Written by hand, as the release script packs a folder and could not produce such an entry.
    // Size and digest are computed from the real bytes, so the download passes its checks.
    backend.SetReleaseFeed(QByteArray::fromStdString(
        nlohmann::json{{"releases", {{{"version", NextVersion},
                                      {"full", {{"url", backend.ReleasePackageUrl("evil.zip")},
                                                {"size", package.size()},
                                                {"sha256", Sha256Hex(package)}}},
                                      {"incremental", nlohmann::json::array()}}}}}.dump()));

    PrivateDesktop desktop(root / "desktop");
    ASSERT_NO_FATAL_FAILURE(desktop.Start());
    const fs::path data = root / "data/Norv/vorerev";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    desktop.AddTo(environment);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((root / "data").string()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((root / "desktop/run").string()));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString((root / "home").string()));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    fs::create_directories(root / "home");

    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::MergedChannels);
    // Started by its own path instead of through the desktop entry; the update test covers that
    // way.
    const std::string startFailures = Start(first, QString::fromStdString(program.string()));
    ASSERT_TRUE(startFailures.empty()) << startFailures;
    const auto pid = static_cast<pid_t>(first.processId());
    QByteArray firstOutput;
    const auto output = [&] { firstOutput += first.readAll(); return firstOutput.toStdString(); };
    const std::set<QString> installNames{QStringLiteral("Install update"), QStringLiteral("安装更新")};
    ASSERT_TRUE(PumpUntil([&] { return desktop.ClickButton(pid, installNames); }, 240000)) << output();
    // The program closes although the update will fail, because the fault shows only during the
    // apply, after it has gone.
    ASSERT_TRUE(PumpUntil([&] { return first.state() == QProcess::NotRunning; }, 120000)) << output();
    EXPECT_EQ(first.exitCode(), 0) << output();

    // N again, as the helper started it, which has read and removed the helper's result.
    const fs::path updates = data / "updates";
    std::optional<pid_t> again;
    ASSERT_TRUE(PumpUntil([&] {
        // Looked up afresh in each round, so the id kept at the end comes from the same round that
        // found the result file gone.
        again = ProcessRunning(program);
        std::error_code error;
        return again.has_value() && !fs::exists(updates / "update-result.json", error);
    }, 240000)) << output() << "\napply log:\n" << ReadAll(updates / "update.log");
    EXPECT_EQ(MarkerVersion(folder), ThisVersion);
    EXPECT_TRUE(ReadAll(program) == programN);
    // Beside the staging folder, where the entry pointed.
    EXPECT_FALSE(fs::exists(folder.parent_path() / "escaped.txt"));
    // Joins all log files, so the test depends on neither their names nor their number. A folder
    // that does not exist yet gives an empty text.
    const auto logSays = [&] {
        std::string logs;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(data / "logs", error)) logs += ReadAll(entry.path());
        return logs;
    };
    // The line may reach the log file only after the result file is gone, hence a wait of its own.
    ASSERT_TRUE(PumpUntil([&] { return logSays().find("was not installed after the close") != std::string::npos; },
                          60000))
        << logSays();
    const std::string logs = logSays();
    const auto at = logs.find("was not installed after the close");
    // If the text stands in the first line, rfind finds no line break and returns npos; adding 1
    // wraps that to 0, the start of the log.
    const auto lineStart = logs.rfind('\n', at) + 1;
    // Cuts out the one line, so that the version and the reason checked below must stand in the
    // same message and not merely somewhere in the logs.
    const std::string line = logs.substr(lineStart, logs.find('\n', at) - lineStart);
    EXPECT_NE(line.find(std::string("The update to ") + NextVersion), std::string::npos) << line;
    // The reason has to name the entry itself, which tells a reader of the log what was wrong with
    // the package.
    EXPECT_NE(line.find("The package holds an entry outside its folder: '../escaped.txt'"), std::string::npos) << line;

    ::kill(*again, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    // Ends the restarted copy in the same way as in the update test: a polite signal, up to a
    // minute of waiting, then force.
    PumpUntil([&] { return (ended = ::waitpid(*again, &status, WNOHANG)) != 0; }, 60000);
    if (ended == 0) ::kill(*again, SIGKILL), ::waitpid(*again, &status, 0);
    desktop.Stop();
    for (const ChildProcess& child : ChildrenOfThisProcess()) {
        if (child.State != 'Z') ::kill(child.Pid, SIGTERM);
    }
    for (const ChildProcess& child : ChildrenOfThisProcess()) {
        if (child.Name == "vorerev-update" || child.State == 'Z') ::waitpid(child.Pid, &status, 0);
    }
}

} // namespace
