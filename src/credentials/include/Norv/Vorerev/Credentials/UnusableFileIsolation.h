#pragma once

#include "Norv/Base/Instant.h"

#include <exception>
#include <functional>
#include <string>

namespace Norv::Vorerev::Credentials {

// Setting aside a SQLite file that cannot be used, so that a new empty one can take its place.
class UnusableFileIsolation {
public:
    using FailureHandler = std::function<void(const std::string& filePath, std::exception_ptr error)>;

    // "yyyyMMdd'T'HHmmssfff'Z'" of the UTC moment: "20250102T030405123Z".
    static std::string Stamp(const Norv::Base::Instant& now);

    // For the file itself, then its "-wal", "-shm" and "-journal" companions, in that order: each
    // one that exists is moved, never over an existing file, to path + ".corrupt-" + stamp + suffix.
    // A file that cannot be moved (Norv::Base::IOException) is left in place and reported to
    // onFailure; the next one is still handled.
    static void Isolate(const std::string& path, const Norv::Base::Instant& now, const FailureHandler& onFailure);
};

} // namespace Norv::Vorerev::Credentials
