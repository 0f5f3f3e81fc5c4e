/*
 * Moves a database file and its SQLite companions aside under one shared time stamp, passing each
 * failed move to the handler and going on with the rest.
 */
#include "Norv/Vorerev/Credentials/UnusableFileIsolation.h"

#include "Norv/Base/PrivateFiles.h"

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::Credentials {

std::string UnusableFileIsolation::Stamp(const Norv::Base::Instant& now) {
    return now.ToUniversal().ToString("yyyyMMdd'T'HHmmssfff'Z'");
}

void UnusableFileIsolation::Isolate(const std::string& path, const Norv::Base::Instant& now,
                                    const FailureHandler& onFailure) {
    const std::string stamp = Stamp(now);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const std::string source = path + suffix;
        if (!Norv::Base::FileExists(source)) continue;
        try {
            // The suffix stays last so that SQLite still pairs the files: "a.db-wal" becomes
            // "a.db.corrupt-<stamp>-wal".
            Norv::Base::MoveWithoutReplacing(source, path + ".corrupt-" + stamp + suffix);
        } catch (const Norv::Base::IOException&) {
            if (onFailure) onFailure(source, std::current_exception());
        }
    }
}

} // namespace Norv::Vorerev::Credentials
