#pragma once

#include "Norv/Base/BoundedChannel.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/App/Services/Logging/WriterHold.h"

#include <atomic>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

// File helpers shared by the application log, the audit log and the crash line.
namespace Norv::Vorerev::App::Services::Logging::LogFiles {

// "yyyyMMdd" of the instant's UTC day (Gregorian).
std::string UtcDayStamp(const Norv::Base::Instant& instant);
// "yyyy-MM-dd HH:mm:ssZ" of the UTC instant.
std::string UtcTimeText(const Norv::Base::Instant& instant);

// Creates the folder and its missing parents, new ones 0700.
void EnsureFolder(const std::string& directory);

// Appends text to path (created 0600 when missing). 0 on success, else the errno.
int Append(const std::string& path, std::string_view text) noexcept;

// Append; when the folder has vanished it is created again and the append tried once more.
int AppendRecreatingFolder(const std::string& directory, const std::string& path, std::string_view text) noexcept;

// The first time only: one line on standard error saying that writer lost an entry, and why.
void ReportLossOnce(std::atomic<bool>& reported, std::string_view writer, const std::exception_ptr& failure) noexcept;

// The writer thread's loop: takes every queued entry before it waits again, so entries queued
// before disposal are written; ends once the completed queue is empty or the wait is cancelled.
template<class Entry, class Write>
void DrainQueue(Norv::Base::BoundedChannel<Entry>& channel, WriterHold& hold, const std::stop_token& token,
                Write&& write) {
    try {
        while (channel.WaitToRead(token)) {
            hold.WaitWhileHeld();
            while (auto entry = channel.TryRead()) {
                write(*entry);
                hold.WaitWhileHeld();
            }
        }
    } catch (...) {
        // Cancelled while waiting: nothing left to write.
    }
}

// Ends a writer: no new entries, the hold released, the thread stopped and joined.
template<class Entry>
void StopWriter(Norv::Base::BoundedChannel<Entry>& channel, WriterHold& hold, std::jthread& thread) {
    channel.Complete();
    hold.ReleaseForGood();
    thread.request_stop();
    if (thread.joinable()) {
        thread.join();
    }
}

} // namespace Norv::Vorerev::App::Services::Logging::LogFiles
