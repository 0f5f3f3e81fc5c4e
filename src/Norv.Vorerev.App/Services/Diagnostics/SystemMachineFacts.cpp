/*
 * Collects facts about the machine and the running process from Linux and Qt: kernel,
 * architecture, culture, time zone, uptime and memory use. Read fills one field after another, and
 * a failed kernel query leaves its fields at their defaults without stopping the rest.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/SystemMachineFacts.h"

#include <QByteArray>
#include <QLocale>
#include <QTimeZone>

#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace Norv::Vorerev::App::Services::Diagnostics {

namespace {

// A "Name:   123 kB" line of /proc/self/status, in bytes; 0 when absent.
std::int64_t StatusBytes(const char* name) {
    std::ifstream status("/proc/self/status");
    // The colon ends the match, so a name can't pick up a longer one that starts the same way.
    const std::string prefix = std::string(name) + ":";
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            try {
                // stoll skips the leading blanks and stops at the unit: "VmRSS:   2048 kB" gives
                // 2048 * 1024 = 2097152.
                return std::stoll(line.substr(prefix.size())) * 1024;
            } catch (...) {
                return 0;
            }
        }
    }
    return 0;
}

} // namespace

std::string SystemMachineFacts::CultureName(const std::string& localeName) {
    // "de_DE.UTF-8" is cut to "de_DE" and leaves as "de-DE"; with neither mark present the whole
    // name is kept.
    std::string name = localeName.substr(0, localeName.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return {};
    for (char& c : name) {
        if (c == '_') c = '-';
    }
    return name;
}

std::string SystemMachineFacts::ArchitectureName(const std::string& machine) {
    if (machine == "x86_64" || machine == "amd64") return "X64";
    if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686") return "X86";
    if (machine == "aarch64" || machine == "arm64") return "Arm64";
    // Has to follow the "arm64" test, which this prefix would also match.
    if (machine.rfind("arm", 0) == 0) return "Arm";
    return machine;
}

MachineFacts SystemMachineFacts::Read() const {
    MachineFacts facts;
    if (utsname names{}; uname(&names) == 0) {
        facts.OsDescription = std::string(names.sysname) + " " + names.release + " " + names.version;
        facts.OsArchitecture = ArchitectureName(names.machine);
    }
    facts.Culture = CultureName(QLocale::system().name().toStdString());
    facts.TimeZoneId = QTimeZone::systemTimeZoneId().toStdString();
    if (struct sysinfo info{}; sysinfo(&info) == 0) facts.UptimeSeconds = static_cast<std::int64_t>(info.uptime);
    facts.WorkingSetBytes = StatusBytes("VmRSS");
    const struct mallinfo2 heap = mallinfo2();
    // Large blocks are mapped outside the heap arenas and counted in hblkhd only, so both parts
    // are needed.
    facts.HeapInUseBytes = static_cast<std::int64_t>(heap.uordblks + heap.hblkhd);
    // An allocator that replaces the C library's (a sanitizer's) reports nothing here; the
    // process's private resident memory is the nearest figure then.
    if (facts.HeapInUseBytes == 0) facts.HeapInUseBytes = StatusBytes("RssAnon");
    return facts;
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
